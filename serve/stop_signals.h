#pragma once
// The signals that stop gst-plot serve (SIGINT, SIGTERM) and SIGUSR1, with which the
// server ends the thread that waits for them when it stops of itself. One thread takes
// them; every other thread blocks them, so that none of them ends the process at once.
#include <signal.h>

namespace plot::serve {

inline sigset_t stop_signals() {
  sigset_t s;
  sigemptyset(&s);
  for (int sig : {SIGINT, SIGTERM, SIGUSR1}) sigaddset(&s, sig);
  return s;
}

// Blocks them in the calling thread (and the threads it starts after).
inline void block_stop_signals() {
  const sigset_t s = stop_signals();
  pthread_sigmask(SIG_BLOCK, &s, nullptr);
}

}  // namespace plot::serve
