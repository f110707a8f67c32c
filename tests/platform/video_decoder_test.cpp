// The video decoder on the videos the build makes: from a file address (with a blank in its
// path) and from a real HTTP server on loopback, what fails, and that it can always be stopped.
#include "platform/video_decoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/http_server.h"
#include "support/temp_dir.h"

namespace mv {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A safety net so that a broken decoder fails the test instead of hanging it; the checks never
// depend on how fast the machine is.
constexpr auto kDeadline = std::chrono::seconds(60);

const fs::path kShapes = fs::path(MOLVAREN_BINARY_DIR) / "assets/content/videos/shapes.mp4";

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string fileUrl(const fs::path& p) {
  std::string out = "file://";
  for (char c : p.string()) {
    if (c == ' ')
      out += "%20";
    else
      out += c;
  }
  return out;
}

template <class F>
bool waitFor(F&& done) {
  auto end = Clock::now() + kDeadline;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Takes every picture in order up to `until` seconds: the lessons have 25 a second, so a clock
// set between one and two pictures' time past the last one taken finds exactly the next.
std::vector<VideoPicture> takeUpTo(VideoDecoder& d, double until) {
  constexpr double kStep = 0.06;
  std::vector<VideoPicture> out;
  double last = -0.05;
  while (last < until) {
    VideoPicture pic;
    bool got = false;
    if (!waitFor([&] { return (got = d.takePicture(last + kStep, pic)) || !d.morePictures(); }) || !got) break;
    last = pic.time;
    out.push_back(std::move(pic));
  }
  return out;
}

const uint8_t* pixel(const VideoPicture& p, int x, int y) { return &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4]; }

TEST(VideoSource, FileAddressesBecomePathsAndOthersStayAsTheyAre) {
  struct Case {
    const char* url;
    const char* source;
  } cases[] = {
      {"file:///srv/v/a.mp4", "/srv/v/a.mp4"},
      {"file:///home/me/my%20games/a.mp4", "/home/me/my games/a.mp4"},
      {"file://localhost/srv/a.mp4", "/srv/a.mp4"},
      {"file:///a%2", "/a%2"},  // a broken escape is kept as written
      {"http://127.0.0.1:8000/v/a%20b.mp4", "http://127.0.0.1:8000/v/a%20b.mp4"},
      {"https://example.invalid/a.mp4", "https://example.invalid/a.mp4"},
  };
  for (const Case& c : cases) EXPECT_EQ(videoSource(c.url), c.source) << c.url;
}

TEST(VideoDecoder, DecodesTheBuiltLessonFromAFileAddressWithPicturesInOrderAndSound) {
  ASSERT_TRUE(fs::exists(kShapes)) << kShapes;
  TempDir tmp("video");
  fs::path copy = tmp.path() / "my videos" / "shapes.mp4";
  fs::create_directories(copy.parent_path());
  fs::copy_file(kShapes, copy);

  VideoDecoder::Options o;
  o.maxWidth = 480, o.maxHeight = 480;  // the 960 x 540 picture comes scaled to 480 x 270
  VideoDecoder d(fileUrl(copy), o);
  auto pics = takeUpTo(d, 2.0);
  ASSERT_NE(d.state(), VideoDecoder::State::Failed) << d.error();
  ASSERT_GE(pics.size(), 40u) << "25 pictures a second";
  for (size_t i = 1; i < pics.size(); ++i) ASSERT_GT(pics[i].time, pics[i - 1].time) << i;
  EXPECT_EQ(pics[0].width, 480);
  EXPECT_EQ(pics[0].height, 270);
  EXPECT_EQ(pics[0].rgba.size(), 480u * 270 * 4);
  // The red circle has slid in at the left by 1.5 s; at the start the ground is bare.
  const VideoPicture& late = pics.back();
  const uint8_t* circle = pixel(late, 100, 135);
  EXPECT_GT(circle[0], 200);
  EXPECT_LT(circle[1], 80);
  const uint8_t* ground = pixel(pics[0], 100, 135);
  EXPECT_GT(ground[1], 200) << "the light ground, no circle yet";
  // The narration starts at 0.6 s: among the first seconds of sound some is loud.
  std::vector<int16_t> sound(44100 * 2 * 2);
  size_t got = 0;
  ASSERT_TRUE(waitFor([&] {
    got += d.readSound(sound.data() + got, sound.size() - got);
    return got == sound.size() || !d.morePictures();
  }));
  int peak = 0;
  for (size_t i = 0; i < got; ++i) peak = std::max(peak, std::abs(static_cast<int>(sound[i])));
  EXPECT_GT(peak, 2000) << got << " samples";
}

TEST(VideoDecoder, StreamsFromAWebServerAndEndsAfterTheLastPicture) {
  test::HttpServer server;
  server.route("/content/videos/shapes.mp4", test::Reply::bytes(std::make_shared<std::string>(readFile(kShapes))));
  VideoDecoder::Options o;
  o.sound = false;
  o.maxWidth = 160, o.maxHeight = 90;
  VideoDecoder d(server.url("/content/videos/shapes.mp4"), o);
  auto pics = takeUpTo(d, 100.0);
  EXPECT_EQ(d.state(), VideoDecoder::State::Ended) << d.error();
  // Nine seconds at 25 a second, none passed over, the last near the end.
  EXPECT_EQ(pics.size(), 225u);
  EXPECT_EQ(d.picturesDecoded(), 225);
  EXPECT_EQ(d.picturesDropped(), 0);
  ASSERT_FALSE(pics.empty());
  EXPECT_NEAR(pics.back().time, 9.0 - 0.04, 0.05);
  EXPECT_FALSE(d.morePictures());
}

TEST(VideoDecoder, APictureTakenLatePassesOverTheOlderOnesAndCountsThem) {
  VideoDecoder::Options o;
  o.sound = false;
  o.maxWidth = 160, o.maxHeight = 90;
  o.queuedPictures = 10;
  VideoDecoder d(fileUrl(kShapes), o);
  // Ten pictures wait (0 to 0.36 s); a clock at 0.2 s takes the one at 0.2 and passes five.
  ASSERT_TRUE(waitFor([&] { return d.picturesDecoded() >= 10 || d.state() == VideoDecoder::State::Failed; }));
  VideoPicture pic;
  ASSERT_TRUE(d.takePicture(0.2, pic));
  EXPECT_NEAR(pic.time, 0.2, 1e-6);
  EXPECT_EQ(d.picturesDropped(), 5);
  EXPECT_FALSE(d.takePicture(0.2, pic)) << "nothing newer is due yet";
  ASSERT_TRUE(d.takePicture(0.24, pic));
  EXPECT_NEAR(pic.time, 0.24, 1e-6);
  EXPECT_EQ(d.picturesDropped(), 5);
}

TEST(VideoDecoder, WhatCannotBePlayedFailsWithAReason) {
  test::HttpServer server;
  server.route("/not-a-video.mp4", test::Reply::text("<html>no video here</html>"));
  TempDir tmp("video");
  struct Case {
    std::string url;
  } cases[] = {
      {fileUrl(tmp.path() / "missing.mp4")},
      {server.url("/absent.mp4")},  // 404
      {server.url("/not-a-video.mp4")},
  };
  for (const Case& c : cases) {
    VideoDecoder d(c.url);
    ASSERT_TRUE(waitFor([&] { return d.state() == VideoDecoder::State::Failed || d.state() == VideoDecoder::State::Ended; }))
        << c.url;
    EXPECT_EQ(d.state(), VideoDecoder::State::Failed) << c.url;
    EXPECT_NE(d.error().find(c.url), std::string::npos) << d.error();
    VideoPicture pic;
    EXPECT_FALSE(d.takePicture(100, pic)) << c.url;
    EXPECT_FALSE(d.morePictures()) << c.url;
  }
}

// A server that holds its reply, and a decoder whose pictures nobody takes: ending the decoder
// breaks off the read or the wait, so a page that stops a video never hangs the game.
TEST(VideoDecoder, EndsAtOnceWhileTheServerHoldsItsReplyOrNobodyTakesItsPictures) {
  test::HttpServer server;
  test::Reply held = test::Reply::bytes(std::make_shared<std::string>(readFile(kShapes)));
  held.gated = true;
  server.route("/held.mp4", held);
  {
    VideoDecoder d(server.url("/held.mp4"));
    ASSERT_TRUE(waitFor([&] { return server.waiting() == 1; }));
    EXPECT_EQ(d.state(), VideoDecoder::State::Opening);
  }  // the destructor returns although the reply never came
  {
    VideoDecoder::Options o;
    o.queuedPictures = 2;
    VideoDecoder d(fileUrl(kShapes), o);
    ASSERT_TRUE(waitFor([&] { return d.picturesDecoded() >= 2; }));
    EXPECT_EQ(d.state(), VideoDecoder::State::Playing) << "waits for room, far from the end";
  }
  server.open("/held.mp4");
  server.stop();
}

}  // namespace
}  // namespace mv
