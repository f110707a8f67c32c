/*
 * Starts Xvfb as a child process that reports its display number through a pipe, and points
 * DISPLAY at it while the object lives. A failed start leaves a reason in error_ and display_
 * empty, which tells the destructor that there is no DISPLAY to restore.
 */
#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "support/wait.h"

namespace mv::test {

Xvfb::Xvfb(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) {
    error_ = "pipe failed";
    return;
  }
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  pid_ = fork();
  if (pid_ < 0) {
    error_ = "fork failed";
    close(fds[0]);
    close(fds[1]);
    return;
  }
  if (pid_ == 0) {
    close(fds[0]);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    // Reached only when execlp fails; _exit keeps the forked copy from running the parent's exit
    // handlers or flushing its buffers.
    _exit(127);
  }
  // With the parent's write end still open, read would not report end of file when Xvfb exits.
  close(fds[1]);
  // Xvfb writes the display number once it accepts clients.
  std::string number;
  bool ended = false;
  test::waitUntil([&] {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buf[32];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) return ended = true;
      number.append(buf, static_cast<size_t>(n));
      if (number.find('\n') != std::string::npos) return true;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is reaped by now, so the pid is forgotten: a later kill could hit another
      // process that was given the same number.
      pid_ = -1;
      return ended = true;
    }
    return false;
  });
  close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
  if (number.empty()) {
    error_ = ended ? "Xvfb did not start (is the xvfb package installed?)"
                   : "Xvfb gave no display number within " + std::to_string(kStateDeadline.count()) + " s";
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    return;
  }
  display_ = ":" + number;
  // hadDisplay_ tells an unset DISPLAY from an empty one, so that the destructor restores either
  // exactly.
  if (const char* d = std::getenv("DISPLAY")) hadDisplay_ = true, oldDisplay_ = d;
  setenv("DISPLAY", display_.c_str(), 1);
}

Xvfb::~Xvfb() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (!display_.empty()) {
    if (hadDisplay_)
      setenv("DISPLAY", oldDisplay_.c_str(), 1);
    else
      unsetenv("DISPLAY");
  }
}

}  // namespace mv::test
