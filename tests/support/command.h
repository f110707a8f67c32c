// Running a shell command to its end and collecting what it printed: the game binary's own
// command line, seen as a user would see it.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace mv::test {

struct CommandRun {
  int status = -1;
  std::string out;
};

// Its standard output (redirect stderr in `cmd` to see that too); `status` is the exit status,
// -1 when it did not exit by itself.
inline std::string runCommand(const std::string& cmd, int* status) {
  std::FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  if (!p) {
    *status = -1;
    return out;
  }
  char buf[1024];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = ::pclose(p);
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

}  // namespace mv::test
