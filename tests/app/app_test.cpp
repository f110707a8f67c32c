// The app around the world: what a restart (a killed process) drops and keeps.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/app.h"
#include "platform/audio.h"
#include "platform/prefs.h"
#include "platform/settings.h"
#include "platform/world.h"
#include "support/temp_dir.h"

namespace mv {
namespace {

// The audio output records the calls made to it, so counting its "stopAll" entries around the
// restart shows what the restart itself silenced. The coins are written without an explicit save
// and must still be read back afterwards.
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
  // Zero after the launch proves that the one counted below comes from the restart.
  EXPECT_EQ(silenced(), 0);
  ASSERT_EQ(app.restart(), "");
  EXPECT_EQ(silenced(), 1);
  EXPECT_EQ(app.prefs().getInt("coins"), 3);
  EXPECT_NE(app.world().find("here"), nullptr);
}

// The two bad entries sit between two good ones, so content_server, the last entry, is set only if
// reading goes on after an error.
TEST(App, BadLinesOfTheSettingsFileAreReportedAndSkipped) {
  TempDir dir("app");
  dir.write("assets/scenes/start.json", R"({"objects": [{"name": "here"}]})");
  const auto conf = dir.write("data/settings.conf",
                              "site_server=http://127.0.0.1:9000\n"
                              "net_stall_timeout=never\n"
                              "no_such_setting=1\n"
                              "content_server=http://127.0.0.1:9001\n");
  AppOptions options;
  options.dataDir = dir.path() / "data";
  options.assetsDir = dir.path() / "assets";
  options.settings = {"probe_url=http://127.0.0.1:9002/"};
  App app(options);
  ASSERT_EQ(app.init(), "");
  ASSERT_EQ(app.launch(), "");
  EXPECT_NE(app.world().find("here"), nullptr);
  EXPECT_EQ(app.settings().get("site_server"), "http://127.0.0.1:9000");
  EXPECT_EQ(app.settings().get("content_server"), "http://127.0.0.1:9001");
  EXPECT_EQ(app.settings().get("probe_url"), "http://127.0.0.1:9002/");
  // "never" is dropped and nothing else sets this one, so the number is what the setting holds
  // when left alone.
  EXPECT_EQ(app.settings().getNumber("net_stall_timeout"), 20.0);
  EXPECT_TRUE(app.world().log().contains("error: " + conf.string() + ":2: setting net_stall_timeout"));
  EXPECT_TRUE(app.world().log().contains("error: " + conf.string() + ":3: unknown setting \"no_such_setting\" (skipped)"));
  // Reports carry the entry's position in the file, so these two would match a complaint about a
  // good entry.
  EXPECT_FALSE(app.world().log().contains(":1:"));
  EXPECT_FALSE(app.world().log().contains(":4:"));

  // A bad value typed on the command line still stops the start.
  options.settings = {"net_stall_timeout=never"};
  App typed(options);
  // init hands its error back as text, empty on success, and the text must name the setting.
  EXPECT_NE(typed.init().find("net_stall_timeout"), std::string::npos);
}

}  // namespace
}  // namespace mv
