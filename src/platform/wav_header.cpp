#include "platform/wav_header.h"

#include <algorithm>
#include <cstring>

namespace mv {
namespace {

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
bool isTag(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

constexpr uint16_t kWavePcm = 1;
constexpr uint16_t kWaveFloat = 3;
constexpr uint16_t kWaveExtensible = 0xFFFE;

// The sample layout of a "fmt " chunk, when it is one libsndfile reads as plain PCM or float
// samples of whole bytes: only then is the frame count the data size over the frame size.
struct Format {
  int channels = 0;
  int sampleRate = 0;
  int frameBytes = 0;
};

std::optional<Format> plainFormat(const uint8_t* f, uint32_t size) {
  if (size < 16) return std::nullopt;
  uint16_t tag = le16(f);
  const int channels = le16(f + 2);
  const uint32_t rate = le32(f + 4);
  const int blockAlign = le16(f + 12);
  const int bits = le16(f + 14);
  if (tag == kWaveExtensible) {
    // The sub-format's first two bytes are the plain tag; the other fourteen are the fixed tail
    // of the format GUIDs.
    static const uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    if (size < 40 || le16(f + 16) < 22 || std::memcmp(f + 26, kGuidTail, sizeof kGuidTail) != 0) return std::nullopt;
    tag = le16(f + 24);
  }
  const bool pcm = tag == kWavePcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  const bool floats = tag == kWaveFloat && (bits == 32 || bits == 64);
  if (!pcm && !floats) return std::nullopt;
  // The limits the clip decoder holds a file to: a file outside them goes to libsndfile and
  // gets the error it would get.
  if (channels < 1 || channels > 256 || rate < 1 || rate > 1'000'000) return std::nullopt;
  if (blockAlign != channels * (bits / 8)) return std::nullopt;
  return Format{channels, static_cast<int>(rate), blockAlign};
}

}  // namespace

// Walks the chunks up to the data chunk: "fmt " first, any chunks between (bodies padded to an
// even length). False for whatever else, however valid (data before its format, an odd data
// size, RF64, streaming writers' sizes of 0 or 0xFFFFFFFF): libsndfile decides those.
std::optional<PlainWav> readPlainWav(const uint8_t* head, size_t headSize, uint64_t fileSize) {
  const size_t n = std::min(headSize, kPlainWavHeadBytes);
  if (n < 12 || !isTag(head, "RIFF") || !isTag(head + 8, "WAVE")) return std::nullopt;
  std::optional<Format> format;
  for (size_t at = 12; at + 8 <= n;) {
    const uint8_t* chunk = head + at;
    const uint32_t size = le32(chunk + 4);
    const size_t body = at + 8;
    if (isTag(chunk, "data")) {
      if (!format || size == 0 || size == 0xFFFFFFFFu || (size & 1) != 0) return std::nullopt;
      const uint64_t held = std::min<uint64_t>(size, fileSize > body ? fileSize - body : 0);
      const auto frames = static_cast<int64_t>(held / static_cast<uint64_t>(format->frameBytes));
      if (frames <= 0) return std::nullopt;
      return PlainWav{format->channels, format->sampleRate, frames};
    }
    if (isTag(chunk, "fmt ")) {
      if (format || body + size > n || !(format = plainFormat(chunk + 8, size))) return std::nullopt;
    }
    at = body + size + (size & 1);
  }
  return std::nullopt;
}

}  // namespace mv
