// The one function the window module exports; the binary finds it by name with dlsym.
#include "app/window_app.h"
#include "app/window_module.h"
#include "platform/sdl/desktop_notify.h"

extern "C" __attribute__((visibility("default"))) const mv::WindowModule* molvaren_window_module() {
  static const mv::WindowModule module{mv::kWindowModuleVersion, &mv::runWindow, &mv::showDesktopNotification};
  return &module;
}
