// The seeding of the variation draws: two seedings at one clock reading must
// not repeat each other, which the boundary cannot force.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>

#include "model/random_draws.h"

namespace {

using hx::model::RandomDraws;

// Takes the generator by value, so the caller's copy does not advance. A braced list is evaluated
// from left to right, so element 0 is the first draw.
std::array<double, 4> firstFour(RandomDraws draws) {
  return {draws.uniform(), draws.uniform(), draws.uniform(), draws.uniform()};
}

TEST(RandomDraws, EqualClockReadingsStillDrawDifferentSequences) {
  for (std::uint64_t ticks :
       {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{987654321}, ~std::uint64_t{0}}) {
    std::set<std::array<double, 4>> seen;
    for (std::uint64_t call = 1; call <= 1000; ++call) {
      const auto draws = firstFour(RandomDraws(ticks, call));
      for (double u : draws) ASSERT_TRUE(u >= 0.0 && u < 1.0) << u;
      EXPECT_TRUE(seen.insert(draws).second) << "ticks " << ticks << ", call " << call;
    }
  }
}

TEST(RandomDraws, NeighbouringReadingsAndCallsDoNotCancel) {
  // Call 5 is paired with calls 6 and 4 at the next reading: a seed that merely added the two
  // would give 1000 + 5 = 1001 + 4 and repeat the sequence.
  for (std::uint64_t ticks = 1000; ticks < 1100; ++ticks) {
    EXPECT_NE(firstFour(RandomDraws(ticks, 5)), firstFour(RandomDraws(ticks + 1, 6)))
        << "ticks " << ticks;
    EXPECT_NE(firstFour(RandomDraws(ticks, 5)), firstFour(RandomDraws(ticks + 1, 4)))
        << "ticks " << ticks;
  }
}

}  // namespace
