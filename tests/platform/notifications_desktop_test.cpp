/*
 * Checks that desktop reminders are kept in a file, shown once they fall due, and not lost when
 * two processes share the folder. Scheduling writes the file, and a second scheduler on the same
 * folder stands in for a later run or another process reading it. Delivery hands each due reminder
 * to a callback whose result decides whether it is dropped or kept for another try. Time comes
 * from a clock passed in, so the tests move it by hand instead of waiting.
 */
#include "platform/notifications_desktop.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/files.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

class DesktopReminders : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run side by side out of each other's
    // folder.
    dir_ = fs::temp_directory_path() / ("mv-reminders-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was cut short may have left a folder under the same process id.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The clock reads `now_` at each call, so changing the field moves time for schedulers already
  // built. It captures the fixture and must not outlive it.
  DesktopNotificationScheduler::Clock clock() {
    return [this] { return now_; };
  }
  // Every note has id 42, so tests with several notes also show that a shared id does not make one
  // replace another. The line break in the message has to survive the trip through the file.
  static Notification note(std::string title, double delay) {
    Notification n;
    n.title = std::move(title);
    n.message = "line one\nline two";
    n.delaySeconds = delay;
    n.id = 42;
    n.color = {0, 0.5f, 0, 1};
    n.smallIcon = "star";
    n.largeIcon = "app_icon";
    n.ticker = "Ticker";
    return n;
  }
  static std::vector<std::string> titles(const std::vector<Notification>& list) {
    std::vector<std::string> out;
    for (auto& n : list) out.push_back(n.title);
    return out;
  }

  fs::path dir_;
  double now_ = 1'000'000;
};

