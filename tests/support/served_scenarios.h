// Runs a scenario file that talks to a loopback web server (tests/scenarios/content/served/) with
// the game binary, as a user would, the server's address passed in with --set as the content
// server and the data folders under one of the test's own.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/command.h"
#include "support/http_server.h"

namespace mv::test {

inline void playServed(const HttpServer& server, const std::filesystem::path& dataDir, const std::string& file) {
  const std::filesystem::path scenario =
      std::filesystem::path(MOLVAREN_SOURCE_DIR) / "tests/scenarios/content/served" / file;
  const std::string cmd = std::string("'") + MOLVAREN_EXE + "' scenario --data-dir '" + dataDir.string() +
                          "' --set content_server=" + server.url("") + " '" + scenario.string() + "'";
  const CommandResult r = runCommand(cmd);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("1 passed, 0 failed"), std::string::npos) << r.output;
}

}  // namespace mv::test
