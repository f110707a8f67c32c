/*
 * Game code may schedule, cancel, start and stop things while a step is walking the lists, so
 * cancelling or ending an entry only marks it. The steps pass over marked entries, and release()
 * erases them later, between steps. Each entry carries its owner's life token, so work belonging
 * to a dead owner is dropped without the owner being told to cancel it. live_ lists by object the
 * routines not yet killed, and end() keeps that index and the killed flags in agreement.
 */
#include "platform/scheduler.h"

#include <algorithm>

#include "platform/component.h"
#include "platform/world.h"

namespace mv {

Scheduler::~Scheduler() { clear(); }

// ---------------------------------------------------------------- timed calls

void Scheduler::invoke(Component& c, std::string_view op, double delay) {
  if (!c.hasOp(std::string(op))) {
    world_.log().line("error: " + c.className() + " has no operation '" + std::string(op) + "' to call later");
    return;
  }
  // A negative delay counts as zero, so the call is due from the moment it is scheduled.
  calls_.push_back({nextSeq_++, &c, c.life(), std::string(op), world_.time(), std::max(0.0, delay), 0});
}

void Scheduler::invokeRepeating(Component& c, std::string_view op, double first, double period) {
  if (!c.hasOp(std::string(op))) {
    world_.log().line("error: " + c.className() + " has no operation '" + std::string(op) + "' to repeat");
    return;
  }
  // A period of zero or less becomes one fixed step, because a stored period of zero would mean a
  // call that fires once.
  calls_.push_back({nextSeq_++, &c, c.life(), std::string(op), world_.time(), std::max(0.0, first),
                    period > 0 ? period : World::kFixedStep});
}

void Scheduler::cancelInvoke(Component& c, std::string_view op) {
  // Marking leaves calls_ in place when an operation cancels from inside runDueCalls(), and it
  // also stops a call already gathered as due in that step.
  for (auto& t : calls_)
    if (t.owner == &c && t.op == op) t.cancelled = true;
}

void Scheduler::cancelInvoke(Component& c) {
  for (auto& t : calls_)
    if (t.owner == &c) t.cancelled = true;
}

// A dead owner's entries stay in calls_ until release(), so the life token is checked here as well
// as the mark.
bool Scheduler::isInvoking(const Component& c, std::string_view op) const {
  for (auto& t : calls_)
    if (t.owner == &c && t.op == op && !t.cancelled && t.life->alive) return true;
  return false;
}

size_t Scheduler::pendingCalls() const {
  size_t n = 0;
  for (auto& t : calls_)
    if (!t.cancelled && t.life->alive) ++n;
  return n;
}

void Scheduler::runDueCalls() {
  // Entries added while this step runs wait for a later frame; each entry fires at most once.
  const int64_t frame = world_.frame();
  const double now = world_.time();
  struct Due {
    double due;
    uint64_t seq;
  };
  // Due calls are gathered before any is run, because an operation may add to calls_ and
  // invalidate a walk over it. They run by due time, then by sequence number: numbers 5 and 3,
  // both due at 2.0, run as 3, then 5.
  std::vector<Due> due;
  for (auto& t : calls_)
    if (!t.cancelled && t.life->alive && t.lastFrame != frame && t.due() <= now + kDueSlack)
      due.push_back({t.due(), t.seq});
  if (due.empty()) return;
  std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
    return a.due != b.due ? a.due < b.due : a.seq < b.seq;
  });
  for (auto& d : due) {
    // The vector may grow during a call, so find the entry again by its sequence number.
    auto it = std::find_if(calls_.begin(), calls_.end(), [&](const TimedCall& t) { return t.seq == d.seq; });
    if (it == calls_.end() || it->cancelled || !it->life->alive) continue;
    // All changes to the entry come before the call, and owner and name are copied out, since an
    // operation that schedules something may move the vector and leave `it` dangling.
    it->lastFrame = frame;
    Component* owner = it->owner;
    std::string op = it->op;
    if (it->period > 0) {
      // Due times come from the count of firings, so rounding does not build up: scheduled at 10
      // with first 1 and period 0.5, the call is due at 11, 11.5 and 12. One that has fallen
      // behind catches up by one firing a frame.
      it->fired++;
    } else {
      // Spent before it runs, so the operation sees itself as no longer pending and may schedule
      // itself again as a new entry.
      it->cancelled = true;
    }
    try {
      auto err = owner->call(op);
      if (!err.empty()) world_.log().line("error: " + owner->className() + ": " + err);
    } catch (const std::exception& e) {
      world_.reportError(owner, op, e);
    }
  }
}

// ---------------------------------------------------------------- routines

void Scheduler::end(RoutineEntry& e) {
  // The coroutine is not destroyed here, because a routine can be ended from inside its own body;
  // release() does that later.
  if (e.running) *e.running = false;
  if (e.killed) return;
  e.killed = true;
  auto it = live_.find(e.object);
  if (it == live_.end()) return;
  std::erase(it->second, &e);
  // Dropping the emptied list also invalidates the pointer liveRoutines() gave out, so callers
  // that end routines loop over a copy.
  if (it->second.empty()) live_.erase(it);
}

