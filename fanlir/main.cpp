#include "fanlir/program.h"

int main() { return tables::run_frame(fanlir::program()); }
