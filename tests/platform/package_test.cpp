/*
 * Runs packDirectory and Package against each other and against zips built in memory. Folders are
 * packed, opened from a file or from bytes and read back, while damaged, oversized or badly named
 * zips must be refused with a reason that the tests match by a fragment of its text. Tests that
 * touch the disk work in a folder of their own, cleared before and removed after; the others hand
 * the output of makeZip straight to openBytes. The last tests put the pack tool, the packages made
 * by the build and packages of object assets through the same open.
 */
#include "platform/package.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <malloc.h>
#include <zip.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <type_traits>
#include "support/zip.h"

namespace mv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// An open package has exactly one owner: copying it must not compile, while moving it, checked
// next, must.
static_assert(!std::is_copy_constructible_v<Package> && !std::is_copy_assignable_v<Package>);
static_assert(std::is_move_constructible_v<Package> && std::is_move_assignable_v<Package>);

// This folder belongs to the source tree, so tests that add or change files work on the copy made
// by makeLessonDir.
const fs::path kFixture = fs::path(MOLVAREN_SOURCE_DIR) / "tests/fixtures/packages/sample";

// A file that cannot be read gives no bytes instead of an error, so two failed reads would compare
// equal; the reproducibility test therefore also checks that its bytes are not empty.
Bytes readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Creates the folders on the way, so tests can name nested files directly. The temporary stream is
// closed when the statement ends, and the file is complete on return.
void writeBytes(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

Bytes toBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

using Entry = ZipEntry;

// Zip fields are little-endian: the bytes 50 4B 03 04 read as 0x04034b50. The last byte is widened
// before the shift because 0x80 or more moved up by 24 bits does not fit an int. The caller must
// keep at + 4 within the bytes.
std::uint32_t le32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}
// Overwrites four bytes in place, lowest first, so the value 10 becomes 0A 00 00 00; the length of
// the zip and every other offset stay as they were.
void putLe32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id and test name together keep test runs that go on side by side out of each other's
    // files.
    tmp_ = fs::temp_directory_path() /
           ("molvaren-package-" + std::to_string(::getpid()) + "-" + info->name());
    // A run that was cut short may have left a folder of the same name, since process ids come
    // round again.
    fs::remove_all(tmp_);
    fs::create_directories(tmp_);
  }
  void TearDown() override { fs::remove_all(tmp_); }

  // A lesson folder: the sample fixture plus a second scene and a nested, non-ASCII asset.
  fs::path makeLessonDir() {
    fs::path dir = tmp_ / "lesson";
    // The copy creates the lesson folder itself but not its parents, so it relies on SetUp having
    // made tmp_.
    fs::copy(kFixture, dir, fs::copy_options::recursive);
    writeBytes(dir / "scenes/Game_2.json", R"({"objects": [{"name": "speaker charrecter"}]})");
    // The length is given because the text holds zero bytes: 4 for RIFF, 4 zeros and 4 for WAVE
    // make 12, where a plain literal would end after RIFF.
    writeBytes(dir / "audio/narration/سلام.wav", std::string("RIFF\0\0\0\0WAVE", 12));
    return dir;
  }

  fs::path tmp_;
};

