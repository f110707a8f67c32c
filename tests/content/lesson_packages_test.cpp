// The package opener of the menu against a real HTTP server on loopback: downloads, the download
// box, storage in the data folder, opening from storage, and every way a download can go wrong.
#include "content/lesson_packages.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "app/app.h"
#include "platform/files.h"
#include "platform/package.h"
#include "platform/package_scenes.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "platform/world.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "support/zip.h"

namespace mv {
namespace {

namespace fs = std::filesystem;
using test::HttpServer;
using test::Reply;
using Clock = std::chrono::steady_clock;

const std::string kSizeZero = packageSizeText(0);  // a test package is well under one mebibyte

// A safety net so that a broken opener fails the test instead of hanging it. Frames are the
// deterministic ones of the headless app; only the web transfers take real time.
constexpr auto kDeadline = std::chrono::seconds(60);

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

// A lesson package holding the named scenes, each with one object named "<scene> root".
std::shared_ptr<const std::string> makePackage(const fs::path& work, const std::vector<std::string>& scenes) {
  static int counter = 0;
  fs::path dir = work / ("pkgsrc" + std::to_string(counter++));
  for (auto& s : scenes)
    writeText(dir / "scenes" / (s + ".json"), R"({"objects": [{"name": ")" + s + R"( root"}]})");
  std::string filler(3000, '\0');  // does not compress, so the package keeps a few kilobytes
  uint32_t x = 2463534242u + counter;
  for (char& c : filler) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  writeText(dir / "images/filler.bin", filler);
  fs::path zip = dir.string() + ".zip";
  std::string err;
  EXPECT_TRUE(packDirectory(dir, zip, &err)) << err;
  return std::make_shared<const std::string>(readText(zip));
}

// A zip of one entry (packing refuses scenes that do not parse).
std::vector<uint8_t> zipOf(const std::string& name, const std::string& data) { return makeZip({{name, data}}, ZIP_CM_DEFAULT); }

// `levels` objects, each the only child of the one before.
std::string nestedObjects(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += R"({"name": "n", "children": [)";
  for (int i = 0; i < levels; ++i) text += "]}";
  return text;
}

// Packages that unzip and parse but whose scene "lesson_a" the app cannot load.
struct Unloadable {
  const char* name;
  std::vector<ZipEntry> entries;
  const char* why;  // in the log line of the refusal
};

std::vector<Unloadable> unloadablePackages() {
  auto scene = [](const std::string& objects) { return R"({"objects": [)" + objects + "]}"; };
  return {
      {"SceneNestedTooDeep", {{"scenes/lesson_a.json", scene(nestedObjects(10000))}}, "nested deeper than"},
      {"ClassFromANewerVersion",
       {{"scenes/lesson_a.json", scene(R"({"name": "x", "components": [{"class": "FromANewerVersion"}]})")}},
       "unknown component class \"FromANewerVersion\""},
      {"ReferenceToNothing",
       {{"scenes/lesson_a.json", scene(R"({"name": "x", "components": [{"class": "playGameScript", "boxDownload": "ghost"}]})")}},
       "\"ghost\""},
      {"FieldOfTheWrongType",
       {{"scenes/lesson_a.json", scene(R"({"name": "x", "components": [{"class": "SpriteRenderer", "sortingOrder": "front"}]})")}},
       "'sortingOrder'"},
      {"PrefabNotThere", {{"scenes/lesson_a.json", scene(R"({"prefab": "from_a_newer_version"})")}},
       "unknown prefab \"from_a_newer_version\""},
      {"SpriteTableNestedTooDeep",
       {{"scenes/lesson_a.json", scene(R"({"name": "x"})")},
        {"sprites.json", R"({"deep": {"points": )" + std::string(200000, '[') + std::string(200000, ']') + "}}"}},
       "nested deeper than"},
      // A second scene of the package, not the one the lesson opens, is checked too.
      {"AnotherSceneBroken",
       {{"scenes/lesson_a.json", scene(R"({"name": "lesson_a root"})")},
        {"scenes/lesson_z.json", scene(R"({"name": "z", "components": [{"class": "FromANewerVersion"}]})")}},
       "FromANewerVersion"},
  };
}

// Stored, not compressed: nested JSON packs so well that the zip's own bounds would refuse it
// before its scenes are looked at.
std::shared_ptr<const std::string> zipText(const std::vector<ZipEntry>& entries) {
  auto bytes = makeZip(entries, ZIP_CM_STORE);
  return std::make_shared<const std::string>(bytes.begin(), bytes.end());
}

// Every file under a folder, as paths relative to it.
std::vector<std::string> filesUnder(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  if (!fs::exists(dir, ec)) return out;
  for (auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir).string());
  std::sort(out.begin(), out.end());
  return out;
}

class PackageOpener : public ::testing::Test {
 protected:
  void start(std::vector<std::string> settings = {}) {
    AppOptions o;
    o.dataDir = tmp_.path() / "data";
    o.assetsDir = fs::path(MOLVAREN_BINARY_DIR) / "assets";
    o.extraSceneDirs = {fs::path(MOLVAREN_SOURCE_DIR) / "tests/scenarios/content/scenes"};
    o.settings = {"package_base=" + server_.url("/lessons/")};
    for (auto& s : settings) o.settings.push_back(s);
    app_ = std::make_unique<App>(o);
    ASSERT_EQ(app_->init(), "");
    ASSERT_EQ(app_->loadDirect("package_menu"), "");
    app_->runFrame();
  }

