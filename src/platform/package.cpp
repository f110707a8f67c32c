/*
 * Opens lesson packages, which are zips of scenes and object assets, and builds them from a
 * folder. Opening walks the zip's directory once and refuses the package at the first entry that
 * breaks a rule on name, size or integrity; later reads look names up in the index made then.
 * Reads share one archive behind a mutex and can keep what they unpacked. Packing collects and
 * sorts the files, adds shared ones, checks them, builds the zip in memory, opens the result as a
 * test and only then writes it.
 */
#include "platform/package.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <mutex>
#include <string_view>
#include <system_error>

#include "platform/package_stream.h"
#include "platform/prefab.h"
#include "platform/scene_json.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kScenePrefix = "scenes/";
constexpr std::string_view kSceneSuffix = ".json";

// DOS date 1980-01-01, time 00:00: the earliest a zip can say, used for every entry so that
// packing does not depend on when the files were touched.
constexpr zip_uint16_t kFixedDosTime = 0;
// The bits from 9 up hold the years since 1980, bits 5 to 8 the month and the lowest five the day,
// so 0, 1 and 1 make 33.
constexpr zip_uint16_t kFixedDosDate = (0 << 9) | (1 << 5) | 1;

// Callers that do not want the reason pass null.
void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Only A to Z are folded, whatever the locale; bytes of non-ASCII letters must match exactly.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

// Needs a path that isScenePath accepts, or the subtraction could wrap. "scenes/intro.json" has 17
// characters; less 7 for the folder and 5 for the ending, 5 remain: "intro".
std::string sceneNameOf(const std::string& path) {
  return path.substr(kScenePrefix.size(), path.size() - kScenePrefix.size() - kSceneSuffix.size());
}

// "<folder><name>.json" with a non-empty name and no sub-folder.
bool isNamedJson(const std::string& path, std::string_view folder) {
  // Equality is refused too: "scenes/.json" is 12 characters, exactly folder and ending, and so
  // has no name. The test also keeps the subtraction below from wrapping.
  if (path.size() <= folder.size() + kSceneSuffix.size()) return false;
  if (path.compare(0, folder.size(), folder) != 0) return false;
  if (path.compare(path.size() - kSceneSuffix.size(), kSceneSuffix.size(), kSceneSuffix) != 0) return false;
  // The search starts behind the folder's own slash, so any slash found belongs to a sub-folder.
  return path.find('/', folder.size()) == std::string::npos;
}

// The text is copied into a string, so that it stays usable after the caller's zip_error_fini.
std::string zipErrorText(zip_error_t* err) {
  const char* text = zip_error_strerror(err);
  return text ? text : "unknown zip error";
}

// Null when the bytes are one JSON value; the parser's message otherwise.
template <class It>
std::optional<std::string> jsonProblem(It begin, It end) {
  // The usual good case neither throws nor builds a value; the bytes are parsed a second time only
  // to get the message.
  if (nlohmann::json::accept(begin, end)) return std::nullopt;
  try {
    nlohmann::json parsed = nlohmann::json::parse(begin, end);
  } catch (const nlohmann::json::exception& e) {
    return std::string(e.what());
  }
  // Keeps the result non-empty even if the parse finds no fault, so bytes that accept() refused
  // still count as a problem.
  return std::string("not valid JSON");
}

// Prefab files and the sprite table are read as JSON by the scene loader, like scenes.
bool isJsonSource(const std::string& rel) {
  // Unlike scenes and object assets, a prefab may lie in a sub-folder. The length test must come
  // before the compare, whose start would otherwise wrap for a short path.
  return rel == kSpriteTableFile || isObjectAssetPath(rel) || (rel.rfind(kPrefabFolder, 0) == 0 && rel.size() > 5 &&
                                     rel.compare(rel.size() - 5, 5, ".json") == 0);
}

std::optional<nlohmann::json> readJsonFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  try {
    return nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;  // reported when the file's contents are checked
  }
}

