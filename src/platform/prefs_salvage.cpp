#include "platform/prefs_salvage.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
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

// Reads the rows of every index-tree page: a table without rowid keeps its rows as the entries
// of an index tree, in leaf and inner pages alike.
class PageReader {
 public:
  PageReader(std::vector<const Byte*> pages, size_t usable) : pages_(std::move(pages)), usable_(usable) {}

  std::map<std::string, PrefValue> rows() {
    for (size_t n = 1; n <= pages_.size(); ++n) page(n);
    return std::move(rows_);
  }

 private:
  void page(size_t n) {
    const Byte* p = pages_[n - 1];
    if (!p) return;
    const size_t h = n == 1 ? 100 : 0;  // page 1 starts with the file header
    const Byte type = p[h];
    if (type != 2 && type != 10) return;  // 2: inner index page, 10: index leaf
    const bool inner = type == 2;
    const size_t pointers = h + (inner ? 12 : 8);
    const size_t cells = be16(p + h + 3);
    const size_t contentStart = pointers + 2 * cells;
    if (contentStart > usable_) return;
    for (size_t i = 0; i < cells; ++i) {
      size_t at = be16(p + pointers + 2 * i);
      if (at >= contentStart && at < usable_) cell(p, at, inner);
    }
  }

  // How much of a payload an index page holds itself; the rest goes to overflow pages.
  size_t localPayload(uint64_t size) const {
    const size_t most = (usable_ - 12) * 64 / 255 - 23, least = (usable_ - 12) * 32 / 255 - 23;
    if (size <= most) return size;
    size_t k = least + (size - least) % (usable_ - 4);
    return k <= most ? k : least;
  }

  void cell(const Byte* page, size_t at, bool inner) {
    const Byte* end = page + usable_;
    const Byte* c = page + at + (inner ? 4 : 0);  // an inner cell starts with its left child
    uint64_t size = 0;
    if (c >= end || !varint(c, end, size) || size > pages_.size() * usable_) return;
    const size_t local = localPayload(size);
    if (local > static_cast<size_t>(end - c)) return;
    std::string payload(reinterpret_cast<const char*>(c), local);
    if (local < size) {
      if (local + 4 > static_cast<size_t>(end - c)) return;
      uint32_t next = be32(c + local);
      for (size_t hops = 0; payload.size() < size; ++hops) {
        if (next == 0 || next > pages_.size() || !pages_[next - 1] || hops >= pages_.size()) return;
        const Byte* o = pages_[next - 1];
        size_t take = std::min<uint64_t>(usable_ - 4, size - payload.size());
        payload.append(reinterpret_cast<const char*>(o + 4), take);
        next = be32(o);
      }
    }
    record(payload);
  }

  // A record of exactly two columns, a text key and an integer or text value.
  void record(const std::string& rec) {
    const Byte* p = bytes(rec);
    const Byte* q = p;
    uint64_t headerSize = 0;
    if (!varint(q, p + rec.size(), headerSize) || headerSize > rec.size()) return;
    const Byte* headerEnd = p + headerSize;
    uint64_t types[2];
    int columns = 0;
    while (q < headerEnd) {
      if (columns == 2 || !varint(q, headerEnd, types[columns++])) return;
    }
    if (columns != 2 || q != headerEnd) return;
    if (types[0] < 13 || types[0] % 2 == 0) return;
    const uint64_t keySize = (types[0] - 13) / 2;
    static const uint64_t kIntSizes[] = {0, 1, 2, 3, 4, 6, 8};
    const uint64_t t = types[1];
    const uint64_t valueSize = t >= 12 ? (t - 12) / 2 : t >= 1 && t <= 6 ? kIntSizes[t] : 0;
    if (t == 0 || t == 7 || t == 10 || t == 11) return;  // null, a float, reserved
    if (headerSize + keySize + valueSize != rec.size()) return;
    std::string key(rec, headerSize, keySize);
    const Byte* v = headerEnd + keySize;
    if (t >= 12) {
      rows_.emplace(std::move(key), std::string(reinterpret_cast<const char*>(v), valueSize));
      return;
    }
    int64_t number = t == 9 ? 1 : 0;
    if (t <= 6) {
      number = static_cast<int8_t>(v[0]);  // big-endian, two's complement
      for (uint64_t i = 1; i < valueSize; ++i) number = number * 256 + v[i];
    }
    if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max()) return;
    rows_.emplace(std::move(key), static_cast<int32_t>(number));
  }

  std::vector<const Byte*> pages_;
  size_t usable_;
  std::map<std::string, PrefValue> rows_;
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
