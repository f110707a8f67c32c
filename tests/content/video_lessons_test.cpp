// The video page's controller on the installed scene "videos": the button actions it adds (and
// adds again on every enabling), a press wired to a video the page lacks, and the page against a
// real probe page served on loopback while the network goes and comes back.
#include "content/video_lessons.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/app.h"
#include "platform/media.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "support/command.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class VideoPage : public ::testing::Test {
 protected:
  void SetUp() override {
    AppOptions o;
    o.dataDir = tmp.path() / "data";
    o.assetsDir = fs::path(MOLVAREN_BINARY_DIR) / "assets";
    app = std::make_unique<App>(o);
    ASSERT_EQ(app->init(), "");
    ASSERT_EQ(app->loadDirect("videos"), "");
    app->runFrame();
    page = app->world().findComponent<videoController>();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->Btnonvideo.get(), nullptr);
    ASSERT_NE(page->Btnonsidevideo.get(), nullptr);
  }
  // The ops of the button's actions, each on the page's controller.
  std::vector<std::string> ops(const Ref<Button>& b) const {
    std::vector<std::string> out;
    for (const UiAction& a : b->onClick) {
      EXPECT_EQ(a.target.get(), &page->gameObject());
      EXPECT_EQ(a.className, "videoController");
      out.push_back(a.op);
    }
    return out;
  }
  using Ops = std::vector<std::string>;

  TempDir tmp{"videos"};
  std::unique_ptr<App> app;
  videoController* page = nullptr;
};

TEST_F(VideoPage, ButtonsHoldOnlyTheActionsThePageAddsAndGainThemAgainOnEveryEnabling) {
  EXPECT_EQ(ops(page->Btnonvideo), Ops{"fullScreenVideo"});
  EXPECT_EQ(ops(page->Btnonsidevideo), Ops{"StopVideo"});
  EXPECT_EQ(page->video.get(), page->Btnonvideo->gameObject().getComponent<Animator>());

  page->gameObject().setActive(false);
  page->gameObject().setActive(true);
  EXPECT_EQ(ops(page->Btnonvideo), (Ops{"fullScreenVideo", "fullScreenVideo"}));
  EXPECT_EQ(ops(page->Btnonsidevideo), (Ops{"StopVideo", "StopVideo"}));

  // The first toggle replaces the doubled actions of the button on the video, not the other's.
  page->fullScreenVideo();
  EXPECT_EQ(ops(page->Btnonvideo), Ops{"exitFullScreen"});
  EXPECT_EQ(ops(page->Btnonsidevideo), (Ops{"StopVideo", "StopVideo"}));
  page->exitFullScreen();
  EXPECT_EQ(ops(page->Btnonvideo), Ops{"fullScreenVideo"});
}

TEST_F(VideoPage, APressForAVideoThePageLacksPlaysNothingAndCountsNothing) {
  ASSERT_TRUE(page->hasNet) << "the built probe page answers";
  auto* player = page->videoplayer.get();
  ASSERT_NE(player, nullptr);
  for (int w : {-1, static_cast<int>(page->urls.size())}) {
    page->playVideo(w);
    EXPECT_FALSE(player->isPlaying()) << w;
    EXPECT_TRUE(app->world().log().contains("error: video page has no video " + std::to_string(w))) << w;
  }
  EXPECT_EQ(app->prefs().getInt("seen_video"), 0);
  EXPECT_TRUE(app->world().bridge().toasts().empty());
  page->playVideo(static_cast<int>(page->urls.size()) - 1);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_EQ(player->url, page->urls.back());
  EXPECT_EQ(app->prefs().getInt("seen_video"), 1);
}

// As the scene writes them (the loader expands the placeholder into the setting's address).
std::vector<std::string> sceneUrls() {
  const auto scene = nlohmann::json::parse(readFile(fs::path(MOLVAREN_SOURCE_DIR) / "assets/scenes/videos.json"));
  for (const auto& o : scene["objects"])
    for (const auto& c : o.value("components", nlohmann::json::array()))
      if (c["class"] == "videoController") return c["urls"].get<std::vector<std::string>>();
  return {};
}

TEST_F(VideoPage, EveryVideoOfThePageIsBuiltUnderTheContentFolder) {
  const std::vector<std::string> urls = sceneUrls();
  ASSERT_GE(urls.size(), 2u);
  EXPECT_EQ(urls.size(), page->urls.size());
  const std::string prefix = "{content_server}/";
  for (const std::string& url : urls) {
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    fs::path built = fs::path(MOLVAREN_BINARY_DIR) / "assets/content" / url.substr(prefix.size());
    ASSERT_TRUE(fs::exists(built)) << built;
    // An MP4 whose index comes first, so that playing can start while it arrives.
    std::string head = readFile(built).substr(0, 4096);
    EXPECT_EQ(head.substr(4, 4), "ftyp") << built;
    EXPECT_LT(head.find("moov"), head.size()) << built << ": the index is not at the front";
  }
}

// The network comes back while the page is shown, with a real probe page on loopback.
TEST(VideoPageServed, ThePressAfterTheNetworkReturnsStillFindsTheOldAnswerAndTheNextOnePlays) {
  test::HttpServer server;
  server.route("/probe.html", test::Reply::text(readFile(fs::path(MOLVAREN_BINARY_DIR) / "assets/probe.html")));
  const fs::path scenario = fs::path(MOLVAREN_SOURCE_DIR) / "tests/scenarios/content/served/videos_net_returns.scn";
  const std::string cmd = std::string(MOLVAREN_EXE) + " scenario '" + scenario.string() + "' --set probe_url=" +
                          server.url("/probe.html");
  test::CommandResult r = test::runCommand(cmd);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("1 passed, 0 failed"), std::string::npos) << r.output;
  // Offline no request leaves the game; the probe after the network came back reached the server.
  auto seen = server.requests();
  EXPECT_GE(std::count(seen.begin(), seen.end(), "GET /probe.html"), 1) << ::testing::PrintToString(seen);
}

}  // namespace
}  // namespace mv
