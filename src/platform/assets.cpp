/*
 * Resolves assets by relative path, looking in a scene's package before the installed folder, and
 * holds the sprite, animation and package clip tables. Every path passes one check before it
 * reaches the disk. The shared sprite table takes two steps: loadSpriteTable() keeps its raw text,
 * and the first sprite() lookup parses it into the map that scenes also define into. Audio from a
 * package is cached here under a package key, while installed audio goes through the ClipCache.
 */
#include "platform/assets.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/audio_clip.h"
#include "platform/files.h"
#include "platform/installed_files.h"
#include "platform/package.h"
#include "platform/scene_json.h"

namespace mv {

namespace {
// Compares whole path components, so "a/../b.png" is refused while "a..b.png" passes.
bool safeRelative(const std::string& p) {
  if (p.empty() || p.front() == '/' || p.find('\\') != std::string::npos) return false;
  std::filesystem::path path(p);
  for (auto& part : path)
    if (part == "..") return false;
  return true;
}
}  // namespace

std::string textLimitError(const std::string& utf8) {
  size_t letters = 0;
  // Continuation bytes of UTF-8 have the form 10xxxxxx and are skipped, so "é" (C3 A9) counts as
  // one letter.
  for (unsigned char c : utf8) letters += (c & 0xC0) != 0x80;
  if (letters <= kMostTextLetters) return {};
  return "is a text of " + std::to_string(letters) + " letters, at most " + std::to_string(kMostTextLetters);
}

// Checks sizes only: a definition of another shape, such as "points" that is no array, passes
// here. Exactly 1000 points are still accepted.
std::string spriteLimitError(const nlohmann::json& def) {
  if (!def.is_object()) return {};
  if (auto p = def.find("points"); p != def.end() && p->is_array() && p->size() > kMostPolygonPoints)
    return "has " + std::to_string(p->size()) + " points, at most " + std::to_string(kMostPolygonPoints);
  if (auto t = def.find("text"); t != def.end() && t->is_string())
    if (auto err = textLimitError(t->get<std::string>()); !err.empty()) return "text " + err;
  return {};
}

// Defined here because the header only declares ClipCache, and unique_ptr needs the complete type
// to delete it.
Assets::Assets() : clips_(std::make_unique<ClipCache>()) {}
Assets::~Assets() = default;

std::optional<std::vector<uint8_t>> Assets::read(const std::string& relPath, const Package* package) const {
  return readAsset(root_, relPath, package);
}

std::optional<std::vector<uint8_t>> readAsset(const std::filesystem::path& root, const std::string& relPath,
                                              const Package* package) {
  if (!safeRelative(relPath)) return std::nullopt;
  // An entry the package cannot supply falls through to the installed folder.
  if (package)
    if (auto bytes = package->readEntry(relPath)) return bytes;
  return readFile(root / relPath);
}

std::optional<std::filesystem::path> Assets::installedFile(const std::string& relPath) const {
  if (!safeRelative(relPath)) return std::nullopt;
  auto p = root_ / relPath;
  // With the error code, a file system failure counts as "no such file" instead of throwing.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
  return p;
}

const nlohmann::json* Assets::sprite(const std::string& name) const {
  if (tableText_) parseSpriteTable();
  auto it = sprites_.find(name);
  return it == sprites_.end() ? nullptr : &it->second;
}

const nlohmann::json* Assets::animation(const std::string& table, const std::string& name) const {
  auto t = animations_.find(table);
  if (t == animations_.end()) return nullptr;
  auto it = t->second.find(name);
  return it == t->second.end() ? nullptr : &it->second;
}

bool Assets::hasAnimationPrefix(const std::string& table, const std::string& prefix) const {
  auto t = animations_.find(table);
  if (t == animations_.end()) return false;
  // Names are sorted, so the first one not below the prefix has it if any does: among "run" and
  // "walk/a", the prefix "walk/" lands on "walk/a".
  auto it = t->second.lower_bound(prefix);
  return it != t->second.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

std::string Assets::loadSpriteTable() {
  auto file = installedFile("sprites.json");
  // A missing table is no error; only one that exists but cannot be opened is.
  if (!file) return {};
  std::ifstream in(*file, std::ios::binary);
  if (!in) return file->string() + ": cannot be read";
  tableText_.emplace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  tableFile_ = file->string();
  return {};
}

void Assets::parseSpriteTable() const {
  auto text = std::move(*tableText_);
  // Emptied before parsing, so a table that fails is not parsed again at each lookup.
  tableText_.reset();
  try {
    nlohmann::json doc;
    // Read with the same nesting bound as scenes: the table is a file on disk like any other.
    if (auto e = readBoundedJson(text, doc)) throw std::runtime_error(describe(*e));
    if (!doc.is_object()) throw std::runtime_error("the sprite table is not a JSON object");
    // Definitions that scenes made meanwhile win, as they would over a table read first. One
    // that asks too much is left out and named where a missing sprite is reported.
    for (auto& [name, def] : doc.items()) {
      if (auto err = spriteLimitError(def); !err.empty()) {
        tableError_ += (tableError_.empty() ? "" : "; ") + tableFile_ + ": sprite \"" + name + "\" " + err;
        continue;
      }
      sprites_.try_emplace(name, std::move(def));
    }
  } catch (const std::exception& e) {
    tableError_ = tableFile_ + ": " + e.what();
  }
}

std::shared_ptr<AudioClip> Assets::clip(const std::string& relPath, const Package* package, std::string* error) {
  if (package && package->hasEntry(relPath)) {
    // The package name keeps equal paths in two packages apart.
    std::string key = package->name + ":" + relPath;
    if (auto it = packageClips_.find(key); it != packageClips_.end()) return it->second;
    // A plain WAV is known by its header: the sound is unpacked only if a backend plays it.
    if (auto head = package->readEntryHead(relPath, kPlainWavHeadBytes)) {
      if (auto clip = describeWavHead(key, head->data(), head->size(), package->entrySize(relPath))) {
        // Set before the clip is cached, so every later user of it can fetch the sound.
        clip->fetchBytes = package->entryReader(relPath);
        packageClips_[key] = clip;
        return clip;
      }
    }
    auto bytes = package->readEntry(relPath);
    if (!bytes) {
      if (error) *error = "cannot read \"" + relPath + "\" from its package";
      return nullptr;
    }
    auto clip = decodeClipBytes(key, std::move(*bytes), error);
    // Failures are not cached: the next request tries again and reports its error again.
    if (clip) packageClips_[key] = clip;
    return clip;
  }
  auto file = installedFile(relPath);
  if (!file) {
    if (error) *error = "no audio file \"" + relPath + "\"";
    return nullptr;
  }
  return clips_->get(*file, error);
}

}  // namespace mv
