// The alpha-plane paths of the transparent blits: the mixing rules on small fixtures, and the
// optimized BlitTransparent against the reference over random surfaces, coverages and
// geometry on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "korvos/pixel/kernels.h"
#include "pixel/alpha.h"
#include "pixel/alpha_ink.h"
#include "pixel/kernel_sets.h"
#include "pixel/pixel_format.h"
#include "random_cases.h"

namespace korvo::test {
namespace {

using pixel::KernelPath;

// A coverage plane for a surface: rows of the width rounded up to 4 plus padding, top-down or
// bottom-up, fastened to the surface's descriptor.
struct CoveragePlane {
  CoveragePlane(SurfaceDesc& d, bool bottomUp, int32_t padding = 0) {
    stride = ((d.width + 3) & ~3) + padding;
    bytes.assign(static_cast<size_t>(stride) * d.height, 0);
    d.alphaBuffer = bytes.data();
    d.alphaFirstRow = bottomUp ? bytes.data() + static_cast<size_t>(stride) * (d.height - 1) : bytes.data();
    d.alphaStride = stride;
    d.alphaPitch = bottomUp ? -stride : stride;
    desc = &d;
  }
  uint8_t& At(int32_t x, int32_t y) { return *desc->AlphaAddress(x, y); }
  std::vector<uint8_t> bytes;
  int32_t stride;
  SurfaceDesc* desc;
};

const PixelKernelTable& Table(KernelPath path, int32_t depthClass) { return pixel::PathTables(path)[depthClass]; }

// One source pixel over one destination pixel through the table's BlitTransparent.
uint32_t BlendOne(KernelPath path, int32_t dc, uint32_t s, uint32_t d, uint8_t a, bool packed,
                  SharedPalette* palette = nullptr) {
  TestSurface src(SurfaceShape{dc, 1, 1}, palette), dst(SurfaceShape{dc, 1, 1}, palette);
  CoveragePlane plane(src.desc, false);
  plane.At(0, 0) = a;
  src.Set(0, 0, s);
  dst.Set(0, 0, d);
  dst.desc.flags = packed ? SFLAG_MMX : 0;
  Table(path, dc).BlitTransparent(dst.d(), 0, 0, src.d(), 0, 0, 1, 1);
  return dst.Get(0, 0);
}

TEST(AlphaBlit, MixingRulesOnEveryPath) {
  struct Case {
    const char* what;
    int32_t depthClass;
    uint32_t source, destination;
    uint8_t coverage;
    bool packed;
    uint32_t expected;
  };
  const Case cases[] = {
      {"coverage 0 keeps a visible destination", 3, 0x123456, 0xABCDEF, 0, false, 0xABCDEF},
      {"coverage 255 copies even the transparent colour", 3, 0x000000, 0xABCDEF, 255, false, 0x000000},
      {"24-bit half coverage", 3, 0xFFFFFF, 0x000000, 128, false, 0x7F7F7F},
      {"24-bit coverage 1 over black", 3, 0xFFFFFF, 0x000000, 1, false, 0x000000},
      {"24-bit coverage 1 keeps most of white", 3, 0x000000, 0xFFFFFF, 1, false, 0xFEFEFE},
      {"32-bit half coverage clears the fourth byte", 4, 0xFFFFFFFF, 0xAA000000, 128, false, 0x007F7F7F},
      {"32-bit packed keeps the destination's fourth byte", 4, 0x00FFFFFF, 0xAA000000, 128, true, 0xAA7F7F7F},
      {"32-bit packed floors negative steps (255 - 127.5 -> 127)", 4, 0x00000000, 0x00FFFFFF, 128, true, 0x007F7F7F},
      {"32-bit coverage 255 copies the fourth byte", 4, 0x5A010203, 0x00FFFFFF, 255, true, 0x5A010203},
      {"16-bit half coverage truncates", 2, 0xFFFF, 0x0000, 128, false, 0x7BEF},
      {"15-bit half coverage truncates", 1, 0x7FFF, 0x0000, 128, false, 0x3DEF},
      {"15-bit coverage 255 keeps bit 15", 1, 0x8001, 0x0000, 255, false, 0x8001},
  };
  for (KernelPath path : {KernelPath::Reference, KernelPath::Baseline, KernelPath::Wide}) {
    if (pixel::PathTables(path) == nullptr) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << PathName(path) << ": " << c.what);
      EXPECT_EQ(c.expected, BlendOne(path, c.depthClass, c.source, c.destination, c.coverage, c.packed));
    }
  }
}

