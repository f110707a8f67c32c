#include "platform/package_stream.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/package.h"

namespace mv {
namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::size_t kLocalFixed = 30;
constexpr std::size_t kCentralFixed = 46;
constexpr std::size_t kEndFixed = 22;
constexpr std::uint16_t kFlagEncrypted = 1;
constexpr std::uint16_t kFlagDataDescriptor = 8;
constexpr std::uint16_t kMethodStore = 0;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint32_t kZip64Marker = 0xffffffff;
// Pieces read back from the page cache at a time: large enough that the reads cost little next
// to the CRC, small enough to stay in the caches.
constexpr std::size_t kPiece = 1 << 20;
// The disk is asked to write out what has arrived every so many bytes, so that it works while
// the body still arrives and the sync once it is whole has little left.
constexpr std::uint64_t kWriteOutStep = 2u << 20;

std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// zlib counts in uInt; pieces are far below its range, but a long run of input is split anyway.
constexpr std::size_t kZlibStep = 1u << 30;

std::uint32_t crcOf(std::uint32_t crc, const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    std::size_t step = std::min(n, kZlibStep);
    crc = std::uint32_t(crc32(crc, data, uInt(step)));
    data += step;
    n -= step;
  }
  return crc;
}

// A local header and what its data turned out to be: `checked` when it unpacked to the size and
// CRC of that header.
using LocalRecord = StreamedEntry;

struct CentralRecord {
  StreamedEntry entry;
  std::uint16_t flags = 0;
  std::uint64_t localOffset = 0;
  bool zip64 = false;  // its true sizes or offset live in an extra field the walk does not read
};

// Follows a zip fed to it in order, from its first byte. Each record's header is gathered
// (it may span pieces), then an entry's data is checked as it passes through.
class ZipWalker {
 public:
  explicit ZipWalker(const PackageLimits& limits) : limits_(limits) {}
  ~ZipWalker() { endInflate(); }
  ZipWalker(const ZipWalker&) = delete;
  ZipWalker& operator=(const ZipWalker&) = delete;

  void feed(const std::uint8_t* p, std::size_t n) {
    while (n > 0 && want_ != Want::Stop) {
      std::size_t used = want_ == Want::Data ? takeData(p, n) : takeHeader(p, n);
      p += used;
      n -= used;
      pos_ += used;
    }
  }

  StreamedZip result(std::uint64_t fileSize) const {
    StreamedZip out;
    out.fileSize = fileSize;
    if (want_ != Want::End || pos_ != fileSize) return out;
    for (const auto& c : central_) {
      StreamedEntry e = c.entry;
      auto local = locals_.find(c.localOffset);
      e.checked = local != locals_.end() && local->second.checked && !c.zip64 &&
                  !(c.flags & (kFlagEncrypted | kFlagDataDescriptor)) &&
                  local->second.name == e.name && local->second.method == e.method && local->second.crc == e.crc &&
                  local->second.compressedSize == e.compressedSize && local->second.size == e.size;
      out.entries.push_back(std::move(e));
    }
    return out;
  }

 private:
  enum class Want { Header, Data, End, Stop };

  // Gathers the current record's header; a whole one is acted on.
  std::size_t takeHeader(const std::uint8_t* p, std::size_t n) {
    if (want_ == Want::End) {
      want_ = Want::Stop;  // bytes after the end record: not the zip a reader would see
      return n;
    }
    if (header_.empty()) recordStart_ = pos_;
    std::size_t need = headerLength();
    std::size_t take = std::min(n, need - header_.size());
    header_.insert(header_.end(), p, p + take);
    if (header_.size() == headerLength()) onHeader();
    return take;
  }

  // The length of the current header as far as its gathered bytes tell; it grows once the
  // fixed part, which holds the lengths of the variable parts, is in.
  std::size_t headerLength() const {
    if (header_.size() < 4) return 4;
    const std::uint8_t* h = header_.data();
    switch (le32(h)) {
      case kLocalSignature:
        return header_.size() < kLocalFixed ? kLocalFixed : kLocalFixed + le16(h + 26) + le16(h + 28);
      case kCentralSignature:
        return header_.size() < kCentralFixed ? kCentralFixed
                                              : kCentralFixed + le16(h + 28) + le16(h + 30) + le16(h + 32);
      case kEndSignature:
        return header_.size() < kEndFixed ? kEndFixed : kEndFixed + le16(h + 20);
      default:
        return header_.size();  // acted on at once: an unknown record stops the walk
    }
  }

  void onHeader() {
    const std::uint8_t* h = header_.data();
    const std::uint32_t signature = le32(h);
    if (signature == kLocalSignature && header_.size() >= kLocalFixed && central_.empty()) {
      startEntry();
    } else if (signature == kCentralSignature && header_.size() >= kCentralFixed) {
      addCentral();
    } else if (signature == kEndSignature && header_.size() >= kEndFixed) {
      endRecord();
    } else {
      want_ = Want::Stop;  // zip64 records, data descriptors, anything else: left to the open
    }
    header_.clear();
  }

