#include <dlfcn.h>

#include <system_error>

#include "app/window_module.h"

namespace mv {

std::vector<std::filesystem::path> windowModuleCandidates(const std::filesystem::path& exe) {
  auto bindir = exe.parent_path();
  return {bindir / kWindowModuleFile, (bindir / kInstalledModuleFromBindir / kWindowModuleFile).lexically_normal()};
}

namespace {

// Loads the first module found; the reasons of every failure are kept for the message.
const WindowModule* load(std::string* error) {
  std::error_code ec;
  // The binary itself with symbolic links resolved, as for the assets folder: a launcher's link
  // still finds the prefix the binary sits in.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    *error = "cannot tell where the binary is, so the window module " + std::string(kWindowModuleFile) +
             " cannot be found";
    return nullptr;
  }
  std::string looked;
  for (auto& path : windowModuleCandidates(exe)) {
    if (!looked.empty()) looked += ", ";
    looked += path.string();
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    // Now: a module that does not fit this binary fails here, not in the middle of a run.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      *error = "cannot load the window module: " + std::string(::dlerror());
      return nullptr;
    }
    using Entry = const WindowModule* (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, kWindowModuleEntry));
    const WindowModule* module = entry ? entry() : nullptr;
    if (!module || module->version != kWindowModuleVersion) {
      *error = "the window module " + path.string() + " belongs to another build of molvaren";
      ::dlclose(handle);
      return nullptr;
    }
    return module;
  }
  *error = "the window module " + std::string(kWindowModuleFile) + " is not installed (looked for " + looked + ")";
  return nullptr;
}

}  // namespace

const WindowModule* windowModule(std::string* error) {
  // Loaded once; a failure is remembered with its reason, as asking again finds the same.
  static std::string failure;
  static const WindowModule* module = load(&failure);
  if (!module && error) *error = failure;
  return module;
}

}  // namespace mv
