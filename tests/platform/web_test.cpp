/*
 * Drives CurlWebService against a loopback HTTP server and files on disk: plain replies, error
 * statuses, broken transfers, redirects, downloads and going offline. A test sets up its routes,
 * starts requests that come back at once as shared objects, and then calls poll(), because the
 * fields of a request change only there. The waiting helpers give up at a deadline, so what was
 * waited for is asserted afterwards. Bodies follow a fixed formula, which lets arrived bytes be
 * compared with served ones. Where the order of finishing matters, readyCount() is watched without
 * polling, so nothing is handed over early.
 */
#include "platform/web.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "support/http_server.h"

#include "support/temp_dir.h"

namespace mv {
namespace {

using test::HttpServer;
using test::Reply;
using Clock = std::chrono::steady_clock;

// A safety net so that a broken service fails the test instead of hanging it; no assertion
// depends on how long anything takes.
constexpr auto kDeadline = std::chrono::seconds(30);

// The condition is checked before each poll, so one that already holds costs no poll at all.
// Passing the deadline is not reported here; the caller has to check the condition again.
void pollUntil(WebService& web, const std::function<bool()>& condition) {
  auto end = Clock::now() + kDeadline;
  while (!condition() && Clock::now() < end) web.poll(1.0 / 60);
}

void finish(WebService& web, const WebRequestPtr& r) {
  pollUntil(web, [&] { return r->done; });
  // ASSERT_TRUE returns from this helper only. The calling test carries on, so its own checks on
  // the request still run and may fail as well.
  ASSERT_TRUE(r->done) << r->url << " never finished";
}

// Sleeps instead of polling, for conditions that change without poll(), such as server.waiting()
// and readyCount(). Polling here would hand finished requests over before the test wants them.
void waitFor(const std::function<bool()>& condition) {
  auto end = Clock::now() + kDeadline;
  while (!condition() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::shared_ptr<const std::string> binaryBody(size_t size) {
  auto s = std::make_shared<std::string>(size, '\0');
  // The i / 7 term keeps the bytes from repeating every 256, so a lost or shifted block shows in a
  // comparison: byte 0 is 0, but byte 256 is 36. Byte 7 is (917 + 1) & 0xff = 150. The whole
  // pattern repeats after 7 * 256 = 1792 bytes.
  for (size_t i = 0; i < size; ++i) (*s)[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  return s;
}

// The conversion to uint8_t wraps negative chars back into 128 to 255, so the result compares
// directly with the bytes of a request.
std::vector<uint8_t> asBytes(const std::string& s) { return {s.begin(), s.end()}; }

// A loopback port that refuses connections for as long as this lives: the socket is bound, so no
// other process can take the port in the meantime (it does not allow the address to be shared),
// and never listens, so a connect to it is refused.
class RefusingPort {
 public:
  RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    // Zeroing the address leaves the port at 0, which asks the system to pick a free one. The
    // number is known only after bind, hence the getsockname call.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // If any of the three calls fails, port_ keeps its 0 and the test that needs the port stops on
    // that value.
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      port_ = ntohs(addr.sin_port);
  }
  // Closing gives the port back to the system, so the object has to outlive the requests that are
  // meant to be refused.
  ~RefusingPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would hold the same descriptor, and the first of the two to die would release the port
  // under the other.
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  // 0 when no port could be bound.
  uint16_t port() const { return port_; }

 private:
  int fd_;
  uint16_t port_ = 0;
};

// The path goes in as it is, without percent escapes, so a space in a file name reaches the
// service as a space.
std::string fileAddress(const std::filesystem::path& p) { return "file://" + p.string(); }

TEST(CurlWebService, GetHandsOverBodyStatusAndHeaders) {
  HttpServer server;
  auto body = binaryBody(300 * 1024);
  Reply reply = Reply::bytes(body);
  reply.headers.emplace_back("X-Lesson", "alpha");
  server.route("/lesson.pkg", reply);

  CurlWebService web;
  auto r = web.get(server.url("/lesson.pkg"));
  EXPECT_EQ(r->method, "GET");
  // The request has been started but nothing has polled yet, so it cannot be done, however fast
  // the server answers.
  EXPECT_FALSE(r->done);
  EXPECT_EQ(web.inFlight(), 1u);

  std::vector<double> seen;
  // The condition runs before each poll and once more after the last, so the list starts with the
  // progress before any poll, ends with the final one, and is never empty when front() is read.
  pollUntil(web, [&] {
    seen.push_back(r->progress);
    return r->done;
  });
  ASSERT_TRUE(r->done);
  EXPECT_EQ(r->error, "");
  EXPECT_FALSE(r->networkError);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->bytes, asBytes(*body));
  EXPECT_EQ(r->progress, 1.0);
  // Progress may stand still between two polls but must not go back.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_GE(seen.front(), 0.0);
  // Header names are found whatever their case.
  EXPECT_EQ(r->headers["content-length"], std::to_string(body->size()));
  EXPECT_EQ(r->headers["X-LESSON"], "alpha");
  ASSERT_TRUE(r->headers.count("Content-Type"));
  EXPECT_EQ(r->headers.find("content-type")->first, "Content-Type");  // name as sent
  EXPECT_EQ(web.inFlight(), 0u);
}

TEST(CurlWebService, TextRepliesReadAsText) {
  HttpServer server;
  // Letters outside ASCII take several bytes each, so this fails if the body is cut or converted
  // on the way.
  server.route("/hello.txt", Reply::text("سلام molvaren\n"));
  CurlWebService web;
  auto r = web.get(server.url("/hello.txt"));
  finish(web, r);
  EXPECT_EQ(r->text(), "سلام molvaren\n");
}

TEST(CurlWebService, HeadReportsContentLengthWithoutBody) {
  HttpServer server;
  server.route("/big.pkg", Reply::bytes(binaryBody(5242880)));
  CurlWebService web;
  auto r = web.head(server.url("/big.pkg"));
  EXPECT_EQ(r->method, "HEAD");
  finish(web, r);
  EXPECT_EQ(r->error, "");
  EXPECT_EQ(r->status, 200);
  // The header gives the size a GET would deliver, 5242880 bytes, while the body of this request
  // stays empty.
  EXPECT_EQ(r->headers["Content-Length"], "5242880");
  EXPECT_TRUE(r->bytes.empty());
  EXPECT_EQ(r->progress, 1.0);
  // The list must match exactly, so a HEAD that was quietly followed by a GET would fail here.
  EXPECT_EQ(server.requests(), std::vector<std::string>{"HEAD /big.pkg"});
}

TEST(CurlWebService, ServerRefusingHeadStillServesGet) {
  HttpServer server;
  auto body = binaryBody(10000);
  Reply reply = Reply::bytes(body);
  reply.refuseHead = true;
  server.route("/pkg", reply);

  CurlWebService web;
  auto size = web.head(server.url("/pkg"));
  // Started while the HEAD is still in flight, so the refusal of one request must not spill over
  // to another for the same address.
  auto download = web.get(server.url("/pkg"));
  finish(web, size);
  finish(web, download);
  EXPECT_EQ(size->status, 405);
  // For a status that means failure, the error text is the status line of the reply. networkError
  // stays false, since the server was reached and did answer.
  EXPECT_EQ(size->error, "HTTP/1.1 405 Method Not Allowed");
  EXPECT_FALSE(size->networkError);
  EXPECT_EQ(download->error, "");
  EXPECT_EQ(download->status, 200);
  EXPECT_EQ(download->bytes, asBytes(*body));
}

TEST(CurlWebService, ErrorStatusesAreFailuresThatKeepTheirStatusAndBody) {
  struct Case {
    const char* path;
    int status;
    const char* error;
  };
  const Case cases[] = {
      {"/missing", 404, "HTTP/1.1 404 Not Found"},
      {"/broken", 500, "HTTP/1.1 500 Internal Server Error"},
      {"/unrouted", 404, "HTTP/1.1 404 Not Found"},  // the server's own default
  };
  HttpServer server;
  server.route("/missing", Reply::text("gone\n", 404));
  server.route("/broken", Reply::text("oops\n", 500));

  CurlWebService web;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Both methods must report the same status and error. Only the GET has a body to keep, so the
    // check on the bytes is left out for HEAD.
    for (bool head : {false, true}) {
      auto r = head ? web.head(server.url(c.path)) : web.get(server.url(c.path));
      finish(web, r);
      EXPECT_EQ(r->status, c.status);
      EXPECT_EQ(r->error, c.error);
      EXPECT_FALSE(r->networkError);
      EXPECT_EQ(r->progress, 1.0);
      if (!head) {
        EXPECT_FALSE(r->bytes.empty());
      }
    }
  }
}

TEST(CurlWebService, ReplyWithoutContentLengthSucceeds) {
  HttpServer server;
  auto body = binaryBody(700 * 1024);
  Reply reply = Reply::bytes(body);
  // Without an announced length there is no total to measure against, yet progress still has to
  // end at exactly 1.0 and all 716800 bytes have to arrive.
  reply.mode = Reply::Body::NoLength;
  server.route("/stream", reply);

  CurlWebService web;
  auto r = web.get(server.url("/stream"));
  finish(web, r);
  EXPECT_EQ(r->error, "");
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->headers.count("Content-Length"), 0u);
  EXPECT_EQ(r->bytes, asBytes(*body));
  EXPECT_EQ(r->progress, 1.0);
}

TEST(CurlWebService, TimeoutsAndLimitsStayWithinWhatTransfersCountIn) {
  struct Case {
    double connect, stall;
    uint64_t limit;
    double wantConnect, wantStall;
    uint64_t wantLimit;
  };
  const double day = 86400;
  // Sizes of transfers are counted in signed 64-bit offsets, so a limit above 9223372036854775807
  // has to be cut down to it. The case with largestOffset + 1 is the first value past the edge.
  const uint64_t largestOffset = static_cast<uint64_t>(INT64_MAX);
  // Usable values pass unchanged, as 2.5 s, 7 s and 4096 bytes do. Times above a day, infinity
  // included, become 86400 s. Zero, negative and NaN times fall back to 10 s for connecting and 20
  // s for stalling, and a limit of 0 becomes 512 MiB, while a limit of 1 is kept.
  const Case cases[] = {
      {2.5, 7, 4096, 2.5, 7, 4096},
      {1e16, 1e300, UINT64_MAX, day, day, largestOffset},
      {day, day, largestOffset, day, day, largestOffset},
      {HUGE_VAL, HUGE_VAL, largestOffset + 1, day, day, largestOffset},
      {0, -1, 0, 10, 20, 512u << 20},
      {NAN, NAN, 1, 10, 20, 1},
  };
  for (const Case& c : cases) {
    WebConfig asked;
    asked.connectTimeout = c.connect, asked.stallTimeout = c.stall, asked.replyLimit = c.limit;
    CurlWebService web(asked);
    SCOPED_TRACE(std::to_string(c.connect) + " " + std::to_string(c.stall) + " " + std::to_string(c.limit));
    EXPECT_EQ(web.config().connectTimeout, c.wantConnect);
    EXPECT_EQ(web.config().stallTimeout, c.wantStall);
    EXPECT_EQ(web.config().replyLimit, c.wantLimit);
  }
}

TEST(CurlWebService, TransportFailuresAreErrorsWithoutBody) {
  HttpServer server;
  auto body = binaryBody(4000);
  // The same 4000-byte body is served each time, so only the way of sending it differs between
  // these routes.
  auto withMode = [&](Reply::Body mode) {
    Reply r = Reply::bytes(body);
    r.mode = mode;
    return r;
  };
  Reply toFile = Reply::text("", 302);
  // File addresses work when asked for directly, but a redirect from a server to one must end as
  // an unsupported address.
  toFile.headers.emplace_back("Location", "file:///etc/passwd");
  server.route("/halfway", withMode(Reply::Body::CloseHalfway));
  server.route("/stall", withMode(Reply::Body::StallHalfway));
  server.route("/stall-small", [&] {
    Reply r = Reply::text("tiny", 200);
    r.mode = Reply::Body::StallHalfway;
    return r;
  }());
  server.route("/too-large", Reply::bytes(binaryBody(5000)));
  // The same 5000 bytes without a length: the limit cannot be judged from a header here, only by
  // counting what arrives.
  server.route("/too-large-unsized", [&] {
    Reply r = Reply::bytes(binaryBody(5000));
    r.mode = Reply::Body::NoLength;
    return r;
  }());
  server.route("/to-file", toFile);
  // Declared before the service, so the port stays held until the service and its requests are
  // gone.
  RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0) << "no loopback port to hold";

