// The application icon as desktops get it: the PNGs and SVG the build draws from the speaker
// prefab and the sprite table, read back pixel by pixel, and the drawing step run on changed
// shapes to show the icon follows them.
#include <gtest/gtest.h>
#include <SDL2/SDL_image.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "support/command.h"
#include "support/temp_dir.h"
#include "support/built_json.h"

namespace fs = std::filesystem;
using nlohmann::json;
using mv::test::readJson;

namespace {

// Expected colours are read from the sprite table at run time, so recolouring the speaker needs no
// edit here, while the sampled positions are fixed for each picture size. Two tests read files
// that the build must already have left under the binary directory. The other two edit copies of
// the JSON in a temporary directory, run the script on them through makeIcon and judge its exit
// status, its message and what it wrote. Picture loads the pixels, and show turns them into text
// so that a mismatch prints its channel values.
const fs::path kSource = MOLVAREN_SOURCE_DIR;
const fs::path kIcons = fs::path(MOLVAREN_BINARY_DIR) / "icons/hicolor";
const std::string kAppId = "com.molvaren.game";

using Rgba = std::array<int, 4>;

// A PNG as RGBA pixels.
class Picture {
 public:
  // A file that can't be loaded leaves surface_ null, so ok() must be checked before w(), h() or
  // at(), which all dereference it.
  explicit Picture(const fs::path& p) {
    if (SDL_Surface* s = IMG_Load(p.c_str())) {
      // RGBA32 puts the bytes in memory as R, G, B, A on any byte order, which at() relies on. The
      // conversion makes a new surface, so the loaded one is freed separately.
      surface_.reset(SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0));
      SDL_FreeSurface(s);
    }
  }
  bool ok() const { return surface_ != nullptr; }
  int w() const { return surface_->w; }
  int h() const { return surface_->h; }
  Rgba at(int x, int y) const {
    // Rows are stepped by pitch, the bytes per row, because it can exceed w * 4 through padding.
    // With a pitch of 400, pixel (12, 50) starts at byte 50 * 400 + 12 * 4 = 20048. Nothing checks
    // the range: x and y must lie inside the picture.
    auto* px = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch + x * 4;
    return {px[0], px[1], px[2], px[3]};
  }

 private:
  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface_{nullptr, SDL_FreeSurface};
};

// "#rrggbb" as an opaque pixel.
Rgba opaque(const std::string& hex) {
  unsigned r = 0, g = 0, b = 0;
  // Each %2x takes two hex digits: "#00ff00" gives 0, 255, 0.
  std::sscanf(hex.c_str(), "#%2x%2x%2x", &r, &g, &b);
  return {static_cast<int>(r), static_cast<int>(g), static_cast<int>(b), 255};
}

std::string show(const Rgba& c) {
  std::ostringstream s;
  s << "(" << c[0] << ", " << c[1] << ", " << c[2] << ", " << c[3] << ")";
  return s.str();
}

// The centre of the icon is the speaker's face between its eyes, the middle of its left edge the
// coat behind the head, its corners lie outside the rounded box.
void expectFaceOnCoat(const Picture& pic, const Rgba& skin, const Rgba& coat) {
  // The width serves both axes, so the picture must be square. At 16 px the samples are (8, 8),
  // (0, 8), (0, 0) and (15, 15).
  const int n = pic.w();
  EXPECT_EQ(show(pic.at(n / 2, n / 2)), show(skin)) << "centre of " << n << " px";
  EXPECT_EQ(show(pic.at(0, n / 2)), show(coat)) << "left edge of " << n << " px";
  // Only alpha is compared, since the colour of a fully transparent pixel is never seen.
  EXPECT_EQ(pic.at(0, 0)[3], 0) << "corner of " << n << " px";
  EXPECT_EQ(pic.at(n - 1, n - 1)[3], 0) << "corner of " << n << " px";
}

mv::test::CommandResult makeIcon(const fs::path& sprites, const fs::path& prefab, const fs::path& out) {
  return mv::test::runCommand("python3 '" + (kSource / "tools/make_icon.py").string() + "' --sprites '" + sprites.string() +
               "' --prefab '" + prefab.string() + "' '" + out.string() + "'");
}

