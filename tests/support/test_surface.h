#pragma once
// Hand-built surfaces and palettes for kernel tests: a SurfaceDesc over a buffer the test
// owns (optionally against a guard page), top-down or bottom-up, with padding between rows,
// and a SharedPalette record with its own 32768-byte colour cache.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "korvos/surfaces/backend_fields.h"
#include "korvos/surfaces/palette.h"
#include "support/guard_buffer.h"
#include "support/prng.h"

namespace korvo::test {

class TestPalette {
 public:
  explicit TestPalette(bool withCache = true);
  TestPalette(const TestPalette&) = delete;
  TestPalette& operator=(const TestPalette&) = delete;

  SharedPalette* get() { return &record_; }
  void Set(int index, uint8_t r, uint8_t g, uint8_t b);
  // Entry 0 black, the others random non-black colours (as the palette invariant asks).
  void Randomize(Prng& rng);
  // Stores every entry's index in its colour cell, later entries winning (as a palette's
  // cache is seeded when it is built).
  void SeedCache();

 private:
  SharedPalette record_{};
  std::vector<uint8_t> cache_;
};

struct SurfaceShape {
  int32_t depthClass = 4;
  int32_t width = 1;
  int32_t height = 1;
  bool bottomUp = false;
  int32_t padding = 0;   // bytes after each row
  bool guarded = false;  // the buffer ends (or, with guardBefore, starts) at a guard page
  bool guardBefore = false;
};

class TestSurface {
 public:
  explicit TestSurface(const SurfaceShape& shape, SharedPalette* palette = nullptr);
  TestSurface(const TestSurface&) = delete;
  TestSurface& operator=(const TestSurface&) = delete;

  SurfaceDesc desc{};
  const SurfaceDesc* d() const { return &desc; }

  uint8_t* bytes() const { return bytes_; }
  size_t size() const { return size_; }
  void FillRandom(Prng& rng);
  // Random pixels of which about `percent` in a hundred are the native value `value`.
  void FillRandomWith(Prng& rng, uint32_t value, uint32_t percent);
  void CopyFrom(const TestSurface& other);  // same shape: the whole buffer
  uint32_t Get(int32_t x, int32_t y) const;
  void Set(int32_t x, int32_t y, uint32_t native);
  std::string Describe() const;

 private:
  std::unique_ptr<GuardedBuffer> guarded_;
  std::vector<uint8_t> plain_;
  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
};

// Every byte of the two buffers (pixels and row padding alike) must agree: a kernel that
// writes outside its rectangle differs in the padding or the untouched area. On a mismatch
// both images are written as PNG files (named after the test) and their paths reported.
::testing::AssertionResult SameBuffer(const TestSurface& actual, const TestSurface& expected);

// FNV-1a over the pixel bytes of every row (padding excluded).
uint64_t PixelHash(const SurfaceDesc& d);

}  // namespace korvo::test
