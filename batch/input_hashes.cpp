#include "batch/input_hashes.h"

#include <unordered_map>

#include "batch/control_names.h"
#include "tools/file_bytes.h"

namespace batch {
namespace {

// The content_hash of the file as it is now, or "" when it cannot be read.
std::string file_hash_now(const fs::path& path) {
  const std::optional<std::string> bytes = tools::read_file(path);
  return bytes ? content_hash(*bytes) : "";
}

}  // namespace

std::string file_hash(const fs::path& path) {
  static std::unordered_map<std::string, std::string> known;
  auto [it, fresh] = known.try_emplace(path.string());
  if (fresh) it->second = file_hash_now(path);
  return it->second;
}

std::vector<RunInput> run_inputs(const Manifest& m, const Control& control, const fs::path& dir,
                                 const std::string& control_text) {
  // A sweep's task records the control file as it is: its value is the manifest's.
  const std::string control_hash = control.value.empty() ? content_hash(control_text) : file_hash_now(control.path);
  std::vector<RunInput> inputs = {{RunInput::Kind::control, control.path.string(), control_hash, {}}};
  std::error_code ec;
  for (const std::string& table : table_names(m.kind(), control_text))
    if (fs::is_symlink(dir / table, ec))
      inputs.push_back({RunInput::Kind::table, (m.datadir / table).string(), file_hash(m.datadir / table), {}});
  inputs.push_back({RunInput::Kind::program, m.executable.string(), file_hash(m.executable), GST_VERSION});
  return inputs;
}

const RunInput* changed_input(const std::vector<RunInput>& inputs, const Manifest& m) {
  for (const RunInput& in : inputs) {
    if (in.kind == RunInput::Kind::program && in.path != m.executable.string()) return &in;
    // A control file is read afresh each time: it is one task's alone, or a sweep's few.
    const std::string now = in.kind == RunInput::Kind::control ? file_hash_now(in.path) : file_hash(in.path);
    if (now != in.hash) return &in;
  }
  return nullptr;
}

void hash_shared_inputs(const Manifest& m, const std::vector<std::size_t>& tasks) {
  file_hash(m.executable);
  for (std::size_t k : tasks)
    if (const std::optional<std::string> text = tools::read_file(m.controls[k - 1].path))
      for (const std::string& table : table_names(m.kind(), *text)) file_hash(m.datadir / table);
}

}  // namespace batch
