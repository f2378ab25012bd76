/*
 * Writes the JSON-LD record by joining strings. provenance_text emits the context and the gathered
 * file's own members, then one activity per task in the order given; activity in turn calls entity
 * for each input and parameters_json for the parameters. Text values from the tasks and the
 * manifest pass through tools::json_string, which supplies the quotes, so the literals around them
 * have none. Commas are placed by hand, so a member added or moved must keep them right.
 */
#include "batch/provenance.h"

#include <cmath>
#include <iterator>

#include "batch/run_dir.h"
#include "tools/json_string.h"
#include "tools/line_origins.h"

namespace batch {
namespace {

// Indexed by the numeric value of RunInput::Kind in entity, so the order here must follow that
// enum and a new kind needs an entry.
constexpr const char* kRole[] = {"control", "table", "program"};

std::string entity(const RunInput& in) {
  return "{\"@type\": \"prov:Entity\", \"gst:role\": " + tools::json_string(kRole[static_cast<std::size_t>(in.kind)]) +
         ", \"gst:path\": " + tools::json_string(in.path) + ", \"gst:sha256\": " + tools::json_string(in.hash) + "}";
}

// The task's parameters as a JSON object by the program's names for them, or null.
std::string parameters_json(const GatheredTask& t, const Manifest& m) {
  if (!t.parameters) return "null";
  std::string out = "{";
  for (std::size_t p = 0; p < 2; ++p) {
    // JSON has no infinity or NaN, so a value that is not finite is written as null.
    const float x = (*t.parameters)[p];
    out.append(p ? ", " : "").append(tools::json_string(m.kind().parameter_names[p])).append(": ");
    out.append(std::isfinite(x) ? tools::shortest_decimal(x) : "null");
  }
  return out + "}";
}

std::string activity(const GatheredTask& t, const Manifest& m) {
  const StatusRecord& r = t.record;
  std::string used, program;
  // The program is an input like the others, so it appears under prov:used and again as the agent.
  // If several inputs had that kind, the last would be the agent; with none,
  // prov:wasAssociatedWith is null.
  for (const RunInput& in : r.inputs) {
    used += (used.empty() ? "" : ",\n        ") + entity(in);
    if (in.kind == RunInput::Kind::program)
      program = "{\"@type\": \"prov:SoftwareAgent\", \"gst:program\": " + tools::json_string(m.program) + ", \"gst:path\": " +
                tools::json_string(in.path) + ", \"gst:sha256\": " + tools::json_string(in.hash) + ", \"gst:version\": " + tools::json_string(in.version) + "}";
  }
  // A record without a place gets a default RunPlace, so the host and time members are present in
  // every activity.
  const RunPlace place = r.place.value_or(RunPlace{});
  return "    {\n      \"@id\": " + tools::json_string("urn:gstcalc:batch:task:" + task_name(t.k)) +
         ",\n      \"@type\": \"prov:Activity\",\n      \"gst:task\": " + tools::json_string(task_name(t.k)) +
         ",\n      \"gst:control\": " + tools::json_string(t.control) + ",\n      \"gst:firstLine\": " + std::to_string(t.first_line) +
         ",\n      \"gst:lines\": " + std::to_string(t.lines) + ",\n      \"gst:parameters\": " + parameters_json(t, m) +
         ",\n      \"gst:result\": {\"gst:name\": " +
         tools::json_string(r.seal ? r.seal->name : "") + ", \"gst:size\": " + std::to_string(r.seal ? r.seal->size : 0) +
         ", \"gst:sha256\": " + tools::json_string(r.seal ? r.seal->hash : "") + "},\n      \"prov:used\": [\n        " + used +
         "\n      ],\n      \"prov:wasAssociatedWith\": " + (program.empty() ? "null" : program) +
         ",\n      \"prov:atLocation\": " + tools::json_string(place.host) + ",\n      \"prov:startedAtTime\": " + tools::json_string(place.start) +
         ",\n      \"prov:endedAtTime\": " + tools::json_string(place.end) + "\n    }";
}

}  // namespace

std::string provenance_text(const std::string& gathered, const Manifest& m, const std::string& value,
                            const std::vector<GatheredTask>& tasks) {
  // Ends in a comma and newline so that it can be spliced in before prov:wasGeneratedBy; without a
  // sweep it is empty and both members are absent.
  const std::string swept = m.sweep.empty() ? ""
                                            : "  \"gst:parameter\": " + tools::json_string(m.sweep) + ",\n  \"gst:value\": " +
                                                  tools::json_string(value) + ",\n";
  std::string text =
      "{\n"
      "  \"@context\": {\n"
      "    \"prov\": \"http://www.w3.org/ns/prov#\",\n"
      "    \"xsd\": \"http://www.w3.org/2001/XMLSchema#\",\n"
      "    \"gst\": \"urn:gstcalc:batch#\",\n"
      "    \"prov:startedAtTime\": {\"@type\": \"xsd:dateTime\"},\n"
      "    \"prov:endedAtTime\": {\"@type\": \"xsd:dateTime\"}\n"
      "  },\n"
      "  \"@id\": " + tools::json_string(gathered) + ",\n"
      "  \"@type\": \"prov:Entity\",\n"
      "  \"gst:program\": " + tools::json_string(m.program) + ",\n" + swept +
      "  \"prov:wasGeneratedBy\": [\n";
  for (std::size_t i = 0; i < tasks.size(); ++i) text += activity(tasks[i], m) + (i + 1 < tasks.size() ? ",\n" : "\n");
  return text + "  ]\n}\n";
}

}  // namespace batch
