// The menu's ways out to the wider world against real servers on loopback: the gift offer, the
// update prompt, the rating prompt with the probe, the social links and the store links.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/app.h"
#include "parents/store_links.h"
#include "platform/outside_links.h"
#include "platform/prefs.h"
#include "platform/services.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "platform/world.h"
#include "support/command.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace mv {
namespace {

namespace fs = std::filesystem;
using test::HttpServer;
using test::Reply;
using Clock = std::chrono::steady_clock;

const std::string kMarker = "schema.org/WebPage";

class Outreach : public ::testing::Test {
 protected:
  void SetUp() override {
    // The internet counts as reachable only if the marker is found in the first 80 characters of
    // the probe page. In this reply it takes up characters 24 to 41.
    server_.route("/probe", Reply::text("<html itemtype=\"http://" + kMarker + "\">"));
  }
  // Opens the menu with both servers and the probe on loopback; `first` skips the name box.
  void open(std::vector<std::string> settings = {}) {
    // The app is created on the first call only. Later calls load the menu again in the same app,
    // so the preferences carry over as they do between starts, and settings passed then have no
    // effect.
    boot(settings);
    ASSERT_EQ(app_->loadDirect("menu-btn"), "");
    settle();
  }
  // Tests that need a preference before the first menu call this themselves and open() afterwards.
  void boot(const std::vector<std::string>& settings = {}) {
    if (!app_) {
      AppOptions o;
      o.dataDir = tmp_.path() / "data";
      o.assetsDir = fs::path(MOLVAREN_BINARY_DIR) / "assets";
      o.settings = {"site_server=" + server_.url("/site"), "content_server=" + server_.url("/content"),
                    "probe_url=" + server_.url("/probe")};
      for (auto& s : settings) o.settings.push_back(s);
      app_ = std::make_unique<App>(o);
      ASSERT_EQ(app_->init(), "");
      app_->prefs().setInt("first", 1);
    }
  }
  // Runs frames until no request is in flight and a little longer (timed calls of 2 s).
  void settle(double seconds = 2.5) {
    // Requests go to a real server, so waiting for them is limited by the wall clock, 30 s. The
    // time after that is counted in frames: 2.5 gives 150 frames, enough for a call due after 2 s,
    // which is 120.
    auto end = Clock::now() + std::chrono::seconds(30);
    // The loaded scene needs a frame to send its requests; without it none might be in flight yet
    // and the wait could end at once.
    app_->runFrame();
    while (world().web().inFlight() > 0 && Clock::now() < end) app_->runFrame();
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) app_->runFrame();
  }
  World& world() { return app_->world(); }
  PrefStore& prefs() { return app_->prefs(); }
  bool active(const char* name) { return world().findAny(name)->activeInHierarchy(); }
  std::string text(const char* name) { return world().findAny(name)->getComponent<Text>()->text; }
  // The actions run directly, outside any frame. Their immediate effects can be checked right
  // after, while anything deferred needs a runFrame first.
  void click(const char* name) { runActions(world(), world().findAny(name)->getComponent<Button>()->onClick); }
  int requests(const std::string& path) {
    // Counts over the server's whole life, so the total grows over repeated open() calls. The path
    // must match in full.
    int n = 0;
    for (auto& r : server_.requests()) n += r == "GET " + path;
    return n;
  }
  void routeSite(const std::string& path, Reply r) { server_.route("/site" + path, std::move(r)); }
  void routeGift(const std::string& flag) {
    server_.route("/content/service/Gift.php", Reply::text(flag));
    server_.route("/content/service/GiftText.php", Reply::text("یک کتاب قصه"));
    server_.route("/content/service/GiftBtnText.php", Reply::text("بگیر"));
    server_.route("/content/service/GiftLink.php", Reply::text("https://gift.example/book"));
  }

  // Members are destroyed in reverse order: the app goes first, while the server and the data
  // directory it uses still exist.
  TempDir tmp_{"outreach"};
  HttpServer server_;
  std::unique_ptr<App> app_;
};