  struct Case {
    std::string url;
    std::string error;
    bool networkError;
  };
  // Only the refused connection counts as a network error. Once a server has been reached, a cut,
  // stalled or oversized reply is an ordinary failure.
  const Case cases[] = {
      {server.url("/halfway"), "connection closed before the whole reply arrived", false},
      {server.url("/stall"), "timed out (no data for 1 s)", false},
      {server.url("/stall-small"), "timed out (no data for 1 s)", false},
      {server.url("/too-large"), "reply too large", false},
      {server.url("/too-large-unsized"), "reply too large", false},
      {server.url("/to-file"), "unsupported address", false},
      {"ftp://127.0.0.1:" + std::to_string(server.port()) + "/x", "unsupported address", false},
      {"http://127.0.0.1:" + std::to_string(refusing.port()) + "/x", "connection failed", true},
  };

  WebConfig config;
  // Keeps the stalled cases short, and the expected messages quote this number.
  config.stallTimeout = 1;
  config.replyLimit = 4500;  // above /halfway and /stall, below /too-large
  CurlWebService web(config);
  std::vector<WebRequestPtr> requests;
  // All requests run side by side, so the two stalls overlap instead of adding up. Request i
  // belongs to case i, which the loop below relies on.
  for (const Case& c : cases) requests.push_back(web.get(c.url));
  for (size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(cases[i].url);
    finish(web, requests[i]);
    EXPECT_EQ(requests[i]->error, cases[i].error);
    EXPECT_EQ(requests[i]->networkError, cases[i].networkError);
    // Part of the body may have arrived before the failure, but a failed transfer must not leave a
    // partial body in the request.
    EXPECT_TRUE(requests[i]->bytes.empty());
  }
  // Status of the reply that started arriving before the failure stays readable.
  EXPECT_EQ(requests[0]->status, 200);
}

