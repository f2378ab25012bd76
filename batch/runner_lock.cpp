/*
 * Guards an output directory with a kernel-held lock on byte 0 of its lock file. take_runner_lock
 * either returns the lock, which the caller must keep for as long as it works there, or fails with
 * the text the holder left in a second file.
 */
#include "batch/runner_lock.h"

#include <unistd.h>

#include <ctime>

#include "tools/atomic_file.h"
#include "tools/file_bytes.h"
#include "tools/failure.h"

namespace batch {
namespace {

constexpr const char* kLockFile = "gst-batch.lock";
// Who holds the runner lock, for the refusal. Only a description: the lock decides.
constexpr const char* kHolderFile = "gst-batch.runner";

std::string holder_text(const std::string& step) {
  // The zeroed buffer and the size less one keep the name terminated even if it is cut short.
  char host[256] = "";
  ::gethostname(host, sizeof host - 1);
  char since[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  if (::gmtime_r(&now, &utc)) std::strftime(since, sizeof since, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return "gst-batch " + step + " (pid " + std::to_string(::getpid()) + " on " + host + ", since " + since + ")";
}

}  // namespace

fs::path lock_file(const fs::path& outdir) { return outdir / kLockFile; }

ByteLock take_runner_lock(const fs::path& outdir, const std::string& step) {
  std::optional<ByteLock> lock = ByteLock::try_take(lock_file(outdir), 0);
  if (!lock) {
    // This is read without holding the lock, so the file may be absent or empty; the message then
    // says "another gst-batch".
    std::string holder = tools::read_file(outdir / kHolderFile).value_or("");
    while (!holder.empty() && holder.back() == '\n') holder.pop_back();
    tools::fail(outdir.string(), "in use by " + (holder.empty() ? std::string("another gst-batch") : holder) +
                                 "; one run or submit at a time");
  }
  // Written after the lock is won, so a refused runner can't overwrite the holder's description.
  tools::write_file_atomically(outdir / kHolderFile, holder_text(step) + "\n", /*durable=*/false);
  return std::move(*lock);
}

}  // namespace batch
