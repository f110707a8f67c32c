// Services the game reaches through the world: log, random numbers, and the system services that
// the headless backend records and the desktop backend makes real.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/math.h"

namespace mv {

// Log lines are kept for checks and printed when the app runs verbose.
class Log {
 public:
  void line(std::string text);
  const std::vector<std::string>& lines() const { return lines_; }
  bool contains(const std::string& needle) const;
  void setEcho(bool on) { echo_ = on; }
  void clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
  bool echo_ = false;
};

// Uniform random integers from one seedable source.
class Random {
 public:
  explicit Random(uint64_t seed = 0x6d6f6c76) : engine_(seed) {}
  void seed(uint64_t s) { engine_.seed(s); }
  // Uniform in [min, maxExclusive); min when the range is empty.
  int32_t range(int32_t min, int32_t maxExclusive);
  // Uniform in [min, max].
  float rangeFloat(float min, float max);

 private:
  std::mt19937_64 engine_;
};

struct Intent {
  std::string action, type, data, package;
  std::map<std::string, std::string> extras;
  bool chooser = false;
  std::string chooserTitle;
};

// The phone's system: opening addresses, intents, short messages, device and app information.
class Bridge {
 public:
  virtual ~Bridge() = default;
  virtual void openUrl(const std::string& address);
  virtual void startIntent(const Intent& intent);
  virtual void toast(const std::string& text);
  const std::vector<std::string>& opened() const { return opened_; }
  const std::vector<Intent>& intents() const { return intents_; }
  const std::vector<std::string>& toasts() const { return toasts_; }
  void clearRecords();

 protected:
  std::vector<std::string> opened_;
  std::vector<Intent> intents_;
  std::vector<std::string> toasts_;
};

class Analytics {
 public:
  virtual ~Analytics() = default;
  virtual void logEvent(const std::string& name, int64_t value);
  // An event with one named integer parameter.
  virtual void logEvent(const std::string& name, const std::string& parameter, int64_t value);
  int count(const std::string& name) const;
  const std::vector<std::pair<std::string, int64_t>>& events() const { return events_; }
  // The parameter name of each event, in the order of events() ("" for none).
  const std::vector<std::string>& parameters() const { return parameters_; }

 protected:
  std::vector<std::pair<std::string, int64_t>> events_;
  std::vector<std::string> parameters_;
};

struct Notification {
  int32_t id = 0;
  double delaySeconds = 0;
  std::string title, message;  // the message may hold line breaks
  bool sound = true, vibrate = true, lights = true;
  std::string smallIcon, largeIcon, ticker;
  Color color{1, 1, 1, 1};  // tint of the small icon
  double dueTime = 0;  // seconds since the epoch, filled by the scheduler
};

// Local reminders, shown by the system when they are due, whether the app runs or not. The base
// scheduler keeps them in memory (tests); the desktop one in the data folder.
class NotificationScheduler {
 public:
  virtual ~NotificationScheduler() = default;
  // Drops every reminder of the app that has not been shown yet.
  virtual void cancelAll();
  // Adds a reminder due `delaySeconds` from now.
  virtual void schedule(Notification n);
  virtual std::vector<Notification> pending() const { return pending_; }

 protected:
  std::vector<Notification> pending_;
};

}  // namespace mv