  World& world() { return app_->world(); }
  // The menu's opener; the tests read it only while the menu is the scene.
  playGameScript& opener() {
    auto* p = world().findComponent<playGameScript>();
    if (!p) throw std::runtime_error("no playGameScript in the scene " + scene());
    return *p;
  }
  fs::path dataDir() { return tmp_.path() / "data"; }
  fs::path stored(const std::string& folder, const std::string& file) { return dataDir() / folder / file; }
  std::string boxText() { return world().findAny("filesize")->getComponent<RtlText>()->text; }
  bool boxOpen() { return world().findAny("boxDownload")->activeSelf(); }
  bool loadingBoxOpen() { return world().findAny("boxLoading")->activeSelf(); }
  std::string scene() { return world().scenes().activeSceneName(); }
  int32_t pref(const std::string& key) { return app_->prefs().getInt(key); }

  // Runs frames until the condition holds; false when it never did.
  bool runUntil(const std::function<bool()>& done, int maxFrames = 100000) {
    auto end = Clock::now() + kDeadline;
    for (int i = 0; i < maxFrames && Clock::now() < end; ++i) {
      if (done()) return true;
      app_->runFrame();
    }
    return done();
  }
  void runFrames(int n) {
    for (int i = 0; i < n; ++i) app_->runFrame();
  }
  int count(const std::string& request) {
    auto all = server_.requests();
    return static_cast<int>(std::count(all.begin(), all.end(), request));
  }
  // The scenario command `focus`: the app loses focus and gains it again.
  void focus() {
    world().queueFocus(false);
    world().queueFocus(true);
    app_->runFrame();
  }
  void press(int i) { ASSERT_EQ(opener().call("playGamePressed", {std::to_string(i)}), ""); }
  bool downloadDone() { return opener().www && opener().www->done && world().scheduler().runningRoutines() == 0; }

