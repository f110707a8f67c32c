/*
 * Keeps pending reminders in a JSON file guarded by a lock file, and hands the due ones to a
 * presenter. Each operation on the reminders file holds the lock from start to end, because load()
 * and store() take none themselves. memory_ stands in for the file while it cannot be written, and
 * earliest_ caches the next due time, so that poll() can run every frame without reading the file.
 */
#include "platform/notifications_desktop.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/files.h"

namespace mv {

namespace {
// No clock reaches infinity, so poll() returns at once while nothing is pending.
constexpr double kNone = std::numeric_limits<double>::infinity();

void sortByDue(std::vector<Notification>& list) {
  std::stable_sort(list.begin(), list.end(), [](const Notification& a, const Notification& b) { return a.dueTime < b.dueTime; });
}
}  // namespace

// Holds an exclusive lock on the data folder's lock file for one read-edit-write. When the lock
// file cannot be made (a read-only folder), the work goes on unlocked: there is nobody to race.
class DesktopNotificationScheduler::Lock {
 public:
  explicit Lock(const std::filesystem::path& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A signal can interrupt the wait for the lock, so EINTR means asking again.
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~Lock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  int fd_ = -1;
};

std::string remindersToJson(const std::vector<Notification>& list) {
  nlohmann::json arr = nlohmann::json::array();
  for (const auto& n : list) {
    arr.push_back({{"id", n.id},
                   {"due", n.dueTime},
                   {"delay", n.delaySeconds},
                   {"title", n.title},
                   {"message", n.message},
                   {"sound", n.sound},
                   {"vibrate", n.vibrate},
                   {"lights", n.lights},
                   {"smallIcon", n.smallIcon},
                   {"largeIcon", n.largeIcon},
                   {"ticker", n.ticker},
                   {"color", {n.color.r, n.color.g, n.color.b, n.color.a}}});
  }
  return nlohmann::json{{"reminders", arr}}.dump(2) + "\n";
}

std::vector<Notification> remindersFromJson(const std::string& text, std::string* error) {
  std::vector<Notification> out;
  // The false makes bad JSON come back as a discarded value instead of an exception.
  auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("reminders") || !doc["reminders"].is_array()) {
    if (error) *error = "not a reminders file";
    return out;
  }
  int skipped = 0;
  for (const auto& e : doc["reminders"]) {
    // Only a numeric due time is required. Other fields fall back when they are missing or of the
    // wrong type; the checks before each get() matter because a mismatch would throw.
    if (!e.is_object() || !e.contains("due") || !e["due"].is_number()) {
      ++skipped;
      continue;
    }
    Notification n;
    auto text = [&](const char* key) {
      auto it = e.find(key);
      return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto flag = [&](const char* key) {
      auto it = e.find(key);
      // Missing or not a boolean reads as true.
      return it == e.end() || !it->is_boolean() || it->get<bool>();
    };
    n.dueTime = e["due"].get<double>();
    if (auto it = e.find("id"); it != e.end() && it->is_number_integer()) n.id = it->get<int32_t>();
    if (auto it = e.find("delay"); it != e.end() && it->is_number()) n.delaySeconds = it->get<double>();
    n.title = text("title");
    n.message = text("message");
    n.sound = flag("sound");
    n.vibrate = flag("vibrate");
    n.lights = flag("lights");
    n.smallIcon = text("smallIcon");
    n.largeIcon = text("largeIcon");
    n.ticker = text("ticker");
    if (auto it = e.find("color"); it != e.end() && it->is_array() && it->size() == 4) {
      float c[4];
      bool ok = true;
      for (size_t i = 0; i < 4; ++i) {
        ok = ok && (*it)[i].is_number();
        c[i] = ok ? (*it)[i].get<float>() : 1.0f;
      }
      // One bad channel drops the whole colour and leaves the default.
      if (ok) n.color = {c[0], c[1], c[2], c[3]};
    }
    out.push_back(std::move(n));
  }
  // The error can be set although the list holds every undamaged entry, so it does not mean that
  // nothing was read.
  if (skipped && error) *error = std::to_string(skipped) + " damaged entries skipped";
  sortByDue(out);
  return out;
}

double DesktopNotificationScheduler::wallClock() {
  using namespace std::chrono;
  // Counted from the epoch, so a due time stored by one run still holds in the next.
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

DesktopNotificationScheduler::DesktopNotificationScheduler(std::filesystem::path dataDir, Clock clock)
    : dir_(std::move(dataDir)),
      file_(fileIn(dir_)),
      lockFile_(dir_ / "notifications.lock"),
      clock_(clock ? std::move(clock) : Clock(wallClock)) {
  Lock lock(lockFile_);
  noteEarliest(load());
}

std::vector<Notification> DesktopNotificationScheduler::load() const {
  auto bytes = readFile(file_);
  if (!bytes) {
    // No file: nothing pending, unless this run could not write it in the first place.
    return fileUsable_ ? std::vector<Notification>{} : memory_;
  }
  std::string err;
  auto list = remindersFromJson(std::string(bytes->begin(), bytes->end()), &err);
  if (!err.empty() && err != lastError_) {
    lastError_ = err;
    std::fprintf(stderr, "molvaren: %s: %s\n", file_.c_str(), err.c_str());
  }
  // After a failed write the file may be older than memory_, which then wins until a store()
  // succeeds.
  if (!fileUsable_) return memory_;
  memory_ = list;
  return list;
}

bool DesktopNotificationScheduler::store(const std::vector<Notification>& list) {
  // Set before writing, so the list survives a failed write. Each later store() tries the file
  // again.
  memory_ = list;
  std::string text = remindersToJson(list);
  std::string err;
  createFolder(dir_);
  if (!writeFileAtomic(file_, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), &err)) {
    if (fileUsable_ || err != lastError_)
      std::fprintf(stderr, "molvaren: reminders kept in memory only: %s\n", err.c_str());
    fileUsable_ = false;
    lastError_ = err;
    noteEarliest(list);
    return false;
  }
  fileUsable_ = true;
  lastError_.clear();
  noteEarliest(list);
  return true;
}

void DesktopNotificationScheduler::noteEarliest(const std::vector<Notification>& list) {
  earliest_ = kNone;
  for (const auto& n : list) earliest_ = std::min(earliest_, n.dueTime);
}

void DesktopNotificationScheduler::cancelAll() {
  Lock lock(lockFile_);
  store({});
}

void DesktopNotificationScheduler::schedule(Notification n) {
  // Overwrites the caller's dueTime: at clock 1000 a delay of 30 gives 1030, and a negative one
  // counts as 0.
  n.dueTime = clock_() + std::max(0.0, n.delaySeconds);
  Lock lock(lockFile_);
  auto list = load();
  list.push_back(std::move(n));
  sortByDue(list);
  store(list);
}

std::vector<Notification> DesktopNotificationScheduler::pending() const {
  Lock lock(lockFile_);
  return load();
}

int DesktopNotificationScheduler::deliverDue(const Presenter& show, std::vector<std::string>* errors) {
  // Held while show runs, so show must not call schedule, cancelAll or pending on the same folder:
  // flock would make the second descriptor wait for the first for ever.
  Lock lock(lockFile_);
  auto list = load();
  const double now = clock_();
  std::vector<Notification> keep;
  int shown = 0;
  for (auto& n : list) {
    if (n.dueTime > now) {
      keep.push_back(std::move(n));
      continue;
    }
    std::string err;
    if (show(n, &err)) {
      ++shown;
    } else {
      if (errors) errors->push_back(n.title + ": " + (err.empty() ? "could not be shown" : err));
      keep.push_back(std::move(n));
    }
  }
  // Moving entries out does not shorten list, so the sizes differ exactly when something was
  // shown; only then is the file rewritten.
  if (keep.size() != list.size()) {
    store(keep);
  } else {
    noteEarliest(keep);
  }
  return shown;
}

int DesktopNotificationScheduler::poll(const Presenter& show) {
  if (clock_() < earliest_) return 0;
  int shown = deliverDue(show);
  // One that could not be shown is tried again a minute later, not every frame.
  const double now = clock_();
  // At now = 1000 a failed reminder due at 990 moves earliest_ to 1060. Its own dueTime stays, and
  // a store() in between notes 990 again, which brings the retry forward.
  if (earliest_ <= now) earliest_ = now + 60;
  return shown;
}

}  // namespace mv