TEST(CurlWebService, RedirectsAreFollowedAndOnlyTheLastHeadersKept) {
  HttpServer server;
  Reply moved = Reply::text("moved\n", 302);
  moved.headers.emplace_back("Location", "/new");
  moved.headers.emplace_back("X-Page", "old");
  Reply target = Reply::text("new page\n");
  target.headers.emplace_back("X-Page", "new");
  server.route("/old", moved);
  server.route("/new", target);
  // The route points back to itself, so the request ends only if the service limits how many
  // redirects it follows.
  Reply loop = Reply::text("", 302);
  loop.headers.emplace_back("Location", "/loop");
  server.route("/loop", loop);

  CurlWebService web;
  auto r = web.get(server.url("/old"));
  auto looping = web.get(server.url("/loop"));
  finish(web, r);
  finish(web, looping);
  EXPECT_EQ(r->error, "");
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->text(), "new page\n");
  // Both replies carry X-Page, so "old" here would mean that headers of the first reply were kept.
  EXPECT_EQ(r->headers["X-Page"], "new");
  EXPECT_EQ(looping->error, "too many redirects");
}

TEST(CurlWebService, FileAddressesGoThroughTheSamePath) {
  TempDir dir;
  std::string content(123457, 'q');
  // A zero byte at the front would make the content look empty to code that treats it as a C
  // string.
  content[0] = '\0';
  auto file = dir.write("my lesson.pkg", content);  // a space, as data folders may have

  CurlWebService web;
  auto get = web.get(fileAddress(file));
  auto head = web.head(fileAddress(file));
  // Files have no HTTP status of their own, so the service reports 404 for an absent one and 200
  // for one it could read, with its own error text instead of a status line.
  auto missing = web.get(fileAddress(dir.path() / "absent.pkg"));
  finish(web, get);
  finish(web, head);
  finish(web, missing);

  EXPECT_EQ(get->error, "");
  EXPECT_EQ(get->status, 200);
  EXPECT_EQ(get->bytes, asBytes(content));
  EXPECT_EQ(get->headers["Content-Length"], "123457");
  EXPECT_EQ(get->progress, 1.0);

  EXPECT_EQ(head->error, "");
  EXPECT_EQ(head->headers["Content-Length"], "123457");
  EXPECT_TRUE(head->bytes.empty());

  EXPECT_EQ(missing->error, "file not found");
  EXPECT_EQ(missing->status, 404);
  EXPECT_FALSE(missing->networkError);
}

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// so a missing download fails the comparison with its body.
std::string fileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A download writes the body to its file as it arrives and keeps none of it in the request.
TEST(CurlWebService, DownloadsWriteTheBodyToTheFileOnlyTheLastReplyOfARedirect) {
  HttpServer server;
  auto body = binaryBody(3 << 20);
  server.route("/lesson.pkg", Reply::bytes(body));
  // The redirect has a body of 5000 bytes itself, which must not end up in the file ahead of the
  // real one.
  Reply moved = Reply::text(std::string(5000, 'm'), 302);
  moved.headers.emplace_back("Location", "/lesson.pkg");
  server.route("/moved", moved);
  TempDir dir;
  auto local = dir.write("local copy.pkg", *body);

  CurlWebService web;
  struct Case {
    std::string url;
    std::filesystem::path file;
  };
  const Case cases[] = {{server.url("/lesson.pkg"), dir.path() / "a"},
                        {server.url("/moved"), dir.path() / "b"},
                        {fileAddress(local), dir.path() / "c"}};
  // Target b exists before its download, so appending to it or leaving its old end in place would
  // show.
  dir.write("b", "an older file, longer than nothing");
  std::vector<WebRequestPtr> requests;
  for (const Case& c : cases) requests.push_back(web.download(c.url, c.file));
  for (size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(cases[i].url);
    finish(web, requests[i]);
    EXPECT_EQ(requests[i]->error, "");
    EXPECT_EQ(requests[i]->method, "GET");
    EXPECT_EQ(requests[i]->file, cases[i].file);
    EXPECT_TRUE(requests[i]->bytes.empty()) << "the body is in the file only";
    EXPECT_EQ(requests[i]->headers["Content-Length"], std::to_string(body->size()));
    EXPECT_EQ(requests[i]->progress, 1.0);
    // Compared inside EXPECT_TRUE, so a mismatch does not print two bodies of 3 MiB each.
    EXPECT_TRUE(fileText(cases[i].file) == *body) << "the file holds the whole body and nothing else";
  }
}

