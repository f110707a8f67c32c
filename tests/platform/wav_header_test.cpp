// A plain WAV read from its header must give exactly what libsndfile gives for the same file, and
// every other file must be left to libsndfile: the reader either agrees or keeps out.
#include "platform/wav_header.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio_clip.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace mv {
namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void put16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void putChunk(Bytes& b, const char* tag, const Bytes& body, uint32_t statedSize) {
  b.insert(b.end(), tag, tag + 4);
  put32(b, statedSize);
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() & 1) b.push_back(0);
}

struct Format {
  uint16_t tag = 1, channels = 1;
  uint32_t rate = 44100;
  uint16_t bits = 16;
  int blockAlignDelta = 0;  // a header whose block size disagrees with its layout
  bool cbSize = false;      // the 18-byte form with an empty extension
};

Bytes fmtBody(const Format& f) {
  Bytes b;
  const uint16_t align = uint16_t(f.channels * (f.bits / 8) + f.blockAlignDelta);
  put16(b, f.tag);
  put16(b, f.channels);
  put32(b, f.rate);
  put32(b, f.rate * align);
  put16(b, align);
  put16(b, f.bits);
  if (f.cbSize) put16(b, 0);
  return b;
}

// A WAV file as a list of chunks after "RIFF....WAVE"; the RIFF size is the true one unless
// `riffDelta` says otherwise.
struct Chunk {
  const char* tag;
  Bytes body;
  int64_t sizeDelta = 0;  // stated size minus the body's real size
};

Bytes wavFile(const std::vector<Chunk>& chunks, int riffDelta = 0) {
  Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (const auto& c : chunks) putChunk(b, c.tag, c.body, uint32_t(int64_t(c.body.size()) + c.sizeDelta));
  const uint32_t riff = uint32_t(int64_t(b.size()) - 8 + riffDelta);
  for (int i = 0; i < 4; ++i) b[4 + i] = uint8_t(riff >> (8 * i));
  return b;
}

Bytes samples(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 37);
  return b;
}

