#pragma once
// A platform for tests of the record I/O layer. It forwards every call to the real
// (POSIX) platform, except that
//   - chosen calls fail with a chosen errno instead of reaching the system, and
//   - standard output and standard error are kept in strings, never written.
// Calls from several threads at once are taken one at a time.
// It installs itself while it lives and puts the previous platform back when it goes
// away.
//
//   testing_support::FaultPlatform fp;
//   fp.fail(FaultPlatform::Op::write, 2, ENOSPC);  // the 2nd file write from now fails
//   ... run the code under test ...
//   EXPECT_EQ(fp.err(), "\r\nrun-time error F6422: ...");
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "io/platform.h"

namespace testing_support {

class FaultPlatform final : public io::Platform {
 public:
  // The calls that can be made to fail. `open` counts open_existing and create_new
  // together (an open that falls back to other access modes makes up to three calls);
  // `out` and `err` are the writes to standard output and standard error; `rename`,
  // `remove`, `sync` and `sync_file_system` are the calls only the tools make.
  enum class Op { open, read, write, seek, truncate, close, out, err, rename, remove, sync, sync_file_system };

  FaultPlatform();
  FaultPlatform(const FaultPlatform&) = delete;
  FaultPlatform& operator=(const FaultPlatform&) = delete;

  // Makes the k-th call of `op` counted from now (k >= 1) fail with -error, and with it
  // the times - 1 calls that follow; times = 0 makes every call from the k-th on fail.
  // A failing call does nothing else (no file is touched, no byte is kept), except a
  // failing close, which still releases the handle as close(2) does.
  void fail(Op op, int k, int error, int times = 1);
  // Drops every planned failure.
  void clear_faults();
  // How many calls of `op` were made since construction, failed ones included.
  int calls(Op op) const;

  // The order of the calls that make files durable or visible, as they succeeded:
  // "sync PATH" (a file's content flushed), "syncfs PATH" (its whole file system) and
  // "rename FROM TO", PATH being the name the handle was opened with.
  const std::vector<std::string>& journal() const { return journal_; }

  // What was written to standard output and standard error so far.
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

  int open_existing(const std::string& path, io::Access access) override;
  int create_new(const std::string& path, io::Access access) override;
  bool exists(const std::string& path) override;
  bool is_directory(int handle) override;
  std::string full_path(const std::string& path) override;
  std::int64_t read(int handle, char* buf, std::size_t n) override;
  int write(int handle, const char* buf, std::size_t n) override;
  int seek(int handle, std::int64_t offset) override;
  int truncate(int handle, std::int64_t offset) override;
  int close(int handle) override;
  int write_stdout(std::string_view bytes) override;
  int write_stderr(std::string_view bytes) override;
  int rename(const std::string& from, const std::string& to) override;
  int remove(const std::string& path) override;
  int sync(int handle) override;
  int sync_file_system(int handle) override;

 private:
  struct Fault {
    Op op;
    std::int64_t from;   // first failing call number (1-based, since construction)
    std::int64_t until;  // first call number that no longer fails; 0: none
    int error;
  };
  static constexpr std::size_t kOps = 12;

  // Keeps an opened handle's path for the journal; returns the handle.
  int named(int handle, const std::string& path);
  // Counts a call of op; the errno it must fail with, or 0 to let it through.
  int next_call(Op op);

  io::Platform& real_;
  std::array<std::int64_t, kOps> calls_{};
  std::vector<Fault> faults_;
  std::map<int, std::string> names_;  // open handles' paths
  std::vector<std::string> journal_;
  std::string out_;
  std::string err_;
  std::recursive_mutex mutex_;  // held by every call
  io::ScopedPlatform installed_{*this};  // last: the first to go
};

}  // namespace testing_support
