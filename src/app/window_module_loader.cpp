/*
 * Finds and loads the window module by handing its file name, entry name and expected version to
 * the module loader's shared helpers, which do the work.
 */
#include "app/module_loader.h"
#include "app/window_module.h"

namespace mv {

std::vector<std::filesystem::path> windowModuleCandidates(const std::filesystem::path& exe) {
  return moduleCandidates(exe, kWindowModuleFile);
}

const WindowModule* windowModule(std::string* error) {
  return loadModuleOnce<WindowModule, kWindowModuleVersion>(kWindowModuleFile, kWindowModuleEntry, "window module",
                                                            error);
}

}  // namespace mv
