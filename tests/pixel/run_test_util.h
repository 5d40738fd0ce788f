#pragma once
// Helpers of the run-encoding tests: sprite-like random images (transparent and visible runs
// of random lengths, some longer than 255) and encoding through a path's kernels.
#include <vector>

#include "korvos/pixel/kernels.h"
#include "pixel/kernel_sets.h"
#include "support/prng.h"
#include "support/test_surface.h"

namespace korvo::test {

inline uint32_t NativeMask(int32_t depthClass) {
  static constexpr uint32_t kMasks[5] = {0xFF, 0xFFFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF};
  return kMasks[depthClass];
}

// Fills the surface with alternating runs of key and of random values other than key.
inline void FillSprite(Prng& rng, TestSurface& s, uint32_t key) {
  const uint32_t mask = NativeMask(s.desc.depthClass);
  const int32_t longest = rng.Chance(30) ? 600 : 12;
  for (int32_t y = 0; y < s.desc.height; ++y) {
    bool transparent = rng.Chance(50);
    for (int32_t x = 0; x < s.desc.width;) {
      const int32_t run = 1 + static_cast<int32_t>(rng.Below(static_cast<uint32_t>(longest)));
      for (int32_t k = 0; k < run && x < s.desc.width; ++k, ++x) {
        uint32_t v = key;
        while (!transparent && v == key) v = rng.Chance(20) ? (key ^ (1u << rng.Below(8))) & mask : rng.Next32() & mask;
        s.Set(x, y, v);
      }
      transparent = !transparent;
    }
  }
}

inline std::vector<uint8_t> Encode(const SurfaceDesc& raw, uint32_t key, pixel::KernelPath path) {
  const PixelKernelTable& t = pixel::PathTables(path)[raw.depthClass];
  RunSizes sizes{};
  const uint32_t total = t.MeasureRuns(&sizes, raw.firstRow, raw.width, raw.height, raw.pitch, key);
  EXPECT_EQ(total, sizes.totalSize);
  std::vector<uint8_t> block(total, 0xCD);
  if (total < 12) return block;
  std::memcpy(block.data(), &sizes, sizeof sizes);
  t.EncodeRuns(block.data(), raw.firstRow, raw.width, raw.height, raw.pitch, key);
  return block;
}

// The description of an encoded source: the raw image's size and transparent colour, its
// first row the block.
inline SurfaceDesc EncodedDesc(const SurfaceDesc& raw, std::vector<uint8_t>& block) {
  SurfaceDesc d = raw;
  d.buffer = d.firstRow = block.data();
  d.stride = d.pitch = 0;
  return d;
}

}  // namespace korvo::test
