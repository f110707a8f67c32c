// Reminders on a desktop: the pending ones live in the data folder as one JSON file, so they
// outlive the game. While the game runs it shows those that fall due itself; while it is closed
// `molvaren notifications --deliver`, started by a user timer, does. Every change reads the
// file, edits it and replaces it atomically under a lock file, so that the game and a delivery
// run at the same moment neither lose a reminder nor show one twice.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/services.h"

namespace mv {

class DesktopNotificationScheduler : public NotificationScheduler {
 public:
  // Seconds since the epoch.
  using Clock = std::function<double()>;
  // Shows one reminder; false (with a reason) when it could not be shown.
  using Presenter = std::function<bool(const Notification&, std::string* error)>;

  explicit DesktopNotificationScheduler(std::filesystem::path dataDir, Clock clock = wallClock);

  void cancelAll() override;
  // Fills in the due time from the clock.
  void schedule(Notification n) override;
  // Ordered by due time.
  std::vector<Notification> pending() const override;

  // Shows every reminder due by now and removes those that were shown; one that could not be
  // shown stays pending for the next try. Returns how many were shown; failures are added to
  // `errors` when given.
  int deliverDue(const Presenter& show, std::vector<std::string>* errors = nullptr);
  // The running game's per-frame check: touches the file only once the earliest due time this
  // process knows of has come.
  int poll(const Presenter& show);

  const std::filesystem::path& file() const { return file_; }
  // Empty while the file could be read and written; else what went wrong last.
  const std::string& lastError() const { return lastError_; }

  static double wallClock();
  static std::filesystem::path fileIn(const std::filesystem::path& dataDir) {
    return dataDir / "notifications.json";
  }

 private:
  class Lock;
  std::vector<Notification> load() const;
  bool store(const std::vector<Notification>& list);
  void noteEarliest(const std::vector<Notification>& list);

  std::filesystem::path dir_, file_, lockFile_;
  Clock clock_;
  // What this process last wrote or read, so that a file it cannot write does not lose the
  // reminders of this run.
  mutable std::vector<Notification> memory_;
  mutable bool fileUsable_ = true;
  mutable std::string lastError_;
  double earliest_ = 0;  // due time of the first pending reminder (infinity: none)
};

// The file's text for a list of reminders, and back. A damaged or foreign file reads as no
// reminders (with a reason in `error`); entries that lack a due time are skipped.
std::string remindersToJson(const std::vector<Notification>& list);
std::vector<Notification> remindersFromJson(const std::string& text, std::string* error);

}  // namespace mv
