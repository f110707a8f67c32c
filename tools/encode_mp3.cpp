// Encodes a sound file (the synthesised WAV narrations) as an MP3 file: molvaren-mp3 IN OUT
// libsndfile reads the input and writes MPEG layer III through LAME, so the build needs nothing
// beyond the library the game already decodes its clips with. The result goes to a temporary
// name first, so a failed run never leaves a half-written MP3 behind for the next build step.
#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int fail(const std::string& what) {
  std::fprintf(stderr, "molvaren-mp3: %s\n", what.c_str());
  return 1;
}

struct File {
  SNDFILE* f = nullptr;
  ~File() {
    if (f) sf_close(f);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: molvaren-mp3 IN OUT\n");
    return 2;
  }
  const std::filesystem::path out = argv[2];
  const std::filesystem::path temp = out.string() + ".part";

  SF_INFO inInfo{};
  File in{sf_open(argv[1], SFM_READ, &inInfo)};
  if (!in.f) return fail(std::string(argv[1]) + ": " + sf_strerror(nullptr));

  SF_INFO outInfo{};
  outInfo.samplerate = inInfo.samplerate;
  outInfo.channels = inInfo.channels;
  outInfo.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  {
    File mp3{sf_open(temp.c_str(), SFM_WRITE, &outInfo)};
    if (!mp3.f) return fail(temp.string() + ": " + sf_strerror(nullptr));
    // Speech at a modest constant rate: small files that still sound clean.
    int mode = SF_BITRATE_MODE_CONSTANT;
    sf_command(mp3.f, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    double level = 0.5;
    sf_command(mp3.f, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);

    std::vector<float> buffer(4096 * static_cast<size_t>(inInfo.channels));
    for (;;) {
      sf_count_t got = sf_readf_float(in.f, buffer.data(), 4096);
      if (got <= 0) break;
      if (sf_writef_float(mp3.f, buffer.data(), got) != got) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        return fail(temp.string() + ": " + sf_strerror(mp3.f));
      }
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, out, ec);
  if (ec) return fail(out.string() + ": " + ec.message());
  return 0;
}