  void startEntry() {
    const std::uint8_t* h = header_.data();
    const std::uint16_t flags = le16(h + 6);
    LocalRecord& r = entry_;
    r = LocalRecord{};
    r.method = le16(h + 8);
    r.crc = le32(h + 14);
    const std::uint32_t compressed = le32(h + 18), size = le32(h + 22);
    r.name.assign(reinterpret_cast<const char*>(h) + kLocalFixed, le16(h + 26));
    // Without sizes up front the data's end cannot be found from the stream.
    if ((flags & kFlagDataDescriptor) || compressed == kZip64Marker || size == kZip64Marker) {
      want_ = Want::Stop;
      return;
    }
    r.compressedSize = compressed;
    r.size = size;
    entryStart_ = recordStart_;
    left_ = compressed;
    gotCrc_ = 0;
    gotSize_ = 0;
    broken_ = false;
    // Entries a package may not hold are passed over unchecked: the open refuses them anyway,
    // and unpacking them would cost what the limits are there to prevent.
    const bool withinLimits = r.size <= limits_.maxEntryBytes &&
                              (limits_.maxEntryRatio == 0 || r.size / limits_.maxEntryRatio <= r.compressedSize) &&
                              unpackedSoFar_ + r.size <= limits_.maxTotalBytes;
    checking_ = !(flags & kFlagEncrypted) && (r.method == kMethodStore || r.method == kMethodDeflate) && withinLimits;
    if (checking_) unpackedSoFar_ += r.size;
    if (checking_ && r.method == kMethodDeflate) startInflate();
    want_ = Want::Data;
    if (left_ == 0) endEntry();
  }

  std::size_t takeData(const std::uint8_t* p, std::size_t n) {
    std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, left_));
    if (checking_ && !broken_) {
      if (entry_.method == kMethodStore) {
        gotCrc_ = crcOf(gotCrc_, p, take);
        gotSize_ += take;
      } else {
        inflatePiece(p, take);
      }
    }
    left_ -= take;
    if (left_ == 0) endEntry();
    return take;
  }

  void startInflate() {
    if (!inflating_) {
      zs_ = z_stream{};
      if (inflateInit2(&zs_, -MAX_WBITS) != Z_OK) {
        broken_ = true;
        return;
      }
      inflating_ = true;
    } else if (inflateReset(&zs_) != Z_OK) {
      broken_ = true;
      return;
    }
    streamEnded_ = false;
    if (out_.empty()) out_.resize(256 << 10);
  }

  void endInflate() {
    if (inflating_) inflateEnd(&zs_);
    inflating_ = false;
  }

  void inflatePiece(const std::uint8_t* p, std::size_t n) {
    if (n == 0) return;
    if (streamEnded_) {
      broken_ = true;  // data after the end of the deflate stream
      return;
    }
    zs_.next_in = const_cast<Bytef*>(p);
    zs_.avail_in = uInt(n);
    // Until the piece is used up and no output is left pending inside zlib.
    do {
      zs_.next_out = out_.data();
      zs_.avail_out = uInt(out_.size());
      int rc = inflate(&zs_, Z_NO_FLUSH);
      std::size_t made = out_.size() - zs_.avail_out;
      gotCrc_ = crcOf(gotCrc_, out_.data(), made);
      gotSize_ += made;
      if (gotSize_ > entry_.size) broken_ = true;  // more than the header said: a reader fails too
      if (rc == Z_STREAM_END) {
        streamEnded_ = true;
        if (zs_.avail_in > 0) broken_ = true;  // data after the end of the deflate stream
        return;
      }
      if (rc != Z_OK && rc != Z_BUF_ERROR) broken_ = true;
      if (rc == Z_BUF_ERROR && zs_.avail_in > 0 && made == 0) broken_ = true;  // no progress possible
    } while (!broken_ && (zs_.avail_in > 0 || zs_.avail_out == 0));
  }

  void endEntry() {
    bool whole = entry_.method == kMethodStore || streamEnded_;
    entry_.checked = checking_ && !broken_ && whole && gotSize_ == entry_.size && gotCrc_ == entry_.crc;
    // A second record at one offset cannot happen in a forward walk; a repeated name is the
    // central directory's business, matched by offset.
    locals_[entryStart_] = std::move(entry_);
    entry_ = LocalRecord{};
    want_ = Want::Header;
  }

  void addCentral() {
    const std::uint8_t* h = header_.data();
    if (central_.empty()) centralStart_ = recordStart_;
    CentralRecord c;
    c.flags = le16(h + 8);
    c.entry.method = le16(h + 10);
    c.entry.crc = le32(h + 16);
    const std::uint32_t compressed = le32(h + 20), size = le32(h + 24), offset = le32(h + 42);
    c.entry.compressedSize = compressed;
    c.entry.size = size;
    c.localOffset = offset;
    c.entry.name.assign(reinterpret_cast<const char*>(h) + kCentralFixed, le16(h + 28));
    c.zip64 = compressed == kZip64Marker || size == kZip64Marker || offset == kZip64Marker;
    central_.push_back(std::move(c));
  }

  // The end record must describe the directory the walk just went through, hold no comment
  // (so that it ends the file, where a reader looks for it) and span no other disks.
  void endRecord() {
    const std::uint8_t* h = header_.data();
    const bool consistent = le16(h + 4) == 0 && le16(h + 6) == 0 && le16(h + 8) == central_.size() &&
                            le16(h + 10) == central_.size() && le16(h + 20) == 0 &&
                            le32(h + 16) == (central_.empty() ? recordStart_ : centralStart_) &&
                            le32(h + 12) == recordStart_ - (central_.empty() ? recordStart_ : centralStart_);
    want_ = consistent ? Want::End : Want::Stop;
  }

  PackageLimits limits_;
  Want want_ = Want::Header;
  std::uint64_t pos_ = 0;
  std::vector<std::uint8_t> header_;
  std::uint64_t recordStart_ = 0;

  LocalRecord entry_;
  std::uint64_t entryStart_ = 0;
  std::uint64_t left_ = 0;
  std::uint32_t gotCrc_ = 0;
  std::uint64_t gotSize_ = 0;
  std::uint64_t unpackedSoFar_ = 0;
  bool checking_ = false;
  bool broken_ = false;

  z_stream zs_{};
  bool inflating_ = false;
  bool streamEnded_ = false;
  std::vector<std::uint8_t> out_;

  std::map<std::uint64_t, LocalRecord> locals_;
  std::vector<CentralRecord> central_;
  std::uint64_t centralStart_ = 0;
};

}  // namespace

