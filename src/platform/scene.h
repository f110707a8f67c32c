// Scenes from JSON files (docs/scenes.md) and the three ways of changing scene: a direct load, an
// asynchronous load with progress and an asynchronous load whose take-over is held.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mv {

class World;
class Package;
class GameObject;

// A running asynchronous load.
struct AsyncLoad {
  std::string sceneName;
  float progress = 0;                // 0 .. 0.9 while loading
  bool isDone = false;
  bool allowSceneActivation = true;  // false holds the take-over
  bool failed = false;               // the scene could not be found or made
  int64_t startFrame = 0;
  int steps = 0;
};

struct SceneText {
  std::string text;
  std::string label;                 // file name for messages
  std::shared_ptr<Package> package;  // the package the scene came from, if any
};

// Somewhere scenes can be found by name.
class SceneSource {
 public:
  virtual ~SceneSource() = default;
  virtual std::optional<SceneText> find(const std::string& name) = 0;
};

// Scenes installed with the app: <dir>/<name>.json.
class InstalledScenes : public SceneSource {
 public:
  explicit InstalledScenes(std::filesystem::path dir) : dir_(std::move(dir)) {}
  std::optional<SceneText> find(const std::string& name) override;

 private:
  std::filesystem::path dir_;
};

class SceneManager {
 public:
  explicit SceneManager(World& world) : world_(world) {}
  // Waits for the scenes this manager planned ahead, whose workers read its assets folder.
  ~SceneManager();
  SceneManager(const SceneManager&) = delete;
  SceneManager& operator=(const SceneManager&) = delete;

  // Sources are asked in the order they were added.
  void addSource(std::shared_ptr<SceneSource> s) { sources_.push_back(std::move(s)); }
  void clearSources() { sources_.clear(); }

  // Every load takes a scene's name or its path inside a package ("scenes/<name>.json"); either
  // way the scene is known by its name.
  //
  // Replaces the scene at the end of this frame. An unknown name is logged and changes nothing.
  void loadScene(const std::string& name);
  // Starts an asynchronous load; progress reaches 0.9, then the scene takes over at the end of
  // the next frame in which the take-over is allowed.
  std::shared_ptr<AsyncLoad> loadSceneAsync(const std::string& name);
  // Loads at once, outside the frame loop (start of the app, tests). Returns an error text.
  std::string loadNow(const std::string& name);
  // Makes a scene from a JSON text at once; on any error nothing changes and the text says why.
  std::string loadFromText(const SceneText& scene, const std::string& name);
  // Adds the objects of a scene file to the current scene (tests, tools). Returns an error text.
  std::string addFromText(const SceneText& scene, std::vector<GameObject*>* roots = nullptr);
  // Runs everything a load checks (classes, fields and their types, references, prefabs,
  // nesting) without making the scene: nothing wakes, the shared sprite and animation tables stay
  // as they were and no object of it is left. Returns the error a load would give.
  std::string check(const SceneText& scene);
  // check() on every scene of a package, in the order of its scene paths; the first error.
  std::string checkPackage(const std::shared_ptr<Package>& package);

  // Plans a scene on a worker thread (platform/scene_plans.h), so that a later load of it finds
  // its plan made. An unknown name is passed over; its load reports it.
  void planAhead(const std::string& name);

  const std::string& activeSceneName() const { return active_; }
  std::shared_ptr<Package> activePackage() const { return activePackage_; }
  int loadsCompleted() const { return loads_; }
  std::optional<SceneText> findScene(const std::string& name);

  void beginFrame();
  void endOfFrame();
  void reset();

  static constexpr float kProgressStep = 0.15f;

 private:
  // Parses and makes a scene's objects under a lifecycle hold; on success the hold stays for the
  // caller to release, on error nothing of the scene is left.
  enum class Build { Make, CheckOnly };
  std::string build(const SceneText& scene, std::vector<GameObject*>& roots, Build how = Build::Make);

  World& world_;
  std::vector<std::shared_ptr<SceneSource>> sources_;
  std::string active_;
  std::shared_ptr<Package> activePackage_;
  std::optional<SceneText> pendingDirect_;
  std::string pendingDirectName_;
  std::vector<std::pair<std::shared_ptr<AsyncLoad>, std::optional<SceneText>>> async_;
  int loads_ = 0;
  int nextSceneId_ = 1;
  bool plannedAhead_ = false;
};

}  // namespace mv
