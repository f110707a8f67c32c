// The rendered sound effects as the game gets them: real files in the build, read back sample by
// sample. Children hear these constantly, so clicks, clipping or a seam in the music loop are
// faults, not matters of taste.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/audio_clip.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRecipe = fs::path(MOLVAREN_SOURCE_DIR) / "assets/sounds/sounds.json";
const fs::path kSfx = fs::path(MOLVAREN_BINARY_DIR) / "assets/audio/sfx";

struct Pcm {
  int rate = 0;
  int channels = 0;
  int format = 0;
  std::vector<int> samples;
};

Pcm readPcm(const fs::path& p) {
  Pcm pcm;
  SF_INFO info{};
  SNDFILE* f = sf_open(p.string().c_str(), SFM_READ, &info);
  if (!f) return pcm;
  pcm.rate = info.samplerate;
  pcm.channels = info.channels;
  pcm.format = info.format;
  std::vector<short> buf(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  sf_count_t got = sf_read_short(f, buf.data(), static_cast<sf_count_t>(buf.size()));
  sf_close(f);
  pcm.samples.assign(buf.begin(), buf.begin() + got);
  return pcm;
}

nlohmann::json recipe() {
  std::ifstream in(kRecipe);
  return nlohmann::json::parse(in);
}

TEST(Sounds, EveryRecipeIsRenderedCleanly) {
  auto sounds = recipe()["sounds"];
  ASSERT_FALSE(sounds.empty());
  for (const auto& [name, sound] : sounds.items()) {
    SCOPED_TRACE(name);
    const fs::path wav = kSfx / (name + ".wav");
    Pcm pcm = readPcm(wav);
    ASSERT_FALSE(pcm.samples.empty()) << "not rendered: " << wav;
    EXPECT_EQ(pcm.rate, 44100);
    EXPECT_EQ(pcm.channels, 1);
    EXPECT_EQ(pcm.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    int peak = 0;
    for (int v : pcm.samples) peak = std::max(peak, std::abs(v));
    const double wanted = sound.value("peak", 0.8) * 32767;
    EXPECT_NEAR(peak, wanted, 2.0) << "loudness follows the recipe and never clips";

    const bool loop = sound.value("loop", false);
    if (loop) {
      // Wrapped tails make the last sample lead into the first like any two neighbours.
      const auto& s = pcm.samples;
      const int seam = std::abs(s.front() - s.back());
      const int near = std::max(std::abs(s[1] - s[0]), std::abs(s[s.size() - 1] - s[s.size() - 2]));
      EXPECT_LE(seam, 3 * near + 8) << "the loop jumps where it wraps";
    } else {
      // Every note fades in from and out to silence: no click at either end.
      EXPECT_LE(std::abs(pcm.samples.front()), 1);
      EXPECT_LE(std::abs(pcm.samples.back()), 1);
    }

    std::string error;
    auto clip = mv::decodeClipFile(wav, &error);
    ASSERT_TRUE(clip) << error;
    if (sound.contains("beats")) {
      EXPECT_DOUBLE_EQ(clip->duration,
                       sound["beats"].get<double>() * 60.0 / sound.value("tempo", 120.0));
    } else if (sound.contains("length")) {
      EXPECT_DOUBLE_EQ(clip->duration, sound["length"].get<double>());
    }
  }
}

TEST(Sounds, EachSoundTheGameUsesHasAFittingLength) {
  struct Case {
    const char* name;
    double atLeast;
    double atMost;
  };
  // A click or coin tick that rings on would blur into the next one when they repeat quickly.
  const Case cases[] = {{"click", 0.02, 0.1}, {"coin", 0.1, 0.4},  {"pop", 0.05, 0.3},
                        {"chime", 0.5, 2.0},  {"oops", 0.3, 1.2},  {"swipe", 0.15, 0.6},
                        {"page", 0.1, 0.6},   {"win", 1.0, 4.0},   {"scroll", 0.4, 0.4},
                        {"music", 16.0, 16.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto clip = mv::decodeClipFile(kSfx / (std::string(c.name) + ".wav"), &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_GE(clip->duration, c.atLeast);
    EXPECT_LE(clip->duration, c.atMost);
  }
}

}  // namespace
