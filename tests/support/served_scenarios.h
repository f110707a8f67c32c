// Runs the scenario files that talk to a loopback web server (tests/scenarios/*/served/): the
// built assets, a data folder of the test's own, and the server as the content server.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "app/scenario.h"
#include "support/http_server.h"

namespace mv::test {

inline void playServed(const HttpServer& server, const std::filesystem::path& dataDir, const std::string& file) {
  const std::filesystem::path scenario =
      std::filesystem::path(MOLVAREN_SOURCE_DIR) / "tests/scenarios/content/served" / file;
  std::ostringstream out;
  ScenarioOptions o;
  o.dataDir = dataDir;
  o.assetsDir = std::filesystem::path(MOLVAREN_BINARY_DIR) / "assets";
  o.settings = {"content_server=" + server.url("")};
  o.out = &out;
  ASSERT_EQ(runScenarios({scenario.string()}, o), 0) << out.str();
}

}  // namespace mv::test
