// The parents area against a real site server on loopback: the news it shows, how often it asks,
// and what the store holds after a password is chosen.
#include "parents/parents.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/app.h"
#include "platform/password.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "platform/world.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace mv {
namespace {

namespace fs = std::filesystem;
using test::HttpServer;
using test::Reply;
using Clock = std::chrono::steady_clock;

// Each test sets its server route first and then calls start(), because the news is asked for as
// soon as the parents scene loads.
class ParentsArea : public ::testing::Test {
 protected:
  // The ASSERT lines leave only this method when they fail, so the calling test goes on and meets
  // its own checks.
  void start() {
    AppOptions o;
    o.dataDir = tmp_.path() / "data";
    o.assetsDir = fs::path(MOLVAREN_BINARY_DIR) / "assets";
    o.settings = {"site_server=" + server_.url("")};
    app_ = std::make_unique<App>(o);
    ASSERT_EQ(app_->init(), "");
    ASSERT_EQ(app_->loadDirect("parents"), "");
  }
  World& world() { return app_->world(); }
  std::string text(const char* name) { return world().findAny(name)->getComponent<Text>()->text; }
  // A safety net against a hanging server; no check depends on how long a reply takes.
  bool runUntil(const std::function<bool()>& done) {
    // The limit runs on a steady clock, which changes to the system time don't move.
    auto end = Clock::now() + std::chrono::seconds(30);
    while (!done() && Clock::now() < end) app_->runFrame();
    // Asked once more, so a condition met by the very last frame still counts.
    return done();
  }
  // Compares the whole request line, so a request with a query after the path is not counted.
  int newsRequests() {
    int n = 0;
    for (auto& r : server_.requests()) n += r == "GET /buyPage/Pay/news.php";
    return n;
  }

  // Members are destroyed in reverse order: the app goes first, while its server and data
  // directory still exist.
  TempDir tmp_{"parents"};
  HttpServer server_;
  std::unique_ptr<App> app_;
};

TEST_F(ParentsArea, ShowsTheNewsAskedForOnEnablingAndOnStart) {
  server_.route("/buyPage/Pay/news.php", Reply::text("درس‌های تازه رسید"));
  start();
  // The first reply can fill the text while the second request is still to come, so both are
  // waited for.
  ASSERT_TRUE(runUntil([&] { return !text("news").empty() && newsRequests() == 2; }));
  EXPECT_EQ(text("news"), "درس‌های تازه رسید");
}

TEST_F(ParentsArea, AFailedNewsFetchLeavesTheNewsEmpty) {
  server_.route("/buyPage/Pay/news.php", Reply::text("server trouble", 500));
  start();
  // An empty text proves something only after both replies have been dealt with, hence the wait
  // for nothing in flight and one frame more.
  ASSERT_TRUE(runUntil([&] { return newsRequests() == 2 && world().web().inFlight() == 0; }));
  app_->runFrame();
  EXPECT_EQ(text("news"), "");
}

TEST(PasswordDigest, SaltedOneWayAndCheckedExactly) {
  std::string a = passwordDigest("4826");
  std::string b = passwordDigest("4826");
  ASSERT_TRUE(isPasswordDigest(a)) << a;
  EXPECT_NE(a, b) << "each digest has a salt of its own";
  EXPECT_EQ(a.find("4826"), std::string::npos);
  // Two different digests accept the same password, so the check has to take the salt from the
  // digest itself.
  EXPECT_TRUE(passwordMatches(a, "4826"));
  EXPECT_TRUE(passwordMatches(b, "4826"));
  // Near misses: another last digit, a space on either side, a prefix and nothing at all. Input is
  // neither trimmed nor cut.
  for (const char* wrong : {"4827", "4826 ", " 4826", "482", ""}) EXPECT_FALSE(passwordMatches(a, wrong)) << wrong;
  EXPECT_FALSE(isPasswordDigest("4826"));
  EXPECT_FALSE(passwordMatches("4826", "4826")) << "a clear text is no digest";
}

TEST(ParentsQuestion, ItsAnswerIsTheSetting) {
  // The question is written in Persian digits; its result is the answer.
  auto western = [](std::string s) {
    // A Persian digit takes two bytes in UTF-8, so each is searched for as a string and replaced
    // over its full size by one ASCII character.
    static const char* const fa[] = {"۰", "۱", "۲", "۳", "۴", "۵", "۶", "۷", "۸", "۹"};
    for (int d = 0; d < 10; ++d)
      for (size_t at; (at = s.find(fa[d])) != std::string::npos;) s.replace(at, std::string(fa[d]).size(), 1, char('0' + d));
    return s;
  };
  for (int n = 0; n <= 9; ++n) {
    std::string q = western(parents::questionFor(std::to_string(n)));
    int x = 0, y = 0;
    char op = 0;
    ASSERT_EQ(std::sscanf(q.c_str(), "%d %c %d = ?", &x, &op, &y), 3) << q;
    // For the setting 5, a question such as 14 - 9 passes: x is 14, y is 9 and the result is 5.
    EXPECT_EQ(op == '+' ? x + y : x - y, n) << q;
    EXPECT_GE(x, 11) << q << ": a small child could count it on the fingers";
  }
  // A setting that is no number gets no sum; it comes back with the spaces around it removed.
  EXPECT_EQ(parents::questionFor(" x "), "x");
}

}  // namespace
}  // namespace mv
