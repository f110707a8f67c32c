// The facts of a plain WAV file read straight from its header, without libsndfile: the engine's
// own sounds and narration clips are such files, and reading them this way lets a lesson run
// without loading libsndfile and its codec libraries at all, and a packaged sound be known
// without unpacking it. Only layouts libsndfile reads the same way are taken: a RIFF/WAVE file
// whose "fmt " chunk states PCM of 8, 16, 24 or 32 bits or floats of 32 or 64 bits (also in the
// extensible layout) and comes before the "data" chunk, with other chunks between; a data chunk
// longer than the file counts what the file holds. For anything else the reader says nothing
// and the caller asks libsndfile, so every file gets libsndfile's answer either way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

namespace mv {

struct PlainWav {
  int channels = 0;
  int sampleRate = 0;
  int64_t frames = 0;
};

// How much of a file's start the reader needs at most; a header longer than this is not plain.
inline constexpr size_t kPlainWavHeadBytes = 4096;

// `head` is the first bytes of a file of `fileSize` bytes (all of it when shorter than
// kPlainWavHeadBytes). Empty unless the file is a plain WAV with at least one frame.
std::optional<PlainWav> readPlainWav(const uint8_t* head, size_t headSize, uint64_t fileSize);

}  // namespace mv
