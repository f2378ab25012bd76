/*
 * Fills the run's parameters in sequence from the control file, one free-format read for each
 * entry of parameter_reads.
 */
#include "tables/parameters.h"

#include <cassert>

#include "io/free_format_reader.h"
#include "tables/frame.h"

namespace tables {

void read_parameters(io::UnitTable& units, const Description& d, Parameters& p) {
  // Runs on across the reads: counts of 1 and 1 fill p[0], then p[1].
  std::size_t next = 0;
  for (const std::size_t count : d.parameter_reads) {
    assert(count >= 1 && next + count <= p.size() && "a read takes parameters the description has");
    float* vars[std::tuple_size_v<Parameters>];
    for (std::size_t i = 0; i < count; ++i) vars[i] = &p[next++];
    io::read_free_format(units, kControlUnit, std::span<float* const>(vars, count), false);
  }
  assert(next == p.size() && "every parameter is read");
}

}  // namespace tables
