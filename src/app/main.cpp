/*
 * Hands the arguments to runCli and exits with its status.
 */
#include "app/cli.h"

int main(int argc, char** argv) { return mv::runCli(argc, argv); }
