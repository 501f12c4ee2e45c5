// Uniform random draws for the variation of element values within the
// tolerance: xoshiro256**, seeded from SplitMix64.
#pragma once

#include <cstdint>

namespace hx::model {

class RandomDraws {
 public:
  // A generator seeded from the high-resolution clock mixed with a per-process
  // call counter: two seedings within one clock tick still draw different
  // sequences. Caller holds PluginLock.
  static RandomDraws fromClock();

  // A generator whose sequence depends on both values.
  RandomDraws(std::uint64_t ticks, std::uint64_t call);

  // The next draw, a 53-bit fraction in [0, 1).
  double uniform();

 private:
  std::uint64_t next();

  std::uint64_t state_[4];
};

}  // namespace hx::model
