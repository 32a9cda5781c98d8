#pragma once

// parlovo-fakebox: starts simulated boxes on loopback and serves until stopped.
int runFakeBoxMain(int argc, char **argv);
