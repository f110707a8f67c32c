// The cache of opened packages: an unchanged file is handed out again with the entries already
// read kept, and any change to the file (a download renamed over it, a rebuild, a rewrite of the
// same length with its time set back) is seen at the next look, by the directory as by the
// package.
#include "platform/package_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_identity.h"
#include "platform/package.h"
#include "support/temp_dir.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

// Binary mode and raw character iterators give back the zip's bytes unaltered, so the length of
// the string can be compared with the file size. A file that cannot be opened gives an empty
// string.
std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Rewrites the file in place and gives it back its modification time: only the content differs.
void rewriteKeepingTime(const fs::path& file, const std::string& text) {
  const auto time = fs::last_write_time(file);
  // The stream is a temporary that is flushed and closed at the end of this statement, before the
  // time is put back. A stream still open at that point would write its text later and move the
  // time on again.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  fs::last_write_time(file, time);
}

class PackageCacheTest : public ::testing::Test {
 protected:
  // A package whose one scene is `scene` (one letter, so that versions keep their length) and
  // whose sound entry holds `sound`.
  fs::path pack(const std::string& label, const std::string& scene, const std::string& sound) {
    // Files from an earlier call with the same label stay in its folder, so a label must keep to
    // one scene letter: "old" is packed with a and "new" with b, in every round of the loop below.
    dir_.write(label + "/scenes/" + scene + ".json", sceneText(scene));
    dir_.write(label + "/sounds/tick.raw", sound);
    const fs::path out = dir_.path() / (label + ".zip");
    std::string err;
    // The function returns a value, which rules out the ASSERT macros; a failed pack is recorded
    // here and the path is returned all the same.
    EXPECT_TRUE(packDirectory(dir_.path() / label, out, &err)) << err;
    return out;
  }
  static std::string sceneText(const std::string& scene) { return R"({"objects": [{"name": "in )" + scene + R"("}]})"; }

  // Declared before the cache and so destroyed after it: the folder outlives the packages the
  // cache keeps open.
  TempDir dir_{"package-cache"};
  PackageCache cache_;
};

TEST_F(PackageCacheTest, AnUnchangedPackageIsHandedOutAgainAndUnpacksNothingItHasRead) {
  const fs::path file = pack("lesson", "a", "tick tock");
  EXPECT_TRUE(cache_.mayHoldScene(file, "a"));
  EXPECT_FALSE(cache_.mayHoldScene(file, "b"));

  std::string err;
  auto first = cache_.open(file, &err);
  ASSERT_TRUE(first) << err;
  EXPECT_EQ(first->name, "lesson.zip");
  EXPECT_EQ(first->readSceneText("a"), sceneText("a"));
  EXPECT_EQ(first->readEntry("sounds/tick.raw"), (std::vector<std::uint8_t>{'t', 'i', 'c', 'k', ' ', 't', 'o', 'c', 'k'}));
  // One for each of the two entries read above; looking at the directory and opening the package
  // add nothing to this count.
  EXPECT_EQ(first->unpackCount(), 2u);

  auto again = cache_.open(file, &err);
  // The first pointer is still held, so an equal address means the very same object and not a new
  // one placed where a freed one was.
  EXPECT_EQ(again.get(), first.get());
  EXPECT_EQ(cache_.reuses(), 1u);
  EXPECT_EQ(again->readSceneText("A"), sceneText("a")) << "found in another letter case, from what was kept";
  EXPECT_EQ(again->readEntry("sounds/tick.raw")->size(), 9u);
  EXPECT_EQ(again->unpackCount(), 2u) << "nothing read before is unpacked again";
  EXPECT_TRUE(cache_.mayHoldScene(file, "a"));
  EXPECT_FALSE(cache_.mayHoldScene(file, "b"));
}

