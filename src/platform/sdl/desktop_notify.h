// The desktop's notification service (libnotify over D-Bus), for reminders that fall due.
#pragma once
#include <filesystem>
#include <string>

namespace mv {

struct Notification;

// Shows one reminder on the desktop. The app's large icon "app_icon" is looked up as
// images/app_icon.png in the assets folder. False, with the reason, when no notification
// service answers (no session bus, no notification daemon) or the build lacks libnotify.
bool showDesktopNotification(const Notification& n, const std::filesystem::path& assetsDir, std::string* error);

}  // namespace mv