TEST_F(DesktopReminders, PendingRemindersOutliveTheSchedulerWithEveryParameter) {
  {
    DesktopNotificationScheduler s(dir_, clock());
    // The later reminder is scheduled first; the list must still come back ordered by due time.
    s.schedule(note("three days", 259200));
    s.schedule(note("one day", 86400));
  }
  now_ += 60;  // a later run of the game
  DesktopNotificationScheduler again(dir_, clock());
  auto list = again.pending();
  ASSERT_EQ(titles(list), (std::vector<std::string>{"one day", "three days"}));
  // The due time is fixed when scheduling: 1,000,000 + 86,400 = 1,086,400, unaffected by the 60
  // seconds that have passed since.
  EXPECT_DOUBLE_EQ(list[0].dueTime, 1'000'000 + 86400);
  EXPECT_DOUBLE_EQ(list[1].dueTime, 1'000'000 + 259200);
  EXPECT_EQ(list[0].message, "line one\nline two");
  EXPECT_EQ(list[0].id, 42);
  EXPECT_EQ(list[0].color, (Color{0, 0.5f, 0, 1}));
  EXPECT_EQ(list[0].smallIcon, "star");
  EXPECT_EQ(list[0].largeIcon, "app_icon");
  EXPECT_EQ(list[0].ticker, "Ticker");
  EXPECT_TRUE(list[0].sound && list[0].vibrate && list[0].lights);
  again.cancelAll();
  EXPECT_TRUE(DesktopNotificationScheduler(dir_, clock()).pending().empty());
  // Only the final file is left behind, no temporary one.
  std::set<std::string> names;
  for (auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
  // The lock file stays beside the data, and the data file remains even with every reminder
  // cancelled.
  EXPECT_EQ(names, (std::set<std::string>{"notifications.json", "notifications.lock"}));
}

TEST_F(DesktopReminders, DeliveryShowsTheDueOnesAndKeepsTheOnesNotShown) {
  DesktopNotificationScheduler s(dir_, clock());
  s.schedule(note("welcome", 5));
  s.schedule(note("refused", 5));
  s.schedule(note("tomorrow", 86400));
  std::vector<std::string> shown;
  auto show = [&](const Notification& n, std::string* err) {
    // Returning false keeps the reminder for the next delivery, and the text put in `err` ends up
    // in the errors list.
    if (n.title == "refused") {
      *err = "no notification service";
      return false;
    }
    shown.push_back(n.title);
    return true;
  };
  std::vector<std::string> errors;
  EXPECT_EQ(s.deliverDue(show, &errors), 0);  // nothing is due yet
  now_ += 5;
  // A reminder is due at its exact second. Two are due here, but the count covers only the one
  // that was shown.
  EXPECT_EQ(s.deliverDue(show, &errors), 1);
  EXPECT_EQ(shown, (std::vector<std::string>{"welcome"}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("no notification service"), std::string::npos);
  // Another process sees the welcome gone and the refused one still waiting.
  EXPECT_EQ(titles(DesktopNotificationScheduler(dir_, clock()).pending()),
            (std::vector<std::string>{"refused", "tomorrow"}));
  now_ += 86400;
  shown.clear();
  // The clock is at 1,086,405 and "tomorrow" was due at 1,086,400, so it goes out along with the
  // refused one, which is long overdue.
  EXPECT_EQ(s.deliverDue([&](const Notification& n, std::string*) { return shown.push_back(n.title), true; }), 2);
  EXPECT_EQ(shown, (std::vector<std::string>{"refused", "tomorrow"}));
  EXPECT_TRUE(s.pending().empty());
}

TEST_F(DesktopReminders, TheGamesPollReadsTheFileOnlyOnceSomethingIsDue) {
  DesktopNotificationScheduler s(dir_, clock());
  s.schedule(note("welcome", 5));
  int shown = 0;
  auto show = [&](const Notification&, std::string*) { return ++shown, true; };
  // A damaged file would be noticed by any read; the poll before the due time reads nothing.
  const auto good = readFile(s.file());
  ASSERT_TRUE(good);
  now_ += 4.9;
  // Written past the scheduler, which therefore knows nothing of the damage unless it reads the
  // file.
  std::ofstream(s.file()) << "{broken";
  EXPECT_EQ(s.poll(show), 0);
  EXPECT_TRUE(s.lastError().empty());
  ASSERT_TRUE(writeFileAtomic(s.file(), *good, nullptr));
  now_ += 0.1;
  EXPECT_EQ(s.poll(show), 1);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(s.poll(show), 0);
}

TEST_F(DesktopReminders, ADamagedFileReadsAsNoneAndIsReplacedByTheNextSchedule) {
  // Text that is no JSON, a list that is a number, an array at the top, and an empty file.
  for (const char* text : {"not json at all", "{\"reminders\": 3}", "[1, 2]", ""}) {
    std::ofstream(DesktopNotificationScheduler::fileIn(dir_)) << text;
    DesktopNotificationScheduler s(dir_, clock());
    EXPECT_TRUE(s.pending().empty()) << text;
    s.schedule(note("fresh", 10));
    EXPECT_EQ(titles(DesktopNotificationScheduler(dir_, clock()).pending()), (std::vector<std::string>{"fresh"})) << text;
  }
  // One bad entry among good ones costs only itself.
  std::ofstream(DesktopNotificationScheduler::fileIn(dir_))
      << R"({"reminders": [{"title": "no due time"}, {"title": "ok", "due": 5, "color": [0, 1]}, 7]})";
  // The entry without a due time and the bare 7 are skipped. A colour with two numbers costs only
  // the colour, which falls back to white.
  auto list = DesktopNotificationScheduler(dir_, clock()).pending();
  ASSERT_EQ(titles(list), (std::vector<std::string>{"ok"}));
  EXPECT_EQ(list[0].color, (Color{1, 1, 1, 1}));
}

TEST_F(DesktopReminders, AnUnwritableFolderKeepsTheRunsRemindersInMemory) {
  // Root ignores the permission bits, so the failing write this test needs would not happen.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  // The folder can still be entered and listed, but no file can be created in it.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  DesktopNotificationScheduler s(dir_, clock());
  s.schedule(note("kept", 5));
  EXPECT_FALSE(s.lastError().empty());
  EXPECT_EQ(titles(s.pending()), (std::vector<std::string>{"kept"}));
  now_ += 5;
  int shown = 0;
  // The reminder is delivered from memory, as nothing could be written to disk.
  EXPECT_EQ(s.poll([&](const Notification&, std::string*) { return ++shown, true; }), 1);
  // Write permission comes back so that TearDown can clear the folder.
  fs::permissions(dir_, fs::perms::owner_all);
}

TEST_F(DesktopReminders, TheGameAndATimersDeliveryAtOnceLoseNothing) {
  // The child process plays a delivery timer that keeps scheduling and delivering reminders
  // that are due at once; the parent plays the game scheduling reminders for later. Without the
  // lock, one side's read-edit-write would drop the other's reminders.
  constexpr int kEach = 150;
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // This clock stands at 5e9, far past the due times of its own reminders and well before those
    // of the game.
    DesktopNotificationScheduler timer(dir_, [] { return 5e9; });
    int shown = 0;
    for (int i = 0; i < kEach; ++i) {
      timer.schedule(note("now " + std::to_string(i), -1e10));
      // The callback accepts only the timer's own titles, so `shown` reaches 150 only if each of
      // its reminders is delivered.
      shown += timer.deliverDue([&](const Notification& n, std::string*) { return n.title.rfind("now ", 0) == 0; });
    }
    ::_exit(shown == kEach ? 0 : 3);
  }
  DesktopNotificationScheduler game(dir_, [] { return 1.0; });
  // Due at about 1e10, beyond the child's 5e9, so the child must carry these through its rewrites
  // without delivering them.
  for (int i = 0; i < kEach; ++i) game.schedule(note("later " + std::to_string(i), 1e10));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the timer did not show each of its reminders once";
  auto names = titles(game.pending());
  // The set folds duplicates, so 150 distinct names mean that no reminder of the game was
  // overwritten.
  std::set<std::string> left(names.begin(), names.end());
  EXPECT_EQ(left.size(), static_cast<size_t>(kEach));
  for (auto& t : left) EXPECT_EQ(t.rfind("later ", 0), 0u) << t;
}

}  // namespace
}  // namespace mv