TEST_F(PackageTest, PackedFolderOpensFromFileAndFromBytesWithTheSameContents) {
  fs::path dir = makeLessonDir();
  fs::path zip = tmp_ / "out/game_2";
  std::string error;
  // The folder "out" does not exist yet; packing has to create it.
  ASSERT_TRUE(packDirectory(dir, zip, &error)) << error;
  EXPECT_TRUE(fs::exists(zip));
  // The zip must be the only file in its folder, so a temporary file used while packing would be
  // caught here.
  for (const auto& e : fs::directory_iterator(zip.parent_path()))
    EXPECT_EQ(e.path(), zip) << "left behind: " << e.path();

  auto fromFile = Package::openFile(zip, &error);
  ASSERT_TRUE(fromFile) << error;
  auto fromBytes = Package::openBytes(readBytes(zip), &error);
  ASSERT_TRUE(fromBytes) << error;
  EXPECT_EQ(fromFile->name, "game_2");

  // Both ways of opening go through the same checks, so a difference between reading from disk and
  // from memory shows at once. Paths come sorted by byte value, which puts the capital G of Game_2
  // before sample.
  for (const Package* p : {fromFile.get(), fromBytes.get()}) {
    EXPECT_EQ(p->scenePaths(),
              (std::vector<std::string>{"scenes/Game_2.json", "scenes/sample.json"}));
    EXPECT_EQ(p->sceneNames(), (std::vector<std::string>{"Game_2", "sample"}));
    EXPECT_EQ(p->readEntry("images/dot.png"), readBytes(kFixture / "images/dot.png"));
    EXPECT_EQ(p->readEntry("audio/narration/سلام.wav"),
              readBytes(dir / "audio/narration/سلام.wav"));
    EXPECT_TRUE(p->hasEntry("scenes/sample.json"));
    EXPECT_FALSE(p->hasEntry("images/missing.png"));
    // A folder that only occurs as the front part of entry paths is not an entry.
    EXPECT_FALSE(p->hasEntry("images"));
    EXPECT_FALSE(p->readEntry("Images/dot.png"));  // asset paths are exact
    EXPECT_TRUE(p->validateScenes(&error)) << error;
  }
}

TEST_F(PackageTest, SceneLookupPrefersTheExactNameThenIgnoresAsciiCase) {
  const Bytes zip = makeZip({{"scenes/Intro.json", "1"},
                             {"scenes/intro.json", "2"},
                             {"scenes/game_2.json", "3"},
                             {"scenes/sub/deep.json", "4"},
                             {"audio/x.json", "5"}});
  // A null error pointer is accepted by callers that do not want the reason.
  auto package = Package::openBytes(zip, nullptr);
  ASSERT_TRUE(package);
  // The look at a file's directory alone agrees with the lookup in the opened package.
  const fs::path file = tmp_ / "scenes.zip";
  writeBytes(file, std::string(zip.begin(), zip.end()));
  writeBytes(tmp_ / "not-a.zip", "no zip at all");
  // True here means "cannot be ruled out": a file without a readable directory is passed on to
  // openFile, which refuses it with a message.
  EXPECT_TRUE(Package::fileMayHoldScene(tmp_ / "not-a.zip", "intro")) << "openFile tells why";
  // Capitals sort before small letters, so the order is Intro, game_2, intro. That order decides
  // the lookup of INTRO, which matches two scenes only by ignoring case and gets the first, with
  // text 1.
  EXPECT_EQ(package->sceneNames(), (std::vector<std::string>{"Intro", "game_2", "intro"}));
  struct Case {
    std::string query;
    std::optional<std::string> text;
  } cases[] = {
      {"intro", "2"},
      {"Intro", "1"},
      {"INTRO", "1"},  // no exact match: the first in path order
      {"GAME_2", "3"},
      {"scenes/game_2.json", "3"},
      {"game_2.json", std::nullopt},
      {"sub/deep", std::nullopt},  // scenes live directly in scenes/
      {"deep", std::nullopt},
      {"x", std::nullopt},
      {"", std::nullopt},
      {"../intro", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(package->readSceneText(c.query), c.text) << c.query;
    // One table serves both lookups: where a text is expected the directory look must say yes, and
    // where none is expected it must say no.
    EXPECT_EQ(Package::fileMayHoldScene(file, c.query), c.text.has_value()) << c.query;
  }
}

TEST_F(PackageTest, PackingIsReproducibleAndIndependentOfFileTimes) {
  fs::path dir = makeLessonDir();
  std::string error;
  ASSERT_TRUE(packDirectory(dir, tmp_ / "a.zip", &error)) << error;
  // Moves every file and folder 1000 hours into the past, so a file time copied into the zip would
  // make the two packs differ.
  for (const auto& e : fs::recursive_directory_iterator(dir))
    fs::last_write_time(e.path(), fs::file_time_type::clock::now() - std::chrono::hours(1000));
  ASSERT_TRUE(packDirectory(dir, tmp_ / "b.zip", &error)) << error;
  Bytes a = readBytes(tmp_ / "a.zip");
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, readBytes(tmp_ / "b.zip"));

  // Two packs in the same second would match even with the clock in them; the stamps show
  // that every entry carries the fixed time instead.
  std::tm fixed{};
  // Years count from 1900 and months from 0, so this is 1 January 1980 at midnight, the earliest
  // date a zip's time field can hold. It is taken as local time, as libzip does when it reads the
  // stamps, and -1 leaves the question of summer time to mktime.
  fixed.tm_year = 80, fixed.tm_mon = 0, fixed.tm_mday = 1, fixed.tm_isdst = -1;
  const std::time_t fixedTime = std::mktime(&fixed);
  zip_t* za = zip_open((tmp_ / "a.zip").c_str(), ZIP_RDONLY, nullptr);
  ASSERT_NE(za, nullptr);
  std::vector<std::string> names;
  // Names are gathered in the order of the archive, so the comparison below also proves that
  // entries are written in sorted order and not in the order the file system lists them.
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(za, zip_uint64_t(i), 0, &st), 0);
    EXPECT_EQ(st.mtime, fixedTime) << st.name;
    names.push_back(st.name);
  }
  // Closes the archive without writing anything back.
  zip_discard(za);
  EXPECT_EQ(names, (std::vector<std::string>{"audio/narration/سلام.wav", "images/dot.png",
                                             "scenes/Game_2.json", "scenes/sample.json"}));

  writeBytes(dir / "scenes/sample.json", R"({"objects": [1]})");
  ASSERT_TRUE(packDirectory(dir, tmp_ / "a.zip", &error)) << error;  // replaces the old one
  // The variable still holds the bytes of the first pack, read before the scene was changed.
  EXPECT_NE(a, readBytes(tmp_ / "a.zip"));
  EXPECT_EQ(Package::openFile(tmp_ / "a.zip", &error)->readSceneText("sample"),
            R"({"objects": [1]})");
}