  TempDir tmp_{"packages"};
  HttpServer server_;
  std::unique_ptr<App> app_;
};

TEST_F(PackageOpener, FirstPressDownloadsStoresAndOpensTheLesson) {
  auto pkg = makePackage(tmp_.path(), {"lesson_a"});
  server_.route("/lessons/lesson_a.zip", Reply::bytes(pkg));
  start();

  press(0);
  auto www = opener().www;
  ASSERT_TRUE(www);
  EXPECT_EQ(opener().witchfile, 0);
  EXPECT_TRUE(boxOpen());
  EXPECT_TRUE(world().log().contains("witch file for download 0"));
  // The running download is shown; the frames go on while it runs.
  ASSERT_TRUE(runUntil([&] { return scene() == "lesson_a"; }));
  EXPECT_NE(world().findAny("lesson_a root"), nullptr);

  EXPECT_EQ(readText(stored("Lesson1", "lesson_a")), *pkg) << "the stored bytes are the reply, unchanged";
  EXPECT_EQ(filesUnder(dataDir() / "Lesson1"), std::vector<std::string>{"lesson_a"});
  EXPECT_TRUE(www->bytes.empty()) << "the body went to a file as it came";
  EXPECT_EQ(www->file.parent_path(), dataDir() / "Lesson1");
  EXPECT_EQ(pref("asset_0"), 1);
  EXPECT_EQ(pref("asset_Downloaded"), 1);
  EXPECT_EQ(pref("GameCounter"), 1);
  EXPECT_TRUE(world().log().contains("check scene name ... lesson_a = lesson_a"));
  EXPECT_TRUE(world().log().contains("opening scene after download ... lesson_a"));
  EXPECT_EQ(count("HEAD /lessons/lesson_a.zip"), 1);
  EXPECT_EQ(count("GET /lessons/lesson_a.zip"), 1);
  // The downloaded package stays loaded across the scene load.
  ASSERT_TRUE(playGameScript::assetBundle(world()));
  EXPECT_EQ(playGameScript::assetBundle(world())->sceneNames(), std::vector<std::string>{"lesson_a"});
}

// The store step runs beside the frame loop; a headless run takes its result in the frame after
// the download was handed over, whatever the machine, so scenarios stay deterministic.
TEST_F(PackageOpener, HeadlessRunsStoreTheDownloadInTheFrameAfterItArrived) {
  auto pkg = makePackage(tmp_.path(), {"lesson_a"});
  server_.route("/lessons/lesson_a.zip", Reply::bytes(pkg));
  start();
  press(0);
  auto www = opener().www;
  ASSERT_TRUE(www);
  ASSERT_TRUE(runUntil([&] { return www->done; }));
  EXPECT_FALSE(fileExists(stored("Lesson1", "lesson_a")));
  EXPECT_TRUE(fileExists(www->file)) << "the download waits under its staging name";
  app_->runFrame();
  EXPECT_TRUE(fileExists(stored("Lesson1", "lesson_a")));
  EXPECT_FALSE(fileExists(www->file));
  EXPECT_EQ(pref("asset_Downloaded"), 1);
  app_->runFrame();
  EXPECT_EQ(scene(), "lesson_a");
}

TEST_F(PackageOpener, BoxShowsSizeAndProgressAndAFailureNeverShowsAFullBar) {
  auto pkg = makePackage(tmp_.path(), {"lesson_a"});
  Reply reply = Reply::bytes(pkg);
  reply.mode = Reply::Body::StallHalfway;  // half the body, then silence
  server_.route("/lessons/lesson_a.zip", reply);
  start({"net_stall_timeout=1"});
  auto* percent = world().findAny("percent")->getComponent<Text>();
  auto* bar = world().findAny("slider")->getComponent<Image>();

  press(0);
  ASSERT_TRUE(runUntil([&] { return boxText() == kSizeZero && percent->text == "50%"; }));
  EXPECT_EQ(opener().newsize, static_cast<int64_t>(pkg->size()));
  EXPECT_EQ(opener().sizeOfFile, 0);
  EXPECT_TRUE(opener().loadingStart);
  EXPECT_NEAR(bar->fillAmount, 0.5f, 0.01f);
  EXPECT_TRUE(boxOpen());

  ASSERT_TRUE(runUntil([&] { return downloadDone(); }));
  runFrames(3);
  EXPECT_EQ(percent->text, "50%");
  EXPECT_NEAR(bar->fillAmount, 0.5f, 0.01f);
  EXPECT_FALSE(opener().loadingStart);
  EXPECT_TRUE(world().log().contains("timed out"));
}

TEST_F(PackageOpener, ServerRefusingHeadStillDeliversTheLesson) {
  auto pkg = makePackage(tmp_.path(), {"lesson_a"});
  Reply reply = Reply::bytes(pkg);
  reply.refuseHead = true;
  reply.gated = true;
  reply.gateGetOnly = true;
  server_.route("/lessons/lesson_a.zip", reply);
  start();

  press(0);
  ASSERT_TRUE(runUntil([&] { return boxText() == kCheckYourInternet; }));
  EXPECT_TRUE(opener().waitforInternet);
  server_.open("/lessons/lesson_a.zip");
  ASSERT_TRUE(runUntil([&] { return scene() == "lesson_a"; }));
  EXPECT_EQ(readText(stored("Lesson1", "lesson_a")), *pkg);
  EXPECT_EQ(pref("asset_0"), 1);
}

// Every fault of a download: what the box shows, that nothing is stored, that the menu goes on
// running, and that the retry at the next focus change succeeds once the server behaves.
struct Fault {
  const char* name;
  std::function<Reply(std::shared_ptr<const std::string> pkg)> reply;
  std::string boxShows;  // after the download has failed
  std::vector<std::string> settings = {};
  bool offline = false;
  const char* logged = nullptr;
};

// A package that passes the zip and JSON checks but cannot be loaded is a failed download too.
std::vector<Fault> unloadableFaults() {
  std::vector<Fault> out;
  for (auto& u : unloadablePackages()) {
    auto zip = zipText(u.entries);
    out.push_back(Fault{u.name, [zip](auto) { return Reply::bytes(zip); }, kSizeZero, {}, false, u.why});
  }
  return out;
}

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class DownloadFaults : public PackageOpener, public ::testing::WithParamInterface<Fault> {};

TEST_P(DownloadFaults, NothingIsStoredTheBoxStaysAndTheFocusRetrySucceeds) {
  const Fault& f = GetParam();
  auto pkg = makePackage(tmp_.path(), {"lesson_a"});
  server_.route("/lessons/lesson_a.zip", f.reply(pkg));
  start(f.settings);
  if (f.offline) app_->setOffline(true);

  press(0);
  int64_t pressedAt = world().frame();
  ASSERT_TRUE(runUntil([&] { return downloadDone(); }));
  EXPECT_GE(world().frame() - pressedAt, 1) << "the download never held a frame up";
  runFrames(5);
  EXPECT_EQ(scene(), "package_menu");
  EXPECT_TRUE(boxOpen());
  EXPECT_EQ(boxText(), f.boxShows);
  EXPECT_TRUE(opener().waitforInternet);
  EXPECT_FALSE(opener().loadingStart);
  EXPECT_EQ(filesUnder(dataDir() / "Lesson1"), std::vector<std::string>{}) << "nothing, not even a temporary file";
  EXPECT_EQ(pref("asset_0"), 0);
  EXPECT_EQ(pref("asset_Downloaded"), 0);
  EXPECT_EQ(pref("GameCounter"), 0);
  EXPECT_FALSE(loadingBoxOpen());
  EXPECT_FALSE(playGameScript::assetBundle(world()));
  if (f.logged) {
    EXPECT_TRUE(world().log().contains(f.logged)) << "the reason is logged";
  }

  // The server (or the network) comes back; the parent returns to the app.
  server_.route("/lessons/lesson_a.zip", Reply::bytes(pkg));
  app_->setOffline(false);
  int getsBefore = count("GET /lessons/lesson_a.zip");
  focus();
  ASSERT_TRUE(runUntil([&] { return scene() == "lesson_a"; }));
  EXPECT_EQ(count("GET /lessons/lesson_a.zip"), getsBefore + 1) << "two focus changes, one download";
  EXPECT_EQ(readText(stored("Lesson1", "lesson_a")), *pkg);
  EXPECT_EQ(filesUnder(dataDir() / "Lesson1"), std::vector<std::string>{"lesson_a"});
  EXPECT_EQ(pref("asset_0"), 1);
  EXPECT_EQ(pref("asset_Downloaded"), 1);
}

Reply withStatus(int status) { return Reply::text("<html>broken</html>", status); }

// The package with one byte in the middle of an entry's data changed, its headers left as they
// were: the entry's CRC no longer matches.
Reply withEntryByteChanged(const std::string& pkg, const std::string& entry) {
  std::string bytes = pkg;
  size_t header = bytes.find(entry) - 30;  // the local header comes before the central one
  size_t data = header + 30 + (uint8_t(bytes[header + 26]) | uint8_t(bytes[header + 27]) << 8) +
                (uint8_t(bytes[header + 28]) | uint8_t(bytes[header + 29]) << 8);
  size_t packed = uint8_t(bytes[header + 18]) | uint8_t(bytes[header + 19]) << 8 | uint8_t(bytes[header + 20]) << 16;
  bytes[data + packed / 2] ^= 0x20;
  return Reply::bytes(std::make_shared<const std::string>(std::move(bytes)));
}

INSTANTIATE_TEST_SUITE_P(
    , DownloadFaults,
    ::testing::Values(
        Fault{"NotFound", [](auto) { return withStatus(404); }, kCheckYourInternet},
        Fault{"ServerError", [](auto) { return withStatus(500); }, kCheckYourInternet},
        Fault{"ClosedHalfway",
              [](auto pkg) {
                Reply r = Reply::bytes(pkg);
                r.mode = Reply::Body::CloseHalfway;
                return r;
              },
              kSizeZero},
        Fault{"StalledPastTheStallTimeout",
              [](auto pkg) {
                Reply r = Reply::bytes(pkg);
                r.mode = Reply::Body::StallHalfway;
                return r;
              },
              kSizeZero, {"net_stall_timeout=0.5"}},
        Fault{"OverTheReplyLimit",
              [](auto pkg) { return Reply::bytes(std::make_shared<const std::string>(*pkg + std::string(6000, 'p'))); },
              kSizeZero, {"net_reply_limit=6000"}},
        Fault{"NotAPackage", [](auto) { return Reply::text("<html>Welcome to our new site</html>"); }, kSizeZero},
        // Found while the body streams in, before any read of the stored file.
        Fault{"EntryCrcWrong", [](auto pkg) { return withEntryByteChanged(*pkg, "images/filler.bin"); }, kSizeZero,
              {}, false, "CRC"},
        Fault{"NoNetwork", [](auto pkg) { return Reply::bytes(pkg); }, kCheckYourInternet, {}, true}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Unloadable, DownloadFaults, ::testing::ValuesIn(unloadableFaults()),
                         [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

TEST_F(PackageOpener, ReplyWithoutContentLengthIsStoredWithoutTheLengthCheck) {
  auto pkg = makePackage(tmp_.path(), {"lesson_a"});
  Reply reply = Reply::bytes(pkg);
  reply.mode = Reply::Body::NoLength;
  reply.gated = true;
  reply.gateGetOnly = true;
  server_.route("/lessons/lesson_a.zip", reply);
  start();

  press(0);
  ASSERT_TRUE(runUntil([&] { return boxText() != ""; }));
  EXPECT_EQ(boxText(), kSizeZero) << "a missing header gives 0";
  EXPECT_EQ(opener().newsize, 0);
  server_.open("/lessons/lesson_a.zip");
  ASSERT_TRUE(runUntil([&] { return scene() == "lesson_a"; }));
  EXPECT_EQ(readText(stored("Lesson1", "lesson_a")), *pkg);
}

TEST(PackageSizeText, WholeMebibytesRoundedTowardsZeroAnd64Bit) {
  struct Case {
    int64_t bytes;
    std::string shown;
  };
  for (const Case& c : {Case{5242880, "5"}, Case{1048575, "0"}, Case{0, "0"}, Case{1048576, "1"},
                        Case{3221225472, "3072"},           // over 2 GiB: no sign flip
                        Case{4296015872, "4097"}}) {        // 4 GiB + 1 MiB: cut to 32 bits it would be 1
    EXPECT_EQ(packageSizeText(c.bytes), " حجم مورد نیاز تنها  " + c.shown + " مگابایت است ") << c.bytes;
  }
}

TEST_F(PackageOpener, SizeQueryKeepsSizesOver2GiB) {
  Reply huge = Reply::text("");
  huge.mode = Reply::Body::NoLength;  // the length below is all the server says
  huge.headers.emplace_back("Content-Length", "3221225472");
  huge.gated = true;                  // the GET never gets anywhere
  huge.gateGetOnly = true;
  server_.route("/lessons/lesson_a.zip", huge);
  start();

  press(0);
  ASSERT_TRUE(runUntil([&] { return boxText() != ""; }));
  EXPECT_EQ(boxText(), packageSizeText(3221225472));
  EXPECT_EQ(opener().newsize, 3221225472);
  EXPECT_EQ(opener().sizeOfFile, 3072);
  server_.open("/lessons/lesson_a.zip");
}

TEST(DownloadPercentText, TwoDecimalsHalfToEvenAsAWholePercentage) {
  struct Case {
    double progress;
    const char* shown;
  };
  for (const Case& c : {Case{0, "0%"}, Case{0.57, "57%"}, Case{0.29, "29%"}, Case{0.125, "12%"},
                        Case{0.135, "14%"}, Case{0.015, "2%"}, Case{0.025, "2%"}, Case{0.005, "0%"},
                        Case{0.994999, "99%"}, Case{0.3333333, "33%"}, Case{1, "100%"}}) {
    EXPECT_EQ(downloadPercentText(c.progress), c.shown) << c.progress;
  }
}

TEST(PackageAddress, UrlsAreRelativeToTheBaseUnlessAbsolute) {
  EXPECT_EQ(packageAddress("http://h/p/", "game_2.zip"), "http://h/p/game_2.zip");
  EXPECT_EQ(packageAddress("http://h/p", "game_2.zip"), "http://h/p/game_2.zip");
  EXPECT_EQ(packageAddress("file:///a%20b/packages/", "game_2.zip"), "file:///a%20b/packages/game_2.zip");
  EXPECT_EQ(packageAddress("http://h/p/", "https://cdn/x.zip"), "https://cdn/x.zip");
  EXPECT_EQ(packageAddress("", "game_2.zip"), "game_2.zip");
}

TEST(StoreDownloadedPackage, OnlyAWholePackageTakesTheFinalName) {
  TempDir tmp("packages");
  auto pkg = makePackage(tmp.path(), {"lesson_a"});
  std::vector<uint8_t> bytes(pkg->begin(), pkg->end());
  fs::path folder = tmp.path() / "store";
  fs::create_directories(folder);
  fs::path file = folder / "lesson_a";

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::optional<uint64_t> announced;
    const char* why;
  };
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + bytes.size() / 2);
  auto notJson = zipOf("scenes/lesson_a.json", "{\"objects\": [");
  for (const Case& c : {Case{"short of its announced length", bytes, bytes.size() + 1, "but the server announced"},
                        Case{"cut short, no length", cut, std::nullopt, "not a lesson package"},
                        Case{"not a zip", std::vector<uint8_t>(100, 'x'), 100, "not a lesson package"},
                        Case{"a scene that is not JSON", notJson, notJson.size(), "do not parse"}}) {
    std::unique_ptr<Package> opened;
    std::string why;
    EXPECT_FALSE(storeDownloadedPackage(file, c.bytes, c.announced, &opened, &why)) << c.name;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
    EXPECT_FALSE(opened) << c.name;
    EXPECT_EQ(filesUnder(folder), std::vector<std::string>{}) << c.name;
  }

  std::unique_ptr<Package> opened;
  std::string why;
  ASSERT_TRUE(storeDownloadedPackage(file, bytes, bytes.size(), &opened, &why)) << why;
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->sceneNames(), std::vector<std::string>{"lesson_a"});
  EXPECT_EQ(filesUnder(folder), std::vector<std::string>{"lesson_a"});
  EXPECT_EQ(readText(file), *pkg);
}

TEST_F(PackageOpener, SceneNameMatchIgnoresLetterCase) {
  auto pkg = makePackage(tmp_.path(), {"Lesson_A"});
  server_.route("/lessons/lesson_a.zip", Reply::bytes(pkg));
  start();

  press(0);
  ASSERT_TRUE(runUntil([&] { return scene() == "Lesson_A"; }));
  EXPECT_TRUE(world().log().contains("check scene name ... lesson_a = Lesson_A"));
  EXPECT_TRUE(fileExists(stored("Lesson1", "lesson_a"))) << "the file is named after sceneNames, nothing added";
  EXPECT_EQ(pref("asset_0"), 1);
}

TEST_F(PackageOpener, PackageWithoutTheSceneIsStoredButOpensNothing) {
  auto pkg = makePackage(tmp_.path(), {"lesson_b", "lesson_c"});
  server_.route("/lessons/lesson_a.zip", Reply::bytes(pkg));
  start();

  press(0);
  ASSERT_TRUE(runUntil([&] { return downloadDone(); }));
  runFrames(2);
  EXPECT_EQ(scene(), "package_menu");
  EXPECT_FALSE(boxOpen());
  EXPECT_TRUE(fileExists(stored("Lesson1", "lesson_a")));
  EXPECT_EQ(pref("asset_0"), 0);
  EXPECT_EQ(pref("asset_Downloaded"), 0);
  EXPECT_EQ(pref("GameCounter"), 0);
  EXPECT_TRUE(world().log().contains("check scene name ... lesson_a = lesson_b"));
  EXPECT_TRUE(world().log().contains("check scene name ... lesson_a = lesson_c"));
}

TEST_F(PackageOpener, SecondPressWhileADownloadedPackageIsLoadedSearchesItInstead) {
  // Lesson 0's package holds the scenes of lessons 1 and 2 but not its own.
  auto pkg = makePackage(tmp_.path(), {"lesson_b", "lesson_c"});
  server_.route("/lessons/lesson_a.zip", Reply::bytes(pkg));
  start();
  press(0);
  ASSERT_TRUE(runUntil([&] { return downloadDone(); }));
  ASSERT_TRUE(playGameScript::assetBundle(world()));

  press(1);
  ASSERT_TRUE(runUntil([&] { return scene() == "lesson_b"; }));
  EXPECT_EQ(count("GET /lessons/lesson_b.zip"), 0) << "no request while a downloaded package is loaded";
  // The size query runs beside the opening and may reach the server after the scene is up.
  EXPECT_TRUE(runUntil([&] { return count("HEAD /lessons/lesson_b.zip") == 1; })) << "the size query still runs";
  EXPECT_EQ(count("GET /lessons/lesson_b.zip"), 0);
  EXPECT_EQ(pref("asset_1"), 1);
  EXPECT_EQ(pref("asset_Downloaded"), 1);
  EXPECT_EQ(pref("GameCounter"), 1);
  EXPECT_FALSE(fileExists(stored("Lesson2", "lesson_b"))) << "nothing was downloaded for lesson 1";
}

TEST_F(PackageOpener, StoredPackageOpensBehindTheHeldLoadWithTheNetworkOff) {
  auto pkg = makePackage(tmp_.path(), {"lesson_a"});
  server_.route("/lessons/lesson_a.zip", Reply::bytes(pkg));
  start();
  press(0);
  ASSERT_TRUE(runUntil([&] { return scene() == "lesson_a"; }));

  // Back in the menu, the packages of the last visit are unloaded.
  ASSERT_EQ(app_->loadDirect("package_menu"), "");
  EXPECT_FALSE(playGameScript::assetBundle(world()));
  EXPECT_TRUE(world().keep<LoadedPackages>().all().empty());
  app_->setOffline(true);
  size_t requestsBefore = server_.requests().size();

  press(0);
  EXPECT_TRUE(world().log().contains("file exist"));
  EXPECT_FALSE(boxOpen());
  ASSERT_TRUE(runUntil([&] { return world().findAny("boxLoading")->activeSelf(); }));
  EXPECT_TRUE(world().log().contains("scene255= scenes/lesson_a.json"));
  // The bar fills as progress / 0.9, and the scene takes over only once it is full.
  auto* bar = world().findAny("loadingSlider")->getComponent<Image>();
  float shownBeforeTakeOver = -1;
  ASSERT_TRUE(runUntil([&] {
    if (scene() == "lesson_a") return true;
    shownBeforeTakeOver = bar->fillAmount;
    return false;
  }));
  EXPECT_FLOAT_EQ(shownBeforeTakeOver, 1.0f);
  EXPECT_EQ(server_.requests().size(), requestsBefore) << "opened from storage, not the network";
  EXPECT_EQ(pref("asset_0"), 1);
  EXPECT_EQ(pref("GameCounter"), 2);
  EXPECT_EQ(pref("asset_Downloaded"), 1);
  ASSERT_TRUE(playGameScript::assetbund(world()));
  EXPECT_FALSE(playGameScript::assetBundle(world()));
}

TEST_F(PackageOpener, HeldLoadShowsHalfABarAtProgressPoint45) {
  auto pkg = makePackage(tmp_.path(), {"lesson_a"});
  start();
  writeText(stored("Lesson1", "lesson_a"), *pkg);
  auto* bar = world().findAny("loadingSlider")->getComponent<Image>();
  press(0);
  ASSERT_TRUE(runUntil([&] { return opener().asyncOperation != nullptr; }));
  // Headless loads step 0, 0.15, 0.3, 0.45, ...: the bar follows progress / 0.9 in each frame.
  ASSERT_TRUE(runUntil([&] { return opener().asyncOperation->progress >= 0.45f; }));
  app_->runFrame();  // the routine step of this frame shows the progress reached at its start
  EXPECT_NEAR(bar->fillAmount, 0.6f / 0.9f, 1e-6);
  EXPECT_FALSE(opener().asyncOperation->allowSceneActivation);
}

TEST_F(PackageOpener, UnreadableStoredPackageIsDeletedAndDownloadedAgain) {
  auto pkg = makePackage(tmp_.path(), {"lesson_a"});
  server_.route("/lessons/lesson_a.zip", Reply::bytes(pkg));
  start();
  writeText(stored("Lesson1", "lesson_a"), "half a download, from an older version");

  press(0);
  ASSERT_TRUE(runUntil([&] { return !fileExists(stored("Lesson1", "lesson_a")); }, 600));
  EXPECT_TRUE(world().log().contains("deleted the stored package"));
  EXPECT_EQ(scene(), "package_menu");
  EXPECT_EQ(count("GET /lessons/lesson_a.zip"), 0);

  press(0);
  ASSERT_TRUE(runUntil([&] { return scene() == "lesson_a"; }));
  EXPECT_EQ(readText(stored("Lesson1", "lesson_a")), *pkg);
}

// Stored by an older version, before the scenes were checked on download.
TEST_F(PackageOpener, StoredPackageThatDoesNotLoadIsDeletedAndTheLoadingBoxCloses) {
  auto pkg = makePackage(tmp_.path(), {"lesson_a"});
  server_.route("/lessons/lesson_a.zip", Reply::bytes(pkg));
  start();
  for (auto& u : unloadablePackages()) {
    SCOPED_TRACE(u.name);
    world().log().clear();
    writeText(stored("Lesson1", "lesson_a"), *zipText(u.entries));
    press(0);
    ASSERT_TRUE(runUntil([&] { return !fileExists(stored("Lesson1", "lesson_a")); }, 600));
    runFrames(10);
    EXPECT_TRUE(world().log().contains("deleted the stored package " + stored("Lesson1", "lesson_a").string()));
    EXPECT_TRUE(world().log().contains(u.why));
    EXPECT_EQ(scene(), "package_menu");
    EXPECT_FALSE(loadingBoxOpen());
    EXPECT_EQ(filesUnder(dataDir() / "Lesson1"), std::vector<std::string>{});
  }
  EXPECT_EQ(count("GET /lessons/lesson_a.zip"), 0);

  press(0);
  ASSERT_TRUE(runUntil([&] { return scene() == "lesson_a"; }));
  EXPECT_EQ(readText(stored("Lesson1", "lesson_a")), *pkg);
}

TEST_F(PackageOpener, FocusRetryWhileTheDownloadRunsStartsNoSecondOne) {
  auto pkg = makePackage(tmp_.path(), {"lesson_a"});
  Reply reply = Reply::bytes(pkg);
  reply.refuseHead = true;  // the size query fails and asks for the retry, the GET is fine
  reply.gated = true;
  reply.gateGetOnly = true;
  server_.route("/lessons/lesson_a.zip", reply);
  start();

  press(0);
  ASSERT_TRUE(runUntil([&] { return opener().waitforInternet; }));
  focus();
  focus();
  ASSERT_TRUE(runUntil([&] { return count("HEAD /lessons/lesson_a.zip") == 5; }));
  EXPECT_EQ(count("GET /lessons/lesson_a.zip"), 1);
  server_.open("/lessons/lesson_a.zip");
  ASSERT_TRUE(runUntil([&] { return scene() == "lesson_a"; }));
  EXPECT_EQ(count("GET /lessons/lesson_a.zip"), 1);
  EXPECT_EQ(pref("asset_Downloaded"), 1);
  EXPECT_EQ(pref("GameCounter"), 1);
}

TEST_F(PackageOpener, SharedInstanceIsTheFirstCreated) {
  start();
  playGameScript* first = &opener();
  EXPECT_EQ(playGameScript::pgs(world()), first);
  std::vector<GameObject*> roots;
  SceneText again{readText(fs::path(MOLVAREN_SOURCE_DIR) / "tests/scenarios/content/scenes/package_menu.json"),
                  "again", nullptr};
  ASSERT_EQ(world().scenes().addFromText(again, &roots), "");
  EXPECT_EQ(world().findComponents<playGameScript>().size(), 2u);
  EXPECT_EQ(playGameScript::pgs(world()), first);
  ASSERT_EQ(app_->loadDirect("package_menu"), "");
  EXPECT_NE(playGameScript::pgs(world()), nullptr);
  EXPECT_EQ(playGameScript::pgs(world()), world().findComponent<playGameScript>());
}

TEST_F(PackageOpener, BadPackageIndexOrStoragePathIsLoggedNotACrash) {
  start();
  opener().SaveAddress[1] = "../outside";
  opener().sceneNames[2] = "sub/lesson_c";
  for (int i : {7, -1, 1, 2}) press(i);
  runFrames(2);
  for (int i : {7, -1, 1, 2})
    EXPECT_TRUE(world().log().contains("error: playGameScript has no package " + std::to_string(i))) << i;
  EXPECT_FALSE(boxOpen());
  EXPECT_TRUE(server_.requests().empty());
}

// With real frame times (the window) the frame loop does not wait for the store step; it picks
// the result up in whichever frame it is ready.
TEST(PackageOpenerRealTime, StoresAndOpensWithoutWaitingInAFrame) {
  TempDir tmp("packages");
  HttpServer server;
  auto pkg = makePackage(tmp.path(), {"lesson_a"});
  server.route("/lessons/lesson_a.zip", Reply::bytes(pkg));
  AppOptions o;
  o.dataDir = tmp.path() / "data";
  o.assetsDir = fs::path(MOLVAREN_BINARY_DIR) / "assets";
  o.extraSceneDirs = {fs::path(MOLVAREN_SOURCE_DIR) / "tests/scenarios/content/scenes"};
  o.settings = {"package_base=" + server.url("/lessons/")};
  o.fixedStep = false;
  App app(o);
  ASSERT_EQ(app.init(), "");
  ASSERT_EQ(app.loadDirect("package_menu"), "");
  auto* opener = app.world().findComponent<playGameScript>();
  ASSERT_NE(opener, nullptr);
  opener->playGamePressed(0);
  auto end = Clock::now() + kDeadline;
  while (app.world().scenes().activeSceneName() != "lesson_a" && Clock::now() < end) app.runFrame(1.0 / 60);
  EXPECT_EQ(app.world().scenes().activeSceneName(), "lesson_a");
  EXPECT_EQ(readText(tmp.path() / "data/Lesson1/lesson_a"), *pkg);
  EXPECT_EQ(filesUnder(tmp.path() / "data/Lesson1"), std::vector<std::string>{"lesson_a"});
  EXPECT_EQ(app.prefs().getInt("asset_Downloaded"), 1);
}

// The default package address serves the packages built into the assets through the same
// download path, so no server is needed.
TEST(PackageOpenerDefault, DownloadsFromTheAssetsFolderWithNoServer) {
  TempDir tmp("packages");
  fs::path assets = tmp.path() / "my assets";  // a blank, which the file address must encode
  auto pkg = makePackage(tmp.path(), {"lesson_a"});
  writeText(assets / "packages/lesson_a.zip", *pkg);
  AppOptions o;
  o.dataDir = tmp.path() / "data";
  o.assetsDir = assets;
  o.extraSceneDirs = {fs::path(MOLVAREN_SOURCE_DIR) / "tests/scenarios/content/scenes"};
  App app(o);
  ASSERT_EQ(app.init(), "");
  app.setOffline(true);  // file addresses do not need the network
  ASSERT_EQ(app.loadDirect("package_menu"), "");
  auto* opener = app.world().findComponent<playGameScript>();
  ASSERT_NE(opener, nullptr);
  EXPECT_EQ(opener->downloadAddress(0).rfind("file://", 0), 0u) << opener->downloadAddress(0);
  opener->playGamePressed(0);
  auto end = Clock::now() + kDeadline;
  while (app.world().scenes().activeSceneName() != "lesson_a" && Clock::now() < end) app.runFrame();
  EXPECT_EQ(app.world().scenes().activeSceneName(), "lesson_a");
  EXPECT_EQ(readText(tmp.path() / "data/Lesson1/lesson_a"), *pkg);
  EXPECT_EQ(app.prefs().getInt("asset_Downloaded"), 1);
}

}  // namespace
}  // namespace mv

