#include "app/module_loader.h"

#include <dlfcn.h>

#include <system_error>

namespace mv {

std::vector<std::filesystem::path> moduleCandidates(const std::filesystem::path& exe, const char* file) {
  auto bindir = exe.parent_path();
  return {bindir / file, (bindir / kInstalledModuleFromBindir / file).lexically_normal()};
}

const void* loadModule(const char* file, const char* entry, const char* what, bool (*accept)(const void* table),
                       std::string* error) {
  std::error_code ec;
  // The binary itself with symbolic links resolved, as for the assets folder: a launcher's link
  // still finds the prefix the binary sits in.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    *error = "cannot tell where the binary is, so the " + std::string(what) + " " + file + " cannot be found";
    return nullptr;
  }
  std::string looked;
  for (auto& path : moduleCandidates(exe, file)) {
    if (!looked.empty()) looked += ", ";
    looked += path.string();
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    // Now: a module that does not fit this binary fails here, not in the middle of a run.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      *error = "cannot load the " + std::string(what) + ": " + std::string(::dlerror());
      return nullptr;
    }
    using Entry = const void* (*)();
    auto function = reinterpret_cast<Entry>(::dlsym(handle, entry));
    const void* table = function ? function() : nullptr;
    if (!table || !accept(table)) {
      *error = "the " + std::string(what) + " " + path.string() + " belongs to another build of molvaren";
      ::dlclose(handle);
      return nullptr;
    }
    return table;
  }
  *error = "the " + std::string(what) + " " + file + " is not installed (looked for " + looked + ")";
  return nullptr;
}

}  // namespace mv
