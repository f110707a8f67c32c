// Shape sprites as the window draws them: coverage, orientation, outlines and anti-aliasing.
#include "platform/sdl/shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/assets.h"

namespace mv {
namespace {

// Builds shape styles from JSON, rasterizes them at a chosen size and checks the alpha and colour
// of the resulting pixels. Definitions go through parseSprite, where an empty string means
// accepted; the helper here reports a parse error as a test failure but still returns the style,
// so the test runs on. The picture tests then sample single pixels or sum up the alpha of the
// whole image. The last two tests stop after parsing and look at the error text or the parsed
// fields.
ShapeStyle style(const char* json) {
  ShapeStyle s;
  auto err = parseSprite(nlohmann::json::parse(json), s);
  EXPECT_EQ(err, "") << json;
  return s;
}

// Share of the picture the shape covers, from its alpha.
double coverage(const RgbaImage& img) {
  // Edge pixels count by their share, so an alpha of 128 adds about 0.5. That lets the sum come
  // close to the true area.
  double sum = 0;
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) sum += img.alpha(x, y) / 255.0;
  return sum / (img.w * img.h);
}

int partialPixels(const RgbaImage& img) {
  // Only alpha 11 to 244 counts as partial, which leaves out pixels that are almost clear or
  // almost solid.
  int n = 0;
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) n += img.alpha(x, y) > 10 && img.alpha(x, y) < 245;
  return n;
}

TEST(Shapes, AreasMatchTheGeometry) {
  struct Case {
    const char* json;
    int w, h;
    // For the roundbox with radius 0.5 on 200x100, the corners are 50 px: a 100x100 square plus
    // two half circles gives 17854 of 20000 pixels, about 0.893.
    double area;  // expected share of the box
  } cases[] = {
      {R"({"shape": "circle"})", 200, 200, M_PI / 4},
      {R"({"shape": "ellipse"})", 300, 120, M_PI / 4},
      {R"({"shape": "roundbox", "radius": 0})", 160, 90, 1.0},
      {R"({"shape": "roundbox", "radius": 0.5})", 200, 100, (100.0 * 100 + M_PI * 50 * 50) / 20000},
      {R"({"shape": "triangle"})", 180, 150, 0.5},
      {R"({"shape": "polygon", "points": [[-0.5, -0.5], [0.5, -0.5], [0.5, 0.5]]})", 120, 120, 0.5},
  };
  for (auto& c : cases) {
    RgbaImage img = rasterizeShape(style(c.json), c.w, c.h);
    // A wrong size ends the test here, since the share below is measured against the image's own
    // size.
    ASSERT_EQ(img.w, c.w);
    ASSERT_EQ(img.h, c.h);
    EXPECT_NEAR(coverage(img), c.area, 0.01) << c.json;
  }
}

TEST(Shapes, EdgesAreAntiAliased) {
  for (const char* json : {R"({"shape": "circle"})", R"({"shape": "star"})", R"({"shape": "heart"})",
                           R"({"shape": "triangle"})"}) {
    RgbaImage img = rasterizeShape(style(json), 128, 128);
    // Partly covered pixels line the slanted or curved edges, and only the edges.
    int partial = partialPixels(img);
    // A hard-edged picture would give 0 here, while a blurred one would pass the upper limit of
    // 1024 out of 16384 pixels.
    EXPECT_GT(partial, 100) << json;
    EXPECT_LT(partial, 128 * 8) << json;
  }
}

TEST(Shapes, StarHasItsSpikesPointingUp) {
  for (int spikes : {5, 6, 8}) {
    std::string json = R"({"shape": "star", "spikes": )" + std::to_string(spikes) + "}";
    // An odd size puts pixel 100 exactly in the middle, with 100 pixels on each side.
    RgbaImage img = rasterizeShape(style(json.c_str()), 201, 201);
    // Walking around a circle between the inner and outer radius crosses in and out once per spike.
    int crossings = 0;
    bool was = false;
    // Step 720 returns to the starting angle, so a crossing just before the full turn is counted
    // too. Five spikes give 10 crossings.
    for (int i = 0; i <= 720; ++i) {
      double a = 2 * M_PI * i / 720;
      // Rows count downward, so the sine is subtracted to make positive angles point up.
      int x = static_cast<int>(100 + 80 * std::cos(a)), y = static_cast<int>(100 - 80 * std::sin(a));
      bool in = img.alpha(x, y) > 128;
      if (i > 0 && in != was) ++crossings;
      was = in;
    }
    EXPECT_EQ(crossings, 2 * spikes) << spikes;
    EXPECT_GT(img.alpha(100, 1), 128) << "a spike reaches the top edge";
  }
}

