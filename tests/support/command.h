// Runs a shell command to its end and collects what it printed, for tests that drive the game
// binary or a build tool as a user does.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace mv::test {

struct CommandResult {
  int status = -1;     // exit status; -1 when it did not start or did not exit normally
  std::string output;  // what the command wrote to the pipe
};

// The command exactly as given: only its standard output is collected unless `cmd` redirects.
inline CommandResult runExactly(const std::string& cmd) {
  CommandResult r;
  std::FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
  int raw = ::pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// Standard output and standard error, interleaved as written.
inline CommandResult runCommand(const std::string& cmd) { return runExactly(cmd + " 2>&1"); }

// Standard output only, with the exit status in `status`.
inline std::string runCommand(const std::string& cmd, int* status) {
  CommandResult r = runExactly(cmd);
  *status = r.status;
  return r.output;
}

}  // namespace mv::test
