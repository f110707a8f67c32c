// The reachability probe against a real loopback server and the built probe page: which
// replies count as "the internet can be reached" for the marker rule and for the plain rule.
#include "platform/reachability.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "platform/settings.h"
#include "platform/world.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace mv {
namespace {

using test::HttpServer;
using test::Reply;
using Clock = std::chrono::steady_clock;

const std::string kMarker = "schema.org/WebPage";

// A world wired with settings and a real web service, as the app wires it.
struct ProbeWorld {
  Settings settings;
  CurlWebService web;
  World world;

  ProbeWorld() {
    world.setSettings(&settings);
    world.setWeb(&web);
  }
  void setProbe(const std::string& url) {
    std::string error;
    ASSERT_TRUE(settings.set("probe_url", url, &error)) << error;
  }
  // A safety net against a hanging service; nothing depends on how long the probe takes.
  WebRequestPtr probe() {
    auto r = startReachabilityProbe(world);
    auto end = Clock::now() + std::chrono::seconds(30);
    while (!r->done && Clock::now() < end) web.poll(1.0 / 60);
    EXPECT_TRUE(r->done);
    return r;
  }
};

std::string padded(size_t at, const std::string& marker) { return std::string(at, 'x') + marker + "</html>"; }

struct Case {
  const char* what;
  int status;
  std::string body;
  bool marked;    // the rating prompt's and the lesson's rule
  bool answered;  // the video page's rule
};

TEST(ReachabilityProbe, MarkerRuleAndPlainRuleOverServerReplies) {
  const std::vector<Case> cases = {
      {"marker at the start", 200, "<html itemtype=\"http://" + kMarker + "\">", true, true},
      {"marker ending at character 80", 200, padded(80 - kMarker.size(), kMarker), true, true},
      {"marker one character past 80", 200, padded(81 - kMarker.size(), kMarker), false, true},
      {"marker far down a long page", 200, padded(5000, kMarker), false, true},
      {"no marker", 200, "<html>hello</html>", false, true},
      {"body shorter than the marker", 200, "schema", false, true},
      {"empty body", 204, "", false, true},
      {"status 298", 298, kMarker, true, true},
      {"status 299", 299, kMarker, false, true},
      {"redirect status without a place", 304, kMarker, false, true},
      {"server error", 500, kMarker, false, false},
      {"not found", 404, kMarker, false, false},
  };
  HttpServer server;
  ProbeWorld p;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    std::string path = "/page" + std::to_string(i);
    server.route(path, Reply::text(c.body, c.status));
    p.setProbe(server.url(path));
    auto r = p.probe();
    EXPECT_EQ(probeFoundMarker(*r, kMarker), c.marked) << c.what << " (" << r->status << ", " << r->error << ")";
    EXPECT_EQ(probeAnswered(*r), c.answered) << c.what << " (" << r->status << ", " << r->error << ")";
  }
}

TEST(ReachabilityProbe, CharactersAreCountedNotBytes) {
  // Eighty Persian letters are 160 bytes; the marker just after them lies past character 80.
  std::string letters;
  for (int i = 0; i < 79; ++i) letters += "ب";
  HttpServer server;
  server.route("/fa-inside", Reply::text(letters.substr(0, 2 * (80 - kMarker.size())) + kMarker));
  server.route("/fa-past", Reply::text(letters + kMarker));
  ProbeWorld p;
  p.setProbe(server.url("/fa-inside"));
  EXPECT_TRUE(probeFoundMarker(*p.probe(), kMarker));
  p.setProbe(server.url("/fa-past"));
  EXPECT_FALSE(probeFoundMarker(*p.probe(), kMarker));
}

TEST(ReachabilityProbe, OnlyTheStartOfALongPageIsFetched) {
  HttpServer server;
  auto big = std::make_shared<std::string>(kMarker + std::string(4 << 20, 'x'));
  server.route("/big", Reply::bytes(big));
  ProbeWorld p;
  p.setProbe(server.url("/big"));
  auto r = p.probe();
  EXPECT_TRUE(probeFoundMarker(*r, kMarker)) << r->error;
  EXPECT_LE(r->bytes.size(), 4 * kProbeCharacters);
}

TEST(ReachabilityProbe, FailuresToReachCountForNeitherRule) {
  ProbeWorld p;
  HttpServer server;
  server.route("/ok", Reply::text(kMarker));
  std::string closed = server.url("/ok");
  server.stop();
  p.setProbe(closed);
  auto refused = p.probe();
  EXPECT_FALSE(probeAnswered(*refused));
  EXPECT_FALSE(probeFoundMarker(*refused, kMarker));

  HttpServer live;
  live.route("/ok", Reply::text(kMarker));
  p.setProbe(live.url("/ok"));
  p.web.setOffline(true);
  auto offline = p.probe();
  EXPECT_TRUE(offline->networkError);
  EXPECT_FALSE(probeFoundMarker(*offline, kMarker));
  p.web.setOffline(false);
  EXPECT_TRUE(probeFoundMarker(*p.probe(), kMarker));
}

TEST(ReachabilityProbe, TheBuiltProbePageAnswersWithItsMarkerOffline) {
  ProbeWorld p;
  p.settings.setAssetsDir(std::string(MOLVAREN_BINARY_DIR) + "/assets");
  p.web.setOffline(true);
  auto r = p.probe();
  EXPECT_EQ(r->status, 200) << r->url << ": " << r->error;
  EXPECT_TRUE(probeFoundMarker(*r, probeMarker(p.world))) << r->text();
}

TEST(ReachabilityProbe, ProbeTextPadsWithZeroCharacters) {
  std::string t = probeText("abc");
  ASSERT_EQ(t.size(), kProbeCharacters);
  EXPECT_EQ(t.substr(0, 3), "abc");
  EXPECT_EQ(t.find_first_not_of('\0', 3), std::string::npos);
  // A marker that ends in zero characters is found in the padding of a short page.
  EXPECT_TRUE(t.find(std::string("c\0\0", 3)) != std::string::npos);
}

}  // namespace
}  // namespace mv
