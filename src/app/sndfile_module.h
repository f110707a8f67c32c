// Decoding sound files other than plain WAV (libsndfile, with its FLAC, Vorbis, Opus and MPEG
// libraries behind it) as a module of its own, molvaren-sndfile.so, which the binary loads on
// the first such file (app/library_module.h): a lesson's sounds are plain WAV files, read from
// their headers (platform/wav_header.h); narrations and packaged MP3s need the module.
#pragma once
#include <sndfile.h>

#include "app/library_module.h"

// Every libsndfile function the engine calls (platform/audio_clip.cpp).
#define MV_SNDFILE_FUNCTIONS(X)                                                                            \
  X(SNDFILE*, sf_open, (const char* path, int mode, SF_INFO* info), (path, mode, info))                    \
  X(SNDFILE*, sf_open_virtual, (SF_VIRTUAL_IO * io, int mode, SF_INFO* info, void* user), (io, mode, info, user)) \
  X(int, sf_close, (SNDFILE * file), (file))                                                               \
  X(sf_count_t, sf_readf_short, (SNDFILE * file, short* into, sf_count_t frames), (file, into, frames))    \
  X(int, sf_error, (SNDFILE * file), (file))                                                               \
  X(const char*, sf_strerror, (SNDFILE * file), (file))

namespace mv {

struct SndfileModule {
  int version;
  MV_SNDFILE_FUNCTIONS(MV_LIBRARY_FIELD)
};

inline constexpr int kSndfileModuleVersion = 1;
inline constexpr const char* kSndfileModuleFile = "molvaren-sndfile.so";
inline constexpr const char* kSndfileModuleEntry = "molvaren_sndfile_module";

}  // namespace mv
