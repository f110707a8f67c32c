#include "platform/analytics_file.h"

#include <cmath>
#include <cstdio>
#include <fstream>

namespace mv {

namespace {

// Tabs and line breaks inside a name would split its line.
std::string oneField(std::string s) {
  for (char& c : s)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return s;
}

}  // namespace

FileAnalytics::FileAnalytics(std::filesystem::path dataDir, Clock clock)
    : file_(std::move(dataDir) / "analytics.log"), clock_(std::move(clock)) {}

void FileAnalytics::logEvent(const std::string& name, const std::string& parameter, int64_t value) {
  Analytics::logEvent(name, parameter, value);
  // One line per event, written at once, so that a killed app loses at most the line being
  // written; a failure to write costs the line, never the game.
  std::ofstream out(file_, std::ios::app | std::ios::binary);
  if (!out) return;
  char when[32];
  std::snprintf(when, sizeof when, "%.3f", clock_ ? clock_() : 0.0);
  out << when << '\t' << oneField(name) << '\t' << oneField(parameter) << '\t' << value << '\n';
}

}  // namespace mv
