// Scenario files: headless, deterministic plays of the app with checks, one fresh app and data
// folder per file.
#pragma once
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace mv {

class App;

struct ScenarioOptions {
  std::filesystem::path dataDir;    // base folder; each file runs in a fresh folder under it
  std::filesystem::path assetsDir;  // empty: App::defaultAssetsDir()
  std::vector<std::string> settings;  // NAME=VALUE, applied before each file's own `set`s
  bool keepGoing = false;
  bool verbose = false;
  // Where failures and the closing "N passed, N failed" line go (nullptr: standard output).
  std::ostream* out = nullptr;
  // Sees each file's app after its last command, before the app and its data folder go
  // (tests look at frame counts and objects here).
  std::function<void(App&)> inspect;
  // The process ends right after the run (the binary's scenario command): the last file's app
  // is left standing for the exit instead of being torn down, as its data folder is removed
  // all the same.
  bool endsProcess = false;
};

// Runs each file, prints one line per failed check and "N passed, N failed"; returns the exit
// status (0 only when every file passed).
int runScenarios(const std::vector<std::string>& files, const ScenarioOptions& options);

}  // namespace mv
