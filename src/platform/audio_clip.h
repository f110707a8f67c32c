// Decoded sound clips: what an audio source needs to know about a clip (its real length) without
// holding the samples. Playback backends decode again themselves; the headless backend only needs
// the duration to drive "is playing" from the engine clock.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/wav_header.h"

namespace mv {

struct AudioClip {
  std::string name;
  std::filesystem::path path;  // empty for clips decoded from memory
  double duration = 0.0;       // seconds: frames / sampleRate
  int channels = 0;
  int sampleRate = 0;
  int64_t frames = 0;
  // The frames the file's own header states (an MP3's Xing or Info frame, a WAV's data size); 0
  // when it states none. More stated than decoded is a file cut short.
  int64_t statedFrames = 0;
  // What the bytes are: "wav", "ogg", "flac", "mpeg" (MP3 and the other MPEG audio layers), or
  // "other" for whatever else libsndfile reads. A reply that should be an MP3 is judged by it.
  std::string container;
  // Kept only when loaded from memory, so a backend can play them. Mutable: the clip a backend
  // is handed (const) may still have to fetch them.
  mutable std::vector<uint8_t> bytes;
  // A clip of a package described from its header alone has no bytes yet: a backend that plays
  // it reads them through this on first ask (see playBytes).
  mutable std::function<std::optional<std::vector<uint8_t>>()> fetchBytes;

  // The bytes a backend plays from memory: `bytes`, read first through `fetchBytes` when they
  // are not there yet (empty when that read fails).
  const std::vector<uint8_t>& playBytes() const;
};

// The facts of a plain WAV (PCM or float samples, also in the extensible layout) from the first
// bytes of the file and the file's whole size, exactly as decoding the file would state them; a
// data chunk longer than the file counts what the file holds. Null for anything else (another
// container, a layout or sample format left to libsndfile, no frames): the caller then decodes,
// which gives the same result or the same refusal as always. Playing needs no more than this in
// a headless run, so its sounds are never decoded.
std::shared_ptr<AudioClip> describeWavHead(std::string name, const uint8_t* head, size_t headSize,
                                           uint64_t totalSize);

// WAV, OGG (Vorbis/Opus), FLAC and MP3, or whatever else the installed libsndfile reads. On failure
// returns null and, if `error` is given, a readable reason; never throws for bad input.
std::shared_ptr<AudioClip> decodeClipFile(const std::filesystem::path& path, std::string* error);
std::shared_ptr<AudioClip> decodeClipBytes(std::string name, std::vector<uint8_t> bytes,
                                           std::string* error);

// Clips by file, so that a clip shared by many sources is decoded once. An entry is decoded again
// when the file's size or modification time changes (a package or narration file replaced on
// disk). Failures are not remembered: a file that appears later is picked up on the next ask.
class ClipCache {
 public:
  std::shared_ptr<AudioClip> get(const std::filesystem::path& path, std::string* error = nullptr);
  void clear();
  size_t size() const;
  // How many times a file was actually decoded; lets callers and tests see the cache working.
  size_t decodeCount() const;

 private:
  struct Entry {
    std::shared_ptr<AudioClip> clip;
    std::uintmax_t fileSize = 0;
    std::filesystem::file_time_type modified;
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  size_t decodes_ = 0;
};

}  // namespace mv