TEST_F(Outreach, GiftFlagDecidesTheBoxAndItsButtonOpensTheLink) {
  struct Case {
    const char* flag;
    bool shown;
  };
  // Only the number 1 shows the box, with blanks around it allowed; the other numbers leave it
  // hidden.
  for (Case c : {Case{"1", true}, Case{"0", false}, Case{"2", false}, Case{"-1", false}, Case{" 1\n", true}}) {
    routeGift(c.flag);
    open();
    EXPECT_EQ(active("giftBox"), c.shown) << "flag " << c.flag;
  }
  EXPECT_EQ(text("giftText"), "یک کتاب قصه");
  EXPECT_EQ(text("giftBtnText"), "بگیر");
  click("giftBtn");
  ASSERT_FALSE(world().bridge().opened().empty());
  EXPECT_EQ(world().bridge().opened().back(), "https://gift.example/book");
  EXPECT_EQ(prefs().getInt("Issayhello"), 0);
  EXPECT_TRUE(prefs().hasKey("Issayhello")) << "a first start creates the key";
}

TEST_F(Outreach, GiftBoxKeepsItsStateOnAFlagThatIsNoNumberOrAFailure) {
  routeGift("1");
  open();
  // This proves that the box can appear at all; otherwise the two checks for a hidden box below
  // would mean nothing.
  ASSERT_TRUE(active("giftBox"));
  // The scene starts with the box off; a reply that is no number or none at all leaves it so.
  routeGift("yes");
  open();
  EXPECT_FALSE(active("giftBox"));
  // The body alone would show the box, so this case passes only if the status is looked at too.
  server_.route("/content/service/Gift.php", Reply::text("1", 500));
  open();
  EXPECT_FALSE(active("giftBox"));
}

TEST_F(Outreach, AServerGiftLinkThatIsNoWebAddressIsNotOpened) {
  routeGift("1");
  for (const char* bad : {"javascript:alert(1)", "file:///etc/passwd", "intent://x#Intent;end", "  ", "http://"}) {
    server_.route("/content/service/GiftLink.php", Reply::text(bad));
    open();
    world().bridge().clearRecords();
    click("giftBtn");
    EXPECT_TRUE(world().bridge().opened().empty()) << bad;
  }
  server_.route("/content/service/GiftLink.php", Reply::text("  https://gift.example/x\n"));
  open();
  click("giftBtn");
  ASSERT_EQ(world().bridge().opened().size(), 1u);
  EXPECT_EQ(world().bridge().opened()[0], "https://gift.example/x") << "trimmed before it is opened";
}

TEST_F(Outreach, NoGiftRequestOnceTheDeviceSwitchedTheCheckOff) {
  routeGift("1");
  open();
  ASSERT_EQ(requests("/content/service/Gift.php"), 1);
  // With 3 stored, the second start leaves both counts at the 1 of the first start, so the request
  // for the text is skipped along with the one for the flag.
  prefs().setInt("Issayhello", 3);
  open();
  EXPECT_EQ(requests("/content/service/Gift.php"), 1);
  EXPECT_EQ(requests("/content/service/GiftText.php"), 1);
}

TEST_F(Outreach, UpdatePromptShowsTwoSecondsAfterANewerVersion) {
  routeSite("/buyPage/Pay/forceUpdate.php", Reply::text("2.1"));
  // The version stays 2.0 for the whole test, as later open() calls keep the same app. Against it
  // 2.1 and 3 are newer, and an equal 2.0 is not.
  open({"app_version=2.0"});
  EXPECT_TRUE(active("updateBox"));
  routeSite("/buyPage/Pay/forceUpdate.php", Reply::text("2.0"));
  open();
  EXPECT_FALSE(active("updateBox"));
  // Not yet two seconds after the check: still hidden.
  routeSite("/buyPage/Pay/forceUpdate.php", Reply::text("3"));
  // open() would already settle past the two seconds, so the menu is loaded directly and the time
  // is split: 90 frames are short of the 120 needed, 60 more pass them.
  ASSERT_EQ(app_->loadDirect("menu-btn"), "");
  settle(1.5);
  EXPECT_FALSE(active("updateBox"));
  settle(1);
  EXPECT_TRUE(active("updateBox"));
}

