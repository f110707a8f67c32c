/*
 * Exercises the file helpers against the real file system: the default data folder, whole-file
 * replacement, reading, existence checks, folder creation and deletion. Tests that touch the disk
 * work in a TempDir of their own, and the atomic-write ones look at the folder's listing as well
 * as the target's content, so a stray temporary file shows as an extra name. Where a write has to
 * hit a size limit or be cut off by a kill, a forked child does the writing and the parent judges
 * what is left on disk.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include "support/temp_dir.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// An unreadable file turns into a marker text, so a comparison fails with a readable message
// instead of dereferencing an empty optional.
std::string textOf(const fs::path& p) {
  auto bytes = readFile(p);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<unreadable>";
}

// Directory iteration has no fixed order, so the names go into a set that compares directly.
// Hidden names are included and subfolders are not entered.
std::set<std::string> listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// Sets or removes one environment variable for the length of a scope, then restores what was
// there. The name is kept as a bare pointer, so it must outlive the object; string literals do.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    // The old value is copied before the variable changes, because setenv or unsetenv may
    // invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Files, DefaultDataDirFollowsXdg) {
  struct Case {
    std::optional<std::string> xdg, home;
    std::string expected;
  };
  // An XDG value that is empty or relative counts as unset and falls back to the home folder; a
  // trailing slash makes no difference.
  const Case cases[] = {
      {"/srv/xdg", "/home/kid", "/srv/xdg/molvaren"},
      {"/srv/xdg/", "/home/kid", "/srv/xdg/molvaren"},
      {std::nullopt, "/home/kid", "/home/kid/.local/share/molvaren"},
      {"", "/home/kid", "/home/kid/.local/share/molvaren"},
      {"relative/dir", "/home/kid", "/home/kid/.local/share/molvaren"},
  };
  for (const Case& c : cases) {
    // Both guards end with each round, so every case starts from the original environment.
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(defaultDataDir().lexically_normal(), fs::path(c.expected))
        << "XDG_DATA_HOME=" << c.xdg.value_or("<unset>");
  }
}

TEST(Files, AtomicWriteCreatesAndReplacesWithNothingLeftBeside) {
  TempDir dir;
  const fs::path target = dir.path() / "بسته ۱";
  std::string error;
  // The lengths go from over 5000 bytes to 5, to 0, to 1 MiB. The shrinking steps would expose a
  // tail of the old content, the last one a write that stops early.
  const std::string versions[] = {"first version, fairly long " + std::string(5000, '1'), "short",
                                  "", std::string(1 << 20, 'x')};
  for (const std::string& content : versions) {
    ASSERT_TRUE(writeFileAtomic(target, bytesOf(content), &error)) << error;
    EXPECT_EQ(textOf(target), content) << "the whole new content, nothing of the old";
    EXPECT_EQ(listing(dir.path()), std::set<std::string>{target.filename()});
  }
}

TEST(Files, AtomicWriteFailsWithoutTouchingAnything) {
  TempDir dir;
  std::string error;

  // The parent folder is absent; the write has to report that, not create the folder.
  EXPECT_FALSE(writeFileAtomic(dir.path() / "missing" / "file", bytesOf("data"), &error));
  EXPECT_NE(error, "");
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));

  // The final name is taken by a folder: the rename is refused after the data was written.
  const fs::path folder = dir.path() / "taken";
  // The subfolder gives the blocking folder some content, whose survival is checked after the
  // refused write.
  fs::create_directories(folder / "inside");
  error.clear();
  EXPECT_FALSE(writeFileAtomic(folder, bytesOf("data"), &error));
  EXPECT_NE(error, "");
  EXPECT_TRUE(fs::is_directory(folder / "inside"));
  EXPECT_EQ(listing(dir.path()), std::set<std::string>{"taken"}) << "temporary file left behind";
}

// Runs `body` in a child process and returns its exit code.
int inChild(const std::function<int()>& body) {
  pid_t pid = ::fork();
  // _exit skips the exit handlers and stream flushing the child inherited, which would otherwise
  // run a second time in the copy.
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Death by a signal maps above 128, for example SIGKILL (9) to 137, so it cannot pass for one of
  // the small codes a body returns.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Files, AtomicWriteThatRunsOutOfSpaceKeepsTheOldContent) {
  TempDir dir;
  const fs::path target = dir.path() / "asset_3";
  std::string error;
  ASSERT_TRUE(writeFileAtomic(target, bytesOf("old content"), &error)) << error;

  const std::vector<uint8_t> big(1 << 20, 0x5a);
  // The signal setting and the size limit belong to the process, so changing them in a child
  // leaves the test runner as it was.
  int code = inChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);  // writes past the limit fail with EFBIG instead
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit drops, to 65536 bytes; the 1 MiB content runs into it partway through.
    limit.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string why;
    // Code 10 means the write claimed success, 11 that it failed without a message, 0 the expected
    // failure with a reason.
    if (writeFileAtomic(target, big, &why)) return 10;
    return why.empty() ? 11 : 0;
  });
  ASSERT_EQ(code, 0);
  EXPECT_EQ(textOf(target), "old content");
  EXPECT_EQ(listing(dir.path()), std::set<std::string>{"asset_3"}) << "temporary file left behind";
}

TEST(Files, AKilledWriterLeavesAWholeVersionUnderTheName) {
  TempDir dir;
  const fs::path target = dir.path() / "scene255";
  // Versions differ in size and content, so any mix or cut of two shows.
  auto version = [](int i) { return std::vector<uint8_t>(100000 + (i % 7) * 30011, 'a' + i % 26); };
  constexpr int kWrites = 3000;
  constexpr size_t kKillAfter = 150;

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_GE(::fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);  // the child is at most 1024 reports ahead
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    for (int i = 0; i < kWrites; ++i) {
      if (!writeFileAtomic(target, version(i), nullptr)) ::_exit(3);
      if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(4);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  int last = -1, index;
  size_t reports = 0;
  // Reading goes on after the kill until end of file, so `last` is the final report the child got
  // out. End of file arrives only because the parent closed its own write end.
  while (::read(fds[0], &index, sizeof index) == sizeof index) {
    last = index;
    // With 4-byte ints the child has sent at most 150 + 1024 = 1174 reports by now, well short of
    // 3000, so the kill lands inside the burst.
    if (++reports == kKillAfter) ::kill(pid, SIGKILL);
  }
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  ASSERT_LT(last + 1, kWrites) << "the kill came after the burst";

  auto content = readFile(target);
  ASSERT_TRUE(content);
  // The kill can fall after a rename but before its report, so one version beyond `last` is also
  // right. With `last` at 150 that is 190033 bytes of 'u' or 220044 bytes of 'v'.
  EXPECT_TRUE(*content == version(last) || *content == version(last + 1))
      << "size " << content->size() << " after write " << last;
  // A killed writer may leave its temporary file, but only under a hidden temporary name.
  for (const std::string& name : listing(dir.path())) {
    if (name != "scene255") {
      EXPECT_EQ(name.rfind(".scene255.tmp.", 0), 0u) << name;
    }
  }
}

TEST(Files, ReadFileGivesExactBytesOrNothing) {
  TempDir dir;
  std::vector<uint8_t> all;
  // All byte values, zero and line breaks included, catch reading or writing that treats content
  // as text.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
  ASSERT_TRUE(writeFileAtomic(dir.path() / "bytes", all, nullptr));
  ASSERT_TRUE(writeFileAtomic(dir.path() / "empty", {}, nullptr));
  fs::create_directories(dir.path() / "folder");

  EXPECT_EQ(readFile(dir.path() / "bytes"), all);
  auto empty = readFile(dir.path() / "empty");
  ASSERT_TRUE(empty) << "an empty file is still a file";
  EXPECT_TRUE(empty->empty());
  EXPECT_FALSE(readFile(dir.path() / "missing"));
  EXPECT_FALSE(readFile(dir.path() / "folder"));
}

TEST(Files, ExistsCreateAndDelete) {
  TempDir dir;
  const fs::path file = dir.path() / "audio_3.mp3";
  const fs::path nested = dir.path() / "packages" / "lessons" / "۲";
  ASSERT_TRUE(writeFileAtomic(file, bytesOf("mp3"), nullptr));

  EXPECT_TRUE(fileExists(file));
  EXPECT_FALSE(fileExists(dir.path() / "audio_4.mp3"));
  EXPECT_FALSE(fileExists(dir.path())) << "a folder is not a file";

  EXPECT_TRUE(createFolder(nested));
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_TRUE(createFolder(nested)) << "an existing folder is fine";
  EXPECT_FALSE(createFolder(file / "below")) << "a file is in the way";

  // `nested` is empty, and std::filesystem::remove deletes empty folders, so a deleteFile resting
  // on that call alone would fail here.
  EXPECT_FALSE(deleteFile(nested)) << "folders are not deleted";
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_TRUE(deleteFile(file));
  EXPECT_FALSE(fileExists(file));
  EXPECT_FALSE(deleteFile(file)) << "nothing left to delete";
}

}  // namespace
}  // namespace mv
