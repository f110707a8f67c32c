#include "platform/audio_clip.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

using mv::TempDir;

namespace fs = std::filesystem;

namespace {

const fs::path kNarration = fs::path(MOLVAREN_BINARY_DIR) / "assets/audio/narration/common";

std::vector<uint8_t> readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Writes `frames` frames of a quiet 440 Hz tone through libsndfile in the given container.
bool writeTone(const fs::path& p, int format, int channels, int rate, sf_count_t frames) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(p.string().c_str(), SFM_WRITE, &info);
  if (!f) return false;
  std::vector<float> buf(static_cast<size_t>(frames) * static_cast<size_t>(channels));
  for (sf_count_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      buf[static_cast<size_t>(i * channels + c)] =
          0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / rate));
  sf_count_t written = sf_writef_float(f, buf.data(), frames);
  sf_close(f);
  return written == frames;
}

int run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

TEST(AudioClip, GeneratedNarrationClipHasItsRealLength) {
  // The manifest's frame count comes from Python's wave reader, independent of libsndfile.
  std::ifstream manifestFile(kNarration / "manifest.json");
  ASSERT_TRUE(manifestFile) << "narration was not generated under " << kNarration;
  auto manifest = nlohmann::json::parse(manifestFile);
  ASSERT_FALSE(manifest["clips"].empty());

  for (const auto& entry : manifest["clips"]) {
    const fs::path wav = kNarration / entry["file"].get<std::string>();
    std::string error;
    auto clip = mv::decodeClipFile(wav, &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->name, entry["name"].get<std::string>());
    EXPECT_EQ(clip->path, wav);
    EXPECT_EQ(clip->frames, entry["frames"].get<int64_t>());
    EXPECT_EQ(clip->sampleRate, entry["sampleRate"].get<int>());
    EXPECT_EQ(clip->channels, 1);
    EXPECT_GT(clip->duration, 0.3) << "a spoken word lasts longer than this";
    EXPECT_DOUBLE_EQ(clip->duration, static_cast<double>(clip->frames) / clip->sampleRate);
    EXPECT_TRUE(clip->bytes.empty()) << "file clips must not hold their bytes";
  }
}

TEST(AudioClip, BytesDecodeLikeTheFileAndAreKept) {
  const fs::path wav = kNarration / "afarin.wav";
  std::string error;
  auto fromFile = mv::decodeClipFile(wav, &error);
  ASSERT_TRUE(fromFile) << error;

  auto bytes = readBytes(wav);
  const size_t size = bytes.size();
  auto fromBytes = mv::decodeClipBytes("praise", std::move(bytes), &error);
  ASSERT_TRUE(fromBytes) << error;
  EXPECT_EQ(fromBytes->name, "praise");
  EXPECT_TRUE(fromBytes->path.empty());
  EXPECT_EQ(fromBytes->bytes.size(), size);
  EXPECT_EQ(fromBytes->frames, fromFile->frames);
  EXPECT_EQ(fromBytes->sampleRate, fromFile->sampleRate);
  EXPECT_EQ(fromBytes->channels, fromFile->channels);
  EXPECT_DOUBLE_EQ(fromBytes->duration, fromFile->duration);
}