// Adds the prefabs the package's scenes place, directly or through other prefabs, that the
// folder does not hold itself, and the shared sprite table unless the folder has its own: a
// package opens the same wherever it is installed.
bool addSharedFiles(const fs::path& shared, std::vector<std::pair<std::string, fs::path>>& files,
                    std::string* error) {
  // The map holds one file for each package path, which lets the folder's own files win over
  // shared ones, and gives the list back in sorted order at the end.
  std::map<std::string, fs::path> byPath(files.begin(), files.end());
  std::vector<std::pair<std::string, std::string>> todo;  // prefab, the file that places it
  auto placedBy = [&](const std::string& rel, const fs::path& file) {
    if (auto doc = readJsonFile(file))
      for (auto& name : placedPrefabs(*doc)) todo.emplace_back(name, rel);
  };
  for (auto& [rel, file] : files)
    if (isScenePath(rel) || isObjectAssetPath(rel) || rel.rfind(kPrefabFolder, 0) == 0) placedBy(rel, file);
  std::error_code ec;
  // Prefabs found here are searched in turn for those they place. Cycles end by themselves: if a
  // scene places A, A places B and B places A, then A and B are added once and the third request
  // is skipped.
  while (!todo.empty()) {
    auto [name, from] = todo.back();
    todo.pop_back();
    std::string rel = kPrefabFolder + name + ".json";
    if (byPath.count(rel)) continue;
    fs::path file = shared / rel;
    // The name comes from inside a JSON file, so it is checked as an entry name before the disk is
    // asked; one with a ".." part would lead out of the shared folder.
    if (!isSafeEntryName(rel) || !fs::is_regular_file(file, ec)) {
      setError(error, from + " places prefab " + inQuotes(name) + ", which is neither in the folder nor in " +
                          (shared / kPrefabFolder).string());
      return false;
    }
    byPath[rel] = file;
    placedBy(rel, file);
  }
  // A missing sprite table is no error, unlike a missing prefab.
  if (!byPath.count(kSpriteTableFile) && fs::is_regular_file(shared / kSpriteTableFile, ec))
    byPath[kSpriteTableFile] = shared / kSpriteTableFile;
  files.assign(byPath.begin(), byPath.end());
  return true;
}

// Discarding closes the archive without writing changes, which suits both an archive opened for
// reading and a half-built one dropped on an error.
struct ZipCloser {
  void operator()(zip_t* za) const {
    if (za) zip_discard(za);
  }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
  void operator()(zip_file_t* f) const {
    if (f) zip_fclose(f);
  }
};

// Reads a whole file, but compares its size with the limit before any memory is set aside for it.
// An empty file succeeds with an empty buffer.
bool readFileBytes(const fs::path& file, std::uint64_t limit, std::vector<std::uint8_t>* out,
                   std::string* error) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    setError(error, "cannot read " + file.string() + ": " +
                        (fs::exists(file, ec) ? "not a regular file" : "no such file"));
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    setError(error, "cannot read " + file.string() + ": " + std::strerror(errno));
    return false;
  }
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  // tellg reports a failed seek as -1, which must be caught before the size is made unsigned.
  if (size < 0) {
    setError(error, "cannot read " + file.string());
    return false;
  }
  if (std::uint64_t(size) > limit) {
    setError(error, "cannot read " + file.string() + ": larger than " + std::to_string(limit) +
                        " bytes");
    return false;
  }
  out->resize(std::size_t(size));
  // The size was taken earlier, so a file that has shrunk since then ends here instead of leaving
  // zeros at the end of the buffer.
  if (size > 0 && !in.read(reinterpret_cast<char*>(out->data()), size)) {
    setError(error, "cannot read " + file.string() + ": short read");
    return false;
  }
  return true;
}

// A write may take fewer bytes than it was given, so the loop goes on from where the last one
// stopped. On false, errno still tells why.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      // The signal came before anything was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

// Temporary file beside the target, synced, then renamed over it, and the folder synced, so the
// final name only ever holds a complete package.
bool writeFileAtomically(const fs::path& out, const std::vector<std::uint8_t>& bytes,
                         std::string* error) {
  std::error_code ec;
  fs::path parent = out.parent_path();
  // A failure is not looked at here: the open below then fails and reports it.
  if (!parent.empty()) fs::create_directories(parent, ec);
  // The same folder means the same file system, which rename needs to replace the target in one
  // step. The process id keeps two packing processes from writing to one temporary file.
  fs::path tmp = out;
  tmp += ".tmp-" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    setError(error, "cannot write " + tmp.string() + ": " + std::strerror(errno));
    return false;
  }
  // The bytes must be on disk before the rename; otherwise a power cut could leave the final name
  // on an incomplete file.
  bool ok = writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  // Saved at once because close and unlink may overwrite errno.
  int savedErrno = errno;
  // Closing can report a late write error. It counts only when nothing failed before, so that the
  // first cause is the one reported.
  if (::close(fd) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    setError(error, "cannot write " + tmp.string() + ": " + std::strerror(savedErrno));
    return false;
  }
  if (::rename(tmp.c_str(), out.c_str()) != 0) {
    savedErrno = errno;
    ::unlink(tmp.c_str());
    setError(error, "cannot replace " + out.string() + ": " + std::strerror(savedErrno));
    return false;
  }
  // A target without a folder part lies in the current one. Failing to open or sync the folder is
  // not reported as an error, because the new package is already in place by then.
  int dirFd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