TEST_F(PackageTest, PackingIntoItsOwnFolderLeavesTheOldZipOut) {
  fs::path dir = makeLessonDir();
  std::string error;
  ASSERT_TRUE(packDirectory(dir, dir / "self.zip", &error)) << error;
  // The second run is the one that matters: only now does a self.zip lie in the folder being
  // packed, where it would be taken in as an asset.
  ASSERT_TRUE(packDirectory(dir, dir / "self.zip", &error)) << error;
  auto package = Package::openFile(dir / "self.zip", &error);
  ASSERT_TRUE(package) << error;
  EXPECT_FALSE(package->hasEntry("self.zip"));
  EXPECT_TRUE(package->hasEntry("images/dot.png"));
}

TEST_F(PackageTest, PackingFailuresKeepTheOldOutputAndSayWhy) {
  struct Case {
    std::string label;
    std::vector<Entry> files;
    std::string expected;
  } cases[] = {
      {"no scenes", {{"images/a.txt", "a"}}, "no scenes/*.json"},
      {"scene in a sub-folder only", {{"scenes/sub/x.json", "{}"}}, "no scenes/*.json"},
      {"scene not json", {{"scenes/x.json", "{\"objects\": ["}}, "not valid JSON"},
      {"backslash in a name", {{"scenes/x.json", "{}"}, {"a\\b.txt", "x"}}, "not allowed"},
  };
  for (const auto& c : cases) {
    // The loop variable is a reference into the array, so the subtraction gives the index and each
    // case its own folder, case-0 to case-3. With a copy the subtraction would mean nothing.
    fs::path dir = tmp_ / ("case-" + std::to_string(&c - cases));
    fs::create_directories(dir);
    // On Linux a backslash is an ordinary character in a file name, so this creates one file
    // called a\b.txt, not a file in a folder.
    for (const auto& f : c.files) writeBytes(dir / f.name, f.data);
    fs::path out = tmp_ / "out.zip";
    writeBytes(out, "old");
    std::string error;
    EXPECT_FALSE(packDirectory(dir, out, &error)) << c.label;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.label << ": " << error;
    EXPECT_EQ(readBytes(out), toBytes("old")) << c.label;
  }
  std::string error;
  EXPECT_FALSE(packDirectory(tmp_ / "missing", tmp_ / "x.zip", &error));
  EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(tmp_ / "x.zip"));
}

