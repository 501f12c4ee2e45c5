#include "model/random_draws.h"

#include "platform/platform.h"

namespace hx::model {
namespace {

std::uint64_t splitMix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

std::uint64_t rotateLeft(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Seedings so far; guarded by PluginLock like all shared state.
std::uint64_t seedings = 0;

}  // namespace

RandomDraws RandomDraws::fromClock() {
  return RandomDraws(platform::highResolutionTicks(), ++seedings);
}

RandomDraws::RandomDraws(std::uint64_t ticks, std::uint64_t call) {
  // The call number is scrambled before it meets the clock reading: a new call
  // changes the whole seed even when the clock has not moved.
  std::uint64_t callMix = call;
  std::uint64_t seed = ticks ^ splitMix64(callMix);
  for (std::uint64_t& word : state_) word = splitMix64(seed);
}

std::uint64_t RandomDraws::next() {
  const std::uint64_t result = rotateLeft(state_[1] * 5, 7) * 9;
  const std::uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = rotateLeft(state_[3], 45);
  return result;
}

double RandomDraws::uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

}  // namespace hx::model
