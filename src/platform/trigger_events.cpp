#include "platform/trigger_events.h"

#include "platform/physics.h"

namespace mv {

MV_REGISTER(TriggerEvents2D, c) {
  c.field("otherName", &TriggerEvents2D::otherName)
      .field("onEnter", &TriggerEvents2D::onEnter)
      .field("onStay", &TriggerEvents2D::onStay)
      .field("onExit", &TriggerEvents2D::onExit);
}

void TriggerEvents2D::run(Collider2D& other, const std::vector<UiAction>& actions) {
  if (!otherName.empty() && other.gameObject().name() != otherName) return;
  // The other object's name is the argument of a one-argument operation without its own.
  runActions(world(), actions, other.gameObject().name());
}

}  // namespace mv