void writeBytes(const fs::path& p, const Bytes& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the header reader says for a file, checked against libsndfile opening the same file: when
// the reader takes the file, libsndfile must agree to the frame. Returns whether it took it.
bool agreesWithLibsndfile(const fs::path& p) {
  const Bytes bytes = readBytes(p);
  auto wav = readPlainWav(bytes.data(), std::min(bytes.size(), kPlainWavHeadBytes), bytes.size());
  if (!wav) return false;
  SF_INFO info{};
  SNDFILE* f = sf_open(p.string().c_str(), SFM_READ, &info);
  EXPECT_NE(f, nullptr) << "libsndfile cannot read a file the header reader took: " << sf_strerror(nullptr);
  if (!f) return true;
  sf_close(f);
  EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
  EXPECT_EQ(wav->channels, info.channels);
  EXPECT_EQ(wav->sampleRate, info.samplerate);
  EXPECT_EQ(wav->frames, info.frames);
  return true;
}

TEST(PlainWav, TakesOnlyWhatLibsndfileReadsTheSameWay) {
  const Bytes fmt16 = fmtBody({});
  const Bytes list = {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 3, 0, 0, 0, 'm', 'v', 0};  // odd: padded
  struct Case {
    const char* what;
    Bytes file;
    bool plain;  // the reader must take it
  };
  const Case cases[] = {
      {"mono 16-bit", wavFile({{"fmt ", fmt16}, {"data", samples(2000)}}), true},
      {"stereo 8-bit at 8000 Hz", wavFile({{"fmt ", fmtBody({1, 2, 8000, 8})}, {"data", samples(3000)}}), true},
      {"24-bit at 48000 Hz", wavFile({{"fmt ", fmtBody({1, 1, 48000, 24})}, {"data", samples(3 * 700)}}), true},
      {"32-bit stereo", wavFile({{"fmt ", fmtBody({1, 2, 22050, 32})}, {"data", samples(8 * 99)}}), true},
      {"18-byte format chunk", wavFile({{"fmt ", fmtBody({.cbSize = true})}, {"data", samples(64)}}), true},
      {"a padded LIST chunk before the data", wavFile({{"fmt ", fmt16}, {"LIST", list}, {"data", samples(640)}}), true},
      {"one frame", wavFile({{"fmt ", fmt16}, {"data", samples(2)}}), true},
      {"data cut short", wavFile({{"fmt ", fmt16}, {"data", samples(500), 200}}, 200 + 0), true},
      {"RIFF size beyond the file", wavFile({{"fmt ", fmt16}, {"data", samples(500)}}, 64), true},
      {"RIFF size short of the file", wavFile({{"fmt ", fmt16}, {"data", samples(500)}}, -40), true},
      {"a half frame at the end", wavFile({{"fmt ", fmtBody({1, 2, 44100, 16})}, {"data", samples(402)}}), true},
      {"no frames", wavFile({{"fmt ", fmt16}, {"data", {}}}), false},
      {"no data chunk", wavFile({{"fmt ", fmt16}, {"LIST", list}}), false},
      {"data before the format", wavFile({{"data", samples(100)}, {"fmt ", fmt16}}), false},
      {"a chunk before the format", wavFile({{"JUNK", samples(28)}, {"fmt ", fmt16}, {"data", samples(100)}}), true},
      {"a fact chunk", wavFile({{"fmt ", fmt16}, {"fact", {50, 0, 0, 0}}, {"data", samples(100)}}), true},
      {"data followed by a chunk", wavFile({{"fmt ", fmt16}, {"data", samples(100)}, {"LIST", list}}), true},
      {"two format chunks", wavFile({{"fmt ", fmt16}, {"fmt ", fmt16}, {"data", samples(100)}}), false},
      {"float samples", wavFile({{"fmt ", fmtBody({3, 1, 44100, 32})}, {"data", samples(400)}}), true},
      {"extensible format", wavFile({{"fmt ", fmtBody({0xFFFE, 1, 44100, 16})}, {"data", samples(400)}}), false},
      {"12-bit samples", wavFile({{"fmt ", fmtBody({1, 1, 44100, 12})}, {"data", samples(400)}}), false},
      {"a block size against the layout", wavFile({{"fmt ", fmtBody({.blockAlignDelta = 2})}, {"data", samples(400)}}), false},
      {"no channels", wavFile({{"fmt ", fmtBody({1, 0, 44100, 16})}, {"data", samples(400)}}), false},
      {"300 channels", wavFile({{"fmt ", fmtBody({1, 300, 8000, 8})}, {"data", samples(3000)}}), false},
      {"a format chunk too short", wavFile({{"fmt ", Bytes(fmt16.begin(), fmt16.begin() + 14)}, {"data", samples(100)}}), false},
      {"a format chunk past the file", wavFile({{"fmt ", fmt16, 4000}}), false},
      {"RIFF without WAVE", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, false},
  };
  TempDir dir("plain-wav");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path p = dir.path() / "case.wav";
    writeBytes(p, c.file);
    EXPECT_EQ(agreesWithLibsndfile(p), c.plain);
  }
}

TEST(PlainWav, EveryBuiltSoundIsReadFromItsHeaderAsLibsndfileReadsIt) {
  int wavs = 0;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(MOLVAREN_BINARY_DIR) / "assets")) {
    if (e.path().extension() != ".wav") continue;
    SCOPED_TRACE(e.path().string());
    ++wavs;
    EXPECT_TRUE(agreesWithLibsndfile(e.path()));
    // The whole clip as the engine makes it: the same facts libsndfile's describe would give.
    std::string error;
    auto clip = decodeClipFile(e.path(), &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->container, "wav");
    EXPECT_EQ(clip->statedFrames, clip->frames);
    EXPECT_EQ(clip->duration, double(clip->frames) / clip->sampleRate);
  }
  // The built sounds and narration are WAV files; none found means the walk looked elsewhere.
  EXPECT_GT(wavs, 10);
}

}  // namespace
}  // namespace mv