TEST(AppIcon, EverySizeIsTheSpeakersFaceOnItsCoat) {
  auto sprites = readJson(kSource / "assets/sprites.json");
  const Rgba skin = opaque(sprites["speaker_skin"]["color"]);
  const Rgba coat = opaque(sprites["speaker_coat_blue"]["color"]);
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    SCOPED_TRACE(size);
    fs::path png = kIcons / (std::to_string(size) + "x" + std::to_string(size)) / "apps" / (kAppId + ".png");
    Picture pic(png);
    ASSERT_TRUE(pic.ok()) << png << ": " << IMG_GetError();
    EXPECT_EQ(pic.w(), size);
    EXPECT_EQ(pic.h(), size);
    expectFaceOnCoat(pic, skin, coat);
  }
  std::ifstream svg(kIcons / "scalable/apps" / (kAppId + ".svg"));
  std::string text((std::istreambuf_iterator<char>(svg)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("<svg"), std::string::npos);
  // This is a plain text search, so the SVG must spell the colour exactly as the table does,
  // letter case included.
  EXPECT_NE(text.find(sprites["speaker_skin"]["color"].get<std::string>()), std::string::npos);
}

TEST(AppIcon, TheRemindersLargeIconIsTheAppIcon) {
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  std::string large = read(fs::path(MOLVAREN_BINARY_DIR) / "assets/images/app_icon.png");
  // A missing file reads as an empty string, so without this check two missing icons would compare
  // as equal.
  ASSERT_FALSE(large.empty());
  EXPECT_EQ(large, read(kIcons / "256x256/apps" / (kAppId + ".png")));
}

TEST(AppIcon, FollowsTheColoursAndOutlinesOfTheSpriteTable) {
  mv::TempDir dir("icon");
  auto sprites = readJson(kSource / "assets/sprites.json");
  sprites["speaker_skin"]["color"] = "#00ff00";
  sprites["speaker_coat_blue"]["color"] = "#ff0000";
  // A band a tenth of the side wide, inside the edge, as the game draws outlines.
  sprites["speaker_coat_blue"]["outline"] = "#0000ff";
  sprites["speaker_coat_blue"]["outlineWidth"] = 0.1;
  fs::path table = dir.write("sprites.json", sprites.dump());
  fs::path svg = dir.path() / "icon.svg", png = dir.path() / "icon.png";
  auto made = makeIcon(table, kSource / "assets/prefabs/speaker.json", svg);
  ASSERT_EQ(made.status, 0) << made.output;
  // At 100 px a side, one pixel is one hundredth of the icon, so the 0.1 outline covers about x =
  // 0 to 9. The samples at 1 and 8 fall in the band and 12 falls past it, clear of the blended
  // pixels at the border.
  auto drawn = mv::test::runCommand("rsvg-convert --width 100 --height 100 --output '" + png.string() + "' '" +
                                    svg.string() + "'");
  ASSERT_EQ(drawn.status, 0) << drawn.output;
  Picture pic(png);
  ASSERT_TRUE(pic.ok()) << IMG_GetError();
  EXPECT_EQ(show(pic.at(50, 50)), show({0, 255, 0, 255}));
  EXPECT_EQ(show(pic.at(1, 50)), show({0, 0, 255, 255})) << "outline band";
  EXPECT_EQ(show(pic.at(8, 50)), show({0, 0, 255, 255})) << "outline band";
  EXPECT_EQ(show(pic.at(12, 50)), show({255, 0, 0, 255})) << "coat inside the band";
  EXPECT_EQ(pic.at(0, 0)[3], 0);
}

TEST(AppIcon, RefusesAPrefabWithoutTheHeadOrASpriteTheTableLacks) {
  mv::TempDir dir("icon");
  auto prefab = readJson(kSource / "assets/prefabs/speaker.json");
  // A reference, so the erase below changes the prefab that is dumped.
  auto& children = prefab["object"]["children"];
  for (auto it = children.begin(); it != children.end(); ++it)
    if ((*it)["name"] == "hair") {
      children.erase(it);
      break;
    }
  fs::path noHair = dir.write("no_hair.json", prefab.dump());
  fs::path out = dir.path() / "icon.svg";
  auto r = makeIcon(kSource / "assets/sprites.json", noHair, out);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("hair"), std::string::npos) << r.output;
  // A refusal must leave no file behind. The second case reuses this path, so its own check also
  // depends on nothing being here.
  EXPECT_FALSE(fs::exists(out));

  auto sprites = readJson(kSource / "assets/sprites.json");
  sprites.erase("face_eye");
  fs::path noEye = dir.write("no_eye.json", sprites.dump());
  r = makeIcon(noEye, kSource / "assets/prefabs/speaker.json", out);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("face_eye"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
