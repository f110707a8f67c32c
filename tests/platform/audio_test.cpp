/*
 * Checks when an AudioSource starts, pauses, loops and falls silent, measured in world frames of
 * 1/60 s and not in real time. Each test sets a source going, steps the world with runFrame and
 * reads the source's state, while a headless backend records the calls that reach it. Playing must
 * end by the world's clock, so it works the same with no backend set. Clips that cannot be loaded
 * must stay silent and log one error each.
 */
#include "platform/audio.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/assets.h"
#include "platform/world.h"
#include "support/wav.h"

namespace fs = std::filesystem;

namespace mv {
namespace {

// Gives each test its own world, recording backend and folder of clips. The asset root has to be
// set before a source looks up its clip, as the clip names are relative to it.
class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // folders.
    root_ = fs::temp_directory_path() /
            ("mv-audiosrc-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    writeWav(root_ / "audio/half.wav", 22050);    // 0.5 s: 30 frames of 1/60 s
    writeWav(root_ / "audio/quarter.wav", 11025);  // 0.25 s: 15 frames
    // Follows the writeWav calls because an ofstream does not create the audio folder itself.
    std::ofstream(root_ / "audio/broken.wav") << "RIFF, but not really a sound";
    w_.assets().setRoot(root_);
    w_.setAudioOut(&out_);
    w_.runFrame();  // the clock is past 0, so "from the start" is not a special case
  }
  void TearDown() override { fs::remove_all(root_); }

  AudioSource* source(const std::string& clip) {
    auto* s = w_.createObject("speaker")->addComponent<AudioSource>();
    s->clip = clip;
    return s;
  }
  // Runs frames until the source goes silent; returns how many frames it kept playing.
  int framesPlaying(AudioSource* s, int limit = 1000) {
    // The frame in which the sound ends is not counted, so a 30-frame clip gives 29. The limit
    // stops the loop for a source that never goes silent, such as a looping one.
    int n = 0;
    while (n < limit) {
      w_.runFrame();
      if (!s->isPlaying()) break;
      ++n;
    }
    return n;
  }
  // Counts the logged audio errors that contain `needle`. An empty needle matches all of them,
  // which gives the total.
  int errorLines(const std::string& needle) const {
    int n = 0;
    for (auto& l : const_cast<World&>(w_).log().lines())
      if (l.rfind("error: audio", 0) == 0 && l.find(needle) != std::string::npos) ++n;
    return n;
  }

  fs::path root_;
  World w_;
  HeadlessAudioOut out_;
};

TEST_F(AudioTest, PlaysForExactlyTheClipDurationInFixedFrames) {
  auto* s = source("audio/half.wav");
  EXPECT_NEAR(s->clipLength(), 0.5, 1e-9);
  EXPECT_FALSE(s->isPlaying());
  s->play();
  EXPECT_TRUE(s->isPlaying());
  // 30 frames of 1/60 s are the clip: playing after frames 1 .. 29, silent at frame 30.
  EXPECT_EQ(framesPlaying(s), 29);
  EXPECT_EQ(s->playTime(), 0);
  EXPECT_EQ(out_.plays(), 1);
  EXPECT_EQ(out_.lastClip(), "half");
}

TEST_F(AudioTest, PlayWhilePlayingRestartsFromTheStart) {
  auto* s = source("audio/half.wav");
  s->play();
  for (int i = 0; i < 20; ++i) w_.runFrame();
  EXPECT_NEAR(s->playTime(), 20.0 / 60, 1e-9);
  s->play();
  EXPECT_EQ(s->playTime(), 0);
  // A full 29 frames again; had the clip carried on from frame 20, only 9 would be left.
  EXPECT_EQ(framesPlaying(s), 29);
  EXPECT_EQ(out_.plays(), 2);
  EXPECT_EQ(out_.calls().back().offset, 0);
}

TEST_F(AudioTest, PausedTimeDoesNotCount) {
  auto* s = source("audio/half.wav");
  s->play();
  for (int i = 0; i < 10; ++i) w_.runFrame();
  s->pause();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_TRUE(s->isPaused());
  for (int i = 0; i < 100; ++i) w_.runFrame();
  EXPECT_NEAR(s->playTime(), 10.0 / 60, 1e-9);
  s->unPause();
  EXPECT_TRUE(s->isPlaying());
  // 20 of the 30 frames are left.
  EXPECT_EQ(framesPlaying(s), 19);
  // Call 0 is the play, so the pause and the resume are calls 1 and 2.
  ASSERT_GE(out_.calls().size(), 3u);
  EXPECT_EQ(out_.calls()[1].kind, "pause");
  EXPECT_EQ(out_.calls()[2].kind, "resume");

  // Play on a paused source starts over.
  s->play();
  for (int i = 0; i < 5; ++i) w_.runFrame();
  s->pause();
  s->play();
  EXPECT_FALSE(s->isPaused());
  EXPECT_EQ(framesPlaying(s), 29);
}

TEST_F(AudioTest, LoopsUntilStopped) {
  auto* s = source("audio/half.wav");
  s->loop = true;
  s->play();
  for (int i = 0; i < 95; ++i) w_.runFrame();
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->playTime(), 5.0 / 60, 1e-6);  // 95 frames = 3 loops + 5 frames
  EXPECT_TRUE(out_.calls().front().loop);
  s->stop();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(out_.calls().back().kind, "stop");
  EXPECT_EQ(s->call("Play"), "");
  EXPECT_TRUE(s->isPlaying());
}

