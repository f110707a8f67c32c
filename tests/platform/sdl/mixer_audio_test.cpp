// Sound through SDL2_mixer, with SDL's dummy audio driver: real decoding, real channels, no
// speaker needed.
#include "platform/sdl/mixer_audio.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/assets.h"
#include "platform/audio_clip.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace fs = std::filesystem;

namespace mv {
namespace {

// Writes a 440 Hz sine at 0.3 of full scale, the same sample in each channel of a frame. The clip
// lasts frames / rate seconds: 11025 frames at 22050 Hz make 0.5 s. Returns false when the file
// cannot be opened in this format or fewer frames than asked are written.
bool writeTone(const fs::path& p, int format, int channels, int rate, sf_count_t frames) {
  fs::create_directories(p.parent_path());
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  // libsndfile returns null for a format its build cannot write, which is how SetUp learns whether
  // MP3 is available.
  SNDFILE* f = sf_open(p.string().c_str(), SFM_WRITE, &info);
  if (!f) return false;
  std::vector<float> buf(static_cast<size_t>(frames) * channels);
  for (sf_count_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      buf[static_cast<size_t>(i * channels + c)] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * i / rate));
  sf_count_t written = sf_writef_float(f, buf.data(), frames);
  sf_close(f);
  return written == frames;
}

// Counts what the engine asks of the mixer, and passes it on.
class CountingMixer : public MixerAudioOut {
 public:
  // Counts the request before passing it on, so a play that then fails is counted too.
  void play(uint64_t id, const AudioClip& clip, bool loop, float volume, double offset) override {
    plays[id]++;
    MixerAudioOut::play(id, clip, loop, volume, offset);
  }
  std::map<uint64_t, int> plays;
};

class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL reads this variable when audio is initialised, so it has to be set before mixer.open().
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The process id and the test name keep tests that run at the same time out of each other's
    // files.
    root = fs::temp_directory_path() / ("mv-mixer-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    // The clips last 0.5 s, 1 s, 2 s and, for the MP3, 0.75 s; the offsets and durations in the
    // tests rest on these lengths.
    ASSERT_TRUE(writeTone(root / "audio/half.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 11025));
    ASSERT_TRUE(writeTone(root / "audio/one.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, 44100));
    ASSERT_TRUE(writeTone(root / "audio/music.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, 88200));
    // Not asserted, so that the other tests still run where MP3 cannot be written.
    haveMp3 = writeTone(root / "audio/tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 44100, 33075);
    ASSERT_EQ(mixer.open(), "");
  }
  void TearDown() override {
    mixer.close();
    fs::remove_all(root);
  }
  // Decodes a file under root; a failure fails the test with the decoder's message and returns
  // null.
  std::shared_ptr<AudioClip> clip(const std::string& rel) {
    std::string err;
    auto c = decodeClipFile(root / rel, &err);
    EXPECT_TRUE(c) << err;
    return c;
  }

  fs::path root;
  CountingMixer mixer;
  bool haveMp3 = false;
};

TEST_F(MixerTest, WhatIsHeardLastsAsLongAsTheEngineThinks) {
  std::vector<std::string> files = {"audio/half.wav", "audio/one.ogg"};
  if (haveMp3) files.push_back("audio/tone.mp3");
  for (auto& f : files) {
    auto c = clip(f);
    ASSERT_TRUE(c);
    double heard = mixer.decodedSeconds(*c);
    // MP3 frames pad the end a little; the engine's duration must still be within a frame.
    EXPECT_NEAR(heard, c->duration, 1.0 / 60) << f;
    // The shortest clip is 0.5 s, so this rules out two durations that agree only because both are
    // near zero.
    EXPECT_GT(heard, 0.4) << f;
  }
  EXPECT_TRUE(haveMp3) << "libsndfile could not write the MP3 test clip";
}

TEST_F(MixerTest, PlayPauseStopOneShotsAndVolume) {
  auto half = clip("audio/half.wav"), one = clip("audio/one.ogg");
  // Looped, so that the half-second clip cannot run out between the checks.
  mixer.play(1, *half, true, 1, 0);
  EXPECT_EQ(mixer.soundingChannels(1), 1);
  mixer.playOneShot(1, *one, 1);
  EXPECT_EQ(mixer.soundingChannels(1), 2);
  mixer.play(1, *one, true, 1, 0);
  EXPECT_EQ(mixer.soundingChannels(1), 2) << "a new clip replaces the source's own; its one-shot goes on";
  mixer.setVolume(1, 0.5f);
  // SDL_mixer volumes run from 0 to 128, so 0.5 gives 64.
  EXPECT_EQ(mixer.mixerVolume(1), 64);
  mixer.pause(1);
  // Pausing a source holds its one-shot as well as its own clip.
  EXPECT_EQ(mixer.pausedChannels(1), 2);
  mixer.resume(1);
  EXPECT_EQ(mixer.pausedChannels(1), 0);
  EXPECT_EQ(mixer.soundingChannels(1), 2);

  mixer.play(2, *half, false, 0.25f, 0);
  EXPECT_EQ(mixer.soundingChannels(2), 1);
  EXPECT_EQ(mixer.mixerVolume(2), 32);
  mixer.stop(1);
  EXPECT_EQ(mixer.soundingChannels(1), 0);
  EXPECT_EQ(mixer.soundingChannels(2), 1) << "other sources play on";

  // Starting past the end plays nothing; a loop starting part-way sounds.
  mixer.play(3, *half, false, 1, 0.6);
  EXPECT_EQ(mixer.soundingChannels(3), 0);
  mixer.play(4, *half, true, 1, 0.25);
  EXPECT_EQ(mixer.soundingChannels(4), 1);
  mixer.update();
  EXPECT_EQ(mixer.soundingChannels(4), 1);

  // A clip that cannot be decoded is an error, not a crash.
  std::ofstream(root / "audio/bad.wav") << "RIFF but not really";
  // Filled in by hand, because clip() would already fail the test on this file; here play() itself
  // must meet the bad data.
  AudioClip bad;
  bad.name = "bad.wav";
  bad.path = root / "audio/bad.wav";
  mixer.play(5, bad, false, 1, 0);
  EXPECT_EQ(mixer.soundingChannels(5), 0);
  EXPECT_NE(mixer.lastError(), "");
}

TEST_F(MixerTest, SourcesPlayThroughTheMixerAndTheMusicPlaysOnAcrossLoads) {
  World w;
  w.assets().setRoot(root);
  w.setAudioOut(&mixer);
  // Loads a scene with the same surviving music object each time and the given narration, whose
  // path is spliced into the JSON.
  auto scene = [&](const std::string& name, const std::string& narration) {
    std::string text = R"({"objects": [
      {"name": "music", "tag": "music", "survives": true,
       "components": [{"class": "AudioSource", "clip": "audio/music.ogg", "loop": true, "playOnAwake": true}]},
      {"name": "narrator", "components": [{"class": "AudioSource", "clip": ")" + narration + R"(", "playOnAwake": true}]}
    ]})";
    std::string err = w.scenes().loadFromText(SceneText{text, name + ".json", nullptr}, name);
    ASSERT_EQ(err, "");
  };
  scene("menu", "audio/half.wav");
  w.runFrame();
  auto sources = w.findComponents<AudioSource>();
  ASSERT_EQ(sources.size(), 2u);
  // Relies on the sources coming back in the order the scene lists them, music first.
  AudioSource* music = sources[0];
  AudioSource* narrator = sources[1];
  EXPECT_EQ(mixer.soundingChannels(music->sourceId()), 1);
  EXPECT_EQ(mixer.soundingChannels(narrator->sourceId()), 1);
  // Kept by value, since the narrator goes away with its scene and its pointer must not be used
  // after the next load.
  uint64_t oldNarrator = narrator->sourceId();

  // The next scene brings its own music object; the first one lives on and is not restarted.
  scene("game", "audio/one.ogg");
  w.runFrame();
  auto musics = w.findAllWithTag("music");
  ASSERT_EQ(musics.size(), 2u) << "without DontDestroy both exist; the surviving one is first";
  EXPECT_EQ(musics[0]->getComponent<AudioSource>(), music);
  // A restarted clip would also show one sounding channel; only the count of plays tells the two
  // apart.
  EXPECT_EQ(mixer.plays[music->sourceId()], 1);
  EXPECT_EQ(mixer.soundingChannels(music->sourceId()), 1);
  EXPECT_EQ(mixer.soundingChannels(oldNarrator), 0) << "the old scene's narration ended with it";

  music->pause();
  EXPECT_EQ(mixer.pausedChannels(music->sourceId()), 1);
  music->unPause();
  EXPECT_EQ(mixer.pausedChannels(music->sourceId()), 0);
  // The volume is a plain field that the mixer gets in the next frame, whereas pause, unPause and
  // stop show at once.
  music->volume = 0.5f;
  w.runFrame();
  EXPECT_EQ(mixer.mixerVolume(music->sourceId()), 64);
  music->stop();
  EXPECT_EQ(mixer.soundingChannels(music->sourceId()), 0);
  // The world lets go of the mixer before it is cleared, and the fixture closes the mixer only
  // afterwards.
  w.setAudioOut(nullptr);
  w.clearAll();
}

// The window's mix ducks as the recorder does: the music's channel volume goes down in steps
// while a voice channel sounds, and up again once it has stopped; the mutes act at once.
TEST_F(MixerTest, TheMusicChannelDucksUnderTheVoiceChannelAndTheMutesAct) {
  auto music = clip("audio/music.ogg");
  auto voice = clip("audio/one.ogg");
  mixer.setRole(1, AudioRole::Music);
  mixer.play(1, *music, true, 1, 0);
  mixer.setRole(2, AudioRole::Voice);
  mixer.play(2, *voice, false, 1, 0);
  ASSERT_EQ(mixer.mixerVolume(1), 128);
  // The ducked gain in the mixer's own units, rounded to the nearest of its 128 steps.
  const int ducked = static_cast<int>(std::lround(MixLevels::kDuckedGain * 128));
  std::vector<int> seen;
  // Time moves only through advance(): twelve steps of 1/60 s make 0.2 s. The volume must reach
  // the ducked level by the last step and fall at each one, so a ramp that ends early fails as
  // well.
  for (int i = 0; i < 12; ++i) {
    mixer.advance(1.0 / 60);
    seen.push_back(mixer.mixerVolume(1));
  }
  EXPECT_EQ(mixer.mixerVolume(2), 128) << "the voice itself is not ducked";
  EXPECT_EQ(seen.back(), ducked);
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_LT(seen[i], seen[i - 1]) << i;
    EXPECT_LE(seen[i - 1] - seen[i], 10) << "a ramp, not a jump";
  }
  mixer.stop(2);
  // One step after the voice stops the music must be on its way up but not yet back; twelve more
  // bring it to 128.
  mixer.advance(1.0 / 60);
  EXPECT_GT(mixer.mixerVolume(1), ducked);
  EXPECT_LT(mixer.mixerVolume(1), 128);
  for (int i = 0; i < 12; ++i) mixer.advance(1.0 / 60);
  EXPECT_EQ(mixer.mixerVolume(1), 128);

  mixer.setRole(3, AudioRole::Effect);
  mixer.play(3, *voice, false, 0.5f, 0);
  // The first flag silences the music alone, the second every role checked here, music included.
  // No advance() comes between, so neither waits for a ramp, and clearing both brings back 128 and
  // 0.5 * 128 = 64.
  mixer.setMutes(true, false);
  EXPECT_EQ(mixer.mixerVolume(1), 0);
  EXPECT_EQ(mixer.mixerVolume(3), 64);
  mixer.setMutes(false, true);
  EXPECT_EQ(mixer.mixerVolume(1), 0);
  EXPECT_EQ(mixer.mixerVolume(3), 0);
  mixer.setMutes(false, false);
  EXPECT_EQ(mixer.mixerVolume(1), 128);
  EXPECT_EQ(mixer.mixerVolume(3), 64);
}

}  // namespace
}  // namespace mv
