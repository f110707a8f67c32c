// The app around the world: what a restart (a killed process) drops and keeps.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/app.h"
#include "platform/audio.h"
#include "platform/prefs.h"
#include "platform/world.h"
#include "support/temp_dir.h"

namespace mv {
namespace {

TEST(App, RestartSilencesTheOldRunsSoundsAndKeepsTheStore) {
  TempDir dir("app");
  dir.write("assets/scenes/start.json", R"({"objects": [{"name": "here"}]})");
  AppOptions options;
  options.dataDir = dir.path() / "data";
  options.assetsDir = dir.path() / "assets";
  App app(options);
  HeadlessAudioOut audio;
  app.setAudioOut(&audio);
  ASSERT_EQ(app.init(), "");
  ASSERT_EQ(app.launch(), "");
  app.prefs().setInt("coins", 3);
  auto silenced = [&] {
    return std::count_if(audio.calls().begin(), audio.calls().end(), [](auto& c) { return c.kind == "stopAll"; });
  };
  EXPECT_EQ(silenced(), 0);
  ASSERT_EQ(app.restart(), "");
  EXPECT_EQ(silenced(), 1);
  EXPECT_EQ(app.prefs().getInt("coins"), 3);
  EXPECT_NE(app.world().find("here"), nullptr);
}

}  // namespace
}  // namespace mv
