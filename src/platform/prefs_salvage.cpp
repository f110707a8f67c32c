#include "platform/prefs_salvage.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <vector>

namespace mv {

namespace fs = std::filesystem;

namespace {

using Byte = unsigned char;

uint32_t be16(const Byte* p) { return (uint32_t{p[0]} << 8) | p[1]; }
uint32_t be32(const Byte* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint32_t le32(const Byte* p) {
  return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

const Byte* bytes(const std::string& s) { return reinterpret_cast<const Byte*>(s.data()); }

// SQLite's variable-length integer: seven bits a byte, high bit set while more follow, and a
// ninth byte that counts all eight.
bool varint(const Byte*& p, const Byte* end, uint64_t& out) {
  out = 0;
  for (int i = 0; i < 9; ++i) {
    if (p >= end) return false;
    Byte b = *p++;
    if (i == 8) {
      out = (out << 8) | b;
      return true;
    }
    out = (out << 7) | (b & 0x7f);
    if (!(b & 0x80)) return true;
  }
  return true;
}

// The page size the header names (and its reserved bytes), 0 when the header is unreadable.
size_t headerPageSize(const std::string& db, size_t* reserved) {
  if (db.size() < 100 || std::memcmp(db.data(), "SQLite format 3", 16) != 0) return 0;
  size_t size = be16(bytes(db) + 16);
  if (size == 1) size = 65536;
  if (size < 512 || size > 65536 || (size & (size - 1)) != 0) return 0;
  *reserved = bytes(db)[20];
  return size;
}

// The write-ahead log's checksum: two running sums over 32-bit words, in the byte order the
// log's magic number names.
void walChecksum(bool bigEndian, const Byte* p, size_t n, uint32_t& s0, uint32_t& s1) {
  for (size_t i = 0; i + 8 <= n; i += 8) {
    s0 += (bigEndian ? be32(p + i) : le32(p + i)) + s1;
    s1 += (bigEndian ? be32(p + i + 4) : le32(p + i + 4)) + s0;
  }
}

bool walHeaderSound(const std::string& wal) {
  if (wal.size() < 32) return false;
  const Byte* p = bytes(wal);
  uint32_t magic = be32(p);
  if (magic != 0x377f0682 && magic != 0x377f0683) return false;
  uint32_t s0 = 0, s1 = 0;
  walChecksum(magic & 1, p, 24, s0, s1);
  return s0 == be32(p + 24) && s1 == be32(p + 28);
}

// The page images of the log's committed transactions by page number, later ones replacing
// earlier ones. A frame whose checksum fails ends the log, as it does for SQLite.
std::map<uint32_t, const Byte*> walPages(const std::string& wal, size_t pageSize) {
  std::map<uint32_t, const Byte*> committed, open;
  if (!walHeaderSound(wal) || be32(bytes(wal) + 8) != pageSize) return committed;
  const Byte* p = bytes(wal);
  const bool big = be32(p) & 1;
  uint32_t s0 = be32(p + 24), s1 = be32(p + 28);
  for (size_t at = 32; at + 24 + pageSize <= wal.size(); at += 24 + pageSize) {
    const Byte* frame = p + at;
    if (be32(frame + 8) != be32(p + 16) || be32(frame + 12) != be32(p + 20)) break;
    walChecksum(big, frame, 8, s0, s1);
    walChecksum(big, frame + 24, pageSize, s0, s1);
    if (s0 != be32(frame + 16) || s1 != be32(frame + 20)) break;
    open[be32(frame)] = frame + 24;
    if (be32(frame + 4) != 0) {  // a commit frame ends a transaction
      for (auto& [n, image] : open) committed[n] = image;
      open.clear();
    }
  }
  return committed;
}

// One column of a record: its serial type and its bytes.
struct Column {
  uint64_t type = 0;
  const Byte* data = nullptr;
  uint64_t size = 0;

  bool isText() const { return type >= 13 && type % 2 == 1; }
  bool isBytes() const { return type >= 12; }  // text or blob
  bool isInteger() const { return (type >= 1 && type <= 6) || type == 8 || type == 9; }
  std::string text() const { return {reinterpret_cast<const char*>(data), static_cast<size_t>(size)}; }
  int64_t integer() const {
    if (type == 8 || type == 9) return type == 9 ? 1 : 0;
    int64_t number = static_cast<int8_t>(data[0]);  // big-endian, two's complement
    for (uint64_t i = 1; i < size; ++i) number = number * 256 + data[i];
    return number;
  }
};

// The columns of a whole record, or nothing when its header and its size disagree. Floats and
// reserved types are refused: neither table here holds one.
std::vector<Column> decodeRecord(const std::string& rec, size_t mostColumns) {
  const Byte* p = bytes(rec);
  const Byte* q = p;
  uint64_t headerSize = 0;
  if (!varint(q, p + rec.size(), headerSize) || headerSize > rec.size()) return {};
  const Byte* headerEnd = p + headerSize;
  std::vector<Column> columns;
  uint64_t total = headerSize;
  while (q < headerEnd) {
    Column c;
    if (columns.size() == mostColumns || !varint(q, headerEnd, c.type)) return {};
    if (c.type == 7 || c.type == 10 || c.type == 11) return {};
    static const uint64_t kIntSizes[] = {0, 1, 2, 3, 4, 6, 8};
    c.size = c.type >= 12 ? (c.type - 12) / 2 : c.type <= 6 ? kIntSizes[c.type] : 0;
    // Each column must fit in what is left of the record: sizes near 2^64 would otherwise add
    // up past it to the record's length and send the columns far outside the page.
    if (c.size > rec.size() - total) return {};
    total += c.size;
    columns.push_back(c);
  }
  if (q != headerEnd || total != rec.size()) return {};
  const Byte* at = headerEnd;
  for (Column& c : columns) {
    c.data = at;
    at += c.size;
  }
  return columns;
}

// Page types of the b-tree pages.
constexpr Byte kIndexInner = 2, kTableInner = 5, kIndexLeaf = 10, kTableLeaf = 13;

// Reads the preference rows of a file's pages. A table without rowid keeps its rows as the
// entries of an index tree, in leaf and inner pages alike. Rows come first from the pages the
// table's tree reaches, then from every other page that looks like one of its pages (below a
// damaged inner page, the tree no longer reaches them). The pages on the list of free pages are
// left out: SQLite leaves old rows on a freed page, and a deleted key or an older copy of a
// changed one would come back from there.
//
// In a sound file an overflow page belongs to one value, so all the chains together are no
// longer than the file. A damaged or crafted file can point many cells at one long chain, and
// reading each of them in full would cost cells times chain in time and memory; the chains read
// are therefore bounded by twice the file's pages in all (a key read from the tree and a stale
// copy of it elsewhere may share a chain), and a value whose chain is past that is left out.
class PageReader {
 public:
  PageReader(std::vector<const Byte*> pages, size_t usable)
      : pages_(std::move(pages)), usable_(usable), overflowLeft_(2 * pages_.size()) {}

  std::map<std::string, PrefValue> rows() {
    const std::set<size_t> free = freePages();
    const std::set<size_t> tree = reached(prefsRoot(free), kIndexInner, kIndexLeaf, free);
    std::map<std::string, PrefValue> rows, scanned;
    for (size_t n : tree) indexPage(n, &rows);
    for (size_t n = 1; n <= pages_.size(); ++n)
      if (!free.count(n) && !tree.count(n)) indexPage(n, &scanned);
    rows.merge(scanned);  // a key the tree holds keeps the tree's copy
    return rows;
  }

 private:
  const Byte* page(size_t n) const { return n >= 1 && n <= pages_.size() ? pages_[n - 1] : nullptr; }
  static size_t headerAt(size_t n) { return n == 1 ? 100 : 0; }  // page 1 starts with the file header

  // Where the cell pointers of page `p` start, 0 when its cell count cannot be right.
  size_t cellPointers(const Byte* p, size_t h, bool inner) const {
    const size_t pointers = h + (inner ? 12 : 8);
    return pointers + 2 * be16(p + h + 3) <= usable_ ? pointers : 0;
  }

  // The free pages: the trunk pages the file header starts from, each listing leaf pages and
  // naming the next trunk. A trunk that cannot be right ends the list there; the pages it would
  // have listed are read as any other.
  std::set<size_t> freePages() const {
    std::set<size_t> free;
    const Byte* header = page(1);
    if (!header || std::memcmp(header, "SQLite format 3", 16) != 0) return free;
    const size_t count = be32(header + 36);
    const size_t last = std::max<size_t>(pages_.size(), be32(header + 28));
    const size_t perTrunk = usable_ / 4 - 2;
    for (size_t trunk = be32(header + 32); trunk != 0 && free.size() < count;) {
      const Byte* t = page(trunk);
      if (!t || trunk == 1 || free.count(trunk)) break;
      const size_t leaves = be32(t + 4);
      if (leaves > perTrunk || free.size() + 1 + leaves > count) break;
      std::vector<size_t> listed;
      for (size_t i = 0; i < leaves; ++i) {
        const size_t leaf = be32(t + 8 + 4 * i);
        if (leaf < 2 || leaf > last) break;
        listed.push_back(leaf);
      }
      if (listed.size() != leaves) break;
      free.insert(trunk);
      free.insert(listed.begin(), listed.end());
      trunk = be32(t);
    }
    return free;
  }

  // The pages of one b-tree reachable from `root` over pages of its kinds, leaving out the
  // free ones; a page of another kind or with an impossible cell count ends its branch.
  std::set<size_t> reached(size_t root, Byte innerType, Byte leafType, const std::set<size_t>& free) const {
    std::set<size_t> pages;
    std::vector<size_t> todo{root};
    while (!todo.empty()) {
      const size_t n = todo.back();
      todo.pop_back();
      const Byte* p = page(n);
      if (!p || free.count(n) || pages.count(n)) continue;
      const size_t h = headerAt(n);
      const bool inner = p[h] == innerType;
      if (!inner && p[h] != leafType) continue;
      const size_t pointers = cellPointers(p, h, inner);
      if (pointers == 0) continue;
      pages.insert(n);
      if (!inner) continue;
      todo.push_back(be32(p + h + 8));  // the right-most child
      for (size_t i = 0, cells = be16(p + h + 3); i < cells; ++i) {
        const size_t at = be16(p + pointers + 2 * i);
        if (at + 4 <= usable_) todo.push_back(be32(p + at));  // an inner cell starts with its left child
      }
    }
    return pages;
  }

  // The root page of the preference table, named by its row in the schema table (a table tree
  // rooted on page 1); 0 when that row cannot be read.
  size_t prefsRoot(const std::set<size_t>& free) const {
    for (size_t n : reached(1, kTableInner, kTableLeaf, free)) {
      const Byte* p = page(n);
      const size_t h = headerAt(n);
      if (p[h] != kTableLeaf) continue;
      const size_t pointers = cellPointers(p, h, false);
      for (size_t i = 0, cells = be16(p + h + 3); i < cells; ++i) {
        const size_t at = be16(p + pointers + 2 * i);
        if (at >= usable_) continue;
        const Byte* end = p + usable_;
        const Byte* c = p + at;
        uint64_t size = 0, rowid = 0;
        std::string rec;
        if (!varint(c, end, size) || !varint(c, end, rowid) || !payload(c, end, size, usable_ - 35, &rec))
          continue;
        const std::vector<Column> row = decodeRecord(rec, 5);  // type, name, table, root page, text
        if (row.size() == 5 && row[0].isText() && row[0].text() == "table" && row[1].isText() &&
            row[1].text() == "prefs" && row[3].isInteger() && row[3].integer() > 1)
          return static_cast<size_t>(row[3].integer());
      }
    }
    return 0;
  }

  // Reads the cells of page `n` when it looks like a page of an index tree.
  void indexPage(size_t n, std::map<std::string, PrefValue>* out) const {
    const Byte* p = page(n);
    if (!p) return;
    const size_t h = headerAt(n);
    const Byte type = p[h];
    if (type != kIndexInner && type != kIndexLeaf) return;
    const bool inner = type == kIndexInner;
    const size_t pointers = cellPointers(p, h, inner);
    if (pointers == 0) return;
    const size_t cells = be16(p + h + 3), contentStart = pointers + 2 * cells;
    const Byte* end = p + usable_;
    for (size_t i = 0; i < cells; ++i) {
      size_t at = be16(p + pointers + 2 * i);
      if (at < contentStart || at >= usable_) continue;
      const Byte* c = p + at + (inner ? 4 : 0);  // an inner cell starts with its left child
      uint64_t size = 0;
      std::string rec;
      if (c < end && varint(c, end, size) && payload(c, end, size, (usable_ - 12) * 64 / 255 - 23, &rec))
        record(rec, out);
    }
  }

  // The `size` bytes of a payload that starts at `c`: as much as the page holds itself (at most
  // `mostLocal`), the rest from the chain of overflow pages.
  bool payload(const Byte* c, const Byte* end, uint64_t size, size_t mostLocal, std::string* out) const {
    if (size > pages_.size() * usable_) return false;
    const size_t least = (usable_ - 12) * 32 / 255 - 23;
    size_t local = size;
    if (size > mostLocal) {
      local = least + (size - least) % (usable_ - 4);
      if (local > mostLocal) local = least;
    }
    if (local > static_cast<size_t>(end - c)) return false;
    out->assign(reinterpret_cast<const char*>(c), local);
    if (local == size) return true;
    if (local + 4 > static_cast<size_t>(end - c)) return false;
    uint32_t next = be32(c + local);
    // A page met twice means the chain came back on itself: its bytes again would make a value
    // no one wrote.
    std::set<uint32_t> chain;
    while (out->size() < size) {
      const Byte* o = page(next);
      if (!o || overflowLeft_ == 0 || !chain.insert(next).second) return false;
      --overflowLeft_;
      size_t take = std::min<uint64_t>(usable_ - 4, size - out->size());
      out->append(reinterpret_cast<const char*>(o + 4), take);
      next = be32(o);
    }
    return true;
  }

  // A record of exactly two columns, a text key and an integer or text value.
  static void record(const std::string& rec, std::map<std::string, PrefValue>* out) {
    const std::vector<Column> row = decodeRecord(rec, 2);
    if (row.size() != 2 || !row[0].isText()) return;
    const Column& v = row[1];
    if (v.isBytes()) {
      out->emplace(row[0].text(), v.text());
      return;
    }
    if (!v.isInteger()) return;
    const int64_t number = v.integer();
    if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max()) return;
    out->emplace(row[0].text(), static_cast<int32_t>(number));
  }

  std::vector<const Byte*> pages_;
  size_t usable_;
  mutable size_t overflowLeft_;  // overflow pages the chains may still read
};

std::map<std::string, PrefValue> rowsAtPageSize(const std::string& db, const std::string& wal, size_t size,
                                                size_t reserved) {
  if (size - reserved < 480) return {};
  std::vector<const Byte*> pages(db.size() / size);
  for (size_t i = 0; i < pages.size(); ++i) pages[i] = bytes(db) + i * size;
  const size_t mostPages = (db.size() + wal.size()) / size + 1;
  for (auto& [n, image] : walPages(wal, size)) {
    if (n == 0 || n > mostPages) continue;
    if (n > pages.size()) pages.resize(n, nullptr);
    pages[n - 1] = image;
  }
  return PageReader(std::move(pages), size - reserved).rows();
}

}  // namespace

std::map<std::string, PrefValue> salvagePrefRows(const fs::path& file) {
  const std::string db = readFile(file);
  fs::path walFile = file;
  walFile += "-wal";
  const std::string wal = readFile(walFile);

  size_t reserved = 0;
  std::vector<size_t> sizes;
  if (size_t named = headerPageSize(db, &reserved)) {
    sizes.push_back(named);
  } else if (walHeaderSound(wal)) {
    sizes.push_back(be32(bytes(wal) + 8));
  } else {
    for (size_t s = 512; s <= 65536; s *= 2) sizes.push_back(s);  // the size that reads most wins
  }
  std::map<std::string, PrefValue> best;
  for (size_t size : sizes) {
    if (size < 512 || size > 65536) continue;
    auto rows = rowsAtPageSize(db, wal, size, reserved);
    if (rows.size() > best.size()) best = std::move(rows);
  }
  return best;
}

}  // namespace mv
