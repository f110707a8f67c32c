/*
 * Prints the reminders of one data folder, after a delivery pass when asked for. Both steps use
 * one scheduler, and delivery runs first, so the list and its count show what is left. Reminder
 * lines go to `out` and errors to stderr; a failed delivery sets the status but still lets the
 * list print.
 */
#include "app/notifications_cli.h"

#include <cmath>
#include <ctime>

#include "platform/files.h"
#include "platform/notifications_desktop.h"

namespace mv {

namespace {

std::string localTime(double epochSeconds) {
  // Floor matters before 1970: -0.5 becomes -1, where the cast alone would give 0.
  std::time_t t = static_cast<std::time_t>(std::floor(epochSeconds));
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

std::string span(double seconds) {
  // Rounded before the unit is chosen, so 59.6 prints as "1 min 0 s", not "60 s".
  long s = std::lround(std::fabs(seconds));
  char buf[48];
  // Smaller units are cut off, not rounded: 90061 s gives "1 d 1 h".
  if (s >= 86400)
    std::snprintf(buf, sizeof buf, "%ld d %ld h", s / 86400, (s % 86400) / 3600);
  else if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%ld h %ld min", s / 3600, (s % 3600) / 60);
  else if (s >= 60)
    std::snprintf(buf, sizeof buf, "%ld min %ld s", s / 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld s", s);
  // The sign comes from the unrounded value: -0.4 reads "0 s overdue", 0 reads "in 0 s".
  return seconds >= 0 ? std::string("in ") + buf : std::string(buf) + " overdue";
}

// One line per reminder: the line breaks of a message are shown as " / ".
std::string oneLine(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n')
      out += " / ";
    else
      out += c;
  }
  return out;
}

}  // namespace

int runNotifications(const AppOptions& options, bool deliver, const ShowReminder& show, std::FILE* out) {
  auto dataDir = options.dataDir.empty() ? defaultDataDir() : options.dataDir;
  if (!createFolder(dataDir)) {
    std::fprintf(stderr, "molvaren notifications: cannot use the data folder %s\n", dataDir.c_str());
    return 1;
  }
  DesktopNotificationScheduler scheduler(dataDir);
  int status = 0;
  if (deliver) {
    std::vector<std::string> errors;
    int shown = scheduler.deliverDue(
        [&](const Notification& n, std::string* error) {
          if (!show(n, error)) return false;
          std::fprintf(out, "shown: %s | %s\n", n.title.c_str(), oneLine(n.message).c_str());
          return true;
        },
        &errors);
    for (auto& e : errors) std::fprintf(stderr, "molvaren notifications: not shown, kept for the next run: %s\n", e.c_str());
    if (!errors.empty()) status = 1;
    if (shown == 0 && errors.empty()) std::fprintf(out, "nothing due\n");
    if (!scheduler.lastError().empty()) status = 1;
  }
  auto list = scheduler.pending();
  // One clock reading serves all rows, so their spans agree.
  const double now = DesktopNotificationScheduler::wallClock();
  std::fprintf(out, "%zu reminder%s pending (%s)\n", list.size(), list.size() == 1 ? "" : "s", scheduler.file().c_str());
  for (const auto& n : list)
    std::fprintf(out, "  %s  %-16s  %s | %s\n", localTime(n.dueTime).c_str(), span(n.dueTime - now).c_str(), n.title.c_str(),
                 oneLine(n.message).c_str());
  return status;
}

}  // namespace mv