TEST_F(Outreach, AVersionThatIsNoNumberStopsTheCheck) {
  routeSite("/buyPage/Pay/forceUpdate.php", Reply::text("9"));
  // Two dots make this no number, so the check ends before asking the server, although the reply
  // of 9 would be newer.
  open({"app_version=2.0.1"});
  EXPECT_FALSE(active("updateBox"));
  EXPECT_EQ(requests("/site/buyPage/Pay/forceUpdate.php"), 0);
}

TEST_F(Outreach, RatingPromptComesOnTheSixthStartAndLaterCountsAgain) {
  // Each start raises rating by one up to 5; the sixth finds 5, shows the box and leaves the value
  // alone.
  for (int start = 1; start <= 5; ++start) {
    open();
    EXPECT_FALSE(active("rateBox")) << "start " << start;
    EXPECT_EQ(prefs().getInt("rating"), start);
  }
  open();
  EXPECT_TRUE(active("rateBox"));
  EXPECT_EQ(prefs().getInt("rating"), 5);
  click("rateLaterBtn");
  EXPECT_FALSE(active("rateBox"));
  EXPECT_EQ(prefs().getInt("rating"), 0);
  // The later button has set rating to 0, so it takes another five quiet starts before the sixth
  // shows the box.
  for (int start = 1; start <= 5; ++start) open();
  EXPECT_FALSE(active("rateBox"));
  open();
  EXPECT_TRUE(active("rateBox"));
  prefs().setInt("store", 3);
  click("rateNowBtn");
  EXPECT_FALSE(active("rateBox"));
  EXPECT_EQ(prefs().getInt("rating"), 1000);
  EXPECT_EQ(world().bridge().opened().back(), "myket://comment?id=com.molvaren.game");
  open();
  EXPECT_FALSE(active("rateBox"));
}

TEST_F(Outreach, ADuePromptWaitsForAProbeThatFindsTheMarker) {
  boot();
  // Five starts are already counted, so the next one is due and only the probe can hold the prompt
  // back.
  prefs().setInt("rating", 5);
  server_.route("/probe", Reply::text(std::string(90, ' ') + kMarker));
  open();
  EXPECT_FALSE(active("rateBox")) << "the marker lies past the first 80 characters";
  EXPECT_EQ(prefs().getInt("rating"), 5);
  // The marker is in place this time, but the status is 299, which is not accepted.
  server_.route("/probe", Reply::text(kMarker, 299));
  open();
  EXPECT_FALSE(active("rateBox"));
  // Rating without the internet does nothing; the prompt stays as it is.
  world().findAny("rateBox")->setActive(true);
  world().bridge().clearRecords();
  // The last probe failed, so this click must neither close the box nor open the store.
  click("rateNowBtn");
  EXPECT_TRUE(active("rateBox"));
  EXPECT_TRUE(world().bridge().opened().empty());
  server_.route("/probe", Reply::text(kMarker));
  // The stored 5 has survived the failed starts and the click, so the prompt is still due once the
  // probe succeeds.
  open();
  EXPECT_TRUE(active("rateBox"));
}

TEST_F(Outreach, LinkFetchKeepsTheLastLinksAndAFailureKeepsTheOldOnes) {
  routeSite("/buyPage/Pay/LinkInsta.php", Reply::text("https://www.instagram.com/molvaren"));
  routeSite("/buyPage/Pay/LinkWhatsapp.php", Reply::text("whatsapp://send?phone=980000000000"));
  open();
  EXPECT_EQ(prefs().getString("linkInsta"), "https://www.instagram.com/molvaren");
  EXPECT_EQ(prefs().getString("linkWhatsapp"), "whatsapp://send?phone=980000000000");
  // A failed fetch must not overwrite the stored link, while a successful one replaces it even
  // with a text that is no address; that is judged only when a button opens it.
  routeSite("/buyPage/Pay/LinkInsta.php", Reply::text("gone", 404));
  routeSite("/buyPage/Pay/LinkWhatsapp.php", Reply::text("javascript:void(0)"));
  open();
  EXPECT_EQ(prefs().getString("linkInsta"), "https://www.instagram.com/molvaren");
  // Stored as sent, but not opened: it is no web address.
  EXPECT_EQ(prefs().getString("linkWhatsapp"), "javascript:void(0)");
  world().bridge().clearRecords();
  click("whatsappBtn");
  EXPECT_TRUE(world().bridge().opened().empty());
  EXPECT_EQ(world().analytics().count("open_whatsapp"), 1);
  click("instaBtn");
  EXPECT_EQ(world().bridge().opened().back(), "https://www.instagram.com/molvaren");
}

