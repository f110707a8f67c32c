// The page-by-page reading of preference files whose bytes SQLite itself would never write: the
// files are laid out here byte by byte, so that one field can be made impossible while the rest
// stays sound.
#include "platform/prefs_salvage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "support/temp_dir.h"

namespace mv {
namespace {

constexpr std::size_t kPage = 512;
constexpr std::uint64_t kAll = ~std::uint64_t{0};
constexpr std::uint64_t kQuarter = std::uint64_t{1} << 62;

std::string varint(std::uint64_t v) {
  if (v > (std::uint64_t{1} << 56) - 1) {  // nine bytes: eight of seven bits, then a whole one
    std::string out;
    for (int shift = 57; shift >= 8; shift -= 7) out += char(0x80 | ((v >> shift) & 0x7f));
    return out + char(v & 0xff);
  }
  std::string out(1, char(v & 0x7f));
  for (v >>= 7; v > 0; v >>= 7) out.insert(out.begin(), char(0x80 | (v & 0x7f)));
  return out;
}

// A record of columns given as (serial type, bytes); the bytes need not match the types.
std::string record(const std::vector<std::pair<std::uint64_t, std::string>>& columns) {
  std::string types, body;
  for (const auto& [type, bytes] : columns) {
    types += varint(type);
    body += bytes;
  }
  return varint(1 + types.size()) + types + body;
}

std::pair<std::uint64_t, std::string> text(const std::string& s) { return {13 + 2 * s.size(), s}; }
std::pair<std::uint64_t, std::string> byte(std::uint8_t n) { return {1, std::string(1, char(n))}; }

std::string tableCell(std::uint64_t rowid, const std::string& rec) { return varint(rec.size()) + varint(rowid) + rec; }
std::string indexCell(const std::string& rec) { return varint(rec.size()) + rec; }

// A file of 512-byte pages whose header names that size; each page a b-tree leaf of `type` with
// its cells packed from the page's end.
class PageFile {
 public:
  explicit PageFile(std::size_t pages) : bytes_(pages * kPage, '\0') {
    bytes_.replace(0, 16, std::string("SQLite format 3\0", 16));
    bytes_[16] = char(kPage >> 8);
    bytes_[18] = bytes_[19] = 1;
    bytes_[21] = 64, bytes_[22] = 32, bytes_[23] = 32;
    put32(28, std::uint32_t(pages));
  }

  void leaf(std::size_t n, std::uint8_t type, const std::vector<std::string>& cells) {
    const std::size_t start = (n - 1) * kPage, h = start + (n == 1 ? 100 : 0);
    bytes_[h] = char(type);
    put16(h + 3, std::uint16_t(cells.size()));
    std::size_t end = start + kPage;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      end -= cells[i].size();
      bytes_.replace(end, cells[i].size(), cells[i]);
      put16(h + 8 + 2 * i, std::uint16_t(end - start));
    }
    put16(h + 5, std::uint16_t(end - start));
  }

  // An overflow page: the number of the next one (0 ends the chain), then payload bytes.
  void overflow(std::size_t n, std::uint32_t next, const std::string& bytes) {
    put32((n - 1) * kPage, next);
    bytes_.replace((n - 1) * kPage + 4, bytes.size(), bytes);
  }

  std::filesystem::path writeTo(const TempDir& dir) const { return dir.write("prefs.db", bytes_); }