std::size_t StreamedZip::checkedCount() const {
  return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.checked; }));
}

struct PackageStreamCheck::State {
  std::filesystem::path file;
  ZipWalker walker{PackageLimits{}};

  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t written = 0;  // bytes the writer has put in the file
  std::uint64_t finalSize = 0;
  bool whole = false;     // the writer is done: finalSize holds
  bool abandoned = false; // the file was emptied and written anew, or could not be read
  bool stopping = false;
  bool caughtUp = false;  // the walk has seen finalSize bytes (or given up)
  std::thread thread;

  // Reads behind the writer until the file is whole (or the check is dropped).
  void run() {
    int fd = -1;
    std::uint64_t pos = 0;
    std::vector<std::uint8_t> piece(kPiece);
    while (true) {
      std::uint64_t until = 0;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopping || abandoned || written > pos || (whole && pos >= finalSize); });
        if (stopping || abandoned || (whole && pos >= finalSize)) break;
        // A check that fell behind comes back here every few pieces, so that the disk is kept
        // asked for what arrived meanwhile.
        until = std::min(written, pos + 4 * kPiece);
      }
      if (fd < 0) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        giveUp();
        break;
      }
      writeOut(fd);
      while (pos < until) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, until - pos));
        ssize_t got = ::pread(fd, piece.data(), want, static_cast<off_t>(pos));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        walker.feed(piece.data(), static_cast<std::size_t>(got));
        pos += static_cast<std::uint64_t>(got);
      }
      if (pos < until) {
        giveUp();
        break;
      }
    }
    if (fd >= 0) ::close(fd);
    std::lock_guard lock(mutex);
    caughtUp = true;
    changed.notify_all();
  }

  void giveUp() {
    std::lock_guard lock(mutex);
    abandoned = true;
  }

  // Starts writing out what the writer has written. This may wait for the disk, which the writer
  // must never do; here it only delays the check, which catches up from the page cache.
  void writeOut(int fd) {
#if defined(__linux__)
    std::uint64_t until = 0;
    {
      std::lock_guard lock(mutex);
      until = written;
    }
    if (until < writtenOut + kWriteOutStep) return;
    ::sync_file_range(fd, static_cast<off_t>(writtenOut), static_cast<off_t>(until - writtenOut), SYNC_FILE_RANGE_WRITE);
    writtenOut = until;
#endif
  }
  std::uint64_t writtenOut = 0;
};

PackageStreamCheck::PackageStreamCheck(std::filesystem::path file) : state_(std::make_unique<State>()) {
  state_->file = std::move(file);
  state_->thread = std::thread([s = state_.get()] { s->run(); });
}

PackageStreamCheck::~PackageStreamCheck() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->changed.notify_all();
  state_->thread.join();
}

void PackageStreamCheck::written(std::uint64_t size) {
  {
    std::lock_guard lock(state_->mutex);
    if (size < state_->written) state_->abandoned = true;
    state_->written = std::max(state_->written, size);
  }
  state_->changed.notify_one();
}

StreamedZip PackageStreamCheck::finish(std::uint64_t size) {
  {
    std::unique_lock lock(state_->mutex);
    if (size < state_->written) state_->abandoned = true;
    state_->written = std::max(state_->written, size);
    state_->finalSize = size;
    state_->whole = true;
    state_->changed.notify_all();
    state_->changed.wait(lock, [&] { return state_->caughtUp; });
    if (state_->abandoned) return StreamedZip{size, {}};
  }
  return state_->walker.result(size);
}

}  // namespace mv
