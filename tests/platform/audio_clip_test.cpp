/*
 * Checks how clips are described and decoded, by path and from bytes in memory, against lengths
 * that come from elsewhere: a JSON manifest, tones written through libsndfile, files made by sox,
 * and WAV images assembled byte by byte. The WAV header reader is held to the answer libsndfile
 * gives for the same bytes, be it a length or a refusal. Later tests cover fetching the bytes of a
 * clip described from its head, and a cache that shares decoded clips until a file changes.
 * Scratch files live in a TempDir local to the test or helper that needs them.
 */
#include "platform/audio_clip.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>

#include "support/temp_dir.h"

using mv::TempDir;

namespace fs = std::filesystem;

namespace {

// Read from the build tree, so the narration has to be generated there before the two tests that
// use it can pass.
const fs::path kNarration = fs::path(MOLVAREN_BINARY_DIR) / "assets/audio/narration/common";

// Reads through the stream buffer, so no byte is skipped as whitespace. A file that cannot be
// opened gives an empty vector, not an error.
std::vector<uint8_t> readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. Two tests write the same path again for each case, so a short
// case must not keep the tail of a longer one before it.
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
  // libsndfile takes interleaved samples: with two channels, channel 1 of frame 3 sits at index 3
  // * 2 + 1 = 7. With zero frames the buffer is empty and the file gets a header without sound,
  // which the bad-input test uses.
  std::vector<float> buf(static_cast<size_t>(frames) * static_cast<size_t>(channels));
  for (sf_count_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      buf[static_cast<size_t>(i * channels + c)] =
          0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / rate));
  // The result counts frames, not samples, so it compares directly with `frames`; a short write
  // makes the function return false.
  sf_count_t written = sf_writef_float(f, buf.data(), frames);
  sf_close(f);
  return written == frames;
}

// Returns what std::system gives, 0 for success. The redirection lands at the end of the string,
// so in a pipeline it applies to the last command, whose exit status is also the one that counts.
int run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

TEST(AudioClip, GeneratedNarrationClipHasItsRealLength) {
  // The manifest's frame count comes from Python's wave reader, independent of libsndfile.
  std::ifstream manifestFile(kNarration / "manifest.json");
  ASSERT_TRUE(manifestFile) << "narration was not generated under " << kNarration;
  auto manifest = nlohmann::json::parse(manifestFile);
  // An empty list would let the loop below pass with nothing tested. A missing "clips" key is
  // caught too, because operator[] then yields a null value, which counts as empty.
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
  // Taken now because the vector is moved into the decoder on the next line.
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

// Writes a tone of known length for each case, then decodes it by path and from memory. The lossy
// formats must give back the exact frame count too, so padding added by an encoder must not show
// up in `frames`.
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
  // `seconds` is frames over rate: 72000 / 48000 = 1.5 counts stereo frames, not the 144000
  // samples. The 5513-frame case gives no round figure, about 0.25002 s, so a rounded duration
  // would miss the 1e-12 tolerance.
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
  // 1.25 s at 32000 Hz makes the 40000 frames expected below. A failed sox run is recorded without
  // returning, so the decoder's own error text is reported as well.
  EXPECT_EQ(run("sox -n -r 32000 -c 1 '" + p.string() + "' synth 1.25 sine 330 vol 0.3"), 0);
  std::string error;
  auto clip = mv::decodeClipFile(p, &error);
  EXPECT_TRUE(clip) << error;
  // The failure is already recorded. Returning true keeps the MP3 test from taking it for a
  // missing encoder and skipping.
  if (!clip) return true;
  EXPECT_EQ(clip->sampleRate, 32000);
  EXPECT_EQ(clip->frames, 40000);
  EXPECT_NEAR(clip->duration, 1.25, 1e-12);
  return true;
}

// Ogg support is required: a sox without it fails this test, while the MP3 test skips.
TEST(AudioClip, OggMadeBySox) { EXPECT_TRUE(checkSoxFile("ogg")) << "sox cannot write ogg"; }

TEST(AudioClip, Mp3MadeBySox) {
  if (!checkSoxFile("mp3")) {
    GTEST_SKIP() << "this sox cannot write MP3 (libsox-fmt-mp3 is not installed); MP3 decoding "
                    "is still covered by the libsndfile-written file in KnownLengthsInEveryContainer";
  }
}

