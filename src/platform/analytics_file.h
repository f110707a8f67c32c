// Analytics kept on the device: every event is recorded (for checks) and appended as one line
// to "analytics.log" in the data folder. No event leaves the device.
#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "platform/services.h"

namespace mv {

class FileAnalytics : public Analytics {
 public:
  // `clock` gives the seconds since the epoch written with each event.
  using Clock = std::function<double()>;
  FileAnalytics(std::filesystem::path dataDir, Clock clock);

  void logEvent(const std::string& name, const std::string& parameter, int64_t value) override;
  using Analytics::logEvent;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  Clock clock_;
};

}  // namespace mv
