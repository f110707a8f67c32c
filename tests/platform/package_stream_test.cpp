// The check of a zip as it is written to its file, piece by piece, as a download writes it: what
// it finds checked, what it leaves to the open, and that the open with its findings decides every
// package exactly as the open without them.
#include "platform/package_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <string>
#include <vector>

#include "platform/package.h"
#include "support/temp_dir.h"
#include "support/zip.h"

namespace mv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Writes `zip` to `file` a piece at a time, telling the check after every write as the web
// service does; `rewriteAt` (when not 0) empties the file after that many bytes and starts over,
// as a second reply after a redirect would.
StreamedZip streamThrough(const fs::path& file, const Bytes& zip, std::size_t piece, std::size_t rewriteAt = 0) {
  PackageStreamCheck check(file);
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  EXPECT_GE(fd, 0);
  auto writeFrom = [&](std::size_t from, std::size_t to) {
    for (std::size_t at = from; at < to;) {
      std::size_t n = std::min(piece, to - at);
      EXPECT_EQ(::pwrite(fd, zip.data() + at, n, static_cast<off_t>(at)), static_cast<ssize_t>(n));
      at += n;
      check.written(at);
    }
  };
  if (rewriteAt > 0) {
    writeFrom(0, rewriteAt);
    EXPECT_EQ(::ftruncate(fd, 0), 0);
    check.written(0);
  }
  writeFrom(0, zip.size());
  ::close(fd);
  return check.finish(zip.size());
}

std::string noise(std::size_t n, std::uint32_t seed) {
  std::string s(n, '\0');
  for (char& c : s) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    c = static_cast<char>(seed);
  }
  return s;
}

// Scenes that pack small, an asset that does not pack at all, and one large enough to span many
// pieces of the check's own reads.
std::vector<ZipEntry> sampleEntries() {
  return {{"scenes/lesson_a.json", R"({"objects": [{"name": "a"}, {"name": "b"}, {"name": "c"}]})"},
          {"audio/noise.bin", noise(5000, 7)},
          {"images/big.bin", noise(3u << 19, 11) + std::string(1u << 20, 'z')},
          {"scenes/lesson_b.json", R"({"objects": [{"name": "lesson b root"}]})"}};
}

std::size_t findEntryData(const Bytes& zip, const std::string& name) {
  std::string bytes(zip.begin(), zip.end());
  std::size_t header = bytes.find(name) - 30;  // the local header comes first
  return header + 30 + (zip[header + 26] | zip[header + 27] << 8) + (zip[header + 28] | zip[header + 29] << 8);
}

class PackageStream : public ::testing::Test {
 protected:
  fs::path file() const { return tmp_.path() / "download.part"; }
  TempDir tmp_{"package-stream"};
};

TEST_F(PackageStream, EverySoundEntryIsCheckedWhateverPiecesTheFileArrivesIn) {
  // Pieces of a byte or a few cut every header somewhere; those are written for the package
  // without its large asset, the others for the whole one.
  std::vector<ZipEntry> small = sampleEntries();
  small.erase(small.begin() + 2);
  for (zip_int32_t method : {ZIP_CM_STORE, ZIP_CM_DEFLATE}) {
    for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(4096), (std::size_t(1) << 20) + 3, std::size_t(0)}) {
      const std::vector<ZipEntry> entries = piece < 10 ? small : sampleEntries();
      const Bytes zip = makeZip(entries, method);
      if (piece == 0) piece = zip.size();
      SCOPED_TRACE("method " + std::to_string(method) + ", pieces of " + std::to_string(piece));
      StreamedZip seen = streamThrough(file(), zip, piece);
      ASSERT_EQ(seen.entries.size(), entries.size());
      EXPECT_EQ(seen.checkedCount(), seen.entries.size());
      EXPECT_EQ(seen.fileSize, zip.size());
      for (std::size_t i = 0; i < seen.entries.size(); ++i) {
        EXPECT_EQ(seen.entries[i].name, entries[i].name);
        EXPECT_EQ(seen.entries[i].size, entries[i].data.size());
      }
      std::string error;
      auto package = Package::openFile(file(), &error, {}, &seen);
      ASSERT_TRUE(package) << error;
      EXPECT_EQ(package->sceneNames(), (std::vector<std::string>{"lesson_a", "lesson_b"}));
      EXPECT_EQ(package->readEntry("audio/noise.bin")->size(), 5000u);
    }
  }
}

