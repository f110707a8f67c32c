// Checking a package while it is still being written to its file (a download as it arrives).
//
// A thread of its own reads the file back a piece at a time behind the writer, from the page
// cache the writer has just filled, and follows the zip record by record: every entry whose local
// header gives its sizes is unpacked and its CRC and size compared as it passes, and the central
// directory at the end is read as it comes. The writer only says how far it has written; it never
// waits for the check, which may fall behind and catch up once the file is whole. The same thread
// asks the disk to write the file out as it fills (which may wait for the disk), so that the
// sync once it is whole has little left.
//
// What the stream saw is handed to Package::openFile, which then reads again only the entries
// the stream could not check. Anything the stream cannot follow (records after a data
// descriptor, zip64 records, encrypted entries, methods other than store and deflate) is simply
// left to the open, which reads those entries from the file as it always does.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace mv {

// One entry of the central directory as the stream saw it.
struct StreamedEntry {
  std::string name;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  // The data behind its local header unpacked to `size` bytes whose CRC is `crc`, and the local
  // header agrees with the central one.
  bool checked = false;
};

// The central directory of a whole zip of `fileSize` bytes, in its order; empty when the stream
// could not follow the zip to its end record (nothing of it then counts as checked).
struct StreamedZip {
  std::uint64_t fileSize = 0;
  std::vector<StreamedEntry> entries;
  // A checked entry is one whose data need not be read again.
  std::size_t checkedCount() const;
};

class PackageStreamCheck {
 public:
  // Starts following `file`, which the writer creates (or empties) and fills from its start.
  explicit PackageStreamCheck(std::filesystem::path file);
  ~PackageStreamCheck();
  PackageStreamCheck(const PackageStreamCheck&) = delete;
  PackageStreamCheck& operator=(const PackageStreamCheck&) = delete;

  // From the writer, after each write: the file now holds `size` bytes. A size below an earlier
  // one means the file was emptied for a new reply; the check then gives up on this file.
  void written(std::uint64_t size);
  // Once the writer is done and the file holds `size` bytes: reads what the stream has not seen
  // yet and returns what it found. Call once.
  StreamedZip finish(std::uint64_t size);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace mv