// Whether the stream check already unpacked entry `index` as the directory describes it, so that
// reading it through again would only repeat that; the directory libzip read must be the one the
// stream saw, entry for entry.
bool checkedInStream(const StreamedZip* streamed, zip_int64_t count, zip_uint64_t index, const zip_stat_t& st) {
  // Equal counts also keep `index` inside the stream's list.
  if (!streamed || streamed->entries.size() != std::size_t(count)) return false;
  const StreamedEntry& e = streamed->entries[index];
  constexpr auto kNeeded = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
  // libzip marks which fields it filled in, and the others mean nothing; a comparison therefore
  // counts only when all five are marked. Any difference sends the entry back to a full read.
  return e.checked && (st.valid & kNeeded) == kNeeded && e.name == st.name && e.size == st.size &&
         e.compressedSize == st.comp_size && e.crc == st.crc && e.method == st.comp_method;
}

// Reads one entry to its end, into *out, or a piece at a time and dropped when out is null; the
// end of a read is where libzip checks the CRC and the size the headers declared.
bool readZipEntry(zip_t* za, zip_uint64_t index, const std::string& entryName,
                  std::uint64_t declaredSize, std::vector<std::uint8_t>* out, std::string* error) {
  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(za, index, 0));
  if (!file) {
    setError(error, "entry " + inQuotes(entryName) + ": " + zipErrorText(zip_get_error(za)));
    return false;
  }
  // Bounds the memory of a mere check: however large the entry, the buffer holds at most 64 KiB.
  constexpr std::uint64_t kPiece = 64 << 10;
  std::vector<std::uint8_t> piece;
  if (out) out->resize(std::size_t(declaredSize));
  else piece.resize(std::size_t(std::min(declaredSize, kPiece)));
  std::uint64_t got = 0;
  while (got < declaredSize) {
    std::uint8_t* into = out ? out->data() + got : piece.data();
    // When reads come back full, a checked entry of 150 KiB is asked for as 64, 64 and 22 KiB.
    // With `out` given, each request is for all that is still missing.
    std::uint64_t want = out ? declaredSize - got : std::min<std::uint64_t>(piece.size(), declaredSize - got);
    zip_int64_t n = zip_fread(file.get(), into, want);
    if (n < 0) {
      setError(error, "entry " + inQuotes(entryName) + ": " +
                          zipErrorText(zip_file_get_error(file.get())));
      return false;
    }
    // An early end leaves `got` short, which the size comparison after the loop turns into an
    // error.
    if (n == 0) break;
    got += std::uint64_t(n);
  }
  // One more read: it must report the end (and passes the CRC check); data beyond the declared
  // size means the headers lie about it.
  std::uint8_t extra;
  zip_int64_t n = zip_fread(file.get(), &extra, 1);
  if (n < 0) {
    setError(error, "entry " + inQuotes(entryName) + ": " +
                        zipErrorText(zip_file_get_error(file.get())));
    return false;
  }
  if (got != declaredSize || n > 0) {
    setError(error, "entry " + inQuotes(entryName) + ": size differs from its header");
    return false;
  }
  return true;
}

}  // namespace

bool isScenePath(const std::string& path) { return isNamedJson(path, kScenePrefix); }

bool isObjectAssetPath(const std::string& path) { return isNamedJson(path, kObjectAssetFolder); }

