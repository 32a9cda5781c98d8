/*
 * Hands Tarnwick's name and command table to the shared helper tool main.
 */
#include "Library/QVXFirstRunInstaller/TarnwickCommands.h"

int main(int argc, char **argv)
{
    return QVXHelperTool::main(Tarnwick::ToolName, Tarnwick::commands(), argc, argv);
}
