/*
 * Forwards a component's timed calls, routines and common services to its world, and runs its
 * operations by name through its class description. The world is reached through the owning
 * object, so none of the forwarding calls may be made before that object is set, which rules out
 * constructors.
 */
#include "platform/component.h"

#include "platform/input.h"
#include "platform/world.h"

namespace mv {

// Holders of a copy of the life token can see that the component is gone without touching it.
Component::~Component() { life_->alive = false; }

World& Component::world() const { return object_->world(); }

const std::string& Component::className() const {
  // Static, because the function returns a reference.
  static const std::string unknown = "Component";
  return class_ ? class_->name : unknown;
}

void Component::setEnabled(bool on) {
  // Setting the same value again tells the world nothing. Otherwise the flag changes first, so the
  // world already sees the new state when it is notified.
  if (enabled_ == on) return;
  enabled_ = on;
  world().componentEnabledChanged(*this);
}

void Component::invoke(std::string_view op, double delay) { world().scheduler().invoke(*this, op, delay); }
void Component::invokeRepeating(std::string_view op, double first, double period) {
  world().scheduler().invokeRepeating(*this, op, first, period);
}
void Component::cancelInvoke(std::string_view op) { world().scheduler().cancelInvoke(*this, op); }
void Component::cancelInvoke() { world().scheduler().cancelInvoke(*this); }
bool Component::isInvoking(std::string_view op) const { return world().scheduler().isInvoking(*this, op); }

RoutineHandle Component::startRoutine(Routine r) { return world().scheduler().startRoutine(*this, std::move(r)); }
void Component::stopAllRoutines() { world().scheduler().stopRoutines(*this); }

std::string Component::call(const std::string& op, const std::vector<std::string>& args) {
  // A component without a class description has no operations and gets the same error text as an
  // unknown name.
  const OpInfo* info = class_ ? class_->op(op) : nullptr;
  if (!info) return "no operation '" + op + "' on " + className();
  return info->call(*this, args);
}

bool Component::hasOp(const std::string& op) const { return class_ && class_->op(op); }

double Component::time() const { return world().time(); }
float Component::deltaTime() const { return world().deltaTime(); }
Input& Component::input() const { return world().input(); }
PrefStore& Component::prefs() const { return world().prefs(); }
Log& Component::log() const { return world().log(); }
Random& Component::random() const { return world().random(); }
Camera* Component::mainCamera() const { return world().mainCamera(); }
void Component::logLine(std::string_view text) const { world().log().line(std::string(text)); }

// Drops the routine's handle, so the caller cannot use it to stop this one routine.
void startRoutineOn(Component& c, Routine&& r) { c.startRoutine(std::move(r)); }

}  // namespace mv