// Accepts only relative paths with plain parts between forward slashes. Backslashes and colons are
// refused because some systems read them as separators or drive letters, and control characters
// are refused as well.
bool isSafeEntryName(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  for (char c : path)
    if (c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  std::size_t start = 0;
  // The bound includes the size so that the empty part behind a final slash is looked at too. For
  // "images/" the second round starts at 7, the end, and passes; for "a//b" it finds an empty part
  // at 2, before the end, and refuses.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    std::size_t end = slash == std::string::npos ? path.size() : slash;
    std::string_view part(path.data() + start, end - start);
    if (part == "." || part == "..") return false;
    // An empty part is only allowed as the end of a folder entry ("images/").
    if (part.empty() && end != path.size()) return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

// The zip an opened package reads from. libzip archives take one reader at a time.
struct Package::Archive {
  // Must stay declared before `zip`: members are destroyed in reverse order, and the zip reads
  // from these bytes without owning them.
  std::vector<std::uint8_t> bytes;  // what the zip was opened from, unless it is a file
  ZipPtr zip;
  std::mutex mutex;  // guards the zip and what follows
  // Affects later reads only; while it is false both maps stay empty.
  bool keepReads = false;
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> kept;
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> keptHeads;  // of entries not kept whole
  // Counts whole entries unpacked after opening. Answers from `kept`, reads of a head and the
  // check at open are not included.
  std::uint64_t unpacks = 0;
};

// Takes the bytes over into the archive first and makes the zip source from their final place,
// because libzip keeps the pointer it is given.
std::unique_ptr<Package> Package::openBytes(std::vector<std::uint8_t> bytes, std::string* error,
                                            const PackageLimits& limits) {
  const std::string prefix = "not a lesson package: ";
  if (bytes.empty()) {
    setError(error, prefix + "no data");
    return nullptr;
  }
  auto archive = std::make_shared<Archive>();
  archive->bytes = std::move(bytes);
  zip_error_t err;
  zip_error_init(&err);
  // The 0 tells libzip not to free the buffer, which the vector owns.
  zip_source_t* source = zip_source_buffer_create(archive->bytes.data(), archive->bytes.size(), 0, &err);
  if (!source) {
    setError(error, prefix + zipErrorText(&err));
    zip_error_fini(&err);
    return nullptr;
  }
  archive->zip.reset(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &err));
  if (!archive->zip) {
    // Only a successful open takes over the source; after a failed one it still belongs to this
    // function.
    zip_source_free(source);
    setError(error, prefix + zipErrorText(&err));
    zip_error_fini(&err);
    return nullptr;
  }
  zip_error_fini(&err);
  return open(std::move(archive), error, limits);
}

// Checks every entry before a package exists for the caller. Cheap tests on the directory come
// first and the unpacking last, so an entry declared too large is refused without being read. On
// an early return the archive closes with its last owner.
std::unique_ptr<Package> Package::open(std::shared_ptr<Archive> archive, std::string* error,
                                       const PackageLimits& limits, const StreamedZip* streamed) {
  const std::string prefix = "not a lesson package: ";
  zip_t* za = archive->zip.get();
  zip_int64_t count = zip_get_num_entries(za, 0);
  if (count < 0 || std::uint64_t(count) > limits.maxEntries) {
    setError(error, prefix + "more than " + std::to_string(limits.maxEntries) + " entries");
    return nullptr;
  }
  std::unique_ptr<Package> package(new Package());
  std::uint64_t total = 0;
  bool anyScene = false;
  for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      setError(error, prefix + zipErrorText(zip_get_error(za)));
      return nullptr;
    }
    std::string entryName = st.name;
    if (!isSafeEntryName(entryName)) {
      setError(error, prefix + "unsafe entry name " + inQuotes(entryName));
      return nullptr;
    }
    if (entryName.back() == '/') continue;  // a folder entry holds nothing
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
      setError(error, prefix + "entry " + inQuotes(entryName) + " is encrypted");
      return nullptr;
    }
    // An entry that does not state its size is refused with the oversized ones, since the later
    // steps rely on that number.
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > limits.maxEntryBytes) {
      setError(error, prefix + "entry " + inQuotes(entryName) + " is larger than " +
                          std::to_string(limits.maxEntryBytes) + " bytes");
      return nullptr;
    }
    // Adds up declared sizes, before the entry itself is unpacked. That is enough because the read
    // below refuses an entry whose real size differs.
    total += st.size;
    if (total > limits.maxTotalBytes) {
      setError(error, prefix + "contents larger than " + std::to_string(limits.maxTotalBytes) +
                          " bytes");
      return nullptr;
    }
    // Checking an entry costs its unpacked size, so that size may not be out of all proportion
    // to the bytes that came with it.
    if (limits.maxEntryRatio > 0 &&
        (!(st.valid & ZIP_STAT_COMP_SIZE) || st.size / limits.maxEntryRatio > st.comp_size)) {
      // Dividing instead of multiplying avoids an overflow but rounds down. With a limit of 100
      // and 1000 packed bytes, 100099 bytes still pass, as the quotient is 1000, and 100100 are
      // refused.
      setError(error, prefix + "entry " + inQuotes(entryName) + " unpacks to more than " +
                          std::to_string(limits.maxEntryRatio) + " times its packed size");
      return nullptr;
    }
    // The index holds one entry for each name, so a second one would be silently out of reach.
    if (package->entries_.count(entryName)) {
      setError(error, prefix + "entry " + inQuotes(entryName) + " appears twice");
      return nullptr;
    }
    std::string why;
    // The entry is unpacked and dropped, only to prove that it reads to its end with the right
    // checksum. A stream check that saw the same entry saves this work.
    if (!checkedInStream(streamed, count, i, st) && !readZipEntry(za, i, entryName, st.size, nullptr, &why)) {
      setError(error, prefix + why);
      return nullptr;
    }
    // Asked before the name is moved into the index.
    anyScene = anyScene || isScenePath(entryName) || isObjectAssetPath(entryName);
    package->entries_.emplace(std::move(entryName), Entry{i, st.size});
  }
  if (!anyScene) {
    setError(error, prefix + "no scenes/*.json entry, nor any objects/*.json");
    return nullptr;
  }
  package->archive_ = std::move(archive);
  return package;
}