TEST(AlphaBlit, EightBitMixesSourceColoursIntoTheDestinationPalette) {
  // Source palette: 1 = white, 2 = black-ish blue. Destination palette: its own grey at 7.
  TestPalette srcPal, dstPal;
  srcPal.Set(1, 255, 255, 255);
  srcPal.Set(2, 0, 0, 8);
  for (int i = 1; i < 256; ++i) dstPal.Set(i, 255, 0, 0);
  dstPal.Set(7, 128, 128, 128);
  TestSurface src(SurfaceShape{0, 2, 1}, srcPal.get()), dst(SurfaceShape{0, 2, 1}, dstPal.get());
  CoveragePlane plane(src.desc, false);
  src.Set(0, 0, 1);
  src.Set(1, 0, 1);
  plane.At(0, 0) = 128;
  plane.At(1, 0) = 0;
  // Destination index 2 reads as the source palette's colour 2 (0, 0, 8) when mixed.
  dst.Set(0, 0, 2);
  dst.Set(1, 0, 2);
  pixel::BlitTransparentAlpha(dst.d(), 0, 0, src.d(), 0, 0, 2, 1);
  EXPECT_EQ(7u, dst.Get(0, 0));  // (127, 127, 131) is nearest to the destination's grey
  EXPECT_EQ(2u, dst.Get(1, 0));
  // The cache cell now holds the destination's index for that colour.
  EXPECT_EQ(7, dstPal.get()->colourCache[PaletteCacheCell(127, 127, 131)]);
}

// Stand-in for an ink effect: the semi-transparent code with weight k, on 24-bit words.
uint32_t SemiTransparent24(pixel::InkState* state, uint32_t s, uint32_t d) {
  const uint32_t k = state->weight;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8)
    out |= ((((s >> shift) & 0xFF) * (128 - k) + ((d >> shift) & 0xFF) * k) >> 7) << shift;
  return out;
}

TEST(AlphaBlit, InkResultIsFadedByCoverage) {
  TestSurface src(SurfaceShape{3, 3, 1}), dst(SurfaceShape{3, 3, 1});
  CoveragePlane plane(src.desc, true);
  const uint8_t coverage[3] = {128, 0, 255};
  for (int32_t x = 0; x < 3; ++x) {
    src.Set(x, 0, 0xFFFFFF);
    dst.Set(x, 0, 0x000000);
    plane.At(x, 0) = coverage[x];
  }
  dst.desc.flags = SFLAG_MMX;  // the ink path mixes with the plain formula even so
  pixel::InkState state{};
  state.weight = 64;
  pixel::BlitTransparentInkAlphaWith(dst.d(), 0, 0, src.d(), 0, 0, 3, 1, SemiTransparent24, &state);
  EXPECT_EQ(0x3F3F3Fu, dst.Get(0, 0));  // candidate 127, then (127 * 128) >> 8 = 63
  EXPECT_EQ(0x000000u, dst.Get(1, 0));
  EXPECT_EQ(0x7F7F7Fu, dst.Get(2, 0));  // the candidate unchanged
}

// Coverage drawn the way sprites have it: long runs of 0 and 255, with ramps between.
void FillCoverage(Prng& rng, CoveragePlane& plane, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    int32_t x = 0;
    while (x < width) {
      const int32_t run = rng.Range(1, 20);
      const uint32_t kind = rng.Below(4);
      for (int32_t i = 0; i < run && x < width; ++i, ++x)
        plane.At(x, y) = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(rng.Below(256));
    }
  }
}

TEST(AlphaBlit, OptimizedMatchesReference) {
  for (KernelPath path : OptimizedPaths()) {
    for (int32_t dc = 0; dc < 5; ++dc) {
      const SeedList seeds(700 + static_cast<uint64_t>(dc), 120);
      for (int i = 0; i < seeds.size(); ++i) {
        KORVO_SEED_TRACE(seeds[i]);
        SCOPED_TRACE(::testing::Message() << PathName(path) << " path, depth class " << dc);
        Prng rng(seeds[i]);
        TestPalette palA, palB;
        palA.Randomize(rng);
        palB.Randomize(rng);
        TestSurface src(RandomShape(rng, dc), palA.get());
        SurfaceShape dshape = RandomShape(rng, dc);
        TestSurface actual(dshape, palB.get()), expected(dshape, palB.get());
        CoveragePlane plane(src.desc, rng.Chance(50), rng.Range(0, 5));
        src.FillRandom(rng);
        FillCoverage(rng, plane, src.desc.width, src.desc.height);
        actual.FillRandom(rng);
        expected.CopyFrom(actual);
        const bool packed = rng.Chance(50);
        actual.desc.flags = expected.desc.flags = packed ? SFLAG_MMX : 0;
        const Area s = RandomArea(rng, src.desc, std::min(src.desc.width, actual.desc.width),
                                  std::min(src.desc.height, actual.desc.height));
        const Area d = RandomArea(rng, actual.desc, s.width, s.height);
        const int32_t w = std::min(s.width, d.width), h = std::min(s.height, d.height);
        SCOPED_TRACE(src.Describe() + " -> " + actual.Describe() + (packed ? ", packed" : ""));
        Table(path, dc).BlitTransparent(actual.d(), d.x, d.y, src.d(), s.x, s.y, w, h);
        Table(KernelPath::Reference, dc).BlitTransparent(expected.d(), d.x, d.y, src.d(), s.x, s.y, w, h);
        EXPECT_TRUE(SameBuffer(actual, expected));
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace korvo::test
