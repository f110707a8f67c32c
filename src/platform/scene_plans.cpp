/*
 * Turns scene texts into plans, each a parsed document with its prefabs expanded, and keeps recent
 * ones so that loading the same label and text again skips that work. A plan is made by the caller
 * of plan() or beforehand by a worker that planAhead() starts, and plan() waits for a worker
 * already busy with the same scene. Parsed tables have a similar cache of their own, keyed by text
 * alone. The mutex guards the caches, the ahead_ list and the counters, while parsing and prefab
 * reading run outside it.
 */
#include "platform/scene_plans.h"

#include "platform/scene_json.h"

#include <chrono>
#include <system_error>

namespace mv {

using json = nlohmann::json;

namespace {

// The checks of a scene document that come before its objects are made; empty when it is sound.
std::string checkScene(const json& doc, const std::string& label) {
  if (!doc.is_object()) return label + ": a scene file is a JSON object";
  if (doc.contains("sprites") && !doc["sprites"].is_object()) return label + ": \"sprites\" must be an object";
  for (const char* table : {"animators", "clips"})
    if (doc.contains(table) && !doc[table].is_object()) return label + ": \"" + table + "\" must be an object";
  if (!doc.contains("objects") || !doc["objects"].is_array()) return label + ": the scene has no \"objects\" list";
  return {};
}

// Whether every prefab the plan was expanded from still reads as it did.
bool prefabsUnchanged(const ScenePlan& plan, const PrefabReader& read) {
  // A prefab that could not be read is recorded as an empty optional, so one that turns up later
  // also counts as a change.
  for (const auto& [name, text] : plan.prefabTexts)
    if (read(name) != text) return false;
  return true;
}

}  // namespace

ScenePlans& ScenePlans::global() {
  static ScenePlans plans;
  return plans;
}

// Workers use this object through their captured pointer, so they must end before its members go.
ScenePlans::~ScenePlans() { settle(); }

// Only text that fails to parse gives null. A failed check or prefab expansion still gives a plan,
// with the reason in `problem`, so it is kept and reused like a good one.
std::shared_ptr<ScenePlan> ScenePlans::make(const std::string& label, const std::string& text,
                                            const PrefabReader& read, std::string* error) {
  auto made = std::make_shared<ScenePlan>();
  made->label = label;
  made->text = text;
  if (auto e = readBoundedJson(text, made->doc)) {
    if (error) *error = label + ": " + describe(*e);
    return nullptr;
  }
  made->problem = checkScene(made->doc, label);
  if (made->problem.empty()) {
    const PrefabReader recording = [&](const std::string& name) {
      auto t = read(name);
      made->prefabTexts.emplace_back(name, t);
      return t;
    };
    made->problem = expandObjects(made->doc["objects"], label, recording, made->expanded);
  }
  return made;
}

void ScenePlans::keep(std::shared_ptr<const ScenePlan> plan) {
  plans_.push_front(std::move(plan));
  // The list runs from newest to oldest. A dropped plan lives on for whoever still holds its
  // pointer.
  if (plans_.size() > maxPlans_) plans_.pop_back();
}

std::shared_future<void> ScenePlans::underWay(const std::string& label, const std::string& text) const {
  for (auto& a : ahead_)
    if (a.label == label && a.text == text) return a.done;
  return {};
}

std::shared_ptr<const ScenePlan> ScenePlans::plan(const std::string& label, const std::string& text,
                                                  const PrefabReader& read, std::string* error) {
  std::shared_future<void> worker;
  {
    std::lock_guard lock(mutex_);
    worker = underWay(label, text);
  }
  // The worker keeps its plan before it is done, so the search below finds it.
  if (worker.valid()) worker.wait();
  std::shared_ptr<const ScenePlan> kept;
  {
    std::lock_guard lock(mutex_);
    for (auto it = plans_.begin(); it != plans_.end(); ++it) {
      if ((*it)->label != label || (*it)->text != text) continue;
      kept = *it;
      // Taken out while its prefabs are compared: an unchanged plan returns at the front, a
      // changed one is gone and gets made anew below.
      plans_.erase(it);
      break;
    }
  }
  // The prefabs are read outside the lock: a reader may be slow (a file, a package).
  if (kept && !prefabsUnchanged(*kept, read)) kept.reset();
  if (kept) {
    std::lock_guard lock(mutex_);
    plans_.push_front(kept);
    ++reuses_;
    return kept;
  }
  auto made = make(label, text, read, error);
  if (!made) return nullptr;
  std::lock_guard lock(mutex_);
  keep(made);
  return made;
}

// workers_ is used here and in settle() without the mutex, so these calls must not overlap.
void ScenePlans::planAhead(const std::string& label, const std::string& text, PrefabReader read) {
  joinFinished();
  std::promise<void> finished;
  std::shared_future<void> done = finished.get_future().share();
  {
    std::lock_guard lock(mutex_);
    if (underWay(label, text).valid()) return;
    // Prefabs are not compared here; plan() does that when the scene is loaded.
    for (auto& p : plans_)
      if (p->label == label && p->text == text) return;
    // Entered before the thread starts, so a plan() call right afterwards already finds something
    // to wait for.
    ahead_.push_back({label, text, done});
  }
  auto work = [this, label, text, read = std::move(read), finished = std::move(finished)]() mutable {
    std::shared_ptr<ScenePlan> made;
    try {
      made = make(label, text, read, nullptr);
    } catch (...) {
      // Left for the load, which meets the same failure where it can report it.
    }
    {
      // Keeping the plan and dropping the entry under one lock means a finished plan is always
      // visible as one or the other.
      std::lock_guard lock(mutex_);
      if (made) {
        keep(std::move(made));
        ++plannedAhead_;
      }
      ahead_.remove_if([&](const Ahead& a) { return a.label == label && a.text == text; });
    }
    finished.set_value();
  };
  try {
    workers_.push_back({std::thread(std::move(work)), done});
  } catch (const std::system_error&) {
    // No thread to spare: the load plans the scene itself.
    std::lock_guard lock(mutex_);
    ahead_.remove_if([&](const Ahead& a) { return a.label == label && a.text == text; });
  }
}

void ScenePlans::joinFinished() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    // A zero wait only polls, so workers still busy are left for a later call.
    if (it->done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      ++it;
      continue;
    }
    it->thread.join();
    it = workers_.erase(it);
  }
}

