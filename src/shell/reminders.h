// The reminders the app leaves with the device's notification scheduler: a one-day and a
// three-day reminder on every launch, each with a text pair drawn from five, and a welcome note
// 5 s after the very first launch.
#pragma once
#include <array>
#include <string>

#include "platform/services.h"

namespace mv {

struct ReminderText {
  const char* title;
  const char* message;  // "\n" is a line break inside the message
};

// Chosen by a uniform draw r of 0 to 4.
extern const std::array<ReminderText, 5> kReminderTexts;
extern const ReminderText kWelcomeText;

inline constexpr double kOneDayDelay = 86400;
inline constexpr double kThreeDayDelay = 259200;
inline constexpr double kWelcomeDelay = 5;

// A notification with every fixed parameter of the app's reminders and an id drawn uniformly
// from 0 to 2147483646.
Notification makeNotification(Random& random, double delaySeconds, std::string title, std::string message);
// Draws r, then builds the reminder from row r (the id is drawn after r).
Notification makeReminder(Random& random, double delaySeconds);
Notification makeWelcome(Random& random);

}  // namespace mv