TEST_F(PackageTest, BytesThatAreNoSoundZipAreRefused) {
  Bytes good = makeZip({{"scenes/a.json", R"({"objects": []})"}, {"images/b.bin", "0123456789"}});
  // The whole zip opens, so the refusals of its cut versions below come from the cuts.
  ASSERT_TRUE(Package::openBytes(good, nullptr));
  Bytes noise(4096);
  // The seed is fixed and the generator's sequence is laid down by the C++ standard, so each run
  // tests the same noise.
  std::mt19937 rng(7);
  for (auto& b : noise) b = std::uint8_t(rng());
  Bytes zipHeaderThenNoise = noise;
  // These four bytes are the signature that opens a zip's first local header, so a look at the
  // start of the file alone would take the noise for a zip.
  zipHeaderThenNoise[0] = 'P', zipHeaderThenNoise[1] = 'K', zipHeaderThenNoise[2] = 3,
  zipHeaderThenNoise[3] = 4;

  // An end record without a comment is 22 bytes long. "End record only" keeps those of a zip with
  // two entries, whose directory is then gone; "empty zip" is a signature of 4 bytes plus 18
  // zeros, a well-formed zip of no entries, refused only for lack of scenes.
  struct Case {
    std::string label;
    Bytes bytes;
    std::string expected;
  } cases[] = {
      {"empty", {}, ""},
      {"random bytes", noise, ""},
      {"zip signature then noise", zipHeaderThenNoise, ""},
      {"html error page",
       toBytes("<!DOCTYPE html><html><body><h1>404 Not Found</h1></body></html>"), ""},
      {"truncated to half", Bytes(good.begin(), good.begin() + good.size() / 2), ""},
      {"last byte cut", Bytes(good.begin(), good.end() - 1), ""},
      {"end record only", Bytes(good.end() - 22, good.end()), ""},
      {"empty zip", toBytes(std::string("PK\5\6", 4) + std::string(18, '\0')), "no scenes/*.json"},
      {"zip without scenes", makeZip({{"images/b.png", "x"}, {"scenes/", ""}}),
       "no scenes/*.json"},
      {"scenes only in sub-folders", makeZip({{"scenes/sub/a.json", "{}"}}), "no scenes/*.json"},
      {"scene with an empty name", makeZip({{"scenes/.json", "{}"}}), "no scenes/*.json"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Package::openBytes(c.bytes, &error)) << c.label;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(error.rfind("not a lesson package: ", 0), 0u) << c.label << ": " << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.label << ": " << error;
  }
}

// Every single-byte corruption and every truncation of a real package either opens (the byte
// did not matter) or gives a reason; none crashes or opens with altered scene text.
TEST_F(PackageTest, EveryCorruptionOfAPackageIsHandled) {
  const std::string scene = R"({"objects": [{"name": "lips"}]})";
  Bytes good = makeZip({{"scenes/a.json", scene}, {"images/b.bin", std::string(300, 'q')}});
  int refused = 0;
  for (std::size_t i = 0; i < good.size(); ++i) {
    // The three masks flip the lowest bit, the highest bit and all eight bits of the byte, always
    // on a fresh copy.
    for (std::uint8_t mask : {0x01, 0x80, 0xff}) {
      Bytes bad = good;
      bad[i] ^= mask;
      std::string error;
      auto package = Package::openBytes(bad, &error);
      if (!package) {
        EXPECT_FALSE(error.empty()) << i;
        ++refused;
      } else if (package->hasEntry("scenes/a.json")) {
        // A changed byte may alter an entry's name and the zip may still open, so the text is
        // compared only where the scene is found under its own name.
        EXPECT_EQ(package->readSceneText("a"), scene) << "byte " << i;
      }
    }
    std::string error;
    // With i running from 0 to one less than the size, this tries every shortened length, the
    // empty input included; none may open.
    EXPECT_FALSE(Package::openBytes(Bytes(good.begin(), good.begin() + i), &error)) << i;
  }
  // Three tries are made for each byte, so more refusals than bytes means over a third were
  // refused. It keeps the test from passing when damage goes unnoticed.
  EXPECT_GT(refused, int(good.size()));
}