 private:
  void put16(std::size_t at, std::uint16_t v) {
    bytes_[at] = char(v >> 8);
    bytes_[at + 1] = char(v);
  }
  void put32(std::size_t at, std::uint32_t v) {
    put16(at, std::uint16_t(v >> 16));
    put16(at + 2, std::uint16_t(v));
  }
  std::string bytes_;
};

constexpr std::uint8_t kTableLeaf = 13, kIndexLeaf = 10;

// The schema row of the preference table with its tree rooted on page 2.
std::string prefsSchemaRow() {
  return record({text("table"), text("prefs"), text("prefs"), byte(2),
                 text("CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID")});
}

const std::map<std::string, PrefValue> kRows{{"name", std::string("sara")}, {"volume", 7}};

std::vector<std::string> prefsCells() {
  return {indexCell(record({text("name"), text("sara")})), indexCell(record({text("volume"), byte(7)}))};
}

// Records whose column sizes, added in 64 bits, come round to the record's own length: read as
// they claim, their first column runs far past the page. Each stands in the schema before the
// sound row of the preference table, so the table is still found once they are passed over.
TEST(PrefSalvage, ARecordWhoseColumnSizesWrapPast64BitsIsPassedOver) {
  const struct {
    const char* name;
    std::string schemaRow;
  } cases[] = {
      // (2^64 - 1 - 13) / 2 bytes twice, 17 bytes, one byte and none: 2^64 + 4 in all, and the
      // record's body is 4 bytes long.
      {"two texts of nearly 2^63 bytes", record({{kAll, ""}, {kAll, ""}, {13 + 2 * 17, "abc"}, byte(1), text("")})},
      // 2^62 bytes four times and one byte: 2^64 + 1, and the body is that one byte.
      {"four columns of 2^62 bytes",
       record({{kQuarter * 2 + 13, ""}, {kQuarter * 2 + 12, ""}, {kQuarter * 2 + 12, ""}, {kQuarter * 2 + 12, ""},
               byte(1)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("prefs-salvage");
    PageFile file(2);
    file.leaf(1, kTableLeaf, {tableCell(1, c.schemaRow), tableCell(2, prefsSchemaRow())});
    file.leaf(2, kIndexLeaf, prefsCells());
    EXPECT_EQ(salvagePrefRows(file.writeTo(dir)), kRows);
  }
}

// The part of an index cell's payload that stays on a 512-byte page, as SQLite splits it.
std::size_t localPart(std::size_t size) {
  const std::size_t least = (kPage - 12) * 32 / 255 - 23, most = (kPage - 12) * 64 / 255 - 23;
  if (size <= most) return size;
  const std::size_t local = least + (size - least) % (kPage - 4);
  return local > most ? least : local;
}

// An index cell whose record goes on over the pages `chain`; the pages are written too, each
// naming the next of `chain` (the last naming `last`).
std::string overflowingCell(PageFile& file, const std::string& rec, const std::vector<std::uint32_t>& chain,
                            std::uint32_t last) {
  const std::size_t local = localPart(rec.size());
  std::string first(4, '\0');
  for (int i = 0; i < 4; ++i) first[i] = char(chain[0] >> (24 - 8 * i));
  for (std::size_t i = 0, at = local; i < chain.size(); ++i, at += kPage - 4)
    file.overflow(chain[i], i + 1 < chain.size() ? chain[i + 1] : last, rec.substr(std::min(at, rec.size()), kPage - 4));
  return varint(rec.size()) + rec.substr(0, local) + first;
}

// A value of 700 bytes needs two overflow pages. A chain whose second page is its first again
// would give the first page's bytes twice: a value no one wrote, so its row is left out, while a
// value whose chain is sound comes back whole.
TEST(PrefSalvage, AValueWhoseOverflowChainComesBackOnItselfIsLeftOut) {
  std::string story;
  for (int i = 0; story.size() < 700; ++i) story += std::to_string(i) + " ";
  story.resize(700);
  TempDir dir("prefs-salvage");
  PageFile file(5);
  file.leaf(1, kTableLeaf, {tableCell(1, prefsSchemaRow())});
  const std::string looping =
      overflowingCell(file, record({text("drawing"), text(std::string(story.rbegin(), story.rend()))}), {3}, /*last=*/3);
  const std::string sound = overflowingCell(file, record({text("story"), text(story)}), {4, 5}, 0);
  file.leaf(2, kIndexLeaf, {looping, prefsCells()[0], sound});
  EXPECT_EQ(salvagePrefRows(file.writeTo(dir)),
            (std::map<std::string, PrefValue>{{"name", std::string("sara")}, {"story", story}}));
}

// A crafted file can point many cells at one long chain of overflow pages: read in full for each
// cell, 400 cells on a chain of 100 pages would give some 20 MB of values from a file of 100 KB.
// What comes back is bounded by the file, while long values on chains of their own (as SQLite
// writes them) all come back whole, and the rows on the table's tree are read first.
TEST(PrefSalvage, ChainsReadInAllAreBoundedByTheFile) {
  constexpr std::size_t kChain = 100, kLeaves = 100, kCellsPerLeaf = 4;
  const std::string tail(kChain * (kPage - 4), 'x');
  TempDir dir("prefs-salvage");
  PageFile shared(2 + kChain + kLeaves);
  shared.leaf(1, kTableLeaf, {tableCell(1, prefsSchemaRow())});
  shared.leaf(2, kIndexLeaf, prefsCells());
  std::vector<std::uint32_t> chain;
  for (std::size_t i = 0; i < kChain; ++i) chain.push_back(std::uint32_t(3 + i));
  for (std::size_t leaf = 0, key = 0; leaf < kLeaves; ++leaf) {
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < kCellsPerLeaf; ++i, ++key) {
      char name[8];
      std::snprintf(name, sizeof name, "k%04zu", key);
      cells.push_back(overflowingCell(shared, record({text(name), text(tail)}), chain, 0));
    }
    shared.leaf(3 + kChain + leaf, kIndexLeaf, cells);
  }
  const auto path = shared.writeTo(dir);
  const auto rows = salvagePrefRows(path);
  std::size_t bytes = 0;
  for (const auto& [key, value] : rows)
    if (const auto* s = std::get_if<std::string>(&value)) bytes += key.size() + s->size();
  EXPECT_LE(bytes, 4 * std::filesystem::file_size(path));
  EXPECT_EQ(rows.at("name"), PrefValue(std::string("sara")));
  EXPECT_EQ(rows.at("volume"), PrefValue(7));

  // Forty values of 700 bytes, each on two overflow pages of its own.
  constexpr std::size_t kValues = 40;
  PageFile own(2 + kValues / kCellsPerLeaf + 2 * kValues);
  own.leaf(1, kTableLeaf, {tableCell(1, prefsSchemaRow())});
  std::map<std::string, PrefValue> expected;
  for (std::size_t leaf = 0; leaf < kValues / kCellsPerLeaf; ++leaf) {
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < kCellsPerLeaf; ++i) {
      const std::size_t n = leaf * kCellsPerLeaf + i;
      const std::string name = "story" + std::to_string(n), value(700, char('a' + n % 26));
      const auto first = std::uint32_t(2 + kValues / kCellsPerLeaf + 2 * n);
      cells.push_back(overflowingCell(own, record({text(name), text(value)}), {first, first + 1}, 0));
      expected[name] = value;
    }
    own.leaf(2 + leaf, kIndexLeaf, cells);
  }
  EXPECT_EQ(salvagePrefRows(own.writeTo(dir)), expected);
}

}  // namespace
}  // namespace mv
