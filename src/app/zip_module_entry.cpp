// The one function the package module exports; the binary finds it by name with dlsym.
#include "app/zip_module.h"

extern "C" __attribute__((visibility("default"))) const mv::ZipModule* molvaren_zip_module() {
  static const mv::ZipModule module{mv::kZipModuleVersion, MV_ZIP_FUNCTIONS(MV_LIBRARY_ADDRESS)
                                        MV_ZLIB_FUNCTIONS(MV_LIBRARY_ADDRESS)};
  return &module;
}