TEST_F(Outreach, StoreLinksFollowTheStoreOfTheBuild) {
  open();
  struct Case {
    int store;
    std::string page, developer;
  };
  // Store 0 has no pages: its clicks must open nothing.
  const std::vector<Case> cases = {
      {1, "https://play.google.com/store/apps/details?id=com.molvaren.game", "https://play.google.com/store/apps/developer?id=molvaren"},
      {2, "https://cafebazaar.ir/app/com.molvaren.game", "https://cafebazaar.ir/developer/molvaren"},
      {3, "https://myket.ir/app/com.molvaren.game", "https://myket.ir/developer/molvaren"},
      {0, "", ""},
  };
  for (const Case& c : cases) {
    prefs().setInt("store", c.store);
    world().bridge().clearRecords();
    click("storeBtn");
    click("otherGamesBtn");
    std::vector<std::string> want;
    if (!c.page.empty()) want = {c.page, c.developer};
    EXPECT_EQ(world().bridge().opened(), want) << "store " << c.store;
  }
  EXPECT_EQ(world().analytics().count("openOtherGame"), 4) << "logged whatever the store";
  prefs().setInt("store", 2);
  ASSERT_TRUE(openRatingTarget(world()));
  // For store 2 the rating goes out as an intent aimed at one package, so it is found in intents()
  // and not in opened().
  const Intent& edit = world().bridge().intents().back();
  EXPECT_EQ(edit.action, "android.intent.action.EDIT");
  EXPECT_EQ(edit.data, "bazaar://details?id=com.molvaren.game");
  EXPECT_EQ(edit.package, "com.farsitel.bazaar");
}

TEST_F(Outreach, ShareSendsTheInvitationWithTheStorePageAtTheEndOfTheFrame) {
  boot();
  prefs().setInt("store", 1);
  open();
  click("shareBtn");
  EXPECT_TRUE(world().bridge().intents().empty()) << "the share waits for the end of the frame";
  app_->runFrame();
  ASSERT_EQ(world().bridge().intents().size(), 1u);
  const Intent& send = world().bridge().intents()[0];
  EXPECT_EQ(send.action, "android.intent.action.SEND");
  EXPECT_EQ(send.type, "text/plain");
  EXPECT_TRUE(send.chooser);
  EXPECT_EQ(send.chooserTitle, "ارسال لینک بازی برای دوستان");
  const std::string subject = "سلام بیا بازی مولوارن رو باهم بازی کنیم ببینیم کی سکه بیشتری بدست میاره";
  EXPECT_EQ(send.extras.at("android.intent.extra.SUBJECT"), subject);
  EXPECT_EQ(send.extras.at("android.intent.extra.TEXT"),
            subject + " \n😍😍😍 \nاینم لینک بازیه \n \nhttps://play.google.com/store/apps/details?id=com.molvaren.game");
  EXPECT_EQ(world().analytics().count("shareGame"), 1);
  ASSERT_FALSE(world().analytics().parameters().empty());
  EXPECT_EQ(world().analytics().parameters().back(), "shareGame_app");
}

