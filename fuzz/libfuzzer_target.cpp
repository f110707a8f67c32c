// One libFuzzer target; the build names its entry with MOLVAREN_FUZZ_TARGET.
#include "entries.h"

#ifndef MOLVAREN_FUZZ_TARGET
#error "MOLVAREN_FUZZ_TARGET must name the target's entry"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const mv::fuzz::Entry entry = mv::fuzz::entryNamed(MOLVAREN_FUZZ_TARGET);
  return entry(data, size);
}
