// A shared library the binary loads on first use, through a module of its own that links it
// (molvaren-zip.so, molvaren-sndfile.so). The engine calls the library's functions by their own
// names; in the binary those names are forwarders, hidden from other objects, that load the module
// on the first call and go on through the table of the library's functions it hands out. Runs
// that never call the library neither map it nor the libraries behind it, nor pay their
// relocations. Programs that link the library themselves (the tests, the tools) call it directly.
//
// A module lists its library's functions once, as X(return type, name, (parameters), (arguments));
// the macros below make from that list the table's fields, the module's table and the forwarders.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/module_loader.h"

// A field of the table: a pointer of the library function's own type.
#define MV_LIBRARY_FIELD(ret, name, params, args) decltype(&::name) name;
// The module's entry of the table: the library's function itself.
#define MV_LIBRARY_ADDRESS(ret, name, params, args) &::name,
// The binary's forwarder; `table` is a function that returns the loaded table. Hidden, so that a
// module (or the library itself) that looks the name up finds the library's function, not this.
#define MV_LIBRARY_FORWARD(table, ret, name, params, args) \
  extern "C" __attribute__((visibility("hidden"))) ret name params { return table().name args; }

namespace mv {

// The module's table, loaded on the first call. A binary without its module cannot go on with
// the call it was asked for, and the library's functions have no way to say so; it says which
// part of the installation is missing and ends at once, with what it printed so far, as a
// headless command ends (the run is in the middle of something: no clean-up is owed to it).
template <class Table, int kVersion>
const Table& requireLibraryModule(const char* file, const char* entry, const char* what) {
  std::string error;
  const Table* table = loadModuleOnce<Table, kVersion>(file, entry, what, &error);
  if (!table) {
    std::cout.flush();
    std::fprintf(stderr, "molvaren: %s\n", error.c_str());
    std::fflush(nullptr);
    std::_Exit(2);
  }
  return *table;
}

}  // namespace mv
