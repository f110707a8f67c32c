/*
 * Checks that an award adds to the stored "coins" total, returns the new total and logs it. A
 * table of cases drives one test, each case on its own world and in-memory store, and a last test
 * awards twice in one world to show that awards pile up.
 */
#include "lessons/coins.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/prefs.h"
#include "platform/world.h"

namespace mv {
namespace {

struct AwardCase {
  const char* what;
  // When false, the key is never written, so the case tests a missing total and not a stored 0.
  bool stored;
  int32_t before;
  int32_t amount;
  int32_t after;
};

class AwardTest : public ::testing::TestWithParam<AwardCase> {};

TEST_P(AwardTest, AddsToTheStoredTotalAndLogsIt) {
  const AwardCase& c = GetParam();
  World w;
  MemoryPrefStore prefs;
  w.setPrefs(&prefs);
  if (c.stored) prefs.setInt("coins", c.before);
  auto* self = w.createObject("winner")->addComponent<coinController>();
  EXPECT_EQ(awardCoins(*self, c.amount), c.after);
  EXPECT_EQ(prefs.getInt("coins"), c.after);
  ASSERT_FALSE(w.log().lines().empty());
  EXPECT_EQ(w.log().lines().back(), "get coin : " + std::to_string(c.after));
}

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Adding 7 to kMax - 3 would pass the top by 4, so the total must stop at kMax.
INSTANTIATE_TEST_SUITE_P(Coins, AwardTest,
                         ::testing::Values(AwardCase{"absent reads 0", false, 0, 5, 5},
                                           AwardCase{"adds to the total", true, 12, 7, 19},
                                           AwardCase{"never wraps round", true, kMax - 3, 7, kMax},
                                           AwardCase{"at the top stays there", true, kMax, 5, kMax}),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores here, so
                           // "never wraps round" becomes "never_wraps_round".
                           std::string n = info.param.what;
                           for (auto& ch : n)
                             if (ch == ' ') ch = '_';
                           return n;
                         });

TEST(CoinAward, EveryAwardAddsAgain) {
  World w;
  MemoryPrefStore prefs;
  w.setPrefs(&prefs);
  auto* self = w.createObject("winner")->addComponent<coinController>();
  awardCoins(*self, 7);
  // The same amount again is a new award, not a repeat to be ignored.
  awardCoins(*self, 7);
  EXPECT_EQ(prefs.getInt("coins"), 14);
  EXPECT_EQ(w.log().lines(), (std::vector<std::string>{"get coin : 7", "get coin : 14"}));
}

}  // namespace
}  // namespace mv
