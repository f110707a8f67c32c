/*
 * Checks how runNotifications lists the reminders kept in a data folder and how it delivers the
 * due ones. Schedulers are created afresh for each access, so the folder alone carries reminders
 * from one step to the next. Showing is a callback supplied by the test, which keeps the desktop
 * out of it. Its answer decides what happens to a due reminder: true removes it from the folder,
 * false keeps it.
 */
#include "app/notifications_cli.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/notifications_desktop.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

class RemindersCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run side by side out of each other's folder.
    dir_ = fs::temp_directory_path() / ("mv-remcmd-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    opts_.dataDir = dir_;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A negative delay makes a reminder that is already due. The line break in the message is there
  // to be printed as " / ".
  void schedule(const std::string& title, double delay) {
    Notification n;
    n.title = title;
    n.message = "first\nsecond";
    n.delaySeconds = delay;
    DesktopNotificationScheduler(dir_).schedule(n);
  }
  // Runs the command and returns what it printed.
  std::string run(bool deliver, const ShowReminder& show, int* status) {
    std::FILE* out = std::tmpfile();
    *status = runNotifications(opts_, deliver, show, out);
    // C requires repositioning between writing to a stream and reading from it; this also goes
    // back to the start of the output.
    std::rewind(out);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, out)) > 0) text.append(buf, n);
    std::fclose(out);
    return text;
  }
  std::vector<std::string> pendingTitles() {
    std::vector<std::string> out;
    for (auto& n : DesktopNotificationScheduler(dir_).pending()) out.push_back(n.title);
    return out;
  }

  fs::path dir_;
  AppOptions opts_;
};

TEST_F(RemindersCommand, ListsThePendingOnesWithTheirDueTimes) {
  // Only the two largest units are printed, so this shows as "2 d 3 h". The extra 600 seconds keep
  // the hours at 3 although some time passes before the listing.
  schedule("later", 2 * 86400 + 3 * 3600 + 600);
  schedule("soon", 90);
  int status = -1;
  std::string out = run(false, {}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("2 reminders pending"), std::string::npos) << out;
  EXPECT_NE(out.find("in 2 d 3 h"), std::string::npos) << out;
  EXPECT_NE(out.find("in 1 min 30 s"), std::string::npos) << out;
  EXPECT_NE(out.find("soon | first / second"), std::string::npos) << out;
  EXPECT_LT(out.find("soon"), out.find("later"));  // by due time
  EXPECT_EQ(pendingTitles().size(), 2u);
}

TEST_F(RemindersCommand, DeliverShowsTheDueOnesAndRemovesThem) {
  schedule("due", -1);
  schedule("tomorrow", 86400);
  std::vector<std::string> shown;
  int status = -1;
  // The comma expression records the title and then answers true, meaning shown.
  std::string out = run(true, [&](const Notification& n, std::string*) { return shown.push_back(n.title), true; }, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(shown, (std::vector<std::string>{"due"}));
  EXPECT_NE(out.find("shown: due | first / second"), std::string::npos) << out;
  EXPECT_EQ(pendingTitles(), (std::vector<std::string>{"tomorrow"}));
  // Nothing left to show: a quiet success.
  out = run(true, [&](const Notification& n, std::string*) { return shown.push_back(n.title), true; }, &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("nothing due"), std::string::npos);
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(RemindersCommand, AReminderTheDesktopCannotShowStaysForTheNextRun) {
  schedule("due", -1);
  int status = -1;
  // The callback leaves its reason in the string and answers false. The command then ends with
  // status 1, and the reminder is still pending.
  run(true, [](const Notification&, std::string* e) { return *e = "no service", false; }, &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(pendingTitles(), (std::vector<std::string>{"due"}));
}

}  // namespace
}  // namespace mv
