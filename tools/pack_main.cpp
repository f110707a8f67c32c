// Builds a lesson package from a scene folder: molvaren-pack [--shared ASSETS] DIR OUT
// With --shared, the package gets the prefabs and the sprite table of that assets folder that its
// scenes need.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/package.h"

int main(int argc, char** argv) {
  std::string shared;
  if (argc == 5 && std::strcmp(argv[1], "--shared") == 0) {
    shared = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: molvaren-pack [--shared ASSETS] DIR OUT\n");
    return 2;
  }
  std::string error;
  if (!mv::packDirectory(argv[1], argv[2], &error, shared)) {
    std::fprintf(stderr, "molvaren-pack: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