TEST(Shapes, HeartAndTriangleAreUprightWithYUp) {
  RgbaImage heart = rasterizeShape(style(R"({"shape": "heart"})"), 200, 200);
  EXPECT_LT(heart.alpha(100, 12), 20) << "the notch between the lobes is at the top";
  EXPECT_GT(heart.alpha(55, 40), 200) << "left lobe";
  EXPECT_GT(heart.alpha(145, 40), 200) << "right lobe";
  EXPECT_GT(heart.alpha(100, 194), 128) << "the tip is at the bottom";
  EXPECT_LT(heart.alpha(20, 190), 20);

  RgbaImage tri = rasterizeShape(style(R"({"shape": "triangle"})"), 100, 100);
  // The triangle is only a few pixels wide this close to its apex, hence the loose bound.
  EXPECT_GT(tri.alpha(50, 2), 100);
  EXPECT_EQ(tri.alpha(2, 2), 0);
  EXPECT_GT(tri.alpha(2, 98), 100);
  EXPECT_GT(tri.alpha(97, 98), 100);
}

TEST(Shapes, OutlineAndFillColours) {
  RgbaImage img = rasterizeShape(
      style(R"({"shape": "roundbox", "color": "#ff0000", "outline": "#0000ff", "outlineWidth": 0.1, "radius": 0.2})"),
      100, 100);
  const uint8_t* centre = img.at(50, 50);
  EXPECT_EQ(centre[0], 255);
  EXPECT_EQ(centre[2], 0);
  EXPECT_EQ(centre[3], 255);
  const uint8_t* border = img.at(50, 4);  // inside the 10 px border
  EXPECT_EQ(border[0], 0);
  EXPECT_EQ(border[2], 255);
  EXPECT_EQ(border[3], 255);
  // The corner radius is 20 px, and this pixel lies about 27.6 px from the corner's centre at (20,
  // 20).
  EXPECT_EQ(img.alpha(0, 0), 0) << "rounded corner";
}

TEST(Shapes, ColourAlphaCarriesOver) {
  RgbaImage img = rasterizeShape(style(R"({"shape": "circle", "color": "#33cc9980"})"), 40, 40);
  const uint8_t* c = img.at(20, 20);
  // Colour channels stay unmultiplied by alpha; otherwise 0x33 (51) would come out near 26.
  EXPECT_EQ(c[0], 0x33);
  EXPECT_EQ(c[1], 0xcc);
  EXPECT_EQ(c[2], 0x99);
  EXPECT_NEAR(c[3], 0x80, 1);
}

TEST(Shapes, APolygonPastItsBoundIsRefusedBeforeAnyPixelIsMeasured) {
  // Tries the bound itself, the first count past it and one far beyond.
  for (size_t n : {kMostPolygonPoints, kMostPolygonPoints + 1, size_t{200000}}) {
    nlohmann::json def = {{"shape", "polygon"}, {"points", nlohmann::json::array()}};
    for (size_t i = 0; i < n; ++i) def["points"].push_back({std::cos(i * 0.01), std::sin(i * 0.01)});
    ShapeStyle s;
    const std::string err = parseSprite(def, s);
    if (n <= kMostPolygonPoints) {
      EXPECT_EQ(err, "") << n;
    } else {
      // The 1000 is written out, so a changed bound in the message needs a change here too.
      EXPECT_EQ(err, "the sprite has " + std::to_string(n) + " points, at most 1000");
    }
  }
}

TEST(Shapes, BadDefinitionsAreErrors) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"shape": "blob"})", "unknown shape \"blob\""},
      {R"({"shape": "circle", "color": "red"})", "color: "},
      {R"({"shape": "polygon", "points": [[0, 0], [1, 1]]})", "a polygon needs at least 3 points"},
      {R"({"shape": "polygon", "points": [[0, 0, 1]]})", "points wants a list of [x, y]"},
      {R"({"color": "#ffffff"})", "a sprite needs 'shape' or 'png'"},
      {R"({"shape": "star", "spikes": "five"})", "spikes wants a number"},
  };
  for (auto& c : cases) {
    ShapeStyle s;
    std::string err = parseSprite(nlohmann::json::parse(c.json), s);
    // rfind from position 0 matches only at the start, so an entry such as "color: " can leave out
    // the rest of the message.
    EXPECT_EQ(err.rfind(c.error, 0), 0u) << c.json << " gave: " << err;
  }
  ShapeStyle png;
  EXPECT_EQ(parseSprite(nlohmann::json::parse(R"({"png": "images/logo.png"})"), png), "");
  EXPECT_EQ(png.kind, ShapeKind::Png);
  EXPECT_EQ(png.png, "images/logo.png");
}

}  // namespace
}  // namespace mv
