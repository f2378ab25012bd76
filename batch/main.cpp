/*
 * Hands the arguments to run_command_line and exits with its result.
 */
#include "batch/command_line.h"

int main(int argc, char** argv) { return batch::run_command_line(argc, argv); }
