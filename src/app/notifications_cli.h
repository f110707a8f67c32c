// `molvaren notifications [--deliver]`: the pending reminders of the data folder, and their
// delivery while the game is closed (a user timer runs the command every few minutes).
#pragma once
#include <cstdio>
#include <functional>
#include <string>

#include "app/app.h"

namespace mv {

struct Notification;

using ShowReminder = std::function<bool(const Notification&, std::string* error)>;

// Lists the pending reminders with their due times on `out`; with `deliver`, shows those that
// are due through `show` and removes them. Exit status: 0, or 1 when a due reminder could not
// be shown (it stays pending for the next run) or the data folder cannot be used.
int runNotifications(const AppOptions& options, bool deliver, const ShowReminder& show, std::FILE* out = stdout);

}  // namespace mv
