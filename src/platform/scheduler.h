// The scheduler: timed and repeating calls of components' operations, and routines. The world owns
// one and steps it at fixed points of the frame (docs/engine.md, steps 8, 9 and 11); game code
// reaches it through Component (invoke, startRoutine, ...).
#pragma once
#include <coroutine>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/handle.h"
#include "platform/routine.h"

namespace mv {

class Component;
class GameObject;
class World;

class Scheduler {
 public:
  // A call or a wait is due when the frame time is within this much of its due time.
  static constexpr double kDueSlack = 1e-6;

  explicit Scheduler(World& world) : world_(world) {}
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // ---- timed calls, keyed by (component, operation name) ----
  // Every schedule adds an entry, so the same operation may be pending twice.
  void invoke(Component& c, std::string_view op, double delay);
  // The n-th firing (from 0) is due at the scheduling time + first + n x period.
  void invokeRepeating(Component& c, std::string_view op, double first, double period);
  // Removes every entry of that name of the component (or all of its entries).
  void cancelInvoke(Component& c, std::string_view op);
  void cancelInvoke(Component& c);
  bool isInvoking(const Component& c, std::string_view op) const;
  size_t pendingCalls() const;

  // ---- routines ----
  // Runs the routine at once up to its first wait; nothing starts on an inactive object.
  RoutineHandle startRoutine(Component& owner, Routine r);
  void stopRoutines(Component& owner);
  size_t runningRoutines() const;

 private:
  friend class World;

  struct TimedCall {
    uint64_t seq;
    Component* owner;
    LifeToken life;
    std::string op;
    double base;    // time at scheduling
    double first;   // delay of the first firing
    double period;  // <= 0: fires once
    int64_t fired = 0;
    int64_t lastFrame = -1;
    bool cancelled = false;
    double due() const { return base + first + (period > 0 ? static_cast<double>(fired) * period : 0.0); }
  };

  struct RoutineEntry {
    Component* owner;
    const GameObject* object;  // the owner's; a key only, never read through
    LifeToken life;
    std::coroutine_handle<Routine::promise_type> handle;
    std::shared_ptr<bool> running;
    int64_t lastFrame = -1;
    bool killed = false;
    bool executing = false;
  };

  // Steps of the frame, run by the world.
  void runDueCalls();
  void resumeRoutines(bool endOfFrame);
  // Ends the routines of every component of the object (it was deactivated or destroyed).
  void stopRoutines(GameObject& o);
  // Frees ended routines and spent calls; only between frame steps, when none of them runs.
  void release();
  // Drops everything without running any of it (a killed process).
  void clear();

  void end(RoutineEntry& e);
  // The routines of the object not yet ended, in start order.
  const std::vector<RoutineEntry*>* liveRoutines(const GameObject& o) const;
  void reportFailure(RoutineEntry& e, Component* owner);

  World& world_;
  std::vector<TimedCall> calls_;
  uint64_t nextSeq_ = 1;
  std::vector<std::unique_ptr<RoutineEntry>> routines_;
  // The routines not yet ended, by object: deactivating or destroying an object ends its own
  // routines without a look at everyone else's.
  std::unordered_map<const GameObject*, std::vector<RoutineEntry*>> live_;
};

}  // namespace mv
