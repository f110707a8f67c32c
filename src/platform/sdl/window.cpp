#include "platform/sdl/window.h"

#include <cstdio>

namespace mv {

int runWindow(App&, const WindowOptions&) {
  std::fprintf(stderr, "molvaren: this build has no window yet; use --headless or 'molvaren scenario FILE...'\n");
  return 2;
}

}  // namespace mv
