/*
 * Passes the arguments to runFakeBoxMain() and returns its exit code.
 */
#include "tests/fakebox/FakeBoxMain.h"

int main(int argc, char **argv)
{
    return runFakeBoxMain(argc, argv);
}
