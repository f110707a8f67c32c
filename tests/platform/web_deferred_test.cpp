// The app's web service is made by its first request: nothing of the real service exists before,
// requests made after it behave as the real service's own, and a service that cannot be made
// fails every request the way a failed transfer does.
#include "platform/web_deferred.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "support/http_server.h"
#include "support/temp_dir.h"

namespace mv {
namespace {

using test::HttpServer;
using test::Reply;
using Clock = std::chrono::steady_clock;

// A safety net against a hanging service; no assertion depends on how long anything takes.
void finish(WebService& web, const WebRequestPtr& r) {
  auto end = Clock::now() + std::chrono::seconds(30);
  while (!r->done && Clock::now() < end) web.poll(1.0 / 60);
  ASSERT_TRUE(r->done) << r->url << " never finished";
}

// A deferred service over the real one, counting how often it was made.
struct CountedService {
  int made = 0;
  DeferredWebService web{[this](std::string*) -> std::unique_ptr<WebService> {
    ++made;
    return std::make_unique<CurlWebService>();
  }};
};

TEST(DeferredWebService, NothingIsMadeUntilTheFirstRequestThenOnceForAll) {
  HttpServer server;
  server.route("/a", Reply::text("first"));
  server.route("/b", Reply::text("second"));
  CountedService s;
  // What a frame does with no request in flight makes nothing.
  EXPECT_TRUE(s.web.poll(0.5).empty());
  EXPECT_EQ(s.web.inFlight(), 0u);
  s.web.setOffline(false);
  EXPECT_EQ(s.made, 0);
  EXPECT_FALSE(s.web.made());

  auto a = s.web.get(server.url("/a"));
  auto b = s.web.head(server.url("/b"));
  EXPECT_EQ(s.made, 1);
  EXPECT_EQ(s.web.inFlight(), 2u);
  EXPECT_EQ(a->sequence + 1, b->sequence);
  finish(s.web, a);
  finish(s.web, b);
  EXPECT_EQ(a->error, "");
  EXPECT_EQ(a->status, 200);
  EXPECT_EQ(a->text(), "first");
  EXPECT_EQ(b->method, "HEAD");
  EXPECT_EQ(b->status, 200);
  EXPECT_EQ(b->headers["Content-Length"], "6");
  EXPECT_EQ(s.made, 1);
  auto seen = server.requests();
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"GET /a", "HEAD /b"}));
}

TEST(DeferredWebService, OfflineSetBeforeTheFirstRequestHoldsForTheServiceMadeLater) {
  HttpServer server;
  server.route("/page", Reply::text("here"));
  TempDir dir("deferred-web");
  auto file = dir.write("local.txt", "on disk");
  CountedService s;
  s.web.setOffline(true);
  EXPECT_TRUE(s.web.offline());

  auto network = s.web.get(server.url("/page"));
  auto local = s.web.getPrefix("file://" + file.string(), 4);
  finish(s.web, network);
  finish(s.web, local);
  EXPECT_EQ(network->error, "no network");
  EXPECT_TRUE(network->networkError);
  EXPECT_EQ(local->error, "");
  EXPECT_EQ(local->text(), "on d");
  EXPECT_TRUE(server.requests().empty());

  // Back online, the same service reaches the server.
  s.web.setOffline(false);
  auto again = s.web.get(server.url("/page"));
  finish(s.web, again);
  EXPECT_EQ(again->text(), "here");
  EXPECT_EQ(s.made, 1);
}

TEST(DeferredWebService, DownloadsMadeAfterTheDeferralLandInTheirFile) {
  HttpServer server;
  server.route("/pkg.zip", Reply::text(std::string(70000, 'z')));
  TempDir dir("deferred-download");
  CountedService s;
  auto r = s.web.download(server.url("/pkg.zip"), dir.path() / "pkg.zip");
  finish(s.web, r);
  EXPECT_EQ(r->error, "");
  EXPECT_TRUE(r->bytes.empty());
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "pkg.zip"), 70000u);
}

TEST(DeferredWebService, AServiceThatCannotBeMadeFailsEveryRequestAtTheNextPoll) {
  int asked = 0;
  DeferredWebService web([&](std::string* error) -> std::unique_ptr<WebService> {
    ++asked;
    *error = "the web module molvaren-web.so is not installed";
    return nullptr;
  });
  auto get = web.get("file:///etc/hostname");
  auto head = web.head("http://127.0.0.1:1/");
  // Fields change only inside poll(), as with the real service.
  EXPECT_FALSE(get->done);
  EXPECT_EQ(web.inFlight(), 2u);
  auto handed = web.poll(0);
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[0], get);
  EXPECT_EQ(handed[1], head);
  for (auto& r : handed) {
    EXPECT_TRUE(r->done);
    EXPECT_EQ(r->progress, 1.0);
    EXPECT_EQ(r->status, 0);
    EXPECT_EQ(r->error, "no web service: the web module molvaren-web.so is not installed");
  }
  EXPECT_EQ(head->method, "HEAD");
  EXPECT_EQ(web.inFlight(), 0u);
  // Not asked again: the reason stays the same for the whole run.
  auto later = web.get("file:///etc/hostname");
  web.poll(0);
  EXPECT_TRUE(later->done);
  EXPECT_FALSE(later->error.empty());
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace mv
