// Checked narrowing and counter arithmetic, which later exports use for every
// 16- and 32-bit field and every counter step.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "checks/checked.h"

namespace {

using hx::checks::RunTimeError;
using hx::platform::Failure;

// The failure a call raised, or none.
template <typename Call>
std::optional<Failure> failureOf(Call call) {
  // Only RunTimeError is turned into a result; any other exception leaves this function and fails
  // the test. A call that returns normally gives an empty optional, which equals no Failure value.
  try {
    call();
  } catch (const RunTimeError& error) {
    return error.failure;
  }
  return std::nullopt;
}

TEST(CheckedNarrow, KeepsEveryValueThatFitsAndRaisesARangeErrorOtherwise) {
  using hx::checks::checkedNarrow;
  EXPECT_EQ(checkedNarrow<std::uint16_t>(std::int64_t{0}), 0);
  EXPECT_EQ(checkedNarrow<std::uint16_t>(std::int64_t{65535}), 65535);
  EXPECT_EQ(checkedNarrow<std::int16_t>(std::int32_t{-32768}), -32768);
  EXPECT_EQ(checkedNarrow<std::int32_t>(std::int64_t{INT32_MIN}), INT32_MIN);
  EXPECT_EQ(checkedNarrow<std::uint32_t>(std::uint64_t{UINT32_MAX}), UINT32_MAX);
  // The source is unsigned, so its top bit is no sign: 65535 must not arrive as -1.
  EXPECT_EQ(checkedNarrow<std::int32_t>(std::uint16_t{65535}), 65535);

  const std::optional<Failure> range = Failure::Range;
  EXPECT_EQ(failureOf([] { checkedNarrow<std::uint16_t>(std::int64_t{65536}); }), range);
  EXPECT_EQ(failureOf([] { checkedNarrow<std::uint16_t>(std::int32_t{-1}); }), range);
  // 32768 has the same 16 bits as -32768, so comparing bit patterns would miss this case; the
  // values have to be compared.
  EXPECT_EQ(failureOf([] { checkedNarrow<std::int16_t>(std::uint16_t{32768}); }), range);
  EXPECT_EQ(failureOf([] { checkedNarrow<std::int32_t>(std::int64_t{INT32_MAX} + 1); }), range);
  EXPECT_EQ(failureOf([] { checkedNarrow<std::uint32_t>(std::int64_t{-1}); }), range);
  EXPECT_EQ(failureOf([] { checkedNarrow<std::uint32_t>(std::uint64_t{UINT32_MAX} + 1); }), range);
  // Converted to a signed type first, this value would be -1, which fits; the range has to be
  // checked on the unsigned source.
  EXPECT_EQ(
      failureOf([] { checkedNarrow<std::int32_t>(std::numeric_limits<std::uint64_t>::max()); }),
      range);
}

TEST(CheckedArithmetic, RaisesAnOverflowErrorPastTheType) {
  using hx::checks::checkedAdd;
  using hx::checks::checkedSubtract;
  EXPECT_EQ(checkedAdd<std::uint16_t>(65534, 1), 65535);
  // The two extremes cancel to -1, so large operands alone are no reason to raise.
  EXPECT_EQ(checkedAdd<std::int32_t>(INT32_MAX, INT32_MIN), -1);
  EXPECT_EQ(checkedSubtract<std::uint16_t>(1, 1), 0);
  EXPECT_EQ(checkedSubtract<std::int32_t>(INT32_MIN + 1, 1), INT32_MIN);

  const std::optional<Failure> overflow = Failure::Overflow;
  // The sum 65536 is no overflow in int, to which 16-bit operands are promoted; the limit that
  // counts is that of the named type.
  EXPECT_EQ(failureOf([] { checkedAdd<std::uint16_t>(65535, 1); }), overflow);
  EXPECT_EQ(failureOf([] { checkedAdd<std::int32_t>(INT32_MAX, 1); }), overflow);
  EXPECT_EQ(failureOf([] { checkedAdd<std::int64_t>(INT64_MIN, -1); }), overflow);
  EXPECT_EQ(failureOf([] { checkedSubtract<std::uint16_t>(0, 1); }), overflow);
  EXPECT_EQ(failureOf([] { checkedSubtract<std::int32_t>(INT32_MIN, 1); }), overflow);
  // The result would be 2147483648, one more than INT32_MAX. Negating the subtrahend and adding
  // would itself overflow here.
  EXPECT_EQ(failureOf([] { checkedSubtract<std::int32_t>(0, INT32_MIN); }), overflow);
}

}  // namespace
