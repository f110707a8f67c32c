// Times curl's own command-line client fetching an address, for throughput comparisons.
#pragma once
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>

extern char** environ;

namespace mv {

// Seconds `curl -s -o OUT URL` took (OUT: /dev/null unless given); `ok` tells whether it
// succeeded.
inline double fetchWithCurlTool(const std::string& url, bool& ok, const std::string& out = "/dev/null") {
  const char* argv[] = {"curl", "-s", "-o", out.c_str(), url.c_str(), nullptr};
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    ok = false;
    return 0;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return seconds;
}

}  // namespace mv
