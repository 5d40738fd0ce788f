#pragma once
// The tests' own seeded generator (splitmix64), so that every randomized case can be named
// by its seed and run again alone.
#include <cstdint>
#include <optional>

namespace korvo::test {

class Prng {
 public:
  explicit Prng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t Next32() { return static_cast<uint32_t>(Next() >> 32); }
  // Uniform in [0, n); n must be above 0.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>((static_cast<uint64_t>(Next32()) * n) >> 32); }
  // Uniform in [lo, hi].
  int32_t Range(int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(Below(static_cast<uint32_t>(hi - lo) + 1));
  }
  bool Chance(uint32_t percent) { return Below(100) < percent; }

 private:
  uint64_t state_;
};

// The seed given in KORVO_TEST_SEED, when a single case is to be run again.
std::optional<uint64_t> SeedFromEnvironment();

// The seeds a randomized test runs: count seeds derived from base, or just the one from the
// environment. A failing case reports its seed in the failure message (see SeedTrace).
class SeedList {
 public:
  SeedList(uint64_t base, int count);
  int size() const { return count_; }
  uint64_t operator[](int i) const { return single_ ? *single_ : base_ * 1000003ull + static_cast<uint64_t>(i); }

 private:
  uint64_t base_;
  int count_;
  std::optional<uint64_t> single_;
};

}  // namespace korvo::test

// Adds "seed N (rerun with KORVO_TEST_SEED=N)" to every failure in the current scope.
#define KORVO_SEED_TRACE(seed)                                                                    \
  SCOPED_TRACE(::testing::Message() << "seed " << (seed) << " (rerun alone with KORVO_TEST_SEED=" \
                                    << (seed) << ")")
