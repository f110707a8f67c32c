// The video lesson maker as the build runs it: every video of the recipe is built, each as long as
// its recipe says with pictures and sound, and a bad recipe stops the build with a reason and
// leaves no half-written video behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/command.h"
#include "support/temp_dir.h"
#include "support/built_json.h"

namespace mv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using mv::test::readJson;

// Two tests look at the video tool from both ends. The first only reads what the build has already
// put under the binary directory and measures it with ffprobe against the recipe, so the videos
// must be built before it runs. The second starts the Python script itself, on spoilt copies of
// the same recipe in a temporary directory.
const fs::path kRecipe = fs::path(MOLVAREN_SOURCE_DIR) / "assets/videos/videos.json";
const fs::path kTool = fs::path(MOLVAREN_SOURCE_DIR) / "tools/make_videos.py";
const fs::path kVideos = fs::path(MOLVAREN_BINARY_DIR) / "assets/content/videos";

// ffprobe's view of one stream: "codec_name,duration".
std::string probe(const fs::path& file, const char* stream) {
  return test::runCommand("ffprobe -v error -select_streams " + std::string(stream) +
                          " -show_entries stream=codec_name,duration -of csv=p=0 '" + file.string() + "'")
      .output;
}

TEST(MakeVideos, EveryVideoOfTheRecipeIsBuiltWithPicturesAndNarrationForItsLength) {
  const json recipe = readJson(kRecipe);
  ASSERT_GE(recipe["videos"].size(), 2u);
  for (const auto& [name, entry] : recipe["videos"].items()) {
    const fs::path file = kVideos / (name + ".mp4");
    ASSERT_TRUE(fs::exists(file)) << file;
    const std::string v = probe(file, "v:0"), a = probe(file, "a:0");
    // rfind with position 0 is a prefix test. It has to pass before the duration is read, because
    // substr(5) drops exactly "h264," and substr(4) exactly "aac,": "h264,12.000000" leaves 12.0.
    // A file without that stream stops here instead of making std::stod throw.
    ASSERT_EQ(v.rfind("h264,", 0), 0u) << name << ": " << v;
    ASSERT_EQ(a.rfind("aac,", 0), 0u) << name << ": " << a;
    const double length = entry["length"].get<double>();
    EXPECT_NEAR(std::stod(v.substr(5)), length, 0.1) << name;
    EXPECT_NEAR(std::stod(a.substr(4)), length, 0.1) << name;
  }
}

TEST(MakeVideos, ABadRecipeStopsWithItsReasonAndLeavesNoVideo) {
  TempDir tmp("videos");
  json recipe = readJson(kRecipe);
  // A copy of one good entry. Each case starts from it again, so a run holds a single fault and
  // the reason printed must belong to that fault.
  json one = recipe["videos"].begin().value();
  struct Case {
    const char* what;
    std::function<void(json&)> spoil;
    const char* reason;
  } cases[] = {
      {"an unknown shape", [](json& v) { v["shapes"][0]["shape"] = "hexagon"; }, "unknown shape 'hexagon'"},
      {"a bad colour", [](json& v) { v["shapes"][0]["color"] = "red"; }, "colour 'red'"},
      {"a side nobody comes from", [](json& v) { v["shapes"][0]["from"] = "above"; }, "'above'"},
  };
  for (const Case& c : cases) {
    json spoilt = recipe;
    spoilt["videos"] = json::object({{"bad", one}});
    c.spoil(spoilt["videos"]["bad"]);
    const fs::path file = tmp.write("recipe.json", spoilt.dump());
    const fs::path out = tmp.path() / "out";
    test::CommandResult r = test::runCommand("python3 '" + kTool.string() + "' '" + file.string() + "' '" + out.string() + "'");
    EXPECT_NE(r.status, 0) << c.what;
    EXPECT_NE(r.output.find(c.reason), std::string::npos) << c.what << ": " << r.output;
    // The tool may stop before or after creating the folder, so a missing one and an empty one
    // both pass.
    EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out)) << c.what << ": something was left in " << out;
  }
}

}  // namespace
}  // namespace mv