TEST_F(PackageTest, CorruptedEntryDataIsACrcError) {
  const std::string payload(200, 'x');
  // Stored without compression, the payload lies in the zip as it is: changing one byte leaves all
  // headers and lengths valid and only the checksum wrong.
  Bytes zip = makeZip({{"scenes/a.json", payload}}, ZIP_CM_STORE);
  ASSERT_TRUE(Package::openBytes(zip, nullptr));
  ASSERT_EQ(le32(zip, 0), 0x04034b50u);
  // A local header has 30 fixed bytes, followed by the name and an extra field whose lengths stand
  // at 26 and 28. The name scenes/a.json has 13 bytes, so without an extra field the data starts
  // at 43.
  std::size_t dataStart = 30 + (zip[26] | zip[27] << 8) + (zip[28] | zip[29] << 8);
  // Proves that the computed offset lies in the payload before anything is changed there.
  ASSERT_EQ(zip[dataStart + 50], 'x');
  zip[dataStart + 50] = 'y';
  std::string error;
  EXPECT_FALSE(Package::openBytes(zip, &error));
  EXPECT_NE(error.find("CRC"), std::string::npos) << error;
}

TEST_F(PackageTest, EntrySizesAreBoundedAndMustMatchTheirHeaders) {
  PackageLimits limits;
  // Both limits are inclusive: an entry of exactly 1000 bytes opens below, one of 1001 is refused.
  limits.maxEntryBytes = 1000;
  limits.maxTotalBytes = 1500;
  std::string error;
  EXPECT_TRUE(Package::openBytes(
      makeZip({{"scenes/a.json", "{}"}, {"big.bin", std::string(1000, 'z')}}), &error, limits))
      << error;
  // Highly compressible data: a small zip that would unpack far beyond the limit.
  EXPECT_FALSE(Package::openBytes(
      makeZip({{"scenes/a.json", "{}"}, {"big.bin", std::string(1001, 'z')}}), &error, limits));
  EXPECT_NE(error.find("larger than 1000"), std::string::npos) << error;
  // Each entry is within its own limit of 1000, but 800 + 800 is already 1600 and passes the total
  // of 1500.
  EXPECT_FALSE(Package::openBytes(makeZip({{"scenes/a.json", "{}"},
                                           {"b1.bin", std::string(800, 'z')},
                                           {"b2.bin", std::string(800, 'z')}}),
                                  &error, limits));
  EXPECT_NE(error.find("larger than 1500"), std::string::npos) << error;

  // An entry whose headers claim fewer bytes than it holds.
  Bytes lying = makeZip({{"scenes/a.json", std::string(100, ' ') + "{}"}}, ZIP_CM_STORE);
  std::size_t central = 0;
  // Searches backwards for the directory record. The test lowers i before the body runs, so the
  // first position looked at is 23 bytes from the end and le32 stays inside the bytes. With a
  // single entry, the record found is the one wanted.
  for (std::size_t i = lying.size() - 22; i-- > 0;)
    if (le32(lying, i) == 0x02014b50u) {
      central = i;
      break;
    }
  ASSERT_GT(central, 0u);
  // The entry holds 102 bytes. Both headers are made to claim 10, so they agree with each other
  // and the false size has to be found in some other way than by comparing the two.
  putLe32(lying, 22, 10);            // local header: uncompressed size
  putLe32(lying, central + 24, 10);  // central directory: uncompressed size
  EXPECT_FALSE(Package::openBytes(lying, &error));
  EXPECT_EQ(error.rfind("not a lesson package: ", 0), 0u) << error;
}