TEST_F(AudioTest, OneShotsPlayBesideTheClipAndCount) {
  auto* s = source("");
  EXPECT_EQ(s->call("PlayOneShot", {"audio/quarter.wav"}), "");
  EXPECT_TRUE(s->isPlaying());
  EXPECT_EQ(framesPlaying(s), 14);
  EXPECT_EQ(out_.oneShots(), 1);
  EXPECT_EQ(out_.plays(), 0);
  EXPECT_EQ(out_.lastClip(), "quarter");

  // A one-shot outlasting the source's own clip keeps it playing; stop ends both.
  s->clip = "audio/quarter.wav";
  s->play();
  s->playOneShot("audio/half.wav");
  // The 15-frame clip ends first, and the 30-frame one-shot carries the source on to 29.
  EXPECT_EQ(framesPlaying(s), 29);
  s->play();
  s->playOneShot("audio/half.wav");
  s->stop();
  EXPECT_FALSE(s->isPlaying());
  // One more frame shows that the stopped one-shot does not come back when the source is updated.
  w_.runFrame();
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, MissingOrBrokenClipsLogOnceAndNeverPlay) {
  for (const char* path : {"audio/none.wav", "audio/broken.wav"}) {
    auto* s = source(path);
    s->play();
    EXPECT_FALSE(s->isPlaying()) << path;
    s->play();
    s->playOneShot(path);
    w_.runFrame();
    EXPECT_FALSE(s->isPlaying()) << path;
    EXPECT_EQ(s->clipLength(), 0) << path;
    // Two plays, a one-shot and a length query on the same bad path add up to a single line.
    EXPECT_EQ(errorLines(path), 1) << path;
  }
  EXPECT_EQ(out_.plays() + out_.oneShots(), 0);

  // A source with no clip at all is silent and says nothing.
  auto* none = source("");
  none->play();
  EXPECT_FALSE(none->isPlaying());
  // One line each for none.wav and broken.wav; the source with no clip adds none.
  EXPECT_EQ(errorLines(""), 2);
}

TEST_F(AudioTest, PlayOnAwakeOnlyTheFirstTimeAndStopOnDisable) {
  GameObject* o = w_.createObject("music");
  // Kept inactive until the clip and playOnAwake are set, so the first activation finds them in
  // place.
  o->setActive(false);
  auto* s = o->addComponent<AudioSource>();
  s->clip = "audio/half.wav";
  s->playOnAwake = true;
  s->loop = true;
  o->setActive(true);
  EXPECT_TRUE(s->isPlaying());
  o->setActive(false);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(out_.calls().back().kind, "stop");
  o->setActive(true);
  EXPECT_FALSE(s->isPlaying());
  // Still the one play from the first activation: switching the object on again did not restart
  // it.
  EXPECT_EQ(out_.plays(), 1);
}

TEST_F(AudioTest, VolumeAndMuteReachTheBackendAndMuteStillPlays) {
  auto* s = source("audio/half.wav");
  s->volume = 0.5f;
  s->play();
  EXPECT_EQ(out_.calls().back().volume, 0.5f);
  s->mute = true;
  // Setting `mute` only changes a field; the frame passes it on as a volume of 0 while the clip's
  // time keeps running.
  w_.runFrame();
  EXPECT_TRUE(s->isPlaying());
  EXPECT_EQ(out_.calls().back().kind, "volume");
  EXPECT_EQ(out_.calls().back().volume, 0.0f);
}

TEST_F(AudioTest, WithoutABackendTheClockStillRules) {
  // Detaches the backend set up by the fixture, so `out_` must record nothing while the 15-frame
  // clip still ends on time.
  w_.setAudioOut(nullptr);
  auto* s = source("audio/quarter.wav");
  s->play();
  EXPECT_EQ(framesPlaying(s), 14);
  EXPECT_TRUE(out_.calls().empty());
}

}  // namespace
}  // namespace mv
