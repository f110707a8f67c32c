/*
 * Keeps log lines, opened addresses, intents, toasts, analytics events and reminders in vectors
 * that accessors read back later, and draws random numbers from one engine.
 */
#include "platform/services.h"

#include <algorithm>
#include <cstdio>

namespace mv {

void Log::line(std::string text) {
  if (echo_) std::fprintf(stderr, "%s\n", text.c_str());
  lines_.push_back(std::move(text));
}

bool Log::contains(const std::string& needle) const {
  return std::any_of(lines_.begin(), lines_.end(), [&](const std::string& l) { return l.find(needle) != std::string::npos; });
}

// The distribution includes both of its ends, hence the -1: range(0, 3) yields 0, 1 or 2. An empty
// range returns before drawing, so it does not advance the engine's sequence.
int32_t Random::range(int32_t min, int32_t maxExclusive) {
  if (maxExclusive <= min) return min;
  std::uniform_int_distribution<int32_t> d(min, maxExclusive - 1);
  return d(engine_);
}

float Random::rangeFloat(float min, float max) {
  if (max <= min) return min;
  std::uniform_real_distribution<float> d(min, max);
  return d(engine_);
}

void Bridge::openUrl(const std::string& address) { opened_.push_back(address); }
void Bridge::startIntent(const Intent& intent) { intents_.push_back(intent); }
void Bridge::toast(const std::string& text) { toasts_.push_back(text); }
void Bridge::clearRecords() {
  opened_.clear();
  intents_.clear();
  toasts_.clear();
}

// Goes through the virtual three-argument form, so overriding that one catches both.
void Analytics::logEvent(const std::string& name, int64_t value) { logEvent(name, "", value); }
// Each call pushes to both vectors, which must stay equally long because readers pair them by
// index.
void Analytics::logEvent(const std::string& name, const std::string& parameter, int64_t value) {
  events_.emplace_back(name, value);
  parameters_.push_back(parameter);
}
int Analytics::count(const std::string& name) const {
  return static_cast<int>(std::count_if(events_.begin(), events_.end(), [&](auto& e) { return e.first == name; }));
}

void NotificationScheduler::cancelAll() { pending_.clear(); }
void NotificationScheduler::schedule(Notification n) { pending_.push_back(std::move(n)); }

}  // namespace mv
