// The narration cache: what a reply must be to be kept (real files in a real folder), and the
// narrations page played against a real HTTP server on loopback (tests/scenarios/content/served/).
#include "content/narrations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/audio_clip.h"
#include "platform/files.h"
#include "support/http_server.h"
#include "support/served_scenarios.h"
#include "support/temp_dir.h"

namespace mv {
namespace {

namespace fs = std::filesystem;
using test::HttpServer;
using test::Reply;
using ::testing::HasSubstr;

// Exercises narration storage at two levels. The cache tests pass byte vectors straight to the
// decode and store functions and then inspect what the target folder holds. The served tests route
// the built stories on a loopback server, play a scenario file against it and count the GET lines
// it recorded. Both read their MP3s from the build's assets folder, so the assets must be built
// first.
const fs::path kAssets = fs::path(MOLVAREN_BINARY_DIR) / "assets";

// Binary mode keeps MP3 bytes unchanged. A file that cannot be opened gives an empty string, not
// an error, so a test that depends on the content has to check it.
std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> readBytes(const fs::path& p) {
  std::string s = readText(p);
  return {s.begin(), s.end()};
}

fs::path story(int n) { return kAssets / "content/narrations" / ("story_" + std::to_string(n) + ".mp3"); }

// Sorted because directory iteration has no specified order, while callers compare the whole list.
std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(NarrationCache, FileNameIsTheIndexAlone) {
  EXPECT_EQ(narrationFileName(0), "audio_0.mp3");
  EXPECT_EQ(narrationFileName(12), "audio_12.mp3");
}

TEST(NarrationCache, TheBuiltStoriesAreMp3sOfSpeech) {
  for (int n = 0; n < 3; ++n) {
    std::string why;
    auto clip = decodeNarration(story(n), &why);
    ASSERT_TRUE(clip) << story(n) << ": " << why;
    EXPECT_EQ(clip->container, "mpeg");
    EXPECT_GT(clip->duration, 3.0) << "a story is read for some seconds";
  }
}

TEST(NarrationCache, KeepsOnlyARepliesThatDecodeAsMpegAudio) {
  const std::vector<uint8_t> mp3 = readBytes(story(0));
  // A missing story would read as empty, and the whole and half cases below would then both be the
  // empty reply.
  ASSERT_GT(mp3.size(), 1000u);
  const std::string page = "<html><head><title>Log in</title></head><body>Sign in to use the network</body></html>";
  // `why` is a fragment that the refusal message must contain; the kept case leaves it empty and
  // never looks at it.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool kept;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"a whole MP3", mp3, true, ""},
      {"the first half of an MP3", {mp3.begin(), mp3.begin() + mp3.size() / 2}, false, "cut short"},
      {"a portal's web page", {page.begin(), page.end()}, false, "not audio"},
      {"a WAV file", readBytes(kAssets / "audio/sfx/chime.wav"), false, "holds wav audio, not MPEG"},
      {"an empty reply", {}, false, "not audio"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each case, so the listing shows only what this one store left behind.
    TempDir dir("narration");
    const fs::path file = dir.path() / narrationFileName(3);
    std::string why;
    EXPECT_EQ(storeNarration(file, c.bytes, &why), c.kept) << why;
    if (c.kept) {
      EXPECT_EQ(readBytes(file), c.bytes);
      EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"audio_3.mp3"});
    } else {
      EXPECT_THAT(why, HasSubstr(c.why));
      EXPECT_TRUE(filesIn(dir.path()).empty()) << "no temporary file or final file is left";
    }
  }
}

// The scenarios of the page against a server that serves the built stories, or misbehaves as the
// scenario needs.
class NarrationsServed : public ::testing::Test {
 protected:
  // Every test starts with all three stories served whole; a test that needs a bad reply calls
  // serve again for that index before it plays.
  void SetUp() override {
    for (int n = 0; n < 3; ++n) serve(n, Reply::bytes(std::make_shared<const std::string>(readText(story(n)))));
  }

  void serve(int n, Reply reply) { server_.route(path(n), std::move(reply)); }
  static std::string path(int n) { return "/narrations/story_" + std::to_string(n) + ".mp3"; }

  // Matches the whole request line, such as "GET /narrations/story_1.mp3". The server belongs to
  // the fixture, which is built anew for each test, so counts start from zero.
  int gets(int n) const {
    auto seen = server_.requests();
    return static_cast<int>(std::count(seen.begin(), seen.end(), "GET " + path(n)));
  }

  void play(const std::string& name) { test::playServed(server_, data_.path(), name); }

  HttpServer server_;
  TempDir data_{"narrations-data"};
};

TEST_F(NarrationsServed, DownloadsOnceAndPlaysFromTheDataFolderOffline) {
  play("narration_cached.scn");
  EXPECT_EQ(gets(1), 1) << "the second press plays the stored file";
  // Neither count can be negative, so a sum of zero means neither story was requested.
  EXPECT_EQ(gets(0) + gets(2), 0);
}

TEST_F(NarrationsServed, ShowsTheNoticeOfflineAndFetchesOnTheNextPress) {
  play("narration_offline.scn");
  EXPECT_EQ(gets(0), 1) << "the offline press reaches no server";
}

TEST_F(NarrationsServed, NeitherAPortalPageNorACutReplyBecomesANarration) {
  serve(0, Reply::text("<html><body>Please sign in to the hotel network</body></html>"));
  // Half the file and no Content-Length: the transfer itself looks whole, only the MP3 is not.
  const std::string whole = readText(story(1));
  Reply cut = Reply::bytes(std::make_shared<const std::string>(whole.substr(0, whole.size() / 2)));
  // Set before the call to serve, which takes its reply by value: a later change to `cut` would
  // not reach the route.
  cut.mode = Reply::Body::NoLength;
  serve(1, cut);
  play("narration_not_audio.scn");
  // Story 2 still has its good reply from SetUp, so this shows the scenario went on to it after
  // the two bad ones and asked once.
  EXPECT_EQ(gets(2), 1);
}

}  // namespace
}  // namespace mv
