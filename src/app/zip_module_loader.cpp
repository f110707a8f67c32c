// The binary's libzip and zlib: forwarders into the package module, loaded by the first call.
// libzip declares its functions exported; here they are the binary's own, hidden ones.
#define ZIP_EXTERN
#include "app/zip_module.h"

namespace {
const mv::ZipModule& zipTable() {
  return mv::requireLibraryModule<mv::ZipModule, mv::kZipModuleVersion>(mv::kZipModuleFile, mv::kZipModuleEntry,
                                                                         "package module");
}
}  // namespace

#define MV_ZIP_FORWARD(ret, name, params, args) MV_LIBRARY_FORWARD(zipTable, ret, name, params, args)
MV_ZIP_FUNCTIONS(MV_ZIP_FORWARD)
MV_ZLIB_FUNCTIONS(MV_ZIP_FORWARD)
