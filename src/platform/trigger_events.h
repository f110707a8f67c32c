// Trigger contacts wired to operations in the scene file, as buttons wire their clicks: a piece
// that stops on the ground, a gate that opens when something enters it, with no code of its own.
#pragma once
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/ui.h"

namespace mv {

class TriggerEvents2D : public Component {
  MV_CLASS(TriggerEvents2D)
 public:
  // Only contacts with an object of this name count (empty: any object).
  std::string otherName;
  std::vector<UiAction> onEnter, onStay, onExit;

  void onTriggerEnter(Collider2D& other) override { run(other, onEnter); }
  void onTriggerStay(Collider2D& other) override { run(other, onStay); }
  void onTriggerExit(Collider2D& other) override { run(other, onExit); }

 private:
  void run(Collider2D& other, const std::vector<UiAction>& actions);
};

}  // namespace mv
