// Waiting for a state outside the test's own thread (a window taking its new size, a process
// ending, a service coming up): the condition is asked again until it holds or a generous
// deadline passes, so a busy machine only makes a test slower, never wrong.
#pragma once
#include <chrono>
#include <functional>
#include <thread>

namespace mv::test {

inline constexpr std::chrono::seconds kStateDeadline{60};

// True as soon as `holds` returns true; false when the deadline passed first.
inline bool waitUntil(const std::function<bool()>& holds,
                      std::chrono::steady_clock::duration deadline = kStateDeadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= end) return holds();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace mv::test
