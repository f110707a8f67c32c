/*
 * Turns each thing a routine can co_await into a RoutineWait, which the Awaiter moves into the
 * promise as the routine suspends; it suspends even if the condition already holds.
 */
#include "platform/routine.h"

#include "platform/scene.h"
#include "platform/web.h"
#include "platform/world.h"

namespace mv {

using P = Routine::promise_type;

// The due time is absolute: 1.5 seconds awaited at time 10 gives 11.5. world must already be set
// here.
P::Awaiter P::await_transform(WaitSeconds s) {
  RoutineWait w;
  w.kind = WaitKind::Time;
  w.due = world->time() + s.seconds;
  return {this, std::move(w)};
}

P::Awaiter P::await_transform(NextFrame) {
  RoutineWait w;
  w.kind = WaitKind::Frame;
  w.frame = world->frame();
  return {this, std::move(w)};
}

P::Awaiter P::await_transform(EndOfFrame) {
  RoutineWait w;
  w.kind = WaitKind::EndOfFrame;
  return {this, std::move(w)};
}

P::Awaiter P::await_transform(WaitUntil u) {
  RoutineWait w;
  w.kind = WaitKind::Predicate;
  w.done = std::move(u.done);
  return {this, std::move(w)};
}

P::Awaiter P::await_transform(const RoutineHandle& h) {
  RoutineWait w;
  w.kind = WaitKind::Predicate;
  w.done = [running = h.running] { return !running || !*running; };
  return {this, std::move(w)};
}

// The predicate shares ownership, so the request stays alive while awaited even if the caller's
// pointer goes; a null request counts as done.
P::Awaiter P::await_transform(const std::shared_ptr<WebRequest>& r) {
  RoutineWait w;
  w.kind = WaitKind::Predicate;
  w.done = [r] { return !r || r->done; };
  return {this, std::move(w)};
}

P::Awaiter P::await_transform(const std::shared_ptr<AsyncLoad>& l) {
  RoutineWait w;
  w.kind = WaitKind::Predicate;
  w.done = [l] { return !l || l->isDone; };
  return {this, std::move(w)};
}

}  // namespace mv
