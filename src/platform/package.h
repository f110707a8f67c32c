// Lesson packages: zip files holding scenes ("scenes/<name>.json"), object assets
// ("objects/<name>.json": object trees in the prefab format, which a scene places into itself)
// and the assets those use, addressed by their relative paths inside the zip. A package holds at
// least one scene or object asset.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

struct StreamedZip;

// Bounds a package must keep; a package beyond them is refused at open, so a small download
// cannot unpack into gigabytes (nor take long to check).
struct PackageLimits {
  std::uint64_t maxEntryBytes = 256ull << 20;
  std::uint64_t maxTotalBytes = 2ull << 30;
  std::uint64_t maxEntryRatio = 200;  // unpacked bytes per packed byte of one entry
  std::size_t maxEntries = 100000;
};

// An opened package. Every entry is read through once and checked (names, sizes, CRCs) when it
// opens, a piece at a time, so a package that opened never fails later and opening one never
// holds more than a piece of it unpacked. Entries are unpacked again when they are read. A
// package opened from a file keeps the file open and reads from it; one opened from bytes keeps
// the bytes. Destroying it is the unload: nothing made from it (scene objects, decoded clips)
// refers back to it.
class Package {
 public:
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;
  Package(Package&&) noexcept = default;
  Package& operator=(Package&&) noexcept = default;
  ~Package() = default;

  // Null with a reason in *error (when given) for anything that is not a sound lesson package.
  static std::unique_ptr<Package> openBytes(std::vector<std::uint8_t> bytes, std::string* error,
                                            const PackageLimits& limits = {});
  // The label of a package opened from a file is the file's name. With what a stream check saw
  // of the file as it was written (package_stream.h), the entries it checked are not read again;
  // every other check is made as without it.
  static std::unique_ptr<Package> openFile(const std::filesystem::path& file, std::string* error,
                                           const PackageLimits& limits = {},
                                           const StreamedZip* streamed = nullptr);

  // Whether the zip `file` lists an entry that readSceneText(sceneName) could return, read from
  // its directory alone: nothing is unpacked or checked, so a true says only that openFile is
  // worth its cost (unpacking every entry) for that scene; a file that is no zip says true and
  // leaves the reason to openFile.
  static bool fileMayHoldScene(const std::filesystem::path& file, const std::string& sceneName);
  // The "scenes/..." entries the zip `file` lists (those fileMayHoldScene looks at), from its
  // directory alone; null for a file that is no zip.
  static std::optional<std::vector<std::string>> sceneEntriesOfFile(const std::filesystem::path& file);
  // What fileMayHoldScene says for a zip whose scene entries are `sceneEntries`.
  static bool entriesMayHoldScene(const std::vector<std::string>& sceneEntries, const std::string& sceneName);

  // "scenes/<name>.json" entries, in byte order of their paths.
  std::vector<std::string> scenePaths() const;
  // The <name> parts of scenePaths(), in the same order.
  std::vector<std::string> sceneNames() const;
  // The <name>s of the "objects/<name>.json" entries, in byte order of their paths.
  std::vector<std::string> objectAssetNames() const;
  // The text of a scene by its name: the exact name first, then the first name equal to it
  // without regard to ASCII letter case. A full scene path ("scenes/x.json") is accepted too.
  std::optional<std::string> readSceneText(const std::string& sceneName) const;

  // Any entry by its exact relative path ("audio/narration/x.wav"). Safe to call from several
  // threads.
  std::optional<std::vector<std::uint8_t>> readEntry(const std::string& path) const;
  // The first `most` bytes of an entry (fewer when it is shorter), unpacking no more of it than
  // that: enough to read a header. Every entry was read whole when the package opened, so the
  // rest is known to be there; readEntry gives it.
  std::optional<std::vector<std::uint8_t>> readEntryHead(const std::string& path, std::size_t most) const;
  // Reads the entry as readEntry does, later: the reader holds the archive, so it works after
  // the package itself is gone (a sound that outlives its scene).
  std::function<std::optional<std::vector<std::uint8_t>>()> entryReader(const std::string& path) const;
  // The unpacked size of an entry (0 when there is none).
  std::uint64_t entrySize(const std::string& path) const;
  bool hasEntry(const std::string& path) const;
  // From now on every entry unpacked is kept, so that reading it again unpacks nothing (a
  // package handed out again and again: the lesson's scene, prefabs, sprites and sounds at each
  // start), and so is every head read. What is kept is the entry once; readers get copies.
  void keepReadEntries();
  // How many times an entry was unpacked after the package opened (for tests and figures).
  std::uint64_t unpackCount() const;
  // The bytes of every entry together, as they lie unpacked.
  std::uint64_t unpackedBytes() const {
    std::uint64_t n = 0;
    for (const auto& [path, entry] : entries_) n += path.size() + entry.size;
    return n;
  }

  // Checks that every scene entry parses as JSON, nested no deeper than a scene may be; the first
  // failure names the scene.
  bool validateScenes(std::string* error) const;

  std::string name;

 private:
  struct Archive;
  struct Entry {
    std::uint64_t index = 0;
    std::uint64_t size = 0;
  };
  Package() = default;
  static std::unique_ptr<Package> open(std::shared_ptr<Archive> archive, std::string* error,
                                       const PackageLimits& limits, const StreamedZip* streamed = nullptr);
  const std::string* findScene(const std::string& sceneName) const;
  static std::optional<std::vector<std::uint8_t>> readFrom(Archive& archive, const std::string& path, const Entry& entry);

  std::shared_ptr<Archive> archive_;
  std::map<std::string, Entry> entries_;
};

// True for a path of the form "scenes/<name>.json" with a non-empty <name> and no sub-folder.
bool isScenePath(const std::string& path);
// True for "objects/<name>.json" with a non-empty <name> and no sub-folder.
bool isObjectAssetPath(const std::string& path);
inline constexpr std::string_view kObjectAssetFolder = "objects/";
// True for relative, forward-slash paths without "." or ".." parts; anything else could climb
// out of a folder if a consumer ever wrote entries to disk, so packages refuse it.
bool isSafeEntryName(const std::string& path);

// Zips every regular file under dir by its relative path into out. The same input gives the same
// bytes (sorted entries, fixed timestamps); out is replaced atomically. The folder must hold at
// least one scene, and every scene, prefab and sprite table must parse as JSON. With a shared
// assets folder, the package also gets the prefabs its scenes place from <shared>/prefabs (those
// the folder lacks) and <shared>/sprites.json (unless the folder has its own); a prefab found in
// neither place is an error.
bool packDirectory(const std::filesystem::path& dir, const std::filesystem::path& out, std::string* error,
                   const std::filesystem::path& sharedAssets = {});

}  // namespace mv