// A zip bomb in small: checking an entry costs its unpacked size, so that size is held in
// proportion to the bytes that came.
TEST_F(PackageTest, AnEntryThatUnpacksFarBeyondItsPackedSizeIsRefused) {
  Bytes bomb = makeZip({{"scenes/a.json", R"({"objects": []})"}, {"images/zeros.bin", std::string(4 << 20, '\0')}});
  // 4 MiB divided by 200 is 20971 bytes. The whole zip is smaller than that, so the packed entry
  // in it surely is, and the default ratio is exceeded.
  ASSERT_LT(bomb.size(), (4u << 20) / 200);
  std::string error;
  EXPECT_FALSE(Package::openBytes(bomb, &error));
  EXPECT_NE(error.find("entry \"images/zeros.bin\" unpacks to more than 200 times its packed size"), std::string::npos)
      << error;

  PackageLimits lenient;
  // Deflate shrinks data to about a thousandth at best, so a bound this high refuses no deflated
  // entry; it shows that the ratio alone was the reason above.
  lenient.maxEntryRatio = 100000;
  auto package = Package::openBytes(bomb, &error, lenient);
  ASSERT_TRUE(package) << error;
  EXPECT_EQ(package->readEntry("images/zeros.bin"), Bytes(4 << 20, 0));

  // Text that packs well but not absurdly so is welcome.
  std::string scene = R"({"objects": [)";
  for (int i = 0; i < 2000; ++i) scene += R"({"name": "dot )" + std::to_string(i) + R"("},)";
  // Every object added in the loop ends in a comma, so a last one without a comma is needed to
  // close the list as valid JSON.
  scene += R"({"name": "last"}]})";
  EXPECT_TRUE(Package::openBytes(makeZip({{"scenes/a.json", scene}}), &error)) << error;
}

// Opening checks every entry a piece at a time and keeps none of them unpacked: what an open
// package holds does not grow with its contents.
TEST_F(PackageTest, OpeningAFileReadsItsEntriesWithoutHoldingThem) {
  // Random bytes hardly compress, so the zip is about 24 MiB as well. Holding either the packed or
  // the unpacked data would break the bound of 4 MiB below.
  std::string noise(24 << 20, '\0');
  std::mt19937 rng(11);
  for (char& c : noise) c = static_cast<char>(rng());
  writeBytes(tmp_ / "big/scenes/a.json", R"({"objects": []})");
  writeBytes(tmp_ / "big/audio/noise.bin", noise);
  std::string error;
  ASSERT_TRUE(packDirectory(tmp_ / "big", tmp_ / "big.zip", &error)) << error;
  // Swapping with an empty temporary frees the 24 MiB buffer, which clear() would keep. It has to
  // go before the first measurement, or its release later would hide memory the package holds.
  std::string().swap(noise);
  fs::remove_all(tmp_ / "big");

  // Heap in use, large blocks (mapped on their own) included.
  auto inUse = [] {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
  };
  malloc_trim(0);
  const std::size_t before = inUse();
  auto package = Package::openFile(tmp_ / "big.zip", &error);
  ASSERT_TRUE(package) << error;
  // The difference is unsigned: if less heap were in use than before, it would wrap to a huge
  // number and fail the check, not slip under the bound.
  const std::size_t held = inUse() - before;
  EXPECT_LT(held, std::size_t(4) << 20) << "bytes held by an open 24 MiB package";
  auto entry = package->readEntry("audio/noise.bin");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->size(), std::size_t(24) << 20);
}

TEST_F(PackageTest, UnsafeEntryNamesAreRefusedAtOpen) {
  const char* names[] = {"../evil.txt",      "scenes/../../evil.json", "/etc/evil.txt",
                         "scenes\\evil.json", "C:/evil.txt",            "scenes/./a.json",
                         "images//a.png",     "..",                     "a/.."};
  // Each bad name is paired with a good scene, so the zip cannot be refused for lacking one, and
  // the message is checked to name the real reason.
  for (const char* name : names) {
    std::string error;
    EXPECT_FALSE(Package::openBytes(makeZip({{"scenes/ok.json", "{}"}, {name, "x"}}), &error))
        << name;
    EXPECT_NE(error.find("unsafe entry name"), std::string::npos) << name << ": " << error;
  }
  // Folder entries are harmless and hold nothing.
  auto package = Package::openBytes(
      makeZip({{"scenes/", ""}, {"scenes/ok.json", "{}"}, {"images/", ""}}), nullptr);
  ASSERT_TRUE(package);
  // A folder entry such as images/ is accepted at open but cannot be looked up, and scenes/ does
  // not count as a scene with an empty name.
  EXPECT_FALSE(package->hasEntry("images/"));
  EXPECT_EQ(package->sceneNames(), std::vector<std::string>{"ok"});
}