TEST(CurlWebService, AFailedDownloadLeavesNoFile) {
  HttpServer server;
  auto body = binaryBody(4000);
  auto withMode = [&](Reply::Body mode) {
    Reply r = Reply::bytes(body);
    r.mode = mode;
    return r;
  };
  server.route("/halfway", withMode(Reply::Body::CloseHalfway));
  server.route("/stall", withMode(Reply::Body::StallHalfway));
  server.route("/too-large", Reply::bytes(binaryBody(5000)));
  server.route("/too-large-unsized", [&] {
    Reply r = Reply::bytes(binaryBody(5000));
    r.mode = Reply::Body::NoLength;
    return r;
  }());
  // The page that comes with a 404 must not be left on disk as though it were the file asked for.
  server.route("/missing", Reply::text("<html>gone</html>", 404));
  TempDir dir;

  struct Case {
    std::string url;
    std::filesystem::path file;
    std::string error;
  };
  const Case cases[] = {
      {server.url("/halfway"), dir.path() / "halfway", "connection closed before the whole reply arrived"},
      {server.url("/stall"), dir.path() / "stall", "timed out (no data for 1 s)"},
      {server.url("/too-large"), dir.path() / "too-large", "reply too large"},
      {server.url("/too-large-unsized"), dir.path() / "too-large-unsized", "reply too large"},
      {server.url("/missing"), dir.path() / "missing", "HTTP/1.1 404 Not Found"},
      {fileAddress(dir.path() / "absent.pkg"), dir.path() / "absent", "file not found"},
      {server.url("/halfway"), dir.path() / "no such folder/x", "cannot write " + (dir.path() / "no such folder/x").string()},
  };
  WebConfig config;
  config.stallTimeout = 1;
  config.replyLimit = 4500;
  CurlWebService web(config);
  std::vector<WebRequestPtr> requests;
  for (const Case& c : cases) requests.push_back(web.download(c.url, c.file));
  for (size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(cases[i].url);
    finish(web, requests[i]);
    // rfind with position 0 tests for a prefix, so the service may add details after the expected
    // text, such as the reason a file cannot be written.
    EXPECT_EQ(requests[i]->error.rfind(cases[i].error, 0), 0u) << requests[i]->error;
    EXPECT_FALSE(std::filesystem::exists(cases[i].file));
  }
  // Going offline fails a download in flight the same way.
  auto r = web.download(server.url("/stall"), dir.path() / "offline");
  // Once the file exists the download has begun, so going offline has something on disk to remove.
  pollUntil(web, [&] { return std::filesystem::exists(dir.path() / "offline"); });
  web.setOffline(true);
  finish(web, r);
  EXPECT_EQ(r->error, "no network");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "offline"));
}

