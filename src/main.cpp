#include "src/lib/run.h"

int main(int argc, char** argv) { vormix::run(argc, argv); }
