/*
 * Works out the length, channel count and sample rate of sounds from files or memory, and caches
 * file results. Both decode functions first try the header alone, which settles a plain WAV
 * without libsndfile; otherwise they open the sound with libsndfile and hand it to describe, which
 * checks it, counts frames where the header cannot be relied on, and closes it. Failure is a null
 * clip plus an optional error text. ClipCache sits on top of the file path and holds its mutex
 * while a clip is decoded.
 */
#include "platform/audio_clip.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <system_error>

#include "platform/wav_header.h"

namespace mv {
namespace {

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// libsndfile reads memory through these callbacks; the clip's own byte vector stays the owner.
struct MemoryReader {
  // Borrowed: the vector behind it must neither change nor go away while libsndfile has the sound
  // open.
  const uint8_t* data = nullptr;
  sf_count_t size = 0;
  sf_count_t pos = 0;
};

sf_count_t memLength(void* user) { return static_cast<MemoryReader*>(user)->size; }

// With size 100, SEEK_END and -10 lands on 90, and a target of 150 is clamped to 100. A negative
// target or unknown whence returns -1 and leaves the position alone.
sf_count_t memSeek(sf_count_t offset, int whence, void* user) {
  auto* m = static_cast<MemoryReader*>(user);
  sf_count_t base = 0;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = m->pos; break;
    case SEEK_END: base = m->size; break;
    default: return -1;
  }
  sf_count_t target = base + offset;
  if (target < 0) return -1;
  m->pos = std::min(target, m->size);
  return m->pos;
}

// Gives a short read at the end: with 10 bytes left, a request for 4096 returns 10, and the next
// returns 0, which libsndfile takes as the end.
sf_count_t memRead(void* ptr, sf_count_t count, void* user) {
  auto* m = static_cast<MemoryReader*>(user);
  if (count <= 0 || m->pos >= m->size) return 0;
  sf_count_t n = std::min(count, m->size - m->pos);
  std::memcpy(ptr, m->data + m->pos, static_cast<size_t>(n));
  m->pos += n;
  return n;
}

// Only there to fill the callback table; the sound is opened with SFM_READ.
sf_count_t memWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t memTell(void* user) { return static_cast<MemoryReader*>(user)->pos; }

// Frame counts in MP3 headers are estimates unless an encoder wrote exact gapless data, and some
// writers (streams, crashed recorders) leave the count out altogether; counting decoded frames is
// the only figure that matches what a player will actually play.
bool mustCountFrames(const SF_INFO& info) {
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) return true;
  // A count of zero, or one near the type's maximum, means that the length is unknown.
  return info.frames <= 0 || info.frames >= std::numeric_limits<sf_count_t>::max() / 2;
}

// Reads from the current position to the end, so it needs a freshly opened file and leaves it used
// up. A frame is one sample per channel: stereo needs 4096 * 2 = 8192 shorts of scratch.
sf_count_t countFrames(SNDFILE* file, int channels) {
  constexpr sf_count_t kChunk = 4096;
  std::vector<short> scratch(static_cast<size_t>(kChunk) * static_cast<size_t>(channels));
  sf_count_t total = 0;
  for (;;) {
    sf_count_t got = sf_readf_short(file, scratch.data(), kChunk);
    // Zero comes back at the end of the data and on a decoding error alike; the caller tells them
    // apart with sf_error.
    if (got <= 0) break;
    total += got;
  }
  return total;
}

const char* containerName(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64: return "wav";
    case SF_FORMAT_OGG: return "ogg";
    case SF_FORMAT_FLAC: return "flac";
    case SF_FORMAT_MPEG: return "mpeg";
    default: return "other";
  }
}

void setFacts(AudioClip& clip, const char* container, int channels, int sampleRate, int64_t frames) {
  clip.container = container;
  clip.channels = channels;
  clip.sampleRate = sampleRate;
  clip.frames = frames;
  // For example, 66150 frames at 44100 Hz last 1.5 seconds. The caller must have ruled out a zero
  // rate.
  clip.duration = static_cast<double>(frames) / static_cast<double>(sampleRate);
}

// Reads the stream's facts into `clip` and closes `file`.
bool describe(SNDFILE* file, SF_INFO info, const std::string& what, AudioClip& clip,
              std::string* error) {
  // Closes the sound on every return below, so callers must not touch the handle again.
  struct Closer {
    SNDFILE* f;
    ~Closer() { sf_close(f); }
  } closer{file};

  // Checked before counting, because countFrames sizes its buffer by the channel count.
  if (info.channels < 1 || info.channels > 256) {
    setError(error, what + ": unsupported channel count " + std::to_string(info.channels));
    return false;
  }
  if (info.samplerate < 1 || info.samplerate > 1'000'000) {
    setError(error, what + ": unsupported sample rate " + std::to_string(info.samplerate));
    return false;
  }
  sf_count_t frames = info.frames;
  // Taken from the header before any counting, so that a cut file still shows more stated than
  // decoded frames.
  if (info.frames > 0 && info.frames < std::numeric_limits<sf_count_t>::max() / 2) clip.statedFrames = info.frames;
  if (mustCountFrames(info)) {
    frames = countFrames(file, info.channels);
    // An error after some frames were read does not fail the clip; its length is then what could
    // be decoded.
    if (frames == 0 && sf_error(file) != SF_ERR_NO_ERROR) {
      setError(error, what + ": cannot decode audio: " + sf_strerror(file));
      return false;
    }
  }
  if (frames <= 0) {
    setError(error, what + ": holds no audio frames");
    return false;
  }
  setFacts(clip, containerName(info.format), info.channels, info.samplerate, frames);
  return true;
}

}  // namespace

