// The web service's transfers are a module the binary loads by the first request: runs that
// make none never map libcurl, a run that makes one loads the module beside the binary and gets
// its reply, and a run that ends with a request still waiting ends at once with its data kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/web_module.h"
#include "platform/prefs.h"
#include "support/command.h"
#include "support/http_server.h"
#include "support/loaded_objects.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace mv {
namespace {

std::string exe() { return "'" + std::string(MOLVAREN_EXE) + "'"; }

using test::loaderFiles;
using test::maps;

TEST(WebModule, RunsWithoutARequestMapNeitherTheModuleNorCurl) {
  TempDir dir("no-request");
  const std::string scenario = dir.write("moment.scn", "load start\nframes 2\n").string();
  const std::string data = " --data-dir '" + (dir.path() / "data").string() + "'";
  const std::string lesson = std::string(MOLVAREN_SOURCE_DIR) + "/tests/scenarios/lessons/lesson1.scn";
  const std::vector<std::string> commands = {"scenario '" + scenario + "'" + data, "scenario '" + lesson + "'" + data,
                                             "--headless --for 0.1" + data, "classes"};
  for (const auto& args : commands) {
    auto r = loaderFiles(args);
    // The run itself maps libraries, so an empty list would mean the probe saw nothing.
    EXPECT_TRUE(maps(r.output, "libstdc++")) << args << "\n" << r.output;
    for (const char* lib : {"libcurl", "libgnutls", "libssl", kWebModuleFile})
      EXPECT_FALSE(maps(r.output, lib)) << args << " maps " << lib << "\n" << r.output;
  }
}

TEST(WebModule, TheFirstRequestLoadsTheModuleBesideTheBinaryAndIsAnswered) {
  TempDir dir("first-request");
  // A lesson package downloaded from the built assets (a file address through the transfers),
  // stored and opened: the scenario checks every step.
  const std::string scenario = std::string(MOLVAREN_SOURCE_DIR) + "/tests/scenarios/content/lesson_packages.scn";
  auto r = loaderFiles("scenario --data-dir '" + (dir.path() / "data").string() + "' '" + scenario + "'");
  EXPECT_NE(r.output.find("1 passed, 0 failed"), std::string::npos) << r.output;
  EXPECT_TRUE(maps(r.output, (fs::path(MOLVAREN_BINARY_DIR) / kWebModuleFile).string())) << r.output;
  EXPECT_TRUE(maps(r.output, "libcurl")) << r.output;
}

TEST(WebModule, ARunEndingWithTheProbeUnansweredEndsAndKeepsWhatItStored) {
  test::HttpServer server;
  test::Reply never = test::Reply::text("schema.org/WebPage");
  never.gated = true;  // held back until the server stops, long after the game has ended
  server.route("/probe", never);
  TempDir dir("probe-at-exit");
  const fs::path data = dir.path() / "data";
  // The menu starts the probe when it starts and counts the start in the store.
  auto r = test::runCommand("timeout 120 " + exe() + " --headless --scene menu-btn --for 0.5 --data-dir '" +
                            data.string() + "' --set probe_url=" + server.url("/probe"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("scene: menu-btn"), std::string::npos) << r.output;
  EXPECT_EQ(server.requests(), std::vector<std::string>{"GET /probe"});
  auto prefs = PrefStore::openPrefStore(data);
  ASSERT_TRUE(prefs);
  EXPECT_EQ(prefs->getInt("rating"), 1);
}

}  // namespace
}  // namespace mv