TEST(CurlWebService, OfflineFailsNetworkAddressesButNotFiles) {
  HttpServer server;
  server.route("/page", Reply::text("online\n"));
  TempDir dir;
  auto file = dir.write("local.txt", "local\n");

  CurlWebService web;
  web.setOffline(true);
  EXPECT_TRUE(web.offline());
  auto net = web.get(server.url("/page"));
  auto netHead = web.head(server.url("/page"));
  auto local = web.get(fileAddress(file));
  EXPECT_FALSE(net->done);  // fields change only in poll
  // One poll without waiting is enough for the network requests, which fail without a transfer.
  // The file read is given time through finish().
  web.poll(0);
  EXPECT_TRUE(net->done);
  EXPECT_EQ(net->error, "no network");
  EXPECT_TRUE(net->networkError);
  EXPECT_TRUE(netHead->done);
  EXPECT_EQ(netHead->error, "no network");
  finish(web, local);
  EXPECT_EQ(local->error, "");
  EXPECT_EQ(local->text(), "local\n");
  EXPECT_TRUE(server.requests().empty());

  web.setOffline(false);
  auto again = web.get(server.url("/page"));
  finish(web, again);
  EXPECT_EQ(again->error, "");
  EXPECT_EQ(again->text(), "online\n");
}

