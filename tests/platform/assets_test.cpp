// The shared sprite table: read when the app starts, parsed at the first lookup, and never over
// what scenes have defined meanwhile.
#include "platform/assets.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/audio_clip.h"
#include "platform/package.h"
#include "support/temp_dir.h"

namespace mv {
namespace {

TEST(SpriteTable, TableEntriesServeLookupsAndScenesDefinitionsWin) {
  TempDir dir("sprites");
  dir.write("sprites.json", R"({"sun": {"shape": "circle", "color": "#ffcc33"},
                                "hat": {"shape": "triangle", "color": "#e63946"}})");
  Assets assets;
  assets.setRoot(dir.path());
  // An empty string means success here. It says only that the file was read, since parsing waits
  // for the first lookup.
  ASSERT_EQ(assets.loadSpriteTable(), "");
  // A scene that comes before the first lookup defines a name of the table again.
  assets.defineSprite("hat", R"({"shape": "star", "color": "#000000"})"_json);
  // This lookup parses the table and merges it in. "hat" is already defined by then, and the merge
  // must not replace it.
  ASSERT_NE(assets.sprite("sun"), nullptr);
  EXPECT_EQ((*assets.sprite("sun"))["shape"], "circle");
  EXPECT_EQ((*assets.sprite("hat"))["shape"], "star") << "the scene's own definition wins";
  EXPECT_EQ(assets.sprite("moon"), nullptr);
  EXPECT_EQ(assets.spriteTableError(), "");
  // Reading the table again (a restart) changes nothing the scenes defined.
  ASSERT_EQ(assets.loadSpriteTable(), "");
  EXPECT_EQ((*assets.sprite("hat"))["shape"], "star");
}

// The JSON stops in the middle of an object, so no entry of the table can be used.
TEST(SpriteTable, ABrokenTableIsReportedAtTheFirstLookupAndScenesSpritesStillServe) {
  TempDir dir("sprites");
  dir.write("sprites.json", R"({"sun": {"shape": "circle",)");
  Assets assets;
  assets.setRoot(dir.path());
  // Still no error, because nothing has been parsed yet.
  ASSERT_EQ(assets.loadSpriteTable(), "");
  assets.defineSprite("dot", R"({"shape": "circle"})"_json);
  // Must come before the error is read: this lookup is what parses the table and sets the error.
  EXPECT_EQ(assets.sprite("sun"), nullptr);
  EXPECT_NE(assets.spriteTableError().find("sprites.json"), std::string::npos) << assets.spriteTableError();
  EXPECT_NE(assets.sprite("dot"), nullptr);
}

TEST(SpriteTable, ATableNestedFarTooDeepIsReportedNotFollowed) {
  TempDir dir("sprites");
  // Deep enough to overflow the stack of a recursive reader.
  const auto file = dir.write("sprites.json", R"({"sun": {"points": )" + std::string(200000, '[') +
                                                  std::string(200000, ']') + "}}");
  // Each opened bracket is also closed, so the depth is the only reason to refuse the table.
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
  // The <= makes one point more than the limit, 1001 for a limit of 1000. The points run [0,1],
  // [1,1], [2,1] and start over.
  for (size_t i = 0; i <= kMostPolygonPoints; ++i) many += (i ? ",[" : "[") + std::to_string(i % 3) + ",1]";
  const auto file = dir.write("sprites.json", R"({"sun": {"shape": "circle"},
      "fence": {"shape": "polygon", "points": [)" + many + R"(]}})");
  Assets assets;
  assets.setRoot(dir.path());
  ASSERT_EQ(assets.loadSpriteTable(), "");
  EXPECT_NE(assets.sprite("sun"), nullptr) << "the other entries serve";
  EXPECT_EQ(assets.sprite("fence"), nullptr);
  // The message spells out both numbers, so a change of kMostPolygonPoints needs a change here
  // too.
  EXPECT_EQ(assets.spriteTableError(), file.string() + ": sprite \"fence\" has 1001 points, at most 1000");
}

// An absent sprites.json is an ordinary case: neither the reading nor the lookup reports anything.
TEST(SpriteTable, NoTableIsNoError) {
  TempDir dir("sprites");
  Assets assets;
  assets.setRoot(dir.path());
  EXPECT_EQ(assets.loadSpriteTable(), "");
  EXPECT_EQ(assets.sprite("sun"), nullptr);
  EXPECT_EQ(assets.spriteTableError(), "");
}


// A sound of `frames` frames written by libsndfile, as the sound tools write them.
void writeTone(const std::filesystem::path& p, int format, int rate, sf_count_t frames) {
  SF_INFO info{};
  // For writing, libsndfile takes rate, channels and format from this struct, so they must be set
  // before sf_open.
  info.samplerate = rate;
  info.channels = 1;
  info.format = format;
  SNDFILE* f = sf_open(p.string().c_str(), SFM_WRITE, &info);
  // With no handle to ask, sf_strerror(nullptr) gives the reason why the last open failed.
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<float> buf(static_cast<size_t>(frames));
  // A quiet sine that stays within 0.3 of zero, well inside the range of -1 to 1, so no sample is
  // clipped.
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = 0.3f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
  // One channel makes a frame a single sample, so the buffer's size equals the frame count.
  sf_writef_float(f, buf.data(), frames);
  // Closing completes the file, so it has to happen before the directory is packed.
  sf_close(f);
}

// A file that can't be opened gives an empty vector, not an error.
std::vector<uint8_t> fileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PackageClips, AWavIsKnownByItsHeaderAndUnpackedOnlyWhenPlayed) {
  TempDir dir("clips");
  const auto src = dir.path() / "src";
  std::filesystem::create_directories(src / "audio");
  dir.write("src/scenes/s.json", R"({"objects": []})");
  writeTone(src / "audio/a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 33075);
  writeTone(src / "audio/b.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 11025);
  std::string error;
  ASSERT_TRUE(packDirectory(src, dir.path() / "p.zip", &error)) << error;
  auto package = Package::openFile(dir.path() / "p.zip", &error);
  ASSERT_TRUE(package) << error;
  // Taken after the package is open, so whatever the opening itself unpacked is not counted
  // against the clip.
  const std::uint64_t unpacked = package->unpackCount();

  Assets assets;
  auto wav = assets.clip("audio/a.wav", package.get(), &error);
  ASSERT_TRUE(wav) << error;
  EXPECT_EQ(wav->frames, 33075);
  // 33075 frames at 22050 per second are 1.5 s, worked out from the header alone.
  EXPECT_DOUBLE_EQ(wav->duration, 1.5);
  EXPECT_EQ(wav->container, "wav");
  EXPECT_TRUE(wav->bytes.empty()) << "nothing of the sound is held before it plays";
  EXPECT_EQ(package->unpackCount(), unpacked) << "only the header was read";
  // The second request gives the same clip object, not an equal copy.
  EXPECT_EQ(assets.clip("audio/a.wav", package.get(), &error), wav) << "each clip once";

  // Anything but a plain WAV is decoded whole, as before, and keeps its bytes.
  auto ogg = assets.clip("audio/b.ogg", package.get(), &error);
  ASSERT_TRUE(ogg) << error;
  EXPECT_EQ(ogg->frames, 11025);
  EXPECT_EQ(ogg->bytes, fileBytes(src / "audio/b.ogg"));

  // A sound may play after its scene's package was let go.
  package.reset();
  // The clip held no bytes and the test has given up its package, so the clip itself must still be
  // able to reach the packed file.
  EXPECT_EQ(wav->playBytes(), fileBytes(src / "audio/a.wav"));
  auto decoded = decodeClipBytes("a", wav->playBytes(), &error);
  ASSERT_TRUE(decoded) << error;
  // Ties the two ways together: decoding the whole sound must give as many frames as the header
  // promised.
  EXPECT_EQ(decoded->frames, wav->frames);
}

}  // namespace
}  // namespace mv
