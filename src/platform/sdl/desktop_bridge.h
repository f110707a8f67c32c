// The phone's system on a desktop: addresses go to the desktop's opener (their web page where a
// phone address stands for one), a share copies its text to the clipboard and says so in a
// short message on the screen, and everything is recorded as the base bridge records it.
#pragma once
#include <functional>
#include <string>

#include "platform/services.h"

namespace mv {

class DesktopBridge : public Bridge {
 public:
  // What opens an address; the desktop's own opener (SDL_OpenURL) unless a test gives another.
  using Opener = std::function<bool(const std::string&)>;
  explicit DesktopBridge(Opener opener = {});

  void openUrl(const std::string& address) override;
  void startIntent(const Intent& intent) override;

  static const char* const kSharedMessage;

 private:
  void openOnDesktop(const std::string& address);
  Opener opener_;
};

}  // namespace mv