TEST(CurlWebService, GoingOfflineFailsRequestsInFlight) {
  HttpServer server;
  Reply stall = Reply::bytes(binaryBody(10000));
  stall.mode = Reply::Body::StallHalfway;
  server.route("/stall", stall);

  CurlWebService web;
  auto r = web.get(server.url("/stall"));
  // Waiting for progress makes sure that part of the body has arrived, so the empty bytes at the
  // end show that it was dropped.
  pollUntil(web, [&] { return r->progress > 0; });
  ASSERT_FALSE(r->done);
  web.setOffline(true);
  finish(web, r);
  EXPECT_EQ(r->error, "no network");
  EXPECT_TRUE(r->networkError);
  EXPECT_TRUE(r->bytes.empty());
}

TEST(CurlWebService, StalledRequestShowsPartialProgressAndPollZeroReturns) {
  HttpServer server;
  Reply stall = Reply::bytes(binaryBody(100000));
  stall.mode = Reply::Body::StallHalfway;
  server.route("/stall", stall);

  CurlWebService web;  // the default stall timeout (20 s) is far beyond this test
  EXPECT_TRUE(web.poll(0).empty());  // nothing in flight
  auto r = web.get(server.url("/stall"));
  pollUntil(web, [&] { return r->progress >= 0.5; });
  // The server stops after 50000 of 100000 bytes, so the value cannot move on and an exact
  // comparison holds.
  EXPECT_EQ(r->progress, 0.5);  // half the announced length has arrived

  // If poll(0) waited for the request it would come back with it timed out; it must not.
  for (int i = 0; i < 100; ++i) {
    EXPECT_TRUE(web.poll(0).empty());
  }
  EXPECT_FALSE(r->done);
  EXPECT_EQ(web.inFlight(), 1u);
  EXPECT_EQ(web.readyCount(), 0u);
  // The service is destroyed with the request still in flight; that must not hang either.
}

