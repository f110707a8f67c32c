// Where the game finds its files: the installed assets folder and the lesson packages that
// scenes came from (a scene looks up its assets in its package first).
#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace mv {

class Package;
struct AudioClip;
class ClipCache;

// What scene content may ask of the renderer. Real content stays far below (polygons of twenty
// points, texts of a hundred letters, no picture near the bound); past these a scene is refused
// with its file and object, rather than freezing the window (every pixel of a polygon is measured
// against every edge) or filling the memory (a text is drawn as one picture).
inline constexpr size_t kMostPolygonPoints = 1000;
inline constexpr size_t kMostTextLetters = 2000;
inline constexpr int kLargestPictureSide = 4096;  // pixels, for PNG sprites and drawn texts

// Why a sprite definition asks too much of the renderer; empty when it does not.
std::string spriteLimitError(const nlohmann::json& def);
// Why a text is too long to draw; empty when it is not. Letters are counted as characters.
std::string textLimitError(const std::string& utf8);

class Assets {
 public:
  Assets();
  ~Assets();
  void setRoot(std::filesystem::path root) { root_ = std::move(root); }
  const std::filesystem::path& root() const { return root_; }

  // Reads an asset by its path relative to the assets folder, from `package` first.
  std::optional<std::vector<uint8_t>> read(const std::string& relPath, const Package* package = nullptr) const;
  // The installed file of an asset, when it is one.
  std::optional<std::filesystem::path> installedFile(const std::string& relPath) const;

  // Decoded audio clips, each decoded once.
  std::shared_ptr<AudioClip> clip(const std::string& relPath, const Package* package, std::string* error);

  // Sprite definitions by name: those scenes and packages define, over the shared table
  // (assets/sprites.json).
  void defineSprite(const std::string& name, nlohmann::json def) { sprites_[name] = std::move(def); }
  const nlohmann::json* sprite(const std::string& name) const;
  // Animator controllers ("animators") and keyframed clips ("clips") by name.
  void defineAnimation(const std::string& table, const std::string& name, nlohmann::json def) {
    animations_[table][name] = std::move(def);
  }
  const nlohmann::json* animation(const std::string& table, const std::string& name) const;
  // Whether the table holds a name starting with `prefix`.
  bool hasAnimationPrefix(const std::string& table, const std::string& prefix) const;
  // Reads assets/sprites.json when present; returns an error text, empty on success. The table
  // is parsed when a sprite is first looked up (only drawing does), so headless runs skip it.
  std::string loadSpriteTable();
  // Why the shared table could not be used, once a lookup has tried it.
  const std::string& spriteTableError() const { return tableError_; }

 private:
  std::filesystem::path root_;
  void parseSpriteTable() const;

  mutable std::map<std::string, nlohmann::json> sprites_;
  mutable std::optional<std::string> tableText_;  // read, not parsed yet
  mutable std::string tableError_;
  std::string tableFile_;
  std::map<std::string, std::map<std::string, nlohmann::json>> animations_;
  std::unique_ptr<ClipCache> clips_;
  std::map<std::string, std::shared_ptr<AudioClip>> packageClips_;
};

}  // namespace mv
