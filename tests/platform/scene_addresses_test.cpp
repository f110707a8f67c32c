// Server placeholders in the addresses a scene names: expanded from this run's settings when the
// scene loads, wherever a text field holds one (alone, in a list, as a button's argument).
#include <gtest/gtest.h>

#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace mv {

// A single string and a list of strings give the loader both shapes of text field to expand.
class AddressProbe : public Component {
  MV_CLASS(AddressProbe)
 public:
  std::string url;
  std::vector<std::string> urls;
};
// The names given here are the keys the scene texts below use, and registering the class lets a
// scene create it by name.
MV_REGISTER(AddressProbe, c) { c.field("url", &AddressProbe::url).field("urls", &AddressProbe::urls); }

namespace {

// A placeholder is replaced when it opens the text, has its closing brace and names one of the two
// servers set here. What follows is appended unchanged, so "{content_server}/narrations/a.mp3"
// becomes the server's address plus "/narrations/a.mp3", while a placeholder after "see " stays.
TEST(SettingsAddresses, OnlyALeadingServerPlaceholderIsReplaced) {
  Settings s;
  ASSERT_TRUE(s.set("content_server", "http://127.0.0.1:8000/c", nullptr));
  ASSERT_TRUE(s.set("site_server", "https://site.test", nullptr));
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"{content_server}/narrations/a.mp3", "http://127.0.0.1:8000/c/narrations/a.mp3"},
      {"{site_server}/buyPage/Pay/news.php", "https://site.test/buyPage/Pay/news.php"},
      {"{content_server}", "http://127.0.0.1:8000/c"},
      {"see {content_server}/x", "see {content_server}/x"},
      {"{content_server", "{content_server"},
      {"{package_base}/a.zip", "{package_base}/a.zip"},
      {"http://elsewhere/a.mp3", "http://elsewhere/a.mp3"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(s.expandAddress(c.in), c.out) << c.in;
}

TEST(SettingsAddresses, ASceneLoadFillsTheServersIntoItsFieldsListsAndButtons) {
  World w;
  Settings s;
  // No content_server is set in this test, so its address has to come from the assets folder. The
  // space in the path is there to check that it gets escaped.
  s.setAssetsDir("/opt/game assets");
  ASSERT_TRUE(s.set("site_server", "http://127.0.0.1:9000", nullptr));
  // The world needs its settings before the load, because the fields are filled in while the scene
  // loads.
  w.setSettings(&s);
  SceneText scene{R"({"objects": [
    {"name": "probe", "components": [
      {"class": "AddressProbe", "url": "{site_server}/news.php",
       "urls": ["{content_server}/a.mp3", "plain", "{site_server}"]},
      {"class": "Button", "onClick": [{"target": "probe", "op": "url", "arg": "{content_server}/b.zip"}]}
    ]}]})",
                  "addresses.json", nullptr};
  ASSERT_EQ(w.scenes().loadFromText(scene, "addresses"), "");
  auto* probe = w.find("probe")->getComponent<AddressProbe>();
  EXPECT_EQ(probe->url, "http://127.0.0.1:9000/news.php");
  // "/opt/game assets" becomes a file address with the space as %20 and "/content" added at the
  // end.
  const std::string content = "file:///opt/game%20assets/content";
  EXPECT_EQ(probe->urls, (std::vector<std::string>{content + "/a.mp3", "plain", "http://127.0.0.1:9000"}));
  auto* button = w.find("probe")->getComponent<Button>();
  ASSERT_EQ(button->onClick.size(), 1u);
  EXPECT_EQ(button->onClick[0].arg, content + "/b.zip");

  // The next load follows a changed setting: nothing of the old expansion is kept with the scene.
  ASSERT_TRUE(s.set("site_server", "http://127.0.0.1:9001", nullptr));
  // The same SceneText is loaded under the same name, so the port can change from 9000 to 9001
  // only if the scene still holds its placeholder and expands it again.
  ASSERT_EQ(w.scenes().loadFromText(scene, "addresses"), "");
  // The probe is looked up afresh, since the pointer taken earlier belongs to the previous load.
  EXPECT_EQ(w.find("probe")->getComponent<AddressProbe>()->url, "http://127.0.0.1:9001/news.php");
}

// No setSettings call is made here: the load still succeeds, and the address comes through exactly
// as written.
TEST(SettingsAddresses, AWorldWithoutSettingsLeavesThePlaceholders) {
  World w;
  SceneText scene{R"({"objects": [{"name": "probe", "components": [{"class": "AddressProbe", "url": "{site_server}/x"}]}]})",
                  "bare.json", nullptr};
  ASSERT_EQ(w.scenes().loadFromText(scene, "bare"), "");
  EXPECT_EQ(w.find("probe")->getComponent<AddressProbe>()->url, "{site_server}/x");
}

}  // namespace
}  // namespace mv
