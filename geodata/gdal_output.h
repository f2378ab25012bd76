#pragma once
// A geodata file written by the library under a temporary name beside its own (with the
// same extension, which some drivers insist on) and renamed into place by commit, so
// that a failed export leaves nothing and a reader never sees half a file.
#include <string>

namespace plot {

class GdalOutput {
 public:
  explicit GdalOutput(std::string path);
  GdalOutput(const GdalOutput&) = delete;
  GdalOutput& operator=(const GdalOutput&) = delete;
  ~GdalOutput();

  // Where the library writes until the commit.
  const std::string& temporary() const { return temp_; }
  // Renames the written file into place; fails when it cannot.
  void commit();

 private:
  std::string path_, temp_;
  bool committed_ = false;
};

}  // namespace plot
