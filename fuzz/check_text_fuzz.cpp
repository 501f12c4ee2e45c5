// CtlValCompo with random texts and capacities.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>

#include "fuzz_host.h"
#include "plugin/exports.h"

using namespace hxfuzz;

namespace {

// Units that matter to the parser, picked more often than random ones.
constexpr char16_t kAlphabet[] = u"0123456789;;;$xX +-aF\t";

std::u16string consumeText(FuzzedDataProvider& in, std::size_t maxUnits) {
  std::u16string text;
  while (text.size() < maxUnits && in.remaining_bytes() > 0) {
    const std::uint8_t pick = in.ConsumeIntegral<std::uint8_t>();
    if (pick < 0xE0) {
      text += kAlphabet[pick % (sizeof kAlphabet / sizeof kAlphabet[0] - 1)];
    } else {
      text += static_cast<char16_t>(in.ConsumeIntegral<std::uint16_t>());
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool extreme = in.ConsumeBool();
  const std::int32_t capacity = extreme ? in.PickValueInArray({0, -1, INT32_MIN})
                                        : in.ConsumeIntegralInRange<std::int32_t>(1, 400);
  // The host's buffer holds exactly `capacity` units; the text may or may not
  // end with a NUL inside it.
  const std::size_t units = capacity < 1 ? 8 : static_cast<std::size_t>(capacity);
  const bool terminated = in.ConsumeBool();
  std::u16string input = consumeText(in, terminated ? units - 1 : units);
  ExactBuffer buffer(units * sizeof(char16_t));
  std::memset(buffer.data(), 0x77, buffer.size());
  std::memcpy(buffer.data(), input.data(), input.size() * sizeof(char16_t));
  if (terminated) std::memset(buffer.data() + input.size() * 2, 0, 2);
  const std::u16string before = readUnits(buffer.data(), units);

  const Outcome outcome = outcomeOf([&] { CtlValCompo(buffer.data(), capacity, 0, 9); });
  require(outcome == Outcome::Returned, "CtlValCompo raised");
  const std::u16string after = readUnits(buffer.data(), units);
  if (capacity < 1) {
    require(after == before, "buffer changed for a capacity below 1");
    return 0;
  }
  const std::size_t nul = after.find(u'\0');
  require(nul != std::u16string::npos && nul < static_cast<std::size_t>(capacity),
          "result not NUL-terminated within the capacity");
  require(after.substr(nul + 1) == before.substr(nul + 1), "units written after the NUL");

  // Field 0 is kept as typed or becomes "0" (either possibly cut at the
  // capacity); the plug-in reads the text only up to its first NUL.
  const std::u16string result = after.substr(0, nul);
  const std::u16string read = input.substr(0, input.find(u'\0'));
  const std::u16string field0 = read.substr(0, read.find(u';'));
  const std::size_t end = result.find(u';');
  const std::u16string resultField0 = result.substr(0, end);
  const bool complete = end != std::u16string::npos;
  const bool kept =
      complete ? resultField0 == field0 : field0.compare(0, resultField0.size(), resultField0) == 0;
  const bool zeroed = resultField0 == u"0" || (!complete && resultField0.empty());
  require(kept || zeroed, "field 0 neither kept nor replaced by 0");
  // Whatever follows field 0 is a piece of the text that was read.
  if (complete && read.find(u';') != std::u16string::npos) {
    const std::u16string rest = result.substr(end + 1);
    require(read.compare(read.find(u';') + 1, rest.size(), rest) == 0, "later fields changed");
  }
  return 0;
}
