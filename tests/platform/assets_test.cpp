// The shared sprite table: read when the app starts, parsed at the first lookup, and never over
// what scenes have defined meanwhile.
#include "platform/assets.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace mv {
namespace {

TEST(SpriteTable, TableEntriesServeLookupsAndScenesDefinitionsWin) {
  TempDir dir("sprites");
  dir.write("sprites.json", R"({"sun": {"shape": "circle", "color": "#ffcc33"},
                                "hat": {"shape": "triangle", "color": "#e63946"}})");
  Assets assets;
  assets.setRoot(dir.path());
  ASSERT_EQ(assets.loadSpriteTable(), "");
  // A scene that comes before the first lookup defines a name of the table again.
  assets.defineSprite("hat", R"({"shape": "star", "color": "#000000"})"_json);
  ASSERT_NE(assets.sprite("sun"), nullptr);
  EXPECT_EQ((*assets.sprite("sun"))["shape"], "circle");
  EXPECT_EQ((*assets.sprite("hat"))["shape"], "star") << "the scene's own definition wins";
  EXPECT_EQ(assets.sprite("moon"), nullptr);
  EXPECT_EQ(assets.spriteTableError(), "");
  // Reading the table again (a restart) changes nothing the scenes defined.
  ASSERT_EQ(assets.loadSpriteTable(), "");
  EXPECT_EQ((*assets.sprite("hat"))["shape"], "star");
}

TEST(SpriteTable, ABrokenTableIsReportedAtTheFirstLookupAndScenesSpritesStillServe) {
  TempDir dir("sprites");
  dir.write("sprites.json", R"({"sun": {"shape": "circle",)");
  Assets assets;
  assets.setRoot(dir.path());
  ASSERT_EQ(assets.loadSpriteTable(), "");
  assets.defineSprite("dot", R"({"shape": "circle"})"_json);
  EXPECT_EQ(assets.sprite("sun"), nullptr);
  EXPECT_NE(assets.spriteTableError().find("sprites.json"), std::string::npos) << assets.spriteTableError();
  EXPECT_NE(assets.sprite("dot"), nullptr);
}

TEST(SpriteTable, ATableNestedFarTooDeepIsReportedNotFollowed) {
  TempDir dir("sprites");
  // Deep enough to overflow the stack of a recursive reader.
  const auto file = dir.write("sprites.json", R"({"sun": {"points": )" + std::string(200000, '[') +
                                                  std::string(200000, ']') + "}}");
  Assets assets;
  assets.setRoot(dir.path());
  ASSERT_EQ(assets.loadSpriteTable(), "");
  EXPECT_EQ(assets.sprite("sun"), nullptr);
  EXPECT_NE(assets.spriteTableError().find(file.string()), std::string::npos) << assets.spriteTableError();
  EXPECT_NE(assets.spriteTableError().find("nested deeper than 256 levels"), std::string::npos)
      << assets.spriteTableError();
}

TEST(SpriteTable, AnEntryPastTheRenderersBoundsIsLeftOutAndNamed) {
  TempDir dir("sprites");
  std::string many;
  for (size_t i = 0; i <= kMostPolygonPoints; ++i) many += (i ? ",[" : "[") + std::to_string(i % 3) + ",1]";
  const auto file = dir.write("sprites.json", R"({"sun": {"shape": "circle"},
      "fence": {"shape": "polygon", "points": [)" + many + R"(]}})");
  Assets assets;
  assets.setRoot(dir.path());
  ASSERT_EQ(assets.loadSpriteTable(), "");
  EXPECT_NE(assets.sprite("sun"), nullptr) << "the other entries serve";
  EXPECT_EQ(assets.sprite("fence"), nullptr);
  EXPECT_EQ(assets.spriteTableError(), file.string() + ": sprite \"fence\" has 1001 points, at most 1000");
}

TEST(SpriteTable, NoTableIsNoError) {
  TempDir dir("sprites");
  Assets assets;
  assets.setRoot(dir.path());
  EXPECT_EQ(assets.loadSpriteTable(), "");
  EXPECT_EQ(assets.sprite("sun"), nullptr);
  EXPECT_EQ(assets.spriteTableError(), "");
}

}  // namespace
}  // namespace mv
