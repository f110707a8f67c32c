// Writes WAV files of a known length for tests of clip durations.
#pragma once
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <vector>

namespace mv {

// A silent mono 16-bit WAV of `frames` frames at 44100 Hz.
inline void writeWav(const std::filesystem::path& p, sf_count_t frames) {
  std::filesystem::create_directories(p.parent_path());
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(p.string().c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<short> samples(static_cast<size_t>(frames), 0);
  ASSERT_EQ(sf_writef_short(f, samples.data(), frames), frames);
  sf_close(f);
}

}  // namespace mv