std::unique_ptr<Package> Package::openFile(const fs::path& file, std::string* error,
                                           const PackageLimits& limits, const StreamedZip* streamed) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    setError(error, "cannot read " + file.string() + ": " +
                        (fs::exists(file, ec) ? "not a regular file" : "no such file"));
    return nullptr;
  }
  // The zip itself may be no larger than everything it may unpack to.
  auto size = fs::file_size(file, ec);
  // The size is tested before the zip is opened, so an oversized file costs no reading.
  if (ec || size > limits.maxTotalBytes) {
    setError(error, "cannot read " + file.string() + ": " +
                        (ec ? ec.message() : "larger than " + std::to_string(limits.maxTotalBytes) + " bytes"));
    return nullptr;
  }
  auto archive = std::make_shared<Archive>();
  int code = 0;
  archive->zip.reset(zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  std::string why;
  std::unique_ptr<Package> package;
  if (!archive->zip) {
    zip_error_t err;
    // zip_open reports a bare code, which has to be wrapped in an error object to get its text.
    zip_error_init_with_code(&err, code);
    why = "not a lesson package: " + zipErrorText(&err);
    zip_error_fini(&err);
  } else {
    // What the stream saw holds only for the file as it saw it whole.
    if (streamed && streamed->fileSize != size) streamed = nullptr;
    package = open(std::move(archive), &why, limits, streamed);
  }
  // Both a zip that did not open and one that broke a rule end here, so the file's name is put
  // before either reason.
  if (!package) {
    setError(error, file.string() + ": " + why);
    return nullptr;
  }
  package->name = file.filename().string();
  return package;
}

std::vector<std::string> Package::scenePaths() const {
  std::vector<std::string> paths;
  for (const auto& [path, data] : entries_)
    if (isScenePath(path)) paths.push_back(path);
  return paths;  // std::map keeps them in byte order
}

// Gives bare names, without folder and ending, in the byte order of the index.
std::vector<std::string> Package::objectAssetNames() const {
  std::vector<std::string> names;
  for (const auto& [path, data] : entries_)
    if (isObjectAssetPath(path))
      names.push_back(path.substr(kObjectAssetFolder.size(), path.size() - kObjectAssetFolder.size() - kSceneSuffix.size()));
  return names;
}

std::vector<std::string> Package::sceneNames() const {
  std::vector<std::string> names;
  for (const auto& path : scenePaths()) names.push_back(sceneNameOf(path));
  return names;
}

namespace {
// Whether findScene could pick the entry `candidate` for the scene, by any of its rules.
bool mayBeScene(const std::string& candidate, const std::string& sceneName) {
  // These rules must follow those of findScene: if that accepted more than this does, a file
  // holding the scene would be passed over.
  if (isScenePath(sceneName) && candidate == sceneName) return true;
  const std::string path = std::string(kScenePrefix) + sceneName + std::string(kSceneSuffix);
  // An empty name, or one with a slash, makes no scene path and so can match nothing.
  if (!isScenePath(path)) return false;
  return isScenePath(candidate) && equalsIgnoringAsciiCase(sceneNameOf(candidate), sceneName);
}
}  // namespace

// A file that cannot be listed counts as a possible holder, so that it is not ruled out without
// having been looked into.
bool Package::fileMayHoldScene(const fs::path& file, const std::string& sceneName) {
  auto entries = sceneEntriesOfFile(file);
  return !entries || entriesMayHoldScene(*entries, sceneName);
}

