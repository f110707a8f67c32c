// Loading the binary's modules (the window module, the web module): shared objects built with
// the binary, looked for beside it and then in lib/molvaren of the prefix it is installed in.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace mv {

// The installed modules, seen from the binary's folder (bin/ and lib/molvaren/ under one prefix).
inline constexpr const char* kInstalledModuleFromBindir = "../lib/molvaren";

// Where a binary at `exe` looks for the module `file`, in this order: beside itself (a build
// folder), then in the lib/molvaren folder of the prefix it is installed in.
std::vector<std::filesystem::path> moduleCandidates(const std::filesystem::path& exe, const char* file);

// Loads the first of the running binary's candidates for `file` and calls its exported function
// `entry`, which hands out the module's table. `accept` tells whether the table belongs to this
// build. Null when no module could be had, with `error` set to one line naming `what` (such as
// "window module") and why.
const void* loadModule(const char* file, const char* entry, const char* what, bool (*accept)(const void* table),
                       std::string* error);

// The module whose table is a `Table` (with its `version` field), loaded on the first call for
// that table. A failure is remembered with its reason, as asking again would find the same.
template <class Table, int kVersion>
const Table* loadModuleOnce(const char* file, const char* entry, const char* what, std::string* error) {
  static std::string failure;
  static const Table* table = static_cast<const Table*>(loadModule(
      file, entry, what, [](const void* t) { return static_cast<const Table*>(t)->version == kVersion; }, &failure));
  if (!table && error) *error = failure;
  return table;
}

}  // namespace mv
