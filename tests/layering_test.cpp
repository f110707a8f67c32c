// The rule of dependency between the folders of src/, read from the includes of every source
// file: the platform never includes game or app code (the app drives the window, not the other
// way round), and game code sees only the platform's API headers, never a backend header or the
// libraries behind the backends. A break names the file and line of the include.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

struct IncludeRule {
  std::vector<std::string> folders;    // folders under src/ whose files the rule covers
  std::vector<std::string> forbidden;  // starts of include names those files may not use
  std::string why;
};

const std::vector<IncludeRule> kRules = {
    {{"platform/"},
     {"app/", "shell/", "lessons/", "content/", "games/", "parents/"},
     "the platform never includes game or app code"},
    {{"shell/", "lessons/", "content/", "games/", "parents/"},
     {"platform/sdl/", "platform/headless/", "platform/video_decoder", "SDL2/", "SDL.h", "SDL_", "curl/", "sqlite3",
      "box2d/", "libav", "libsw"},
     "game code sees only the platform's API headers"},
};

bool startsWithAny(const std::string& s, const std::vector<std::string>& starts) {
  return std::any_of(starts.begin(), starts.end(), [&](const std::string& p) { return s.rfind(p, 0) == 0; });
}

bool isSource(const fs::path& p) {
  static const std::vector<std::string> kExt = {".h", ".hpp", ".cpp", ".cc", ".inl"};
  return std::find(kExt.begin(), kExt.end(), p.extension().string()) != kExt.end();
}

// The include as a name under src/: a quoted include that names a file beside the includer
// ("../app/app.h", "world.h") counts as the file it reaches.
std::string includedName(const fs::path& src, const fs::path& file, const std::string& name, bool quoted) {
  if (quoted) {
    fs::path beside = (file.parent_path() / name).lexically_normal();
    std::error_code ec;
    std::string rel = beside.lexically_relative(src).generic_string();
    if (fs::is_regular_file(beside, ec) && rel.rfind("..", 0) != 0) return rel;
  }
  return fs::path(name).lexically_normal().generic_string();
}

// Every include under ROOT/src that breaks a rule, as "src/FILE:LINE: #include NAME: WHY".
std::vector<std::string> layeringFaults(const fs::path& root) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  const fs::path src = root / "src";
  std::vector<std::string> faults;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(src, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file() || !isSource(it->path())) continue;
    const std::string from = it->path().lexically_relative(src).generic_string();
    std::ifstream in(it->path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch m;
      if (!std::regex_search(line, m, kInclude)) continue;
      const std::string name = includedName(src, it->path(), m[2].str(), m[1].str() == "\"");
      for (const IncludeRule& rule : kRules)
        if (startsWithAny(from, rule.folders) && startsWithAny(name, rule.forbidden))
          faults.push_back("src/" + from + ":" + std::to_string(number) + ": #include " + m[1].str() + m[2].str() +
                           (m[1].str() == "\"" ? "\"" : ">") + ": " + rule.why);
    }
  }
  std::sort(faults.begin(), faults.end());
  return faults;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (auto& l : lines) out += l + "\n";
  return out;
}

TEST(Layering, TheSourceTreeKeepsTheRuleOfDependency) {
  const fs::path root = MOLVAREN_SOURCE_DIR;
  ASSERT_TRUE(fs::is_regular_file(root / "src/platform/world.h")) << "no source tree at " << root;
  auto faults = layeringFaults(root);
  EXPECT_TRUE(faults.empty()) << joined(faults);
}

// One source file in an otherwise empty tree, and the faults the scan must find in it.
struct Case {
  std::string file;
  std::string text;
  std::vector<std::string> faults;
};

const char* kPlatformRule = "the platform never includes game or app code";
const char* kGameRule = "game code sees only the platform's API headers";

std::string fault(const std::string& where, const std::string& include, const char* why) {
  return where + ": #include " + include + ": " + why;
}

