/*
 * Hands Brimsel's name and command table to the shared QVXHelperTool::main.
 */
#include "Library/QVXSupportFiles/BrimselCommands.h"

int main(int argc, char **argv)
{
    return QVXHelperTool::main(Brimsel::ToolName, Brimsel::commands(), argc, argv);
}
