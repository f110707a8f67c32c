// The phone's ways out on a desktop: which page each phone address or intent opens, and a share
// that lands on a real X clipboard (Xvfb) with its short message.
#include "platform/sdl/desktop_bridge.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/outside_links.h"
#include "support/xvfb.h"

namespace mv {
namespace {

// An empty page means there is nothing to open. An intent goes through the overload that takes an
// Intent, where the action counts as well as the address.
TEST(DesktopCounterpart, PhoneAddressesBecomeTheirWebPages) {
  struct Case {
    const char* address;
    const char* page;
  };
  // The store id is carried into the web page's address. For WhatsApp the phone number moves into
  // the path and the text stays percent-encoded; without a text no question mark is left behind.
  // tel and mailto pass unchanged. A store address with no id, a script, file or intent scheme,
  // and an https address with a space in it all give the empty string.
  for (Case c : {Case{"https://www.instagram.com/molvaren", "https://www.instagram.com/molvaren"},
                 Case{"market://details?id=com.molvaren.game", "https://play.google.com/store/apps/details?id=com.molvaren.game"},
                 Case{"myket://comment?id=com.molvaren.game", "https://myket.ir/app/com.molvaren.game"},
                 Case{"whatsapp://send?phone=989121234567&text=%D8%B3", "https://wa.me/989121234567?text=%D8%B3"},
                 Case{"whatsapp://send?phone=989121234567", "https://wa.me/989121234567"},
                 Case{"tel://+982100000000", "tel://+982100000000"}, Case{"mailto:hi@example.org", "mailto:hi@example.org"},
                 Case{"market://search", ""}, Case{"javascript:alert(1)", ""}, Case{"file:///etc/passwd", ""},
                 Case{"intent://x#Intent;end", ""}, Case{"https://a b", ""}}) {
    EXPECT_EQ(desktopCounterpart(std::string(c.address)), c.page) << c.address;
  }
  Intent edit;
  edit.action = "android.intent.action.EDIT";
  edit.data = "bazaar://details?id=com.molvaren.game";
  edit.package = "com.farsitel.bazaar";
  EXPECT_EQ(desktopCounterpart(edit), "https://cafebazaar.ir/app/com.molvaren.game");
  // The data here is a plain https address, so the empty result comes from the SEND action and not
  // from an address that has no page.
  Intent send;
  send.action = "android.intent.action.SEND";
  send.data = "https://example.org";
  EXPECT_EQ(desktopCounterpart(send), "") << "a share opens no page";
}

TEST(DesktopBridge, OpensPagesRecordsEverythingAndSharesThroughTheClipboard) {
  // The X server must be up before SDL_Init connects to it. Being declared first, it is also
  // destroyed last, after SDL_Quit.
  test::Xvfb xvfb;
  ASSERT_TRUE(xvfb.ok()) << xvfb.error();
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  // The clipboard belongs to a window of the app on X.
  SDL_Window* w = SDL_CreateWindow("clipboard", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  ASSERT_NE(w, nullptr) << SDL_GetError();
  {
    std::vector<std::string> opened;
    // The callback takes the browser's place and reports success. It holds opened by reference, so
    // the vector has to be declared before the bridge.
    DesktopBridge bridge([&](const std::string& page) {
      opened.push_back(page);
      return true;
    });
    bridge.openUrl("market://details?id=com.molvaren.game");
    // No page exists for this scheme, so the callback is not called, yet the request still counts
    // in bridge.opened().
    bridge.openUrl("myket-unknown://x");
    Intent edit;
    edit.action = "android.intent.action.EDIT";
    edit.data = "bazaar://details?id=com.molvaren.game";
    bridge.startIntent(edit);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://play.google.com/store/apps/details?id=com.molvaren.game",
                                                "https://cafebazaar.ir/app/com.molvaren.game"}));
    // The two are the openUrl calls; the EDIT intent is counted in intents() instead.
    EXPECT_EQ(bridge.opened().size(), 2u) << "what the game asked is recorded, opened or not";

    Intent send;
    send.action = "android.intent.action.SEND";
    send.type = "text/plain";
    // Persian letters and a line break show that the text reaches the clipboard unchanged, byte
    // for byte.
    send.extras["android.intent.extra.TEXT"] = "سلام \nاینم لینک بازیه https://example.org/app";
    bridge.startIntent(send);
    // SDL hands over a copy that the caller must release with SDL_free.
    char* clip = SDL_GetClipboardText();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(std::string(clip), send.extras["android.intent.extra.TEXT"]);
    SDL_free(clip);
    ASSERT_EQ(bridge.toasts().size(), 1u);
    EXPECT_EQ(bridge.toasts()[0], DesktopBridge::kSharedMessage);
    EXPECT_EQ(bridge.intents().size(), 2u);
    EXPECT_EQ(opened.size(), 2u) << "a share opens no page";
  }
  SDL_DestroyWindow(w);
  SDL_Quit();
}

}  // namespace
}  // namespace mv
