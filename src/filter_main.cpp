// The process that runs one filter module for the program (started by the program, never by hand).
#include "plugins/host/FilterIsolation.h"

int main(int argc, char** argv) { return RunFilterProcess(argc, argv); }
