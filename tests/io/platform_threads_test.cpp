// The platform seam across threads: a platform installed in one thread is that thread's
// alone, a thread started for another works on the platform handed to it, and a runtime
// handed a platform reads and reports through it with nothing installed.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "io/platform.h"
#include "io/termination.h"
#include "support/fault_platform.h"

namespace {

// A platform that keeps what goes to standard output, and forwards the rest.
class KeptOutput final : public io::Platform {
 public:
  int open_existing(const std::string& path, io::Access access) override { return real().open_existing(path, access); }
  int create_new(const std::string& path, io::Access access) override { return real().create_new(path, access); }
  bool exists(const std::string& path) override { return real().exists(path); }
  bool is_directory(int handle) override { return real().is_directory(handle); }
  std::string full_path(const std::string& path) override { return real().full_path(path); }
  std::int64_t read(int handle, char* buf, std::size_t n) override { return real().read(handle, buf, n); }
  int write(int handle, const char* buf, std::size_t n) override { return real().write(handle, buf, n); }
  int seek(int handle, std::int64_t offset) override { return real().seek(handle, offset); }
  int truncate(int handle, std::int64_t offset) override { return real().truncate(handle, offset); }
  int close(int handle) override { return real().close(handle); }
  int write_stdout(std::string_view bytes) override {
    out += bytes;
    return 0;
  }
  int write_stderr(std::string_view bytes) override {
    err += bytes;
    return 0;
  }
  std::string out, err;

 private:
  static io::Platform& real() { return io::posix_platform(); }
};

TEST(PlatformThreads, AnInstalledPlatformIsItsThreadsAlone) {
  KeptOutput mine;
  const io::ScopedPlatform installed(mine);
  io::Platform* seen_elsewhere = nullptr;
  std::thread([&] { seen_elsewhere = &io::platform(); }).join();
  EXPECT_EQ(seen_elsewhere, &io::posix_platform());
  EXPECT_EQ(&io::platform(), &mine);

  // Installing and removing one in another thread leaves this thread's in place.
  std::thread([] {
    KeptOutput theirs;
    const io::ScopedPlatform other(theirs);
  }).join();
  EXPECT_EQ(&io::platform(), &mine);
}

TEST(PlatformThreads, AHelperThreadWorksOnThePlatformHandedToIt) {
  KeptOutput mine;
  std::thread(io::run_on(mine, [] { io::platform().write_stdout("from the helper"); })).join();
  EXPECT_EQ(mine.out, "from the helper");
  EXPECT_EQ(&io::platform(), &io::posix_platform());  // handing it installs nothing here
}

// Threads each running a program's end of run on their own platform at once: each
// report lands on its own thread's platform, none on another's.
TEST(PlatformThreads, RuntimesInThreadsReportThroughTheirOwnPlatforms) {
  constexpr int kThreads = 8, kRounds = 200;
  KeptOutput kept[kThreads];
  std::atomic<int> go{0};
  std::thread threads[kThreads];
  for (int t = 0; t < kThreads; ++t)
    threads[t] = std::thread([&, t] {
      ++go;
      while (go < kThreads) std::this_thread::yield();
      for (int r = 0; r < kRounds; ++r) {
        io::Runtime rt(kept[t]);
        std::string record = " ";  // built by append, which GCC 12 at -O3 does not flag
        record.append(std::to_string(t));
        rt.console.write_record(record);
        io::end_of_run(rt);
      }
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    std::string want;
    for (int r = 0; r < kRounds; ++r) want += std::to_string(t) + "\r\n";
    EXPECT_EQ(kept[t].out, want) << "thread " << t;
  }
}

// A runtime handed a fault platform fails through it while the thread's own is another.
TEST(PlatformThreads, ARuntimeReadsThroughThePlatformItIsHanded) {
  KeptOutput installed_one;
  const io::ScopedPlatform installed(installed_one);
  testing_support::FaultPlatform faults;  // installs itself too, over installed_one
  faults.fail(testing_support::FaultPlatform::Op::out, 1, EPIPE);
  {
    io::ScopedPlatform back(installed_one);
    io::Runtime rt(faults);
    const int status = io::run_program(rt, [&] { rt.console.write_record(" x"); });
    EXPECT_EQ(status, 1);
  }
  EXPECT_NE(faults.err(), "");
  EXPECT_EQ(installed_one.out + installed_one.err, "");
}

}  // namespace
