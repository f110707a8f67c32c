// The display the window benchmarks draw on: DISPLAY when set, else a virtual one started once
// for the whole run. No sound device, and a bounded software GL.
#pragma once
#include <cstdlib>
#include <memory>

#include "support/xvfb.h"

namespace mv::bench {

inline void needDisplay() {
  static std::unique_ptr<test::Xvfb> xvfb;
  const char* d = std::getenv("DISPLAY");
  if ((!d || !*d) && !xvfb) xvfb = std::make_unique<test::Xvfb>(1920, 1080);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // Xvfb's GL is Mesa's llvmpipe, which draws on every core unless told otherwise.
  setenv("LP_NUM_THREADS", "4", 0);
}

}  // namespace mv::bench