std::optional<std::vector<std::string>> Package::sceneEntriesOfFile(const fs::path& file) {
  int err = 0;
  // Opened without the consistency check, and no entry is unpacked: this only lists names and says
  // nothing about whether the package would open.
  ZipPtr za(zip_open(file.c_str(), ZIP_RDONLY, &err));
  if (!za) return std::nullopt;
  std::vector<std::string> scenes;
  const zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* entry = zip_get_name(za.get(), static_cast<zip_uint64_t>(i), 0);
    // Only a scene path can be picked for a scene, by any rule of findScene.
    if (entry && isScenePath(entry)) scenes.emplace_back(entry);
  }
  return scenes;
}

// Works on a list made earlier, so one listing of a file can answer for many scenes.
bool Package::entriesMayHoldScene(const std::vector<std::string>& sceneEntries, const std::string& sceneName) {
  return std::any_of(sceneEntries.begin(), sceneEntries.end(),
                     [&](const std::string& entry) { return mayBeScene(entry, sceneName); });
}

// Tries the full entry path, then the exact name, then the name without regard to ASCII case.
// Among several that differ only in case the first in byte order wins: "Intro" finds
// "scenes/INTRO.json" before "scenes/intro.json". The pointer is to a key of the index and is
// valid as long as the package.
const std::string* Package::findScene(const std::string& sceneName) const {
  if (isScenePath(sceneName) && entries_.count(sceneName)) return &entries_.find(sceneName)->first;
  std::string path = std::string(kScenePrefix) + sceneName + std::string(kSceneSuffix);
  if (!isScenePath(path)) return nullptr;
  if (auto it = entries_.find(path); it != entries_.end()) return &it->first;
  for (const auto& [candidate, entry] : entries_)
    if (isScenePath(candidate) && equalsIgnoringAsciiCase(sceneNameOf(candidate), sceneName))
      return &candidate;
  return nullptr;
}

// A scene that is not there and one that fails to read both give an empty result.
std::optional<std::string> Package::readSceneText(const std::string& sceneName) const {
  const auto* path = findScene(sceneName);
  if (!path) return std::nullopt;
  auto data = readEntry(*path);
  if (!data) return std::nullopt;
  return std::string(data->begin(), data->end());
}

// Works on the archive alone, without a Package, so that readers from entryReader can use it too.
// The lock is held for the whole read, because the zip and the kept maps are shared, and callers
// get their own copy of the bytes.
std::optional<std::vector<std::uint8_t>> Package::readFrom(Archive& archive, const std::string& path, const Entry& entry) {
  std::lock_guard lock(archive.mutex);
  if (auto kept = archive.kept.find(path); kept != archive.kept.end()) return kept->second;
  std::vector<std::uint8_t> data;
  // Counted before the read, so a failed attempt counts as well.
  ++archive.unpacks;
  // It read whole at open; failing now means the file changed under the package.
  if (!readZipEntry(archive.zip.get(), entry.index, path, entry.size, &data, nullptr)) return std::nullopt;
  if (archive.keepReads) archive.kept.emplace(path, data);
  return data;
}

std::optional<std::vector<std::uint8_t>> Package::readEntry(const std::string& path) const {
  auto it = entries_.find(path);
  if (it == entries_.end() || !archive_) return std::nullopt;
  return readFrom(*archive_, path, it->second);
}

// The reader holds a share of the archive and copies of the path and index entry, so it works even
// after the package is gone. For an unknown path it can still be called and gives an empty result.
std::function<std::optional<std::vector<std::uint8_t>>()> Package::entryReader(const std::string& path) const {
  auto it = entries_.find(path);
  if (it == entries_.end() || !archive_) return [] { return std::optional<std::vector<std::uint8_t>>(); };
  return [archive = archive_, path, entry = it->second] { return readFrom(*archive, path, entry); };
}