const std::vector<Case> kCases = {
    {"platform/sdl/window.cpp",
     "#include \"platform/sdl/window.h\"\n#include <SDL2/SDL.h>\n#include \"platform/world.h\"\n",
     {}},
    {"platform/sdl/window.cpp",
     "#include <vector>\n\n#include \"app/app.h\"\n",
     {fault("src/platform/sdl/window.cpp:3", "\"app/app.h\"", kPlatformRule)}},
    {"platform/world.cpp",
     "  #  include <shell/menu.h>\n// #include \"lessons/coins.h\"\n#include \"games/x.h\"\n",
     {fault("src/platform/world.cpp:1", "<shell/menu.h>", kPlatformRule),
      fault("src/platform/world.cpp:3", "\"games/x.h\"", kPlatformRule)}},
    {"platform/sdl/renderer.cpp",
     "#include \"../../content/lesson_packages.h\"\n",
     {fault("src/platform/sdl/renderer.cpp:1", "\"../../content/lesson_packages.h\"", kPlatformRule)}},
    {"lessons/coins.cpp",
     "#include \"lessons/coins.h\"\n#include \"platform/world.h\"\n#include <nlohmann/json.hpp>\n",
     {}},
    {"lessons/coins.cpp",
     "#include <SDL2/SDL_mixer.h>\n#include \"platform/sdl/renderer.h\"\n#include <curl/curl.h>\n",
     {fault("src/lessons/coins.cpp:1", "<SDL2/SDL_mixer.h>", kGameRule),
      fault("src/lessons/coins.cpp:2", "\"platform/sdl/renderer.h\"", kGameRule),
      fault("src/lessons/coins.cpp:3", "<curl/curl.h>", kGameRule)}},
    {"shell/menu.h",
     "#pragma once\n#include <sqlite3.h>\n#include <box2d/box2d.h>\n#include \"platform/headless/clock.h\"\n",
     {fault("src/shell/menu.h:2", "<sqlite3.h>", kGameRule), fault("src/shell/menu.h:3", "<box2d/box2d.h>", kGameRule),
      fault("src/shell/menu.h:4", "\"platform/headless/clock.h\"", kGameRule)}},
    {"games/memory/board.cpp", "#include \"../../platform/sdl/text.h\"\n",
     {fault("src/games/memory/board.cpp:1", "\"../../platform/sdl/text.h\"", kGameRule)}},
    {"parents/area.cpp", "#include <SDL.h>\n", {fault("src/parents/area.cpp:1", "<SDL.h>", kGameRule)}},
    // The app wires the backends in: it may include them, and the platform.
    {"app/window_app.cpp", "#include \"platform/sdl/window.h\"\n#include <SDL2/SDL.h>\n#include \"shell/startup.h\"\n",
     {}},
    // Only source files count.
    {"platform/notes.txt", "#include \"app/app.h\"\n", {}},
};

TEST(Layering, TheScanFindsEachBrokenIncludeWithItsFileAndLine) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file + ":\n" + c.text);
    TempDir tree("layering");
    tree.write("src/" + c.file, c.text);
    // The files a relative include may reach.
    tree.write("src/content/lesson_packages.h", "");
    tree.write("src/platform/sdl/text.h", "");
    EXPECT_EQ(layeringFaults(tree.path()), c.faults);
  }
}

TEST(Layering, ARelativeIncludeCountsAsTheFileItReaches) {
  // "sdl/window.h" from platform/ reaches the backend's header, which the platform may include;
  // from shell/ the same words reach the shell's own file beside it, not the backend.
  TempDir tree("layering");
  tree.write("src/platform/sdl/window.h", "");
  tree.write("src/platform/world.cpp", "#include \"sdl/window.h\"\n");
  tree.write("src/shell/sdl/window.h", "");
  tree.write("src/shell/menu.cpp", "#include \"sdl/window.h\"\n#include \"../platform/sdl/window.h\"\n");
  EXPECT_EQ(layeringFaults(tree.path()),
            (std::vector<std::string>{fault("src/shell/menu.cpp:2", "\"../platform/sdl/window.h\"", kGameRule)}));
}

}  // namespace
}  // namespace mv