TEST_F(PackageTest, ValidateScenesNamesTheSceneThatIsNotJson) {
  auto package = Package::openBytes(makeZip({{"scenes/good.json", R"({"objects": []})"},
                                             {"scenes/broken.json", R"({"objects": [)"},
                                             {"notes/readme.json", "not json either"}}),
                                    nullptr);
  // Opening succeeds although one scene is broken: it checks the zip, and whether scenes parse is
  // left to validateScenes. Bytes carry no file name, so the test sets the name that the message
  // should mention.
  ASSERT_TRUE(package);
  package->name = "lesson_7";
  EXPECT_EQ(package->readSceneText("broken"), R"({"objects": [)");
  std::string error;
  EXPECT_FALSE(package->validateScenes(&error));
  EXPECT_NE(error.find("\"broken\""), std::string::npos) << error;
  EXPECT_NE(error.find("lesson_7"), std::string::npos) << error;

  auto onlyAssetsBroken = Package::openBytes(
      makeZip({{"scenes/good.json", "{}"}, {"notes/readme.json", "not json"}}), nullptr);
  ASSERT_TRUE(onlyAssetsBroken);
  // Only scenes are parsed; a .json file elsewhere in the package is an asset like any other and
  // may hold anything.
  EXPECT_TRUE(onlyAssetsBroken->validateScenes(&error)) << error;
}

TEST_F(PackageTest, OpenFileReportsUnreadableFiles) {
  std::string error;
  EXPECT_FALSE(Package::openFile(tmp_ / "missing.zip", &error));
  EXPECT_NE(error.find("missing.zip"), std::string::npos) << error;
  // A folder exists and can be named, yet holds no bytes to read, so it gets a reason of its own.
  EXPECT_FALSE(Package::openFile(tmp_, &error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  writeBytes(tmp_ / "page.html", "<html>502 Bad Gateway</html>");
  EXPECT_FALSE(Package::openFile(tmp_ / "page.html", &error));
  EXPECT_NE(error.find("not a lesson package"), std::string::npos) << error;
}

// The arguments pass through a shell, which is why callers put paths in single quotes. The wait
// status is unpacked to the plain exit code; -1 stands for a tool that did not end by itself,
// which no expected code matches.
int runTool(const std::string& args) {
  std::string cmd = std::string(MOLVAREN_BINARY_DIR) + "/molvaren-pack " + args + " 2>/dev/null";
  int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PackageTest, PackToolExitStatusFollowsTheResult) {
  fs::path out = tmp_ / "sample.zip";
  // The three codes are 2 for a call without arguments, 1 for a pack that failed and 0 for
  // success; a failed pack must also leave no output file.
  EXPECT_EQ(runTool(""), 2);
  EXPECT_EQ(runTool("'" + (tmp_ / "missing").string() + "' '" + out.string() + "'"), 1);
  EXPECT_FALSE(fs::exists(out));
  ASSERT_EQ(runTool("'" + kFixture.string() + "' '" + out.string() + "'"), 0);
  std::string error;
  auto package = Package::openFile(out, &error);
  ASSERT_TRUE(package) << error;
  EXPECT_EQ(package->sceneNames(), std::vector<std::string>{"sample"});
  // The newline at the end of the fixture file comes back too: the tool packs scene text byte for
  // byte, without reformatting it.
  EXPECT_EQ(package->readSceneText("sample"), std::string("{\"objects\": []}\n"));
}

// Every package the build made from assets/packages/ must open and hold parseable scenes.
TEST(BuiltPackages, EveryBuiltPackageOpensAndItsScenesParse) {
  fs::path dir = fs::path(MOLVAREN_BINARY_DIR) / "assets/packages";
  std::error_code ec;
  int checked = 0;
  // With the error code given, a missing folder yields an empty range instead of an exception, and
  // the test goes on to the skip below.
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.path().extension() != ".zip") continue;
    std::string error;
    auto package = Package::openFile(e.path(), &error);
    ASSERT_TRUE(package) << error;
    EXPECT_TRUE(package->validateScenes(&error)) << error;
    ++checked;
  }
  // Without this, a build with no packages would count as a pass although nothing was checked.
  if (checked == 0) GTEST_SKIP() << "the build holds no lesson packages yet";
}

}  // namespace
}  // namespace mv

