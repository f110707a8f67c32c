// Decoding of one video, from a file or web address, on a thread of its own: pictures as RGBA for
// the window to draw, sound as 16-bit samples for the mixer. The frame loop only takes what has
// been decoded; it never waits on the network or the decoder. Built on FFmpeg's libraries, and
// linked only where a window draws (the window module, its tests and benchmarks).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mv {

struct VideoPicture {
  int width = 0, height = 0;
  double time = 0;            // seconds from the video's start
  std::vector<uint8_t> rgba;  // width * height * 4, rows top to bottom
};

class VideoDecoder {
 public:
  struct Options {
    // Pictures larger than this are scaled down (keeping their shape) as they are decoded.
    int maxWidth = 1920, maxHeight = 1080;
    bool sound = true;
    int soundRate = 44100;  // the mixer's format: interleaved signed 16-bit
    int soundChannels = 2;
    // Seconds without a byte from the network before the video counts as failed.
    double stallTimeout = 20;
    size_t queuedPictures = 12;  // decoded ahead of the clock
  };
  enum class State { Opening, Playing, Ended, Failed };

  // Starts opening and decoding at once.
  VideoDecoder(std::string url, Options options);
  explicit VideoDecoder(std::string url) : VideoDecoder(std::move(url), Options{}) {}
  // Stops the thread, breaking off a network read that is under way.
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // Ended: every picture has been decoded (some may still wait to be taken).
  State state() const;
  std::string error() const;  // why it failed
  const std::string& url() const;

  // The newest decoded picture whose time has come at `t` seconds into the video, moved into
  // `out`. Pictures passed over for a newer one are counted as dropped. False when no picture
  // newer than the one taken last is due yet.
  bool takePicture(double t, VideoPicture& out);
  // True while pictures wait to be taken or more are to come.
  bool morePictures() const;
  // Up to `samples` interleaved samples of sound, in order; the rest of `out` is left as it was.
  // Returns how many were written. Safe to call from the mixer's thread.
  size_t readSound(int16_t* out, size_t samples);

  int64_t picturesDecoded() const;
  int64_t picturesDropped() const;
  // CPU seconds the decoding thread has used so far (benchmarks).
  double cpuSeconds() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// What FFmpeg opens for an address: a file:// address as its local path (percent-escapes
// decoded), anything else unchanged.
std::string videoSource(const std::string& url);

}  // namespace mv