TEST_F(Outreach, CallAndWhatsappTextGoToTheSupportNumbers) {
  open({"support_whatsapp=989121234567", "support_phone=+982100000000"});
  world().bridge().clearRecords();
  click("callBtn");
  EXPECT_EQ(world().bridge().opened().back(), "tel://+982100000000");
  auto* s = world().findComponent<social>();
  ASSERT_NE(s, nullptr);
  s->openwhatsappnew("سلام & خداحافظ");
  EXPECT_EQ(world().bridge().opened().back(),
            "whatsapp://send?phone=989121234567&text=" + percentEncoded("سلام & خداحافظ"));
  // The Persian letter takes two bytes in UTF-8, so it becomes two escapes. Space, & and = are
  // escaped as well, since a bare & would end the text parameter of the link.
  EXPECT_EQ(percentEncoded("a b&c=د"), "a%20b%26c%3D%D8%AF");
}

TEST_F(Outreach, FreeGameButtonLogsAndChangesSceneInOnePress) {
  open();
  click("freeGameBtn");
  EXPECT_EQ(world().analytics().count("free_game"), 1);
  // The click logs at once, but the new scene is checked only after a frame has run.
  app_->runFrame();
  EXPECT_EQ(world().scenes().activeSceneName(), "freegame") << "the same press changes the scene";
  EXPECT_NE(world().findAny("game_mixing"), nullptr) << "the free games are the stand-alone games";
  EXPECT_EQ(world().analytics().parameters().back(), "free_game_app");
}

TEST(ServerAddresses, OnlyAbsoluteWebAddressesOpen) {
  struct Case {
    const char* address;
    bool web, whatsapp;
  };
  for (Case c : {Case{"https://a.example/x", true, true}, Case{"HTTP://a.example", true, true},
                 Case{"whatsapp://send?phone=1", false, true}, Case{"javascript:alert(1)", false, false},
                 Case{"file:///etc/passwd", false, false}, Case{"https://", false, false},
                 Case{"https:///path", false, false}, Case{"https://a b", false, false},
                 Case{"market://details?id=x", false, false}, Case{"", false, false}}) {
    EXPECT_EQ(isWebAddress(c.address), c.web) << c.address;
    EXPECT_EQ(isWebAddress(c.address, true), c.whatsapp) << c.address;
  }
}

}  // namespace
}  // namespace mv

namespace mv {
namespace {

// The scenario files beside this test, played by the game binary against a site server, a
// content server and a probe page on loopback, whose addresses go in with --set.
TEST(OutreachScenarios, PlayAgainstLoopbackServers) {
  HttpServer server;
  // The marker ends at character 69 here, still within the 80 that count.
  server.route("/probe", Reply::text("<!doctype html><html itemscope=\"\" itemtype=\"http://schema.org/WebPage\">"));
  server.route("/site/buyPage/Pay/forceUpdate.php", Reply::text("2.1"));
  server.route("/site/buyPage/Pay/LinkInsta.php", Reply::text("https://www.instagram.com/molvaren"));
  server.route("/site/buyPage/Pay/LinkWhatsapp.php", Reply::text("https://wa.me/989120000000"));
  server.route("/content/service/Gift.php", Reply::text("1"));
  server.route("/content/service/GiftText.php", Reply::text("یک کتاب قصه"));
  server.route("/content/service/GiftBtnText.php", Reply::text("بگیر"));
  server.route("/content/service/GiftLink.php", Reply::text("https://gift.example/book"));
  fs::path dir = fs::path(MOLVAREN_SOURCE_DIR) / "tests/parents/scenarios";
  std::string files;
  int count = 0;
  // Each path is quoted on its own, so a blank in the directory name does not split it in the
  // shell.
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".scn") files += " '" + e.path().string() + "'", ++count;
  ASSERT_GE(count, 8);
  std::string cmd = std::string("'") + MOLVAREN_EXE + "' scenario --keep-going --set site_server=" + server.url("/site") +
                    " --set content_server=" + server.url("/content") + " --set probe_url=" + server.url("/probe") + files;
  auto r = test::runCommand(cmd);
  EXPECT_EQ(r.status, 0) << r.output;
  // The number passed must equal the number of files found, so a scenario left out fails the test
  // even with exit status 0.
  EXPECT_NE(r.output.find(std::to_string(count) + " passed, 0 failed"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace mv
