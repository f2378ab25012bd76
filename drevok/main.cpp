/*
 * Runs the shared command-line driver on the drevok description; its result is the exit status.
 */
#include "drevok/description.h"
#include "tables/command_line.h"

int main(int argc, char** argv) { return tables::program_main(argc, argv, drevok::description()); }
