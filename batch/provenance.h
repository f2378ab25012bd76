#pragma once
// The provenance record gather writes beside the gathered results: for each task whose
// lines are in the gathered file, which lines, its control file, every input with its
// SHA-256, the program and its version, the host, and the start and end times. JSON-LD
// in the terms of the W3C PROV ontology (each task a prov:Activity that used its inputs,
// was associated with the program and generated its lines, with the parameters its control file gives), with the names of its own
// under urn:gstcalc:batch#; docs/gst-batch-provenance.schema.json gives its shape.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "batch/manifest.h"
#include "batch/status_record.h"
#include "tables/description.h"

namespace batch {

inline constexpr const char* kProvenanceFile = "provenance.jsonld";

// One task's part of the gathered file.
struct GatheredTask {
  std::size_t k = 0;
  std::string control;   // as given
  std::size_t first_line = 0, lines = 0;  // in the gathered file (first_line from 1)
  StatusRecord record;   // sealed
  std::optional<tables::Parameters> parameters;  // as its control file gives them (nullopt: unreadable)
};

// The record of the gathered file `gathered`; in a sweep it names the swept parameter
// and the `value` all its tasks put in.
std::string provenance_text(const std::string& gathered, const Manifest& m, const std::string& value,
                            const std::vector<GatheredTask>& tasks);

}  // namespace batch
