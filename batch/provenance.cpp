#include "batch/provenance.h"

#include <cstdio>
#include <iterator>

#include "batch/run_dir.h"

namespace batch {
namespace {

// A JSON string: quotes, backslashes and control characters escaped.
std::string json(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\', out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

constexpr const char* kRole[] = {"control", "table", "program"};

std::string entity(const RunInput& in) {
  return "{\"@type\": \"prov:Entity\", \"gst:role\": " + json(kRole[static_cast<std::size_t>(in.kind)]) +
         ", \"gst:path\": " + json(in.path) + ", \"gst:sha256\": " + json(in.hash) + "}";
}

std::string activity(const GatheredTask& t, const Manifest& m) {
  const StatusRecord& r = t.record;
  std::string used, program;
  for (const RunInput& in : r.inputs) {
    used += (used.empty() ? "" : ",\n        ") + entity(in);
    if (in.kind == RunInput::Kind::program)
      program = "{\"@type\": \"prov:SoftwareAgent\", \"gst:program\": " + json(m.program) + ", \"gst:path\": " +
                json(in.path) + ", \"gst:sha256\": " + json(in.hash) + ", \"gst:version\": " + json(in.version) + "}";
  }
  const RunPlace place = r.place.value_or(RunPlace{});
  return "    {\n      \"@id\": " + json("urn:gstcalc:batch:task:" + task_name(t.k)) +
         ",\n      \"@type\": \"prov:Activity\",\n      \"gst:task\": " + json(task_name(t.k)) +
         ",\n      \"gst:control\": " + json(t.control) + ",\n      \"gst:firstLine\": " + std::to_string(t.first_line) +
         ",\n      \"gst:lines\": " + std::to_string(t.lines) + ",\n      \"gst:result\": {\"gst:name\": " +
         json(r.seal ? r.seal->name : "") + ", \"gst:size\": " + std::to_string(r.seal ? r.seal->size : 0) +
         ", \"gst:sha256\": " + json(r.seal ? r.seal->hash : "") + "},\n      \"prov:used\": [\n        " + used +
         "\n      ],\n      \"prov:wasAssociatedWith\": " + (program.empty() ? "null" : program) +
         ",\n      \"prov:atLocation\": " + json(place.host) + ",\n      \"prov:startedAtTime\": " + json(place.start) +
         ",\n      \"prov:endedAtTime\": " + json(place.end) + "\n    }";
}

}  // namespace

std::string provenance_text(const std::string& gathered, const Manifest& m, const std::vector<GatheredTask>& tasks) {
  std::string text =
      "{\n"
      "  \"@context\": {\n"
      "    \"prov\": \"http://www.w3.org/ns/prov#\",\n"
      "    \"xsd\": \"http://www.w3.org/2001/XMLSchema#\",\n"
      "    \"gst\": \"urn:gstcalc:batch#\",\n"
      "    \"prov:startedAtTime\": {\"@type\": \"xsd:dateTime\"},\n"
      "    \"prov:endedAtTime\": {\"@type\": \"xsd:dateTime\"}\n"
      "  },\n"
      "  \"@id\": " + json(gathered) + ",\n"
      "  \"@type\": \"prov:Entity\",\n"
      "  \"gst:program\": " + json(m.program) + ",\n"
      "  \"prov:wasGeneratedBy\": [\n";
  for (std::size_t i = 0; i < tasks.size(); ++i) text += activity(tasks[i], m) + (i + 1 < tasks.size() ? ",\n" : "\n");
  return text + "  ]\n}\n";
}

}  // namespace batch
