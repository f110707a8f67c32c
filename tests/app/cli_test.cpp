// The game binary's command line: what it refuses, in one line and with a non-zero status,
// before anything runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/command.h"
#include "support/temp_dir.h"

namespace mv {
namespace {

using ::testing::HasSubstr;

// A run that ignored its bad option could go on for ever; `timeout` ends it so that the case
// fails instead of hanging the suite.
test::CommandResult runMolvaren(const std::vector<std::string>& args) {
  // KILL cannot be caught, so even a stuck run ends after 60 seconds. The single quotes keep each
  // argument whole in the shell; an argument that itself held a single quote would break the
  // command.
  std::string cmd = "timeout -s KILL 60 '" + std::string(MOLVAREN_EXE) + "'";
  for (const std::string& a : args) cmd += " '" + a + "'";
  return test::runCommand(cmd);
}

TEST(CommandLine, BadRunOptionsAreOneLineErrors) {
  TempDir dir("cli");
  const std::string data = (dir.path() / "data").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // Status 2 goes with an option whose value is malformed or absent, 1 with a well-formed request
  // for a scene that does not exist. The values probe different edges: "1e999" is too large for a
  // double, "2s" and "800x600junk" have text after a valid start, and 16385 is one past the
  // largest side.
  const std::vector<Case> cases = {
      {{"--headless", "--for", "-3"}, 2, "--for wants a number of seconds of 0 or more, not \"-3\""},
      {{"--headless", "--for", "abc"}, 2, "--for wants a number of seconds of 0 or more, not \"abc\""},
      {{"--headless", "--for", "inf"}, 2, "not \"inf\""},
      {{"--headless", "--for", "1e999"}, 2, "not \"1e999\""},
      {{"--headless", "--for", "2s"}, 2, "not \"2s\""},
      {{"--after", "abc", "--screenshot", "x.png"}, 2, "--after wants a number of seconds of 0 or more, not \"abc\""},
      {{"--after", "--data-dir", data}, 2, "--after needs a value"},
      {{"--headless", "--scene", "--for", "0"}, 2, "--scene needs a value"},
      {{"--headless", "--for"}, 2, "--for needs a value"},
      {{"--headless", "--for", "0", "--scene", "nosuch"}, 1, "scene not found: nosuch"},
      {{"--headless", "--for", "0", "--screen", "99999999999x5"}, 2, "--screen wants WxH of 1 to 16384 pixels a side"},
      {{"--headless", "--for", "0", "--screen", "16385x5"}, 2, "--screen wants WxH"},
      {{"--headless", "--for", "0", "--screen", "800x600junk"}, 2, "--screen wants WxH"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // The folder is added at the end, so the row "--headless --for" really runs with --data-dir
    // right after --for. It must still report that --for needs a value, which shows that an
    // option's name is not taken as the value of the one before it.
    if (std::find(args.begin(), args.end(), "--data-dir") == args.end()) args.insert(args.end(), {"--data-dir", data});
    test::CommandResult run = runMolvaren(args);
    const std::string shown = ::testing::PrintToString(c.args);
    EXPECT_EQ(run.status, c.status) << shown << "\n" << run.output;
    EXPECT_THAT(run.output, HasSubstr(c.message)) << shown;
    // A single newline in the whole output means one finished line of error and nothing printed
    // besides it.
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << shown << "\n" << run.output;
  }

  // The same options with good values run.
  test::CommandResult good =
      runMolvaren({"--headless", "--for", "0.05", "--scene", "start", "--screen", "16384x600", "--data-dir", data});
  // A side of 16384 is accepted here, just below the 16385 refused above.
  EXPECT_EQ(good.status, 0) << good.output;
  EXPECT_THAT(good.output, HasSubstr("scene: start"));
}

TEST(CommandLine, ABadLineOfTheSettingsFileIsSkippedAndTheGameStarts) {
  TempDir dir("cli");
  const auto conf = dir.write("data/settings.conf", "net_connect_timeout=soon\nsite_server=http://127.0.0.1:9\n");
  test::CommandResult run = runMolvaren({"--headless", "--for", "0.05", "--data-dir", (dir.path() / "data").string()});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("scene: start"));
  // The report begins with the file's path and the entry's position, here 1.
  EXPECT_THAT(run.output, HasSubstr(conf.string() + ":1: setting net_connect_timeout needs a number of seconds"));
}

}  // namespace
}  // namespace mv