// Blocks until the workers end. The mutex must not be held by the caller, since each worker takes
// it to finish.
void ScenePlans::settle() {
  for (auto& w : workers_) w.thread.join();
  workers_.clear();
}

std::shared_ptr<const json> ScenePlans::table(const std::string& text, JsonReadError* error) {
  {
    std::lock_guard lock(mutex_);
    for (auto it = tables_.begin(); it != tables_.end(); ++it)
      if (it->text == text) {
        // Moves the hit to the front without copying, so the table unused for longest is dropped
        // first.
        tables_.splice(tables_.begin(), tables_, it);
        return tables_.front().doc;
      }
  }
  auto doc = std::make_shared<json>();
  if (auto e = readBoundedJson(text, *doc)) {
    if (error) *error = std::move(*e);
    return nullptr;
  }
  std::lock_guard lock(mutex_);
  tables_.push_front({text, doc});
  if (tables_.size() > maxPlans_) tables_.pop_back();
  return doc;
}

std::uint64_t ScenePlans::reuses() const {
  std::lock_guard lock(mutex_);
  return reuses_;
}

std::uint64_t ScenePlans::plannedAhead() const {
  std::lock_guard lock(mutex_);
  return plannedAhead_;
}

// Plans and tables already handed out stay valid, the counters keep their values, and a worker
// still running can add its plan afterwards.
void ScenePlans::clear() {
  std::lock_guard lock(mutex_);
  plans_.clear();
  tables_.clear();
}

}  // namespace mv
