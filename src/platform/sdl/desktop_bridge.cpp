/*
 * Each request goes to the base bridge first and is then carried out on the desktop. Plain
 * addresses and intents other than a share meet in openOnDesktop(), which reports a failed open on
 * stderr.
 */
#include "platform/sdl/desktop_bridge.h"

#include <SDL.h>

#include <cstdio>

#include "platform/outside_links.h"

namespace mv {

const char* const DesktopBridge::kSharedMessage = "متن دعوت کپی شد؛ آن را برای دوستانتان بفرستید";

DesktopBridge::DesktopBridge(Opener opener) : opener_(std::move(opener)) {
  if (!opener_) opener_ = [](const std::string& address) { return SDL_OpenURL(address.c_str()) == 0; };
}

void DesktopBridge::openOnDesktop(const std::string& address) {
  std::string page = desktopCounterpart(address);
  // A phone address with no desktop page (an app store's own scheme, say) opens nothing.
  if (page.empty()) return;
  if (!opener_(page)) std::fprintf(stderr, "molvaren: could not open %s: %s\n", page.c_str(), SDL_GetError());
}

void DesktopBridge::openUrl(const std::string& address) {
  Bridge::openUrl(address);
  openOnDesktop(address);
}

void DesktopBridge::startIntent(const Intent& intent) {
  Bridge::startIntent(intent);
  if (intent.action == "android.intent.action.SEND") {
    auto text = intent.extras.find("android.intent.extra.TEXT");
    // A share without text leaves the clipboard as it was and shows no message.
    if (text == intent.extras.end()) return;
    if (SDL_SetClipboardText(text->second.c_str()) == 0) toast(kSharedMessage);
    return;
  }
  // openOnDesktop() maps this page once more, so it opens only if the mapping also accepts its own
  // result.
  std::string page = desktopCounterpart(intent);
  if (!page.empty()) openOnDesktop(page);
}

}  // namespace mv
