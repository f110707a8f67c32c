// Download throughput of a 50 MB package from a loopback server: the web service driven the way
// the frame loop drives it (poll with 1/60 s waits), against curl's command-line client fetching
// the same address in the same run.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>

#include "platform/web.h"
#include "support/http_server.h"
#include "curl_tool.h"

using mv::fetchWithCurlTool;

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kPackageSize = 50u << 20;

std::shared_ptr<const std::string> packageBody() {
  auto s = std::make_shared<std::string>(kPackageSize, '\0');
  uint32_t x = 2463534242u;
  for (char& c : *s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

double fetchWithService(mv::WebService& web, const std::string& url, bool& ok) {
  auto start = Clock::now();
  auto r = web.get(url);
  while (!r->done) web.poll(1.0 / 60);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ok = r->error.empty() && r->bytes.size() == kPackageSize;
  return seconds;
}

// Argument 0: the server sends Content-Length (as package servers do); 1: it does not, so the
// reply buffer cannot be sized up front.
void BM_WebDownload50MB(benchmark::State& state) {
  mv::test::HttpServer server;
  auto reply = mv::test::Reply::bytes(packageBody());
  if (state.range(0) == 1) reply.mode = mv::test::Reply::Body::NoLength;
  server.route("/package.zip", reply);
  const std::string url = server.url("/package.zip");
  mv::CurlWebService web;

  bool ok = true;
  fetchWithService(web, url, ok);  // warm-up: first touches of the server's pages
  fetchWithCurlTool(url, ok);
  if (!ok) {
    state.SkipWithError("warm-up download failed");
    return;
  }

  double ours = 0, tool = 0;
  for (auto _ : state) {
    bool a = false, b = false;
    ours += fetchWithService(web, url, a);
    tool += fetchWithCurlTool(url, b);
    if (!a || !b) {
      state.SkipWithError(a ? "curl tool download failed" : "service download failed");
      return;
    }
  }
  double bytes = double(kPackageSize) * double(state.iterations());
  state.counters["service_bytes_per_s"] = bytes / ours;
  state.counters["curl_tool_bytes_per_s"] = bytes / tool;
  state.counters["ratio"] = tool / ours;  // service throughput / curl tool throughput
}
BENCHMARK(BM_WebDownload50MB)->ArgName("unsized")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