// Unpacks only as far as needed. It makes no extra read past the end as readZipEntry does, so it
// does not rely on the checksum being tested again.
std::optional<std::vector<std::uint8_t>> Package::readEntryHead(const std::string& path, std::size_t most) const {
  auto it = entries_.find(path);
  if (it == entries_.end() || !archive_) return std::nullopt;
  // A request for 100 bytes of a 30-byte entry gives 30.
  const std::size_t n = std::size_t(std::min<std::uint64_t>(most, it->second.size));
  std::lock_guard lock(archive_->mutex);
  if (auto kept = archive_->kept.find(path); kept != archive_->kept.end())
    return std::vector<std::uint8_t>(kept->second.begin(), kept->second.begin() + std::ptrdiff_t(n));
  // A kept head answers any shorter request: one of 64 bytes serves 16, while 128 are read anew
  // and then replace it.
  if (auto kept = archive_->keptHeads.find(path); kept != archive_->keptHeads.end() && kept->second.size() >= n)
    return std::vector<std::uint8_t>(kept->second.begin(), kept->second.begin() + std::ptrdiff_t(n));
  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive_->zip.get(), it->second.index, 0));
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> head(n);
  std::size_t got = 0;
  while (got < n) {
    zip_int64_t r = zip_fread(file.get(), head.data() + got, n - got);
    // An end counts as a failure too, since `n` is never more than the entry's declared size.
    if (r <= 0) return std::nullopt;
    got += std::size_t(r);
  }
  if (archive_->keepReads) archive_->keptHeads[path] = head;
  return head;
}

// Gives 0 for an empty entry and for a missing one; hasEntry tells them apart.
std::uint64_t Package::entrySize(const std::string& path) const {
  auto it = entries_.find(path);
  return it == entries_.end() ? 0 : it->second.size;
}

// Entries read before this call are kept only when they are read again. Nothing is dropped later,
// so kept bytes use memory for as long as the archive lives.
void Package::keepReadEntries() {
  if (!archive_) return;
  std::lock_guard lock(archive_->mutex);
  archive_->keepReads = true;
}

std::uint64_t Package::unpackCount() const {
  if (!archive_) return 0;
  std::lock_guard lock(archive_->mutex);
  return archive_->unpacks;
}

bool Package::hasEntry(const std::string& path) const { return entries_.count(path) != 0; }

// Reads and parses each scene, stopping at the first that fails; object assets are not looked at.
// Opening proves only that entries unpack, not that they hold JSON.
bool Package::validateScenes(std::string* error) const {
  for (const auto& path : scenePaths()) {
    auto data = readEntry(path);
    nlohmann::json doc;
    std::optional<JsonReadError> problem;
    // A failed read is put in the form of a parse error, so that both share one message.
    if (!data) problem = JsonReadError{false, {}, "cannot be read"};
    else problem = readBoundedJson(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()), doc);
    if (problem) {
      setError(error, "scene " + inQuotes(sceneNameOf(path)) + " in " +
                          (name.empty() ? std::string("package") : inQuotes(name)) +
                          (problem->tooDeep ? ": " : " is ") + describe(*problem));
      return false;
    }
  }
  return true;
}