// Sends each bad input through both decoders. Each must return null and say what it refused: the
// bytes decoder names the clip, the file decoder gives the path.
TEST(AudioClip, BadInputGivesErrorTextNotAClip) {
  TempDir dir;
  const fs::path wav = dir.path() / "good.wav";
  ASSERT_TRUE(writeTone(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 4410));
  auto good = readBytes(wav);
  // A well-formed file with zero frames is refused as well, since it holds nothing to play.
  const fs::path headerOnly = dir.path() / "header-only.wav";
  ASSERT_TRUE(writeTone(headerOnly, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0));

  std::vector<uint8_t> random(4096);
  uint32_t state = 12345;
  // The fixed seed and the wrapping uint32_t arithmetic give the same noise on each run. The top
  // byte is used because the low bits of such a generator repeat in short cycles.
  for (auto& b : random) b = static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
  std::vector<uint8_t> fakeMp3 = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 10};
  fakeMp3.insert(fakeMp3.end(), random.begin(), random.end());
  const std::string text = "this is not a sound at all, only some words";

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The truncated case keeps 20 bytes: the 12-byte RIFF header, then the 4-byte id and 4-byte size
  // of the first chunk, with none of its body.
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
    // Cleared so that the path found below can come only from the file decoder.
    error.clear();
    EXPECT_EQ(mv::decodeClipFile(p, &error), nullptr);
    EXPECT_NE(error.find(p.string()), std::string::npos) << error;
  }

  std::string error;
  EXPECT_EQ(mv::decodeClipFile(dir.path() / "missing.wav", &error), nullptr);
  EXPECT_NE(error.find("missing.wav"), std::string::npos);
  error.clear();
  // A directory does exist, so a check for existence alone would let it through.
  EXPECT_EQ(mv::decodeClipFile(dir.path(), &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(mv::decodeClipBytes("x", {1, 2, 3}, nullptr), nullptr) << "a null error is allowed";
}

// WAV files made byte by byte, for the layouts the header reader takes and those it leaves to
// libsndfile.
struct Chunk {
  std::string id;
  std::vector<uint8_t> body;
  // A stated size above the real one lets a case claim more data than it holds. As 0 means the
  // body's own size, a chunk with a body cannot state 0.
  uint32_t statedSize = 0;  // 0: the body's own size
};

// Appends the low 16 bits, low byte first, as RIFF stores numbers: 0x5622 becomes 22 56. Higher
// bits are dropped.
void put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
// The low half goes first, so 22050 (0x00005622) becomes 22 56 00 00.
void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}

// A "fmt " body; `extensible` writes the 40-byte layout with the tag as its sub-format.
std::vector<uint8_t> fmtBody(uint16_t tag, int channels, int rate, int bits, bool extensible = false, int blockAlign = -1) {
  std::vector<uint8_t> f;
  // The default is the size of one frame in bytes: 2 channels of 16 bits give 4. The integer
  // division gives 1 for 12 bits and 0 for 4 bits, so the cases with those depths pass their own
  // value.
  const int align = blockAlign >= 0 ? blockAlign : channels * (bits / 8);
  put16(f, extensible ? 0xFFFE : tag);
  put16(f, static_cast<uint32_t>(channels));
  put32(f, static_cast<uint32_t>(rate));
  put32(f, static_cast<uint32_t>(rate * align));
  put16(f, static_cast<uint32_t>(align));
  put16(f, static_cast<uint32_t>(bits));
  if (extensible) {
    // Counts the bytes after this field: 2 for the bits, 4 for the channel mask, 2 for the tag and
    // 14 for the tail. With the 16 bytes above and the field's own 2, that makes 40.
    put16(f, 22);
    put16(f, static_cast<uint32_t>(bits));
    put32(f, channels == 1 ? 0x4 : 0x3);
    put16(f, tag);
    const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    f.insert(f.end(), std::begin(tail), std::end(tail));
  }
  return f;
}