TEST(CurlWebService, RequestsFinishingTogetherAreHandedOverInStartOrder) {
  HttpServer server;
  const std::vector<std::string> paths = {"/a", "/b", "/c", "/d"};
  for (const auto& p : paths) {
    Reply r = Reply::text("reply " + p);
    // A gated reply is held back until server.open() is called for its path, which lets the test
    // choose the order of finishing.
    r.gated = true;
    server.route(p, r);
  }
  TempDir dir;
  auto file = dir.write("f.txt", "file");

  CurlWebService web;
  std::vector<WebRequestPtr> started;
  for (const auto& p : paths) started.push_back(web.get(server.url(p)));
  started.push_back(web.head(server.url("/a")));
  // Five requests wait at the server: four GETs and the HEAD for /a. No reply may be let go before
  // all have arrived, or the order would be left to chance.
  waitFor([&] { return server.waiting() == paths.size() + 1; });
  ASSERT_EQ(server.waiting(), paths.size() + 1);
  for (size_t i = 1; i < started.size(); ++i) {
    EXPECT_EQ(started[i]->sequence, started[i - 1]->sequence + 1);
  }

  // Let the replies go in reverse order, each one finished before the next is let go; a file
  // read started last finishes first.
  started.push_back(web.get(fileAddress(file)));
  waitFor([&] { return web.readyCount() == 1; });
  size_t ready = 1;
  for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
    server.open(*it);
    // Path /a holds back both a GET and a HEAD, so opening it finishes two. The count goes from 1
    // for the file to 2, 3 and 4 for /d, /c and /b, then to 6.
    ready += (*it == "/a") ? 2 : 1;
    waitFor([&] { return web.readyCount() == ready; });
    ASSERT_EQ(web.readyCount(), ready);
  }
  // All six transfers have finished, yet no request may say so before the next poll.
  for (auto& r : started) EXPECT_FALSE(r->done);

  auto handed = web.poll(0);
  ASSERT_EQ(handed.size(), started.size());
  // The order is that of starting, although the file finished first and /a last. The elements are
  // shared pointers, so these are the same request objects, not equal copies.
  EXPECT_EQ(handed, started);
  for (auto& r : started) {
    EXPECT_TRUE(r->done);
    EXPECT_EQ(r->error, "");
  }
  EXPECT_EQ(started[2]->text(), "reply /c");
  EXPECT_EQ(web.inFlight(), 0u);
}

}  // namespace
}  // namespace mv
