// Feeds every file of a corpus folder to a target's entry, as the fuzzer would, but built with
// the ordinary compiler and without libFuzzer, so every build reads the inputs that once broke
// the game. A crash ends the process; anything else is a pass.
//
//   molvaren_fuzz_replay TARGET PATH...   (PATH: a file, or a folder whose files are all read)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "entries.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> inputsUnder(const fs::path& path) {
  std::vector<fs::path> files;
  if (fs::is_directory(path)) {
    for (const auto& e : fs::recursive_directory_iterator(path))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());  // the same order on every machine
  } else if (fs::is_regular_file(path)) {
    files.push_back(path);
  }
  return files;
}

bool replay(mv::fuzz::Entry entry, const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::printf("replay %s (%zu bytes)\n", file.string().c_str(), bytes.size());
  std::fflush(stdout);  // so that a crash shows which input it was
  entry(bytes.data(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s TARGET PATH...\n", argv[0]);
    return 2;
  }
  auto entry = mv::fuzz::entryNamed(argv[1]);
  if (!entry) {
    std::fprintf(stderr, "unknown target %s\n", argv[1]);
    return 2;
  }
  size_t count = 0;
  for (int i = 2; i < argc; ++i) {
    auto files = inputsUnder(argv[i]);
    if (files.empty()) {
      // An empty or missing corpus would pass without reading anything.
      std::fprintf(stderr, "no inputs under %s\n", argv[i]);
      return 1;
    }
    for (const auto& f : files) {
      if (!replay(entry, f)) {
        std::fprintf(stderr, "cannot read %s\n", f.string().c_str());
        return 1;
      }
      ++count;
    }
  }
  std::printf("%zu inputs replayed through %s\n", count, argv[1]);
  return 0;
}
