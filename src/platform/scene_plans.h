// Scene files parsed and expanded into object plans (platform/prefab.h), kept for the life of the
// process. The menu is loaded after every lesson and a lesson may be played again; parsing its
// JSON and reading and expanding its prefabs gave the same plan each time. A plan is handed out
// again only for the same file name and the very same text, and only while every prefab it was
// expanded from still reads the same, so a changed scene or prefab is planned anew.
//
// A scene the game is known to go to next (the menu a lesson returns to) may be planned ahead on
// a worker thread while the frames run; its load then finds the plan made, or waits for the rest
// of it, and gets the very plan the load itself would have made.
#pragma once
#include <cstddef>
#include <cstdint>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/prefab.h"
#include "platform/scene_json.h"

namespace mv {

// One scene file made ready to build: its document and its objects with their prefabs expanded.
// The plans point into `doc` and into the prefab documents of `expanded`, so it stays whole.
struct ScenePlan {
  std::string label;
  std::string text;
  nlohmann::json doc;
  ExpandedScene expanded;
  // Why the document cannot be built (not a scene, a bad prefab), found while planning; empty
  // for a sound one.
  std::string problem;
  // What the prefab reader gave for each prefab the expansion asked for.
  std::vector<std::pair<std::string, std::optional<std::string>>> prefabTexts;
};

class ScenePlans {
 public:
  explicit ScenePlans(std::size_t maxPlans = 64) : maxPlans_(maxPlans) {}
  // Waits for the plans under way on workers.
  ~ScenePlans();
  ScenePlans(const ScenePlans&) = delete;
  ScenePlans& operator=(const ScenePlans&) = delete;

  // The process's own plans, which every scene manager shares.
  static ScenePlans& global();

  // The plan of `text` (the file `label`), kept or made now; null with the reason in *error for
  // a text that is not JSON. A plan may carry a problem, which the build reports.
  std::shared_ptr<const ScenePlan> plan(const std::string& label, const std::string& text,
                                        const PrefabReader& read, std::string* error);

  // Starts planning `text` on a worker thread, unless a plan of it is kept or under way. `read`
  // is called on the worker, so it must not share anything with the game's thread. A plan()
  // of the same file and text meanwhile waits for the worker; a text that is not JSON is left
  // for plan() to report.
  void planAhead(const std::string& label, const std::string& text, PrefabReader read);
  // Waits until no plan is under way on a worker.
  void settle();

  // A table read beside a scene (a package's sprite table, which each start of the package's
  // scene reads again), parsed once per text: the very same text gets the same document back.
  // Null with the reason in *error for a text that does not parse; such a text is not kept.
  std::shared_ptr<const nlohmann::json> table(const std::string& text, JsonReadError* error);

  // How many times a plan was handed out again rather than made (for tests and figures).
  std::uint64_t reuses() const;
  // How many plans workers have made.
  std::uint64_t plannedAhead() const;
  void clear();

 private:
  struct Ahead {
    std::string label;
    std::string text;
    std::shared_future<void> done;
  };
  struct Worker {
    std::thread thread;
    std::shared_future<void> done;
  };
  static std::shared_ptr<ScenePlan> make(const std::string& label, const std::string& text, const PrefabReader& read,
                                         std::string* error);
  // Keeps a plan, as the most recently used; the caller holds the lock.
  void keep(std::shared_ptr<const ScenePlan> plan);
  // The worker planning this file and text, if one is; the caller holds the lock.
  std::shared_future<void> underWay(const std::string& label, const std::string& text) const;
  void joinFinished();

  struct Table {
    std::string text;
    std::shared_ptr<const nlohmann::json> doc;
  };
  mutable std::mutex mutex_;
  std::list<std::shared_ptr<const ScenePlan>> plans_;  // most recently used first
  std::list<Table> tables_;                            // most recently used first
  std::list<Ahead> ahead_;                             // plans under way on workers
  std::list<Worker> workers_;                          // joined by the game's thread only
  std::size_t maxPlans_;
  std::uint64_t reuses_ = 0;
  std::uint64_t plannedAhead_ = 0;
};

}  // namespace mv
