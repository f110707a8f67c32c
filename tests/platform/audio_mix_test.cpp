// The mix the recording backend hears: which sources are voice, music or effects, the music
// ducked under a voice with a ramp, and the two mutes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/assets.h"
#include "platform/audio.h"
#include "platform/object.h"
#include "platform/prefs.h"
#include "platform/world.h"
#include "support/wav.h"

namespace fs = std::filesystem;

namespace mv {
namespace {

constexpr float kMusic = 0.5f;
constexpr float kDucked = kMusic * MixLevels::kDuckedGain;
// Frames of 1/60 s the ramp takes: 0.2 s.
constexpr int kRampFrames = 12;

class AudioMixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("mv-audiomix-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    writeWav(root_ / "audio/narration/g/d0.wav", 22050);  // 0.5 s
    writeWav(root_ / "audio/sfx/pop.wav", 22050);
    writeWav(root_ / "audio/sfx/music.wav", 44100);
    w_.assets().setRoot(root_);
    w_.setAudioOut(&out_);
    w_.runFrame();
    GameObject* m = w_.createObject("music");
    m->setTag("music");
    music_ = m->addComponent<AudioSource>();
    music_->clip = "audio/sfx/music.wav";
    music_->loop = true;
    music_->volume = kMusic;
    music_->play();
    w_.runFrame();
  }
  void TearDown() override { fs::remove_all(root_); }

  AudioSource* source(const std::string& name, const std::string& clip, GameObject* parent = nullptr) {
    GameObject* o = w_.createObject(name);
    if (parent) o->setParent(parent, false);
    auto* s = o->addComponent<AudioSource>();
    s->clip = clip;
    return s;
  }
  // The music's volume after each of `n` frames.
  std::vector<float> musicOver(int n) {
    std::vector<float> v;
    for (int i = 0; i < n; ++i) {
      w_.runFrame();
      v.push_back(out_.musicVolume());
    }
    return v;
  }

  fs::path root_;
  World w_;
  HeadlessAudioOut out_;
  AudioSource* music_ = nullptr;
};

TEST_F(AudioMixTest, MusicFadesDownUnderTheVoiceAndBackAfterIt) {
  EXPECT_FLOAT_EQ(out_.musicVolume(), kMusic);
  auto* narration = source("narrator", "audio/narration/g/d0.wav");
  narration->play();
  // Down in even steps over 0.2 s, never in one jump, and no lower than the ducked level.
  auto down = musicOver(kRampFrames);
  float step = (kMusic - kDucked) / kRampFrames;
  float before = kMusic;
  for (size_t i = 0; i < down.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(before - down[i], step, 1e-4);
    before = down[i];
  }
  EXPECT_NEAR(down.back(), kDucked, 1e-5);
  // It stays down while the 0.5 s clip lasts (30 frames from its start) ...
  auto held = musicOver(29 - kRampFrames);
  for (float v : held) EXPECT_NEAR(v, kDucked, 1e-5);
  EXPECT_TRUE(narration->isPlaying());
  // ... and comes back as smoothly from the frame it ends in.
  auto up = musicOver(kRampFrames);
  EXPECT_FALSE(narration->isPlaying());
  before = kDucked;
  for (size_t i = 0; i < up.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(up[i] - before, step, 1e-4);
    before = up[i];
  }
  EXPECT_NEAR(up.back(), kMusic, 1e-5);
}

TEST_F(AudioMixTest, WhatCountsAsTheVoice) {
  GameObject* speaker = w_.createObject("speaker charrecter");
  struct Case {
    const char* name;
    std::string clip;
    GameObject* parent;
    bool oneShot;
    bool ducks;
  };
  const Case cases[] = {
      {"narrator", "audio/narration/g/d0.wav", nullptr, false, true},
      {"narrator", "audio/narration/g/d0.wav", nullptr, true, true},
      {"speaker charrecter", "audio/sfx/pop.wav", nullptr, false, true},
      {"lips", "audio/sfx/pop.wav", speaker, true, true},  // a part of the speaker
      {"button", "audio/sfx/pop.wav", nullptr, false, false},
      {"button", "audio/sfx/pop.wav", nullptr, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.clip + (c.oneShot ? " once" : ""));
    auto* s = source(c.name, c.oneShot ? "" : c.clip, c.parent);
    if (c.oneShot) s->playOneShot(c.clip);
    else s->play();
    musicOver(kRampFrames);
    EXPECT_EQ(out_.voiceSounding(), c.ducks);
    EXPECT_NEAR(out_.musicVolume(), c.ducks ? kDucked : kMusic, 1e-5);
    s->stop();
    musicOver(kRampFrames);
    EXPECT_NEAR(out_.musicVolume(), kMusic, 1e-5);
  }
}

TEST_F(AudioMixTest, AnEffectBesideANarrationKeepsTheMusicDown) {
  auto* s = source("narrator", "audio/narration/g/d0.wav");
  s->play();
  s->playOneShot("audio/sfx/pop.wav");
  musicOver(kRampFrames);
  EXPECT_NEAR(out_.musicVolume(), kDucked, 1e-5);
  // A paused voice is silent: the music comes back while it waits.
  s->pause();
  musicOver(kRampFrames);
  EXPECT_NEAR(out_.musicVolume(), kMusic, 1e-5);
  s->unPause();
  musicOver(kRampFrames);
  EXPECT_NEAR(out_.musicVolume(), kDucked, 1e-5);
}

TEST_F(AudioMixTest, TheMutesActAtOnceOnWhatIsPlaying) {
  auto* effect = source("button", "audio/sfx/pop.wav");
  effect->volume = 0.8f;
  effect->play();
  struct Case {
    bool music, all;
    float musicHeard, effectHeard;
  };
  const Case cases[] = {{true, false, 0, 0.8f}, {false, true, 0, 0}, {true, true, 0, 0}, {false, false, kMusic, 0.8f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.music) + std::to_string(c.all));
    out_.setMutes(c.music, c.all);
    EXPECT_FLOAT_EQ(out_.effectiveVolume(music_->sourceId()), c.musicHeard);
    EXPECT_FLOAT_EQ(out_.effectiveVolume(effect->sourceId()), c.effectHeard);
  }
  // The source's own fields are not touched: unmuted, the music is at its volume again.
  EXPECT_FLOAT_EQ(music_->volume, kMusic);
  EXPECT_FALSE(music_->mute);
}

TEST_F(AudioMixTest, ThePreferencesGiveTheMutes) {
  auto store = PrefStore::openPrefStore(root_ / "data");
  PrefStore& prefs = *store;
  w_.setPrefs(store.get());
  const struct {
    int music, all;
    bool musicMuted, allMuted;
  } cases[] = {{1, 0, true, false}, {0, 1, false, true}, {2, 0, false, false}, {0, 0, false, false}};
  for (const auto& c : cases) {
    prefs.setInt(kMuteMusicPref, c.music);
    prefs.setInt(kMuteAllPref, c.all);
    applySoundPrefs(w_);
    EXPECT_EQ(out_.levels().musicMuted(), c.musicMuted) << c.music << c.all;
    EXPECT_EQ(out_.levels().allMuted(), c.allMuted) << c.music << c.all;
  }
  w_.setPrefs(nullptr);
}

}  // namespace
}  // namespace mv
