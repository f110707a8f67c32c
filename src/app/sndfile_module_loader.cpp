// The binary's libsndfile: forwarders into the sound file module, loaded by the first call.
#include "app/sndfile_module.h"

namespace {
const mv::SndfileModule& sndfileTable() {
  return mv::requireLibraryModule<mv::SndfileModule, mv::kSndfileModuleVersion>(
      mv::kSndfileModuleFile, mv::kSndfileModuleEntry, "sound file module");
}
}  // namespace

#define MV_SNDFILE_FORWARD(ret, name, params, args) MV_LIBRARY_FORWARD(sndfileTable, ret, name, params, args)
MV_SNDFILE_FUNCTIONS(MV_SNDFILE_FORWARD)
