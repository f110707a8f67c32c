// Builds a lesson package from a scene folder: molvaren-pack DIR OUT
#include <cstdio>
#include <string>

#include "platform/package.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: molvaren-pack DIR OUT\n");
    return 2;
  }
  std::string error;
  if (!mv::packDirectory(argv[1], argv[2], &error)) {
    std::fprintf(stderr, "molvaren-pack: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
