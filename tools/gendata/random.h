#pragma once

#include <cstdint>

// The generator's randomness: SplitMix64, the same numbers on every machine
// and with every standard library (the standard distributions are not), so a
// seed always gives the same folder. Each person and day draws from a stream
// of its own, which makes what one person does on one day independent of the
// order the generator visits them in and of how many others there are.
namespace gendata {

class Random {
public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  Random(std::uint64_t seed, std::uint64_t a, std::uint64_t b)
      : state_(mix(mix(seed ^ 0x6a09e667f3bcc909ULL) ^ mix(a + 0x3c6ef372fe94f82bULL) ^ (b * 0x9e3779b97f4a7c15ULL))) {}

  std::uint64_t next() {
    state_ += 0x9e3779b97f4a7c15ULL;
    return mix(state_);
  }

  // 0 .. n-1 (n > 0); the tiny bias of a modulo does not matter here.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  // lo .. hi, both included.
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  // A number in [0, 1).
  double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  bool chance(double p) { return unit() < p; }

private:
  static std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  std::uint64_t state_;
};

} // namespace gendata
