// Coins: the child's total in the preference value "coins", which only grows. Lessons and games
// add their amount with awardCoins at their win step; coinController counts the display up from
// zero when its scene starts.
#pragma once
#include <cstdint>

#include "platform/component.h"
#include "platform/routine.h"

namespace mv {

class Text;

// Adds `amount` to "coins" in one read-add-write and logs "get coin : " with the new total.
// Returns the new total. The total saturates at the largest int32 instead of wrapping round.
int32_t awardCoins(Component& self, int32_t amount);

// The coin counter display.
class coinController : public Component {
  MV_CLASS(coinController)
 public:
  Ref<Text> mycoin;
  int32_t counter = 0;
  Ref<GameObject> audios;

  void start() override;
  // The count-up: after 1.5 s shows 0, 1, 2, ... one number per step until the current total.
  Routine changeCoins();
  // Shows the current total at once (for the scene's controls).
  void changecoin();

 private:
  void show(int32_t value);
};

}  // namespace mv
