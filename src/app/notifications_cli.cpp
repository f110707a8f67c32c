#include <cstdio>

#include "app/app.h"

namespace mv {

// Pending reminders kept in the data folder; delivery comes with the desktop scheduler.
int runNotifications(const AppOptions& options, bool deliver) {
  std::fprintf(stderr, "molvaren notifications: no reminders are kept by this build yet\n");
  return deliver ? 1 : 0;
}

}  // namespace mv
