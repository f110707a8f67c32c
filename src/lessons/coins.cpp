#include "lessons/coins.h"

#include <limits>
#include <string>

#include "platform/prefs.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace mv {

int32_t awardCoins(Component& self, int32_t amount) {
  PrefStore& p = self.prefs();
  int64_t sum = int64_t{p.getInt("coins")} + amount;
  // A wrapped total would take the child's coins away; hold it at the top instead.
  if (sum > std::numeric_limits<int32_t>::max()) sum = std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) sum = std::numeric_limits<int32_t>::min();
  auto total = static_cast<int32_t>(sum);
  p.setInt("coins", total);
  self.logLine("get coin : " + std::to_string(total));
  return total;
}

MV_REGISTER(coinController, c) {
  c.field("mycoin", &coinController::mycoin)
      .field("counter", &coinController::counter)
      .field("audios", &coinController::audios)
      .op("changeCoins", &coinController::changeCoins)
      .op("changecoin", &coinController::changecoin);
}

void coinController::start() {
  counter = 0;
  startRoutine(changeCoins());
}

void coinController::show(int32_t value) {
  if (Text* t = mycoin.get()) t->text = std::to_string(value);
}

Routine coinController::changeCoins() {
  co_await WaitSeconds{1.5};
  if (GameObject* a = audios.get()) a->setActive(true);
  // The total is read again on every step, so coins added meanwhile are counted too.
  while (counter < prefs().getInt("coins")) {
    show(counter);
    ++counter;
    co_await WaitSeconds{0.01};
  }
  if (GameObject* a = audios.get()) a->setActive(false);
  show(prefs().getInt("coins"));
}

void coinController::changecoin() { show(prefs().getInt("coins")); }

}  // namespace mv
