/*
 * Passes the process arguments to `vormix::run`; if that returns, the exit status is 0.
 */
#include "src/startup/run.h"

int main(int argc, char** argv) { vormix::run(argc, argv); }
