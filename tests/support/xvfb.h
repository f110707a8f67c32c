// A virtual X display for tests and benchmarks of the window: Xvfb picks a free display number
// itself (-displayfd), so parallel tests never collide. Stopped when the object goes away.
#pragma once
#include <string>
#include <sys/types.h>

namespace mv::test {

class Xvfb {
 public:
  // Starts `Xvfb -screen 0 WxHx24`; on success display() is ":N" and DISPLAY is set to it.
  explicit Xvfb(int width = 1920, int height = 1080);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }
  const std::string& error() const { return error_; }

 private:
  pid_t pid_ = -1;
  std::string display_, error_, oldDisplay_;
  bool hadDisplay_ = false;
};

}  // namespace mv::test
