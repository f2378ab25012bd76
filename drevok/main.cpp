#include "drevok/program.h"

int main() { return tables::run_frame(drevok::program()); }
