// Runs a shell command to its end, for tests that drive a program or a build tool as a user does.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace mv::test {

struct CommandResult {
  int status = -1;     // exit status; -1 when it did not start or did not exit normally
  std::string output;  // standard output and standard error, interleaved as written
};

inline CommandResult runCommand(const std::string& cmd) {
  CommandResult r;
  FILE* pipe = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
  int raw = ::pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

}  // namespace mv::test
