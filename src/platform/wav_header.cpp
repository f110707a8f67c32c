#include "platform/wav_header.h"

#include <cstring>

namespace mv {
namespace {

uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
bool isTag(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

constexpr uint16_t kFormatPcm = 1;

// The "fmt " chunk of integer PCM with its block size and byte rate as the sample layout makes
// them: libsndfile would take another view of any other.
std::optional<PlainWav> readFormat(const uint8_t* body, uint32_t size) {
  if (size != 16 && !(size == 18 && le16(body + 16) == 0)) return std::nullopt;
  const uint16_t tag = le16(body), channels = le16(body + 2), blockAlign = le16(body + 12), bits = le16(body + 14);
  const uint32_t rate = le32(body + 4), byteRate = le32(body + 8);
  if (tag != kFormatPcm || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) return std::nullopt;
  // The limits libsndfile's own callers hold a clip to: a file outside them goes that way and
  // gets the error it would get.
  if (channels < 1 || channels > 256 || rate < 1 || rate > 1'000'000) return std::nullopt;
  if (blockAlign != channels * (bits / 8) || byteRate != rate * blockAlign) return std::nullopt;
  PlainWav wav;
  wav.channels = channels;
  wav.sampleRate = int(rate);
  wav.frames = blockAlign;  // the block size until the data chunk gives the count
  return wav;
}

}  // namespace

std::optional<PlainWav> readPlainWav(const uint8_t* head, size_t headSize, uint64_t fileSize) {
  if (headSize < 12 || headSize > fileSize || !isTag(head, "RIFF") || !isTag(head + 8, "WAVE")) return std::nullopt;
  if (uint64_t(le32(head + 4)) + 8 != fileSize) return std::nullopt;
  std::optional<PlainWav> format;
  for (size_t at = 12; at + 8 <= headSize;) {
    const uint8_t* chunk = head + at;
    const uint32_t size = le32(chunk + 4);
    const uint64_t body = at + 8;
    if (isTag(chunk, "data")) {
      const uint32_t block = format ? uint32_t(format->frames) : 0;
      if (!block || size == 0 || size % block != 0 || body + size != fileSize) return std::nullopt;
      format->frames = size / block;
      return format;
    }
    // Chunk bodies are padded to an even length.
    const uint64_t next = body + size + (size & 1);
    if (isTag(chunk, "fmt ")) {
      if (format || next > headSize) return std::nullopt;
      format = readFormat(head + body, size);
      if (!format) return std::nullopt;
    } else if (!isTag(chunk, "LIST") || !format) {
      return std::nullopt;
    }
    at = size_t(next);
  }
  return std::nullopt;
}

}  // namespace mv