namespace mv {
namespace {

// Object assets: object trees a scene places into itself, packed and opened beside (or instead
// of) scenes.
TEST(PackageObjectAssets, ArePackedWithThePrefabsTheyPlaceAndListedByName) {
  const fs::path tmp = fs::temp_directory_path() / ("molvaren-objects-" + std::to_string(::getpid()));
  fs::remove_all(tmp);
  writeBytes(tmp / "src/objects/kite.json", R"({"object": {"name": "kite", "children": [{"prefab": "tail"}]}})");
  writeBytes(tmp / "src/objects/ball.json", R"({"sprites": {"b": {"shape": "circle"}}, "object": {"name": "ball"}})");
  // Lies in a sub-folder and is therefore missing from the asset names below, just as scenes count
  // only directly in scenes/.
  writeBytes(tmp / "src/objects/sub/deep.json", R"({"object": {"name": "deep"}})");
  // The prefab lies outside the packed folder; packDirectory finds it through the shared folder
  // given as its last argument.
  writeBytes(tmp / "shared/prefabs/tail.json", R"({"object": {"name": "tail"}})");
  std::string err;
  ASSERT_TRUE(packDirectory(tmp / "src", tmp / "out.zip", &err, tmp / "shared")) << err;
  auto package = Package::openFile(tmp / "out.zip", &err);
  ASSERT_TRUE(package) << err;
  // Names come sorted and without folder or extension, so ball stands before kite although kite
  // was written first.
  EXPECT_EQ(package->objectAssetNames(), (std::vector<std::string>{"ball", "kite"}));
  // The pack and the open succeeded without a single scene, so object assets alone are enough for
  // both.
  EXPECT_TRUE(package->scenePaths().empty());
  EXPECT_TRUE(package->hasEntry("prefabs/tail.json")) << "the prefab the kite places comes along";

  writeBytes(tmp / "broken/objects/kite.json", R"({"object": )");
  EXPECT_FALSE(packDirectory(tmp / "broken", tmp / "broken.zip", &err));
  EXPECT_NE(err.find("not valid JSON"), std::string::npos) << err;
  fs::remove_all(tmp);
}

TEST(PackageObjectAssets, APackageNeedsASceneOrAnObjectAsset) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    bool opens;
  } cases[] = {
      {"an object asset alone", {{"objects/kite.json", "{}"}}, true},
      {"a scene alone", {{"scenes/a.json", "{}"}}, true},
      {"an object asset in a sub-folder", {{"objects/sub/kite.json", "{}"}}, false},
      {"an object asset without a name", {{"objects/.json", "{}"}}, false},
      {"a prefab alone", {{"prefabs/kite.json", "{}"}}, false},
  };
  for (const auto& c : cases) {
    std::string err;
    auto package = Package::openBytes(makeZip(c.entries), &err);
    EXPECT_EQ(package != nullptr, c.opens) << c.what << ": " << err;
    // The one message about missing scenes covers every refusal here, also where a misplaced or
    // nameless object asset is the cause. The opening error is compared only for the cases meant
    // to fail.
    if (!c.opens) EXPECT_NE(err.find("no scenes/*.json"), std::string::npos) << c.what << ": " << err;
  }
}

}  // namespace
}  // namespace mv
