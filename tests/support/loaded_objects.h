// The shared objects the dynamic loader maps for a run of the real binary (its own account,
// LD_DEBUG=files), for tests that a library comes only with the run that needs it.
#pragma once
#include <string>

#include "support/command.h"

namespace mv::test {

// Runs the game binary with `args` and returns what it and the loader printed.
inline CommandResult loaderFiles(const std::string& args) {
  return runCommand("LD_DEBUG=files '" + std::string(MOLVAREN_EXE) + "' " + args +
                    " 2>&1 | grep -v 'calling \\(init\\|fini\\)'");
}

// Whether the loader's account `output` maps an object whose name contains `object`.
inline bool maps(const std::string& output, const std::string& object) {
  for (size_t at = output.find(object); at != std::string::npos; at = output.find(object, at + 1))
    if (output.find("generating link map", at) < output.find('\n', at)) return true;
  return false;
}

}  // namespace mv::test
