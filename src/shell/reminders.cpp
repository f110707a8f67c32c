/*
 * Builds the app's notifications without scheduling them: makeReminder and makeWelcome pick a text
 * and a delay, and makeNotification adds the id and the shared look.
 */
#include "shell/reminders.h"

namespace mv {

const std::array<ReminderText, 5> kReminderTexts = {{
    {"کجایی عزیزم؟", "بیا با هم بازی کنیم و یاد بگیریم  \n😍😍"},
    {"کجایی خوشگلم؟", "دلم برات تنگ شده \n😍😍"},
    {"دلم برات تنگ شده", "امروز بیا نقاشی کنیم"},
    {"چی یاد گرفتی از رنگ ها؟", "امروز بیا نقاشی بکشیم"},
    {"کجایی عزیزم ؟", "بازی زروی رنگی منتظرته \n😍😍"},
}};

const ReminderText kWelcomeText = {"خوش اومدی ", "به بازی زروی رنگی عزیزم \n😍😍😍"};

Notification makeNotification(Random& random, double delaySeconds, std::string title, std::string message) {
  Notification n;
  n.id = random.range(0, 2147483647);
  n.delaySeconds = delaySeconds;
  n.title = std::move(title);
  n.message = std::move(message);
  n.sound = true;
  n.vibrate = true;
  n.lights = true;
  n.smallIcon = "star";
  n.color = {0, 0.5f, 0, 1};
  n.ticker = "Ticker";
  n.largeIcon = "app_icon";
  return n;
}

Notification makeReminder(Random& random, double delaySeconds) {
  // The upper bound is exclusive, so the draw gives rows 0 to 4; it has to change together with
  // the table's size. The row is copied out before makeNotification takes its own draw for the id.
  const ReminderText& t = kReminderTexts[static_cast<size_t>(random.range(0, 5))];
  return makeNotification(random, delaySeconds, t.title, t.message);
}

Notification makeWelcome(Random& random) {
  return makeNotification(random, kWelcomeDelay, kWelcomeText.title, kWelcomeText.message);
}

}  // namespace mv
