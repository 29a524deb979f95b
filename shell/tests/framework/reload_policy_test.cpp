#include "reload_policy.hpp"

#include <gtest/gtest.h>

using swfw::ReloadPolicy;

TEST(ReloadPolicy, ReloadsAFewTimesInAShortWhileThenStops) {
  ReloadPolicy policy;
  const std::int64_t s = 1'000'000;
  EXPECT_TRUE(policy.allow(0));
  EXPECT_TRUE(policy.allow(10 * s));
  EXPECT_TRUE(policy.allow(20 * s));
  EXPECT_FALSE(policy.allow(30 * s));
  // Still refused while the ends keep coming.
  EXPECT_FALSE(policy.allow(119 * s));
}

TEST(ReloadPolicy, EndsOlderThanTheWindowNoLongerCount) {
  ReloadPolicy policy;
  const std::int64_t s = 1'000'000;
  EXPECT_TRUE(policy.allow(0));
  EXPECT_TRUE(policy.allow(1 * s));
  EXPECT_TRUE(policy.allow(2 * s));
  // The first end has left the two minutes before this one.
  EXPECT_TRUE(policy.allow(120 * s));
  // The second is still inside the two minutes before this one.
  EXPECT_FALSE(policy.allow(120 * s + s / 2));
  // A page that stays up for a long while gets its reloads back.
  EXPECT_TRUE(policy.allow(1000 * s));
}