// Lays the chunks out in the given order, so a case can put "data" before "fmt ". `form` must have
// at least four characters; the first four are used.
std::vector<uint8_t> riff(const std::vector<Chunk>& chunks, const char* form = "WAVE") {
  std::vector<uint8_t> body(form, form + 4);
  for (const auto& c : chunks) {
    body.insert(body.end(), c.id.begin(), c.id.end());
    put32(body, c.statedSize ? c.statedSize : static_cast<uint32_t>(c.body.size()));
    body.insert(body.end(), c.body.begin(), c.body.end());
    // Chunks start at even offsets. The pad byte is not part of the stated size: the 3-byte "note"
    // body states 3 but takes up 4.
    if (c.body.size() % 2 != 0) body.push_back(0);
  }
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  // Covers the form type and the chunks, not the 8 bytes before them. It counts the bytes really
  // present, even when a chunk states more.
  put32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Repeatable filler: byte i is i * 37 cut to 7 bits, so the bytes begin 0, 37, 74, 111, 20.
std::vector<uint8_t> samples(size_t bytes) {
  std::vector<uint8_t> v(bytes);
  for (size_t i = 0; i < bytes; ++i) v[i] = static_cast<uint8_t>((i * 37) & 0x7F);
  return v;
}

// What libsndfile alone makes of a file, as the clip decoder has always judged it: its stated
// frames, or the frames decoded when it states none; nothing when it refuses or holds no frames.
struct Facts {
  int64_t frames = 0;
  int channels = 0;
  int rate = 0;
};
std::optional<Facts> libsndfileFacts(const fs::path& p) {
  // The zeroing matters: libsndfile expects `format` to be 0 when it opens a file for reading.
  SF_INFO info{};
  SNDFILE* f = sf_open(p.string().c_str(), SFM_READ, &info);
  if (!f) return std::nullopt;
  sf_count_t frames = info.frames;
  if (frames <= 0) {
    // sf_readf_short counts frames but stores one short per channel, so 4096 stereo frames need
    // room for 8192 shorts.
    std::vector<short> buf(4096 * static_cast<size_t>(std::max(info.channels, 1)));
    for (sf_count_t got; (got = sf_readf_short(f, buf.data(), 4096)) > 0;) frames += got;
  }
  sf_close(f);
  if (frames <= 0) return std::nullopt;
  return Facts{frames, info.channels, info.samplerate};
}

// Takes the expected answer for each image from libsndfile at run time, so the table holds no
// lengths. The header reader may decline a file, but whatever it accepts has to match.
TEST(AudioClip, WavHeadersGiveTheLengthDecodingGivesOrTheSameRefusal) {
  const auto pcm16 = fmtBody(1, 1, 22050, 16);
  const Chunk list{"LIST", {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 4, 0, 0, 0, 't', 'e', 's', 't'}};
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool readFromHead;  // the header reader answers without libsndfile
  };
  // "data cut short" states 4000 bytes, 2000 frames of 2 bytes, but holds 3000, or 1500 frames.
  // "data cut inside a frame" holds 282 of its stated 400 bytes: 70 frames of 4 bytes and half of
  // the next. A false flag says that the header reader must decline; libsndfile may still open the
  // file.
  const Case cases[] = {
      {"pcm16 mono", riff({{"fmt ", pcm16}, {"data", samples(2 * 2205)}}), true},
      {"pcm8 stereo", riff({{"fmt ", fmtBody(1, 2, 8000, 8)}, {"data", samples(2 * 800)}}), true},
      {"pcm24", riff({{"fmt ", fmtBody(1, 1, 48000, 24)}, {"data", samples(3 * 4800)}}), true},
      {"pcm32 stereo", riff({{"fmt ", fmtBody(1, 2, 44100, 32)}, {"data", samples(8 * 441)}}), true},
      {"float32", riff({{"fmt ", fmtBody(3, 1, 16000, 32)}, {"data", std::vector<uint8_t>(4 * 1600)}}), true},
      {"float64 stereo", riff({{"fmt ", fmtBody(3, 2, 16000, 64)}, {"data", std::vector<uint8_t>(16 * 160)}}), true},
      {"extensible pcm", riff({{"fmt ", fmtBody(1, 2, 44100, 16, true)}, {"data", samples(4 * 4410)}}), true},
      {"extensible float", riff({{"fmt ", fmtBody(3, 1, 32000, 32, true)}, {"data", std::vector<uint8_t>(4 * 320)}}), true},
      {"fmt with a size field", riff({{"fmt ", [&] { auto f = pcm16; put16(f, 0); return f; }()}, {"data", samples(2 * 100)}}), true},
      {"list before data", riff({{"fmt ", pcm16}, list, {"data", samples(2 * 300)}}), true},
      {"junk before fmt", riff({{"JUNK", std::vector<uint8_t>(28)}, {"fmt ", pcm16}, {"data", samples(2 * 300)}}), true},
      {"list after data", riff({{"fmt ", pcm16}, {"data", samples(2 * 300)}, list}), true},
      {"data cut short", riff({{"fmt ", pcm16}, {"data", samples(2 * 1500), 2 * 2000}}), true},
      {"data cut inside a frame", riff({{"fmt ", fmtBody(1, 2, 8000, 16)}, {"data", samples(4 * 70 + 2), 4 * 100}}), true},
      {"data before fmt", riff({{"data", samples(2 * 300)}, {"fmt ", pcm16}}), false},
      {"odd-sized chunk before data", riff({{"fmt ", pcm16}, {"note", {'a', 'b', 'c'}}, {"data", samples(2 * 300)}}), true},
      {"odd data size", riff({{"fmt ", fmtBody(1, 1, 8000, 8)}, {"data", samples(301)}}), false},
      {"block align not the frame size", riff({{"fmt ", fmtBody(1, 1, 8000, 16, false, 4)}, {"data", samples(400)}}), false},
      {"12-bit samples", riff({{"fmt ", fmtBody(1, 1, 8000, 12, false, 2)}, {"data", samples(400)}}), false},
      {"adpcm", riff({{"fmt ", fmtBody(2, 1, 8000, 4, false, 256)}, {"data", samples(512)}}), false},
      {"streaming size", riff({{"fmt ", pcm16}, {"data", samples(2 * 300), 0xFFFFFFFFu}}), false},
      {"no data chunk", riff({{"fmt ", pcm16}}), false},
      {"empty data", riff({{"fmt ", pcm16}, {"data", {}}}), false},
      {"cut inside fmt", [&] { auto b = riff({{"fmt ", pcm16}, {"data", samples(200)}}); b.resize(30); return b; }(), false},
      {"not wave", riff({{"fmt ", pcm16}, {"data", samples(200)}}, "AVI "), false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path p = dir.path() / "case.wav";
    writeBytes(p, c.bytes);
    const std::optional<Facts> want = libsndfileFacts(p);

    // The head's size comes first, then the whole file's; here the head is the whole file.
    auto fromHead = mv::describeWavHead(c.what, c.bytes.data(), c.bytes.size(), c.bytes.size());
    EXPECT_EQ(fromHead != nullptr, c.readFromHead);
    if (fromHead) {
      // Fatal, because the lines below dereference `want`.
      ASSERT_TRUE(want) << "the header reader accepted what libsndfile refuses";
      EXPECT_EQ(fromHead->frames, want->frames);
      EXPECT_EQ(fromHead->statedFrames, want->frames);
      EXPECT_EQ(fromHead->channels, want->channels);
      EXPECT_EQ(fromHead->sampleRate, want->rate);
      EXPECT_EQ(fromHead->container, "wav");
      EXPECT_DOUBLE_EQ(fromHead->duration, static_cast<double>(want->frames) / want->rate);
    }
    // The public decoders give libsndfile's answer whichever way they found it.
    std::string error;
    auto fromFile = mv::decodeClipFile(p, &error);
    auto fromBytes = mv::decodeClipBytes(c.what, c.bytes, &error);
    // Both checks are fatal because the loop below dereferences both clips once `want` holds a
    // value.
    ASSERT_EQ(fromFile != nullptr, want.has_value()) << error;
    ASSERT_EQ(fromBytes != nullptr, want.has_value()) << error;
    if (!want) continue;
    for (const auto* clip : {fromFile.get(), fromBytes.get()}) {
      EXPECT_EQ(clip->frames, want->frames);
      EXPECT_EQ(clip->channels, want->channels);
      EXPECT_EQ(clip->sampleRate, want->rate);
    }
    EXPECT_EQ(fromBytes->bytes, c.bytes) << "a clip from memory keeps its bytes to be played";
  }
}

TEST(AudioClip, ABackendFetchesTheBytesOfAClipDescribedFromItsHeadOnce) {
  const auto bytes = riff({{"fmt ", fmtBody(1, 1, 8000, 16)}, {"data", samples(2 * 800)}});
  // The image is 44 + 1600 = 1644 bytes and just the first 64 are passed. The 800 frames must
  // therefore follow from the sizes, 1600 bytes at 2 per frame, and not from reading the samples.
  auto clip = mv::describeWavHead("pkg:audio/a.wav", bytes.data(), 64, bytes.size());
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->frames, 800);
  EXPECT_TRUE(clip->bytes.empty());
  int fetches = 0;
  // Hands over a copy of `bytes` and counts its calls, so two playBytes calls can be seen to cost
  // one fetch. It captures locals by reference and must not be called after this scope.
  clip->fetchBytes = [&] {
    ++fetches;
    return std::optional<std::vector<uint8_t>>(bytes);
  };
  EXPECT_EQ(clip->playBytes(), bytes);
  EXPECT_EQ(clip->playBytes(), bytes);
  EXPECT_EQ(fetches, 1);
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
  // A redundant "." in the path names the same file, so it must reach the same entry and not add
  // one.
  auto sameFileOtherSpelling = cache.get(dir.path() / "." / "shared.wav");
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(first.get(), sameFileOtherSpelling.get());
  EXPECT_EQ(cache.decodeCount(), 1u);
  EXPECT_EQ(cache.size(), 1u);

  // A replaced file (a package stored again) is decoded again, with its new length.
  ASSERT_TRUE(writeTone(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 44100));
  // The new file differs in size too: 88200 bytes of samples against 44100.
  auto replaced = cache.get(p, &error);
  ASSERT_TRUE(replaced) << error;
  // `first` still holds the old clip, so its address cannot have been reused and a different
  // pointer proves a new object.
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
  // One entry per path: the replaced clip took over the entry of shared.wav and did not add a
  // third.
  EXPECT_EQ(cache.size(), 2u);

  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_NE(cache.get(p).get(), replaced.get()) << "a cleared cache decodes afresh";
}

}  // namespace