const std::vector<Scheduler::RoutineEntry*>* Scheduler::liveRoutines(const GameObject& o) const {
  auto it = live_.find(&o);
  return it == live_.end() ? nullptr : &it->second;
}

void Scheduler::reportFailure(RoutineEntry& e, Component* owner) {
  if (!e.handle.promise().error) return;
  try {
    std::rethrow_exception(e.handle.promise().error);
  } catch (const std::exception& ex) {
    world_.reportError(owner, "routine", ex);
  }
}

RoutineHandle Scheduler::startRoutine(Component& owner, Routine r) {
  auto h = r.release();
  if (!h) return {};
  auto entry = std::make_unique<RoutineEntry>();
  entry->owner = &owner;
  entry->object = &owner.gameObject();
  entry->life = owner.life();
  entry->handle = h;
  entry->running = std::make_shared<bool>(true);
  // Counts as having run this frame, so resumeRoutines() leaves it for a later frame unless it
  // waits for the end of this one.
  entry->lastFrame = world_.frame();
  h.promise().world = &world_;
  RoutineHandle handle{entry->running};
  if (!owner.gameObject().activeInHierarchy()) {
    // A routine cannot start on an inactive object.
    world_.log().line("error: routine not started: \"" + owner.gameObject().name() + "\" is inactive");
    h.destroy();
    *entry->running = false;
    return handle;
  }
  // This pointer stays good when routines_ grows, as the vector moves only the owning pointers.
  // The entry is listed before its first run so that the body can already be stopped.
  RoutineEntry* e = entry.get();
  routines_.push_back(std::move(entry));
  live_[e->object].push_back(e);
  // Runs at once up to its first wait.
  e->executing = true;
  h.resume();
  e->executing = false;
  if (h.done() || e->killed) {
    reportFailure(*e, &owner);
    end(*e);
  }
  return handle;
}

void Scheduler::stopRoutines(Component& owner) {
  // A copy: ending a routine takes it off the list.
  if (auto* live = liveRoutines(owner.gameObject()))
    for (RoutineEntry* e : std::vector<RoutineEntry*>(*live))
      if (e->owner == &owner) end(*e);
}

void Scheduler::stopRoutines(GameObject& o) {
  if (auto* live = liveRoutines(o))
    for (RoutineEntry* e : std::vector<RoutineEntry*>(*live)) end(*e);
}

size_t Scheduler::runningRoutines() const {
  size_t n = 0;
  for (auto& e : routines_)
    if (!e->killed) ++n;
  return n;
}

void Scheduler::resumeRoutines(bool endOfFrame) {
  const int64_t frame = world_.frame();
  const double now = world_.time();
  // Routines started during this step wait for a later one.
  const size_t count = routines_.size();
  for (size_t i = 0; i < count; ++i) {
    RoutineEntry* e = routines_[i].get();
    if (e->killed || !e->handle || !e->life->alive) {
      end(*e);
      continue;
    }
    auto& w = e->handle.promise().wait;
    bool ready = false;
    // The end-of-frame pass ignores lastFrame, so a routine resumed earlier in this frame can
    // still continue at its end.
    if (endOfFrame) {
      ready = w.kind == WaitKind::EndOfFrame;
    } else if (e->lastFrame != frame) {
      switch (w.kind) {
        case WaitKind::Time: ready = now + kDueSlack >= w.due; break;
        case WaitKind::Frame: ready = frame > w.frame; break;
        case WaitKind::Predicate: ready = !w.done || w.done(); break;
        case WaitKind::None: ready = true; break;
        case WaitKind::EndOfFrame: break;
      }
    }
    if (!ready) continue;
    e->lastFrame = frame;
    // Cleared before the resume, so that a wait set by the running body is not wiped afterwards.
    w = {};
    e->executing = true;
    e->handle.resume();
    e = routines_[i].get();  // the vector may have grown
    e->executing = false;
    if (e->handle.done()) {
      reportFailure(*e, e->owner->alive() ? e->owner : nullptr);
      end(*e);
    }
  }
}

// ---------------------------------------------------------------- housekeeping

void Scheduler::release() {
  // A coroutine may be destroyed only while suspended, so one still executing keeps its entry for
  // a later release(). The emptied handle is what marks an entry for erasing below.
  for (auto& e : routines_)
    if (e->killed && !e->executing && e->handle) {
      e->handle.destroy();
      e->handle = {};
    }
  std::erase_if(routines_, [](auto& e) { return !e->handle; });
  std::erase_if(calls_, [](const TimedCall& c) { return c.cancelled || !c.life->alive; });
}

void Scheduler::clear() {
  for (auto& e : routines_) {
    end(*e);  // a handle kept by game code must not read as still running
    if (e->handle && !e->executing) e->handle.destroy();
  }
  routines_.clear();
  live_.clear();
  calls_.clear();
}

}  // namespace mv