namespace mv {
namespace {

// Every package the build makes carries the narration of its own text group, byte for byte.
TEST(BuiltLessonPackages, CarryTheNarrationOfTheirGroup) {
  const fs::path assets = fs::path(MOLVAREN_BINARY_DIR) / "assets";
  std::error_code ec;
  int checked = 0;
  for (auto& e : fs::directory_iterator(assets / "packages", ec)) {
    if (e.path().extension() != ".zip") continue;
    std::string name = e.path().stem().string();
    fs::path clips = assets / "audio/narration" / name;
    if (!fs::is_directory(clips)) continue;
    std::string err;
    auto pkg = Package::openFile(e.path(), &err);
    ASSERT_TRUE(pkg) << err;
    EXPECT_TRUE(pkg->readSceneText(name)) << name << " holds no scene of its own name";
    for (auto& clip : fs::directory_iterator(clips)) {
      if (clip.path().extension() != ".wav") continue;
      std::string entry = "audio/narration/" + name + "/" + clip.path().filename().string();
      auto bytes = pkg->readEntry(entry);
      ASSERT_TRUE(bytes) << name << " lacks " << entry;
      EXPECT_EQ(*bytes, *readFile(clip.path())) << entry;
      ++checked;
    }
  }
  if (checked == 0) GTEST_SKIP() << "the build holds no lesson package with narration yet";
}

}  // namespace
}  // namespace mv
