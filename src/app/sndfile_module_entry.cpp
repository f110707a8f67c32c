// The one function the sound file module exports; the binary finds it by name with dlsym.
#include "app/sndfile_module.h"

extern "C" __attribute__((visibility("default"))) const mv::SndfileModule* molvaren_sndfile_module() {
  static const mv::SndfileModule module{mv::kSndfileModuleVersion, MV_SNDFILE_FUNCTIONS(MV_LIBRARY_ADDRESS)};
  return &module;
}
