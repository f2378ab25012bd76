#include "results/reading_threads.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace results {
namespace {

// One call's runs: the next k to claim, and the kept threads working on it.
struct Batch {
  const std::function<void(std::size_t)>& task;
  std::size_t n;
  std::atomic<std::size_t> next{0};
  std::size_t working = 0;  // threads inside the batch; guarded by the pool's mutex
};

// Claims and runs the batch's ks until none is left.
void work_on(Batch& b) {
  for (std::size_t k = b.next.fetch_add(1); k < b.n; k = b.next.fetch_add(1)) b.task(k);
}

// Kept threads waiting for batches. A batch is queued once for each thread it asks
// for; the thread that takes an entry works on that batch with the others.
class Pool {
 public:
  void run(std::size_t n, const std::function<void(std::size_t)>& task) {
    Batch b{task, n};
    const std::size_t helpers = std::min(n - 1, kMostReadingThreads);
    {
      const std::lock_guard lock(mutex_);
      for (std::size_t i = 0; i < helpers; ++i) queue_.push_back(&b);
      while (threads_ < kMostReadingThreads && threads_ - busy_ < queue_.size()) {
        std::thread(&Pool::serve, this).detach();  // the pool is never destroyed: see pool()
        ++threads_;
      }
    }
    wanted_.notify_all();
    work_on(b);
    // Every k is claimed: take back the entries no thread took, wait for those that did.
    std::unique_lock lock(mutex_);
    queue_.erase(std::remove(queue_.begin(), queue_.end(), &b), queue_.end());
    left_.wait(lock, [&] { return b.working == 0; });
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wanted_.wait(lock, [&] { return !queue_.empty(); });
      Batch& b = *queue_.front();
      queue_.pop_front();
      ++b.working;
      ++busy_;
      lock.unlock();
      work_on(b);
      lock.lock();
      --busy_;
      if (--b.working == 0) left_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wanted_, left_;
  std::deque<Batch*> queue_;
  std::size_t threads_ = 0, busy_ = 0;
};

// The process's pool, made on first use and never destroyed (its threads wait in it until
// the process ends). A child made by fork has none of the parent's threads: it starts with
// a new pool, the parent's kept reachable as it was.
struct Pools {
  Pool* current = new Pool;
  std::vector<Pool*> forsaken;
};

Pools& pools() {
  static Pools* const p = [] {
    auto* made = new Pools;
    ::pthread_atfork(nullptr, nullptr, [] {
      Pools& q = pools();
      q.forsaken.push_back(q.current);
      q.current = new Pool;
    });
    return made;
  }();
  return *p;
}

}  // namespace

void run_on_reading_threads(std::size_t n, const std::function<void(std::size_t)>& task) {
  if (n == 0) return;
  if (n == 1) {
    task(0);
    return;
  }
  pools().current->run(n, task);
}

}  // namespace results