const std::vector<uint8_t>& AudioClip::playBytes() const {
  // The fetch runs at most once: the function is dropped even when it returned nothing, so later
  // calls give the empty vector without trying again.
  if (bytes.empty() && fetchBytes) {
    if (auto got = fetchBytes()) bytes = std::move(*got);
    fetchBytes = nullptr;
  }
  return bytes;
}

std::shared_ptr<AudioClip> describeWavHead(std::string name, const uint8_t* head, size_t headSize,
                                           uint64_t totalSize) {
  const auto wav = readPlainWav(head, headSize, totalSize);
  if (!wav) return nullptr;
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->statedFrames = wav->frames;  // a WAV's stated count is what the file holds of it
  setFacts(*clip, "wav", wav->channels, wav->sampleRate, wav->frames);
  return clip;
}

namespace {
// A file clip from the file's first bytes, when they are a plain WAV header.
std::shared_ptr<AudioClip> describeFileHead(const std::filesystem::path& path, std::uintmax_t size) {
  std::ifstream in(path, std::ios::binary);
  uint8_t head[kPlainWavHeadBytes];
  in.read(reinterpret_cast<char*>(head), sizeof head);
  // gcount is what was really read, so for a file shorter than the buffer the uninitialised rest
  // is not taken for header bytes.
  auto clip = describeWavHead(path.stem().string(), head, static_cast<size_t>(in.gcount()), size);
  if (clip) clip->path = path;
  return clip;
}
}  // namespace

std::shared_ptr<AudioClip> decodeClipFile(const std::filesystem::path& path, std::string* error) {
  std::error_code ec;
  const std::string what = path.string();
  if (!std::filesystem::is_regular_file(path, ec)) {
    setError(error, what + ": no such audio file");
    return nullptr;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  // On failure file_size returns the type's maximum, not 0, so the error code has to be tested
  // too.
  if (size == 0 || ec) {
    setError(error, what + ": empty file");
    return nullptr;
  }
  if (auto clip = describeFileHead(path, size)) return clip;
  auto clip = std::make_shared<AudioClip>();
  clip->name = path.stem().string();
  clip->path = path;
  SF_INFO info{};
  SNDFILE* file = sf_open(what.c_str(), SFM_READ, &info);
  if (!file) {
    // A failed open leaves no handle to ask; null makes libsndfile report its last open error.
    setError(error, what + ": " + sf_strerror(nullptr));
    return nullptr;
  }
  if (!describe(file, info, what, *clip, error)) return nullptr;
  return clip;
}

std::shared_ptr<AudioClip> decodeClipBytes(std::string name, std::vector<uint8_t> bytes,
                                           std::string* error) {
  if (bytes.empty()) {
    setError(error, name + ": empty audio data");
    return nullptr;
  }
  // The name is copied and the bytes stay in place here, since both are still needed when this is
  // no plain WAV.
  if (auto clip = describeWavHead(name, bytes.data(), bytes.size(), bytes.size())) {
    clip->bytes = std::move(bytes);
    return clip;
  }
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->bytes = std::move(bytes);
  // Set up after the move, so it points into the clip's own vector. The reader lives on the stack,
  // which works because describe closes the sound before this function returns.
  MemoryReader reader{clip->bytes.data(), static_cast<sf_count_t>(clip->bytes.size()), 0};
  SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &reader);
  if (!file) {
    setError(error, clip->name + ": " + sf_strerror(nullptr));
    return nullptr;
  }
  if (!describe(file, info, clip->name, *clip, error)) return nullptr;
  return clip;
}

std::shared_ptr<AudioClip> ClipCache::get(const std::filesystem::path& path, std::string* error) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  // Different spellings of a path share an entry: "a/../b.wav" and "b.wav" give the same key.
  // Links are not resolved.
  const std::string key = (ec ? path : absolute).lexically_normal().string();

  // Size and time are read before decoding. If the file is replaced in between, the entry carries
  // the old stamp and the next ask decodes again.
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) size = 0;
  std::filesystem::file_time_type modified = std::filesystem::last_write_time(path, ec);
  if (ec) modified = {};

  // Held through the decoding, so threads asking for the same new clip decode it once; asks for
  // other clips wait too.
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  // Size 0 also stands for a failed lookup, so it never counts as a hit.
  if (it != entries_.end() && it->second.fileSize == size && it->second.modified == modified &&
      size != 0) {
    return it->second.clip;
  }
  // Counts attempts, failed ones included.
  ++decodes_;
  auto clip = decodeClipFile(path, error);
  if (!clip) {
    // The file behind the old entry has changed or gone. Sources still holding the old clip keep
    // it through their shared pointer.
    if (it != entries_.end()) entries_.erase(it);
    return nullptr;
  }
  entries_[key] = Entry{clip, size, modified};
  return clip;
}

// Clips already handed out live on, and the decode count is not reset.
void ClipCache::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

size_t ClipCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

size_t ClipCache::decodeCount() const {
  std::lock_guard lock(mutex_);
  return decodes_;
}

}  // namespace mv