TEST(AudioClip, KnownLengthsInEveryContainer) {
  struct Case {
    const char* file;
    int format;
    int channels;
    int rate;
    sf_count_t frames;
    double seconds;
    const char* container;
  };
  const Case cases[] = {
      {"half.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 22050, 0.5, "wav"},
      {"stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 72000, 1.5, "wav"},
      {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 22050, 5513, 5513.0 / 22050, "wav"},
      {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100, 30870, 0.7, "flac"},
      {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, 44100, 1.0, "ogg"},
      {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 44100, 33075, 0.75, "mpeg"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path p = dir.path() / c.file;
    ASSERT_TRUE(writeTone(p, c.format, c.channels, c.rate, c.frames));
    std::string error;
    auto clip = mv::decodeClipFile(p, &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->frames, c.frames);
    EXPECT_EQ(clip->channels, c.channels);
    EXPECT_EQ(clip->sampleRate, c.rate);
    EXPECT_NEAR(clip->duration, c.seconds, 1e-12);
    EXPECT_EQ(clip->container, c.container);
    // Every one of these writers states its length in the header (an MP3 in its Info frame).
    EXPECT_EQ(clip->statedFrames, c.frames);

    auto fromBytes = mv::decodeClipBytes(c.file, readBytes(p), &error);
    ASSERT_TRUE(fromBytes) << error;
    EXPECT_EQ(fromBytes->frames, c.frames);
    EXPECT_NEAR(fromBytes->duration, c.seconds, 1e-12);
  }
}

// Files from another encoder than libsndfile's own. Returns false when this sox cannot write `ext`.
bool checkSoxFile(const std::string& ext) {
  // sox lists the formats it can handle; Debian's sox lacks MP3 unless libsox-fmt-mp3 is there.
  if (run("sox -h | grep '^AUDIO FILE FORMATS:.* " + ext + "\\b'") != 0) return false;
  TempDir dir;
  const fs::path p = dir.path() / ("sox." + ext);
  EXPECT_EQ(run("sox -n -r 32000 -c 1 '" + p.string() + "' synth 1.25 sine 330 vol 0.3"), 0);
  std::string error;
  auto clip = mv::decodeClipFile(p, &error);
  EXPECT_TRUE(clip) << error;
  if (!clip) return true;
  EXPECT_EQ(clip->sampleRate, 32000);
  EXPECT_EQ(clip->frames, 40000);
  EXPECT_NEAR(clip->duration, 1.25, 1e-12);
  return true;
}

TEST(AudioClip, OggMadeBySox) { EXPECT_TRUE(checkSoxFile("ogg")) << "sox cannot write ogg"; }

TEST(AudioClip, Mp3MadeBySox) {
  if (!checkSoxFile("mp3")) {
    GTEST_SKIP() << "this sox cannot write MP3 (libsox-fmt-mp3 is not installed); MP3 decoding "
                    "is still covered by the libsndfile-written file in KnownLengthsInEveryContainer";
  }
}

TEST(AudioClip, BadInputGivesErrorTextNotAClip) {
  TempDir dir;
  const fs::path wav = dir.path() / "good.wav";
  ASSERT_TRUE(writeTone(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 4410));
  auto good = readBytes(wav);
  const fs::path headerOnly = dir.path() / "header-only.wav";
  ASSERT_TRUE(writeTone(headerOnly, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0));

  std::vector<uint8_t> random(4096);
  uint32_t state = 12345;
  for (auto& b : random) b = static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
  std::vector<uint8_t> fakeMp3 = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 10};
  fakeMp3.insert(fakeMp3.end(), random.begin(), random.end());
  const std::string text = "this is not a sound at all, only some words";

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"text", std::vector<uint8_t>(text.begin(), text.end())},
      {"random", random},
      {"id3 then noise", fakeMp3},
      {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {"no frames", readBytes(headerOnly)},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_EQ(mv::decodeClipBytes(c.what, c.bytes, &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find(c.what), std::string::npos) << "the error names the clip: " << error;

    const fs::path p = dir.path() / "bad.bin";
    writeBytes(p, c.bytes);
    error.clear();
    EXPECT_EQ(mv::decodeClipFile(p, &error), nullptr);
    EXPECT_NE(error.find(p.string()), std::string::npos) << error;
  }

  std::string error;
  EXPECT_EQ(mv::decodeClipFile(dir.path() / "missing.wav", &error), nullptr);
  EXPECT_NE(error.find("missing.wav"), std::string::npos);
  error.clear();
  EXPECT_EQ(mv::decodeClipFile(dir.path(), &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(mv::decodeClipBytes("x", {1, 2, 3}, nullptr), nullptr) << "a null error is allowed";
}

TEST(ClipCache, DecodesAFileOnceUntilItChanges) {
  TempDir dir;
  const fs::path p = dir.path() / "shared.wav";
  ASSERT_TRUE(writeTone(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 22050));

  mv::ClipCache cache;
  std::string error;
  auto first = cache.get(p, &error);
  ASSERT_TRUE(first) << error;
  auto second = cache.get(p);
  auto sameFileOtherSpelling = cache.get(dir.path() / "." / "shared.wav");
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(first.get(), sameFileOtherSpelling.get());
  EXPECT_EQ(cache.decodeCount(), 1u);
  EXPECT_EQ(cache.size(), 1u);

  // A replaced file (a package stored again) is decoded again, with its new length.
  ASSERT_TRUE(writeTone(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 44100));
  auto replaced = cache.get(p, &error);
  ASSERT_TRUE(replaced) << error;
  EXPECT_NE(replaced.get(), first.get());
  EXPECT_DOUBLE_EQ(replaced->duration, 1.0);
  EXPECT_DOUBLE_EQ(first->duration, 0.5) << "holders of the old clip keep what they had";
  EXPECT_EQ(cache.decodeCount(), 2u);

  // A failure is reported each time and not remembered: the file may appear later.
  const fs::path later = dir.path() / "later.wav";
  error.clear();
  EXPECT_EQ(cache.get(later, &error), nullptr);
  EXPECT_FALSE(error.empty());
  ASSERT_TRUE(writeTone(later, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 22050, 11025));
  auto appeared = cache.get(later, &error);
  ASSERT_TRUE(appeared) << error;
  EXPECT_DOUBLE_EQ(appeared->duration, 0.5);
  EXPECT_EQ(cache.size(), 2u);

  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_NE(cache.get(p).get(), replaced.get()) << "a cleared cache decodes afresh";
}

}  // namespace