// Nothing reaches the disk before the last step, so a failure at any earlier check leaves an
// existing package at `out` untouched. With an empty `sharedAssets` the package holds the folder's
// files alone.
bool packDirectory(const fs::path& dir, const fs::path& out, std::string* error, const fs::path& sharedAssets) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    setError(error, "not a folder: " + dir.string());
    return false;
  }
  // A package written into its own source folder must not end up inside the next one.
  fs::path outCanonical = fs::weakly_canonical(out, ec);
  std::vector<std::pair<std::string, fs::path>> files;
  fs::recursive_directory_iterator it(dir, ec), end;
  if (ec) {
    setError(error, "cannot list " + dir.string() + ": " + ec.message());
    return false;
  }
  for (; it != end; it.increment(ec)) {
    if (ec) {
      setError(error, "cannot list " + dir.string() + ": " + ec.message());
      return false;
    }
    std::error_code fileEc;
    // Folders are passed over, so the package gets no folder entries; their names survive in the
    // paths of the files.
    if (!it->is_regular_file(fileEc)) continue;
    if (fs::weakly_canonical(it->path(), fileEc) == outCanonical) continue;
    std::string rel = it->path().lexically_relative(dir).generic_string();
    if (!isSafeEntryName(rel) || rel.back() == '/') {
      setError(error, "file name not allowed in a package: " + inQuotes(rel));
      return false;
    }
    files.emplace_back(std::move(rel), it->path());
  }
  // A failed increment turns the iterator into the end, so the loop can stop with an error that
  // its own test never saw.
  if (ec) {
    setError(error, "cannot list " + dir.string() + ": " + ec.message());
    return false;
  }
  // The order in which a folder is listed is not fixed. Sorting, together with the fixed entry
  // time, makes the result depend on names and contents alone.
  std::sort(files.begin(), files.end());
  // Asked before shared files are added, so that it is the folder itself which must hold a scene
  // or an object asset.
  if (std::none_of(files.begin(), files.end(),
                   [](const auto& f) { return isScenePath(f.first) || isObjectAssetPath(f.first); })) {
    setError(error, dir.string() + " holds no scenes/*.json, nor any objects/*.json");
    return false;
  }
  if (!sharedAssets.empty() && !addSharedFiles(sharedAssets, files, error)) return false;

  const PackageLimits limits;
  // Must outlive zip_close: the zip sources only point at these bytes, and libzip reads them when
  // it closes the archive.
  std::vector<std::vector<std::uint8_t>> contents(files.size());
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!readFileBytes(files[i].second, limits.maxEntryBytes, &contents[i], error)) return false;
    total += contents[i].size();
    // Tested after each file, so that a folder that is too large stops early instead of being
    // loaded whole.
    if (total > limits.maxTotalBytes) {
      setError(error, dir.string() + ": contents larger than " +
                          std::to_string(limits.maxTotalBytes) + " bytes");
      return false;
    }
    // A broken source is reported here under its own file name; other files are packed without a
    // look at their contents.
    if (isScenePath(files[i].first) || isJsonSource(files[i].first)) {
      if (auto problem = jsonProblem(contents[i].begin(), contents[i].end())) {
        setError(error, files[i].second.string() + " is not valid JSON: " + *problem);
        return false;
      }
    }
  }

  // The zip is built in memory so that it reaches the disk only through the atomic write.
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (!target) {
    setError(error, "cannot build package: " + zipErrorText(&err));
    zip_error_fini(&err);
    return false;
  }
  zip_source_keep(target);  // still needed after zip_close, to read the result
  // The extra reference taken above belongs to this owner, while the other goes to the archive.
  std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> targetOwner(target, zip_source_free);
  zip_t* za = zip_open_from_source(target, ZIP_TRUNCATE, &err);
  if (!za) {
    setError(error, "cannot build package: " + zipErrorText(&err));
    zip_error_fini(&err);
    return false;
  }
  zip_error_fini(&err);
  // Until zip_close succeeds, each early return discards the half-built archive.
  ZipPtr zaOwner(za);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& data = contents[i];
    // The final 0 leaves the bytes with `contents`; libzip does not free them.
    zip_source_t* src = zip_source_buffer(za, data.empty() ? nullptr : data.data(), data.size(), 0);
    zip_int64_t index =
        src ? zip_file_add(za, files[i].first.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      // A successful add hands the source to the archive, a failed one does not, so it is freed
      // here.
      if (src) zip_source_free(src);
      setError(error, "cannot add " + inQuotes(files[i].first) + ": " +
                          zipErrorText(zip_get_error(za)));
      return false;
    }
    if (zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 9) != 0 ||
        zip_file_set_dostime(za, zip_uint64_t(index), kFixedDosTime, kFixedDosDate, 0) != 0) {
      setError(error, "cannot add " + inQuotes(files[i].first) + ": " +
                          zipErrorText(zip_get_error(za)));
      return false;
    }
  }
  // This is where the entries are compressed and the zip is written to its memory target. After a
  // failure the archive is still open, so its error can be read and the owner must discard it.
  if (zip_close(za) != 0) {
    setError(error, "cannot build package: " + zipErrorText(zip_get_error(za)));
    return false;
  }
  zaOwner.release();  // zip_close freed it

  std::vector<std::uint8_t> bytes;
  zip_stat_t st;
  zip_stat_init(&st);
  // The size is known only now that the archive is closed. The target must then be opened before
  // it can be read.
  if (zip_source_stat(target, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
      zip_source_open(target) != 0) {
    setError(error, "cannot build package: " + zipErrorText(zip_source_error(target)));
    return false;
  }
  bytes.resize(std::size_t(st.size));
  zip_int64_t got = zip_source_read(target, bytes.data(), bytes.size());
  zip_source_close(target);
  // A partial result is refused before anything else uses the buffer.
  if (got < 0 || std::uint64_t(got) != st.size) {
    setError(error, "cannot build package: short read of the built zip");
    return false;
  }

  // The output is read back before it replaces anything, so a package that would not open
  // never lands under the final name.
  std::string why;
  // Works on a copy, as the bytes are still needed for the write. The result goes through every
  // check of a normal open, including any limit on the packing ratio, which was not tested while
  // the files were collected.
  if (!Package::openBytes(bytes, &why)) {
    setError(error, "built package does not open: " + why);
    return false;
  }
  return writeFileAtomically(out, bytes, error);
}

}  // namespace mv
