// Scenario files: headless, deterministic plays of the app with checks (docs/scenario-language).
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace mv {

struct ScenarioOptions {
  std::filesystem::path dataDir;    // base folder; each file runs in a fresh folder under it
  std::filesystem::path assetsDir;  // empty: beside the binary
  std::vector<std::string> settings;  // NAME=VALUE, applied before each file's own `set`s
  bool keepGoing = false;
  bool verbose = false;
};

// Runs each file, prints one line per failed check and "N passed, N failed"; returns the exit
// status (0 only when every file passed).
int runScenarios(const std::vector<std::string>& files, const ScenarioOptions& options);

}  // namespace mv