TEST_F(PackageCacheTest, AChangedFileIsNeverServedFromWhatWasKept) {
  struct Case {
    const char* what;
    void (*change)(const fs::path& file, const fs::path& replacement);
  };
  // A rename puts another file under the path, while the two writes in place keep the file itself.
  // The middle case also keeps length and modification time, so a check of those two alone would
  // miss it.
  const Case cases[] = {
      {"a new download renamed over it",
       [](const fs::path& file, const fs::path& replacement) { fs::rename(replacement, file); }},
      {"rewritten in place, same length, its time set back",
       [](const fs::path& file, const fs::path& replacement) {
         const std::string bytes = readText(replacement);
         // A failure here returns from this lambda only; the checks in the loop still run.
         ASSERT_EQ(bytes.size(), fs::file_size(file)) << "the case needs a change of the same length";
         rewriteKeepingTime(file, bytes);
       }},
      {"copied over in place",
       [](const fs::path& file, const fs::path& replacement) {
         fs::copy_file(replacement, file, fs::copy_options::overwrite_existing);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every round packs to the same old.zip, so what the cache kept in the round before is dropped
    // first.
    cache_.clear();
    const fs::path file = pack("old", "a", "AAAA");
    ASSERT_TRUE(cache_.mayHoldScene(file, "a"));
    std::string err;
    auto old = cache_.open(file, &err);
    ASSERT_TRUE(old) << err;
    // Both entries are read before the change so that their old bytes have been kept: a stale
    // answer would then show up as AAAA further down.
    ASSERT_TRUE(old->readEntry("sounds/tick.raw"));
    ASSERT_TRUE(old->readSceneText("a"));

    c.change(file, pack("new", "b", "BBBB"));
    // Asked before the changed file is opened again, so the directory look has to notice the
    // change by itself.
    EXPECT_FALSE(cache_.mayHoldScene(file, "a")) << "the old directory is not used";
    EXPECT_TRUE(cache_.mayHoldScene(file, "b"));
    auto now = cache_.open(file, &err);
    ASSERT_TRUE(now) << err;
    EXPECT_NE(now.get(), old.get());
    EXPECT_EQ(now->readSceneText("b"), sceneText("b"));
    EXPECT_FALSE(now->readSceneText("a"));
    EXPECT_EQ(now->readEntry("sounds/tick.raw"), (std::vector<std::uint8_t>{'B', 'B', 'B', 'B'}));
  }
}

TEST_F(PackageCacheTest, AFileThatIsNoPackageAnyMoreIsRefusedWithItsReason) {
  const fs::path file = pack("lesson", "a", "tick");
  std::string err;
  ASSERT_TRUE(cache_.open(file, &err)) << err;
  // The zip is overwritten with as many x bytes as it had, under its old time.
  rewriteKeepingTime(file, std::string(fs::file_size(file), 'x'));
  EXPECT_FALSE(cache_.open(file, &err));
  EXPECT_NE(err.find("lesson.zip: not a lesson package"), std::string::npos) << err;
  EXPECT_TRUE(cache_.mayHoldScene(file, "a")) << "no zip: left to the opener, as the directory says nothing";
  fs::remove(file);
  EXPECT_FALSE(cache_.open(file, &err));
  EXPECT_NE(err.find("no such file"), std::string::npos) << err;
}

TEST(FileSnapshot, AFileJustWrittenIsToldApartByItsContentAsWell) {
  TempDir dir{"file-snapshot"};
  const fs::path file = dir.write("f", "first");
  auto snapshot = FileSnapshot::take(file);
  ASSERT_TRUE(snapshot);
  EXPECT_TRUE(snapshot->hashed()) << "a file this young cannot be told by its identity alone";
  EXPECT_TRUE(snapshot->stillHolds(file));
  // Both texts are five bytes long and the time is put back, so neither size nor modification time
  // separates them.
  rewriteKeepingTime(file, "other");
  EXPECT_FALSE(snapshot->stillHolds(file));
  fs::remove(file);
  EXPECT_FALSE(FileSnapshot::take(file));
}

}  // namespace
}  // namespace mv
