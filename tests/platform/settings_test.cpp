/*
 * Checks how Settings takes in text values and hands them back, from defaults through overrides to
 * values built out of other parts. Text enters through set, setAssignment, loadFile or
 * loadDataDir, and comes out through get as text or through getNumber and getInt as numbers. Each
 * test builds its own Settings, so an override made in one does not reach the next. The assets
 * folder has to be given with setAssetsDir before get can turn the {assets} placeholder into a
 * file address.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "support/temp_dir.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

TEST(Settings, EveryNamedSettingHasItsDefault) {
  // The order counts as well as the names, because the whole list is compared with Settings::all()
  // below. A new setting needs its name here at the same position.
  const std::vector<std::string> names = {
      "package_base",     "site_server",         "content_server",    "probe_url",
      "probe_marker",     "forget_answer",       "app_version",       "package_id",
      "mystore",          "store_page_1",        "store_page_2",      "store_page_3",
      "developer_page_1", "developer_page_2",    "developer_page_3",  "support_whatsapp",
      "support_phone",    "net_connect_timeout", "net_stall_timeout", "net_reply_limit"};
  std::vector<std::string> listed;
  for (const SettingInfo& info : Settings::all()) {
    listed.push_back(info.name);
    EXPECT_NE(info.description, "") << info.name;
    EXPECT_NE(info.defaultValue, "") << info.name;
  }
  EXPECT_EQ(listed, names);

  Settings s;
  EXPECT_EQ(s.getNumber("net_connect_timeout"), 10.0);
  EXPECT_EQ(s.getNumber("net_stall_timeout"), 20.0);
  // 512 MiB is 536870912 bytes. The int64_t operand keeps the product and the comparison in 64
  // bits, the range this setting accepts.
  EXPECT_EQ(s.getInt("net_reply_limit"), int64_t{512} * 1024 * 1024);
  EXPECT_EQ(s.getInt("mystore"), 0);
  EXPECT_EQ(s.get("forget_answer").size(), 1u) << "the answer is one character";
  // The version check reads the version text as one decimal number.
  EXPECT_EQ(s.getNumber("app_version"), 1.0);
  // The default page address is built from package_id, so the expected text is put together from
  // the current identifier instead of a fixed one.
  EXPECT_EQ(s.get("store_page_1"),
            "https://play.google.com/store/apps/details?id=" + s.get("package_id"));
}

TEST(Settings, SetAcceptsKnownNamesAndCheckedValuesOnly) {
  struct Case {
    std::string name, value;
    bool accepted;
  };
  // The rows sit on both sides of each limit. A timeout may be a fraction but must be above 0 and
  // at most 86400, so 86400.5 fails. net_reply_limit takes whole numbers up to the largest
  // int64_t, 9223372036854775807, and one more is refused. mystore already refuses 2147483648, one
  // past the largest 32-bit int. Whole-number settings also refuse "1e3", and names are
  // case-sensitive.
  const Case cases[] = {
      {"site_server", "http://127.0.0.1:8080", true},
      {"net_connect_timeout", "2.5", true},
      {"net_stall_timeout", "0", false},
      {"net_stall_timeout", "-3", false},
      {"net_stall_timeout", "soon", false},
      {"net_stall_timeout", "", false},
      {"net_stall_timeout", "86400", true},  // a day
      {"net_stall_timeout", "86400.5", false},
      {"net_stall_timeout", "1e300", false},
      {"net_connect_timeout", "1e16", false},
      {"net_connect_timeout", "inf", false},
      {"net_connect_timeout", "1e999", false},
      {"net_reply_limit", "9223372036854775807", true},
      {"net_reply_limit", "9223372036854775808", false},
      {"mystore", "2147483648", false},
      {"net_reply_limit", "1024", true},
      {"net_reply_limit", "1.5", false},
      {"net_reply_limit", "1e3", false},
      {"mystore", "2", true},
      {"mystore", "3", true},  // leaves "store" as it was; a valid choice for a test build
      {"mystore", "two", false},
      {"no_such_setting", "1", false},
      {"Site_Server", "http://x", false},
  };
  for (const Case& c : cases) {
    // A fresh object for each row keeps an accepted value from becoming the "before" of a later
    // row with the same name.
    Settings s;
    // For an unknown name this is the empty string, so the unchanged check below holds for those
    // rows too.
    const std::string before = s.get(c.name);
    std::string error;
    EXPECT_EQ(s.set(c.name, c.value, &error), c.accepted) << c.name << "=" << c.value;
    if (c.accepted) {
      EXPECT_EQ(s.get(c.name), c.value);
    } else {
      EXPECT_NE(error.find(c.name), std::string::npos) << error;
      EXPECT_EQ(s.get(c.name), before) << "a rejected value changes nothing";
    }
  }
  Settings s;
  EXPECT_EQ(s.get("no_such_setting"), "");
  EXPECT_EQ(s.getNumber("net_connect_timeout"), 10.0);
  ASSERT_TRUE(s.set("net_connect_timeout", "2.5", nullptr));
  EXPECT_EQ(s.getNumber("net_connect_timeout"), 2.5);
}

TEST(Settings, AssignmentsSplitAtTheFirstEqualsSign) {
  Settings s;
  std::string error;
  // Only the first "=" separates name from value, so the later ones in the query string stay in
  // the value.
  ASSERT_TRUE(s.setAssignment("probe_url=https://example.org/?a=1&b=2", &error)) << error;
  EXPECT_EQ(s.get("probe_url"), "https://example.org/?a=1&b=2");
  EXPECT_FALSE(s.setAssignment("probe_url", &error));
  EXPECT_FALSE(s.setAssignment("prob_url=x", &error));
  EXPECT_NE(error.find("prob_url"), std::string::npos);
}

TEST(Settings, FileLinesOverrideDefaultsAndBadLinesAreNamed) {
  TempDir dir;
  const fs::path file = dir.path() / "settings.conf";
  std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBF# servers for the test bench\n"
                                           "site_server = http://127.0.0.1:9000\r\n"
                                           "\n"
                                           "   # indented comment\n"
                                           "content_server=http://127.0.0.1:9001/gifts#frag\n"
                                           "support_phone = \"  +98 21 0000 \"\n"
                                           "probe_url=http://127.0.0.1:9002/?q=a=b\n"
                                           "this line has no equals sign\n"
                                           "net_stall_timeout=never\n"
                                           "unknown_name=1\n"
                                           "forget_answer=۷\n";
  Settings s;
  std::string error;
  // False means at least one line was bad, not that nothing was loaded; the good lines are checked
  // next.
  EXPECT_FALSE(s.loadFile(file, &error));
  EXPECT_EQ(s.get("site_server"), "http://127.0.0.1:9000");
  EXPECT_EQ(s.get("content_server"), "http://127.0.0.1:9001/gifts#frag");
  EXPECT_EQ(s.get("support_phone"), "  +98 21 0000 ");
  EXPECT_EQ(s.get("probe_url"), "http://127.0.0.1:9002/?q=a=b");
  EXPECT_EQ(s.get("forget_answer"), "۷") << "lines after bad ones still apply";
  EXPECT_EQ(s.getNumber("net_stall_timeout"), 20.0);
  // One error string collects a file:line entry for every bad line, so loading does not stop at
  // the first.
  for (const char* where : {"settings.conf:8:", "settings.conf:9:", "settings.conf:10:"})
    EXPECT_NE(error.find(where), std::string::npos) << where << " in\n" << error;
  EXPECT_EQ(error.find("settings.conf:2:"), std::string::npos) << error;

  // The data folder's file is optional; when present it is read.
  Settings fresh;
  // A folder without the file counts as success, unlike loadFile on a missing path at the end of
  // this test.
  EXPECT_TRUE(fresh.loadDataDir(dir.path() / "elsewhere", &error));
  // Truncating removes the bad lines from above, which would make the load fail. The temporary
  // stream closes at the end of this statement, so the text is on disk before it is read.
  std::ofstream(file, std::ios::trunc) << "site_server=http://localhost:1\n";
  EXPECT_TRUE(fresh.loadDataDir(dir.path(), &error)) << error;
  EXPECT_EQ(fresh.get("site_server"), "http://localhost:1");
  EXPECT_FALSE(fresh.loadFile(dir.path() / "missing.conf", &error));
}

TEST(Settings, AssetsPlaceholderBecomesAFileAddress) {
  TempDir dir;
  const fs::path assets = dir.path() / "my assets" / "دارایی";
  // Each Persian letter is two UTF-8 bytes and so two escapes, while slashes stay as they are. The
  // temporary folder's own path is inserted unescaped, so it must hold no characters that need
  // escaping.
  const std::string encoded =
      dir.path().string() + "/my%20assets/%D8%AF%D8%A7%D8%B1%D8%A7%DB%8C%DB%8C";

  Settings s;
  EXPECT_EQ(s.get("package_base"), "{assets}/packages/") << "left alone until the folder is known";
  s.setAssetsDir(assets / "");  // a trailing slash does not double up
  EXPECT_EQ(s.get("package_base"), "file://" + encoded + "/packages/");
  EXPECT_EQ(s.get("site_server"), "file://" + encoded + "/site");
  EXPECT_EQ(s.get("content_server"), "file://" + encoded + "/content");

  // The placeholder is also replaced in values set after the folder is known, not just in
  // defaults.
  ASSERT_TRUE(s.set("site_server", "{assets}/other-site", nullptr));
  EXPECT_EQ(s.get("site_server"), "file://" + encoded + "/other-site");
  ASSERT_TRUE(s.set("site_server", "http://127.0.0.1:8000", nullptr));
  EXPECT_EQ(s.get("site_server"), "http://127.0.0.1:8000");

  // A relative folder is taken from the current folder, and dot segments go away.
  fs::path cwd = fs::current_path();
  // The current folder belongs to the whole process, so it is put back before the check. The
  // expected address therefore also shows that the relative path was resolved during setAssetsDir,
  // not at the later get.
  fs::current_path(dir.path());
  s.setAssetsDir("build/../assets");
  fs::current_path(cwd);
  EXPECT_EQ(s.get("package_base"), "file://" + dir.path().string() + "/assets/packages/");

  // The percent sign is itself escaped, to %25, so a literal one in a folder name cannot be read
  // as the start of an escape.
  EXPECT_EQ(Settings::fileUrl("/a b/%/#?/x+y"), "file:///a%20b/%25/%23%3F/x%2By");
}

TEST(Settings, StorePagesFollowThePackageIdentifier) {
  Settings s;
  // Setting the identifier alone must change all three page addresses, with no page set by hand.
  ASSERT_TRUE(s.set("package_id", "org.example.kids", nullptr));
  EXPECT_EQ(s.get("store_page_1"),
            "https://play.google.com/store/apps/details?id=org.example.kids");
  EXPECT_EQ(s.get("store_page_2"), "https://cafebazaar.ir/app/org.example.kids");
  EXPECT_EQ(s.get("store_page_3"), "https://myket.ir/app/org.example.kids");
}

}  // namespace
}  // namespace mv