// What the check found checked is not read again: a byte changed in the file after the stream
// saw it whole goes unnoticed by the open with the findings (and is caught without them).
TEST_F(PackageStream, TheOpenTrustsWhatTheStreamChecked) {
  const Bytes zip = makeZip(sampleEntries(), ZIP_CM_STORE);
  StreamedZip seen = streamThrough(file(), zip, 64 << 10);
  ASSERT_EQ(seen.checkedCount(), seen.entries.size());
  int fd = ::open(file().c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const char changed = 'Q';
  ASSERT_EQ(::pwrite(fd, &changed, 1, static_cast<off_t>(findEntryData(zip, "images/big.bin") + 100)), 1);
  ::close(fd);
  std::string error;
  EXPECT_TRUE(Package::openFile(file(), &error, {}, &seen)) << error;
  EXPECT_FALSE(Package::openFile(file(), &error));
  EXPECT_NE(error.find("CRC"), std::string::npos) << error;
}

struct Damage {
  const char* name;
  zip_int32_t method;
  std::function<void(Bytes&)> apply;
  std::vector<bool> checked;  // per entry of sampleEntries(), as the stream should leave it
};

// Every damage: the stream leaves the damaged entry unchecked, so the open reads it and refuses
// the package with the very reason it gives without the stream's findings.
TEST_F(PackageStream, ADamagedEntryIsLeftToTheOpenWhichRefusesItAsWithoutTheStream) {
  auto at = [](const std::string& name, std::size_t offset) {
    return [name, offset](Bytes& zip) { zip[findEntryData(zip, name) + offset] ^= 0x55; };
  };
  // The CRC field of the local header (offset 14) or of the central one (offset 16).
  auto crcField = [](std::uint32_t signature, std::size_t field, const std::string& name) {
    return [=](Bytes& zip) {
      std::string bytes(zip.begin(), zip.end());
      for (std::size_t pos = bytes.find(name); pos != std::string::npos; pos = bytes.find(name, pos + 1)) {
        std::size_t header = pos - (signature == 0x04034b50u ? 30 : 46);
        if (header < zip.size() && (zip[header] | zip[header + 1] << 8 | zip[header + 2] << 16 |
                                    std::uint32_t(zip[header + 3]) << 24) == signature)
          zip[header + field] ^= 0x01;
      }
    };
  };
  const std::vector<Damage> damages = {
      {"StoredByteChanged", ZIP_CM_STORE, at("audio/noise.bin", 4000), {true, false, true, true}},
      {"StoredByteChangedFarIn", ZIP_CM_STORE, at("images/big.bin", 1200000), {true, true, false, true}},
      {"DeflatedByteChanged", ZIP_CM_DEFLATE, at("scenes/lesson_b.json", 3), {true, true, true, false}},
      {"LocalCrcChanged", ZIP_CM_DEFLATE, crcField(0x04034b50u, 14, "audio/noise.bin"), {true, false, true, true}},
      {"CentralCrcChanged", ZIP_CM_STORE, crcField(0x02014b50u, 16, "images/big.bin"), {true, true, false, true}},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.name);
    Bytes zip = makeZip(sampleEntries(), d.method);
    d.apply(zip);
    StreamedZip seen = streamThrough(file(), zip, 100000);
    ASSERT_EQ(seen.entries.size(), d.checked.size());
    for (std::size_t i = 0; i < d.checked.size(); ++i) EXPECT_EQ(seen.entries[i].checked, d.checked[i]) << i;
    std::string withStream, without;
    EXPECT_FALSE(Package::openFile(file(), &withStream, {}, &seen));
    EXPECT_FALSE(Package::openFile(file(), &without));
    EXPECT_EQ(withStream, without);
  }
}

// Files whose layout the stream does not follow to the end record count nothing as checked; the
// open then reads them whole, and decides as it does without the stream.
TEST_F(PackageStream, ZipsTheStreamCannotFollowAreLeftWholeToTheOpen) {
  const Bytes zip = makeZip(sampleEntries(), ZIP_CM_DEFLATE);
  Bytes trailing = zip;
  trailing.insert(trailing.end(), {'t', 'a', 'i', 'l'});
  Bytes comment = zip;  // an end record with a comment, which must end the file
  comment[comment.size() - 2] = 4;
  comment.insert(comment.end(), {'n', 'o', 't', 'e'});
  const Bytes notAZip(3000, 'x');
  Bytes bomb = makeZip({{"scenes/a.json", "{}"}, {"zeros.bin", std::string(20u << 20, '\0')}}, ZIP_CM_DEFLATE);
  struct Case {
    const char* name;
    const Bytes& bytes;
    std::size_t rewriteAt;
    std::size_t checked;
  };
  const std::vector<Case> cases = {
      {"BytesAfterTheEndRecord", trailing, 0, 0},
      {"ACommentAfterTheEndRecord", comment, 0, 0},
      {"EmptiedAndWrittenAgain", zip, 5000, 0},
      {"NotAZipAtAll", notAZip, 0, 0},
      // Within the stream's reach, but unpacking beyond the bounds a package keeps: the open
      // refuses it from its directory, and the stream never unpacks it.
      {"UnpacksFarBeyondItsPackedSize", bomb, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StreamedZip seen = streamThrough(file(), c.bytes, 4096, c.rewriteAt);
    EXPECT_EQ(seen.checkedCount(), c.checked);
    std::string withStream, without;
    auto a = Package::openFile(file(), &withStream, {}, &seen);
    auto b = Package::openFile(file(), &without);
    EXPECT_EQ(a != nullptr, b != nullptr);
    EXPECT_EQ(withStream, without);
  }
}

}  // namespace
}  // namespace mv
