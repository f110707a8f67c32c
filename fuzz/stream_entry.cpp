#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "entries.h"
#include "platform/package.h"
#include "platform/package_stream.h"

namespace mv::fuzz {

namespace {

// The sizes of the pieces a download arrives in. They come from a hash of the whole input rather
// than from bytes put before the zip: the zip then stays the input itself, which the package
// mutator can unpack and pack again, and every mutation moves the split points as well. Runs of
// single bytes, headers cut anywhere and pieces far larger than a record all occur.
class PieceSizes {
 public:
  PieceSizes(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) state_ = (state_ ^ data[i]) * 0x100000001b3ull;
    state_ |= 1;
  }
  std::size_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    static constexpr std::size_t kScales[] = {1, 4, 31, 97, 4096};
    return 1 + static_cast<std::size_t>((state_ >> 8) % kScales[(state_ >> 4) % 5]);
  }

 private:
  std::uint64_t state_ = 0xcbf29ce484222325ull;
};

// Writes the input to the file as the web service writes a reply, telling the check after each
// write, and returns what the check saw.
StreamedZip streamed(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size) {
  PackageStreamCheck check(file);
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  PieceSizes pieces(data, size);
  for (std::size_t at = 0; at < size;) {
    const std::size_t n = std::min(pieces.next(), size - at);
    if (::pwrite(fd, data + at, n, static_cast<off_t>(at)) != static_cast<ssize_t>(n)) std::abort();
    at += n;
    check.written(at);
  }
  ::close(fd);
  return check.finish(size);
}

}  // namespace

int streamedPackage(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file = processFile("download.part");
  const StreamedZip seen = streamed(file, data, size);
  // The stream only spares the open some reading: with or without it, the open must accept the
  // same files and refuse the others for the same reason. A checked entry that the open would
  // have refused shows as a difference here.
  std::string withStream, without;
  const bool acceptedWith = Package::openFile(file, &withStream, {}, &seen) != nullptr;
  const bool acceptedWithout = Package::openFile(file, &without) != nullptr;
  if (acceptedWith != acceptedWithout || withStream != without) {
    std::fprintf(stderr, "the stream changed the open: with it %s (%s), without it %s (%s); %zu of %zu entries checked\n",
                 acceptedWith ? "accepted" : "refused", withStream.c_str(), acceptedWithout ? "accepted" : "refused",
                 without.c_str(), seen.checkedCount(), seen.entries.size());
    std::abort();
  }
  if (std::getenv("MOLVAREN_FUZZ_VERBOSE"))
    std::fprintf(stderr, "%s; %zu of %zu entries checked in the stream\n", acceptedWith ? "accepted" : without.c_str(),
                 seen.checkedCount(), seen.entries.size());
  return 0;
}

}  // namespace mv::fuzz
