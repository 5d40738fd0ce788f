/*
 * Reads an optional seed from the environment; when one is set, a seed list shrinks to that single
 * case.
 */
#include "support/prng.h"

#include <cstdlib>

namespace korvo::test {

std::optional<uint64_t> SeedFromEnvironment() {
  const char* text = std::getenv("KORVO_TEST_SEED");
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 0);
  // Text with no number or with trailing characters, such as "12x", counts as unset.
  if (end == text || *end != '\0') return std::nullopt;
  return static_cast<uint64_t>(value);
}

SeedList::SeedList(uint64_t base, int count) : base_(base), count_(count), single_(SeedFromEnvironment()) {
  if (single_) count_ = 1;
}

}  // namespace korvo::test
