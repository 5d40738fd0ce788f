// Randomized comparison of the optimized ink blits and routines with the scalar references:
// every ink code with a routine, every depth, both routine sets (the destination's
// packed-arithmetic bit), transparent and opaque blits, odd widths, negative pitches, row
// padding and guard pages. 8-bit cases run on twin palettes whose colour caches start alike
// (empty or seeded) and must end alike, since the blits fill them in pixel order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "korvos/pixel/kernels.h"
#include "pixel/ink.h"
#include "pixel/kernel_sets.h"
#include "pixel/pixel_format.h"
#include "random_cases.h"

namespace korvo::test {
namespace {

using pixel::KernelPath;

constexpr int32_t kInkCodes[] = {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12};
constexpr int kCasesPerInk = 14;
constexpr uint32_t kNativeMasks[5] = {0xFF, 0xFFFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF};

const PixelKernelTable& Table(KernelPath path, int32_t depthClass) { return pixel::PathTables(path)[depthClass]; }

uint32_t RandomNative(Prng& rng, int32_t dc) { return rng.Chance(30) ? 0 : rng.Next32() & kNativeMasks[dc]; }

// The RGB colour a destination pixel shows.
RGBColour ColourAt(const TestSurface& s, int32_t x, int32_t y) {
  const uint32_t n = s.Get(x, y);
  switch (s.desc.depthClass) {
    case 0: return pixel::EntryColour(s.desc.palette->entries[n]);
    case 1: return pixel::Unpack15(n);
    case 2: return pixel::Unpack16(n);
    default: return pixel::SwapRedBlue(n & 0xFFFFFF);
  }
}

uint32_t RandomWeight(Prng& rng) {
  static constexpr uint32_t kEdges[] = {0, 1, 63, 64, 65, 127, 128, 200};  // 200: clamped to 128
  return rng.Chance(40) ? kEdges[rng.Below(8)] : rng.Below(129);
}

// A parameter for the code; codes 6 and 12 often name a colour the destination holds.
uint32_t RandomParam(Prng& rng, int32_t code, const TestSurface& dst) {
  switch (code) {
    case 1: return rng.Chance(3) ? 0xFFFFFFFFu : RandomWeight(rng);
    case 6:
    case 12: {
      RGBColour c = rng.Next32() & 0xFFFFFF;
      if (rng.Chance(60)) c = ColourAt(dst, rng.Range(0, dst.desc.width - 1), rng.Range(0, dst.desc.height - 1));
      return (std::min(RandomWeight(rng), 255u) << 24) | c;
    }
    default: return rng.Next32();  // ignored by the effect
  }
}

// Destination and source of one case, with twin palettes for 8 bits.
struct InkCase {
  InkCase(Prng& rng, int32_t dc)
      : withCache(!rng.Chance(10)), paletteA(withCache), paletteB(withCache),
        src(RandomShape(rng, dc), paletteA.get()),
        actual(RandomShape(rng, dc), paletteA.get()),
        expected(ShapeOf(actual), paletteB.get()) {
    Prng paletteRng(rng.Next());
    Prng again = paletteRng;
    paletteA.Randomize(paletteRng);
    paletteB.Randomize(again);
    if (rng.Chance(50)) {
      paletteA.SeedCache();
      paletteB.SeedCache();
    }
    const bool packed = rng.Chance(50);
    actual.desc.flags = expected.desc.flags = packed ? SFLAG_MMX : 0;
    key = RandomNative(rng, dc);
    src.desc.transparentNative = static_cast<int32_t>(key);
    src.FillRandom(rng);
    if (dc == 4 && rng.Chance(50)) {
      // Often fourth bytes of 0, as conversions write them.
      for (int32_t y = 0; y < src.desc.height; ++y)
        for (int32_t x = 0; x < src.desc.width; ++x) src.Set(x, y, src.Get(x, y) & 0xFFFFFF);
    }
    Sprinkle(rng, src, key, 30);
    actual.FillRandom(rng);
    Sprinkle(rng, actual, key, 15);  // destination pixels equal to the key matter to code 6
    expected.CopyFrom(actual);
  }

  static SurfaceShape ShapeOf(const TestSurface& s) {
    SurfaceShape shape;
    shape.depthClass = s.desc.depthClass;
    shape.width = s.desc.width;
    shape.height = s.desc.height;
    shape.bottomUp = s.desc.bottomUp != 0;
    shape.padding = s.desc.stride - s.desc.width * s.desc.bytesPerPixel;
    return shape;
  }

  static void Sprinkle(Prng& rng, TestSurface& s, uint32_t value, uint32_t percent) {
    for (int32_t y = 0; y < s.desc.height; ++y)
      for (int32_t x = 0; x < s.desc.width; ++x)
        if (rng.Chance(percent)) s.Set(x, y, value);
  }

  ::testing::AssertionResult Same() const {
    ::testing::AssertionResult pixels = SameBuffer(actual, expected);
    if (!pixels) return pixels;
    if (withCache && std::memcmp(paletteA.get()->colourCache, paletteB.get()->colourCache, kPaletteCacheSize) != 0)
      return ::testing::AssertionFailure() << "the colour caches differ";
    return ::testing::AssertionSuccess();
  }

  bool withCache;
  mutable TestPalette paletteA, paletteB;
  uint32_t key = 0;
  TestSurface src, actual, expected;
};

// Runs body(rng, path, depthClass, code) for every case, stopping at the first failing one.
template <class Body>
void ForEachInkCase(uint64_t base, Body body) {
  for (KernelPath path : OptimizedPaths()) {
    for (int32_t dc = 0; dc < 5; ++dc) {
      for (int32_t code : kInkCodes) {
        const SeedList seeds(base * 1000 + static_cast<uint64_t>(dc * 100 + code), kCasesPerInk);
        for (int i = 0; i < seeds.size(); ++i) {
          KORVO_SEED_TRACE(seeds[i]);
          SCOPED_TRACE(::testing::Message() << PathName(path) << " path, depth class " << dc << ", ink " << code);
          Prng rng(seeds[i]);
          body(rng, path, dc, code);
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

struct Geometry {
  int32_t dx, dy, sx, sy, width, height;
};

Geometry RandomGeometry(Prng& rng, const SurfaceDesc& dst, const SurfaceDesc& src) {
  const Area s = RandomArea(rng, src, std::min(src.width, dst.width), std::min(src.height, dst.height));
  const Area d = RandomArea(rng, dst, s.width, s.height);
  return Geometry{d.x, d.y, s.x, s.y, std::min(s.width, d.width), std::min(s.height, d.height)};
}

TEST(InkCompare, TransparentAndOpaqueBlits) {
  ForEachInkCase(1, [](Prng& rng, KernelPath path, int32_t dc, int32_t code) {
    InkCase c(rng, dc);
    const uint32_t param = RandomParam(rng, code, c.actual);
    SCOPED_TRACE(::testing::Message() << c.src.Describe() << " -> " << c.actual.Describe() << ", parameter 0x"
                                      << std::hex << param << ", flags " << c.actual.desc.flags);
    const Geometry g = RandomGeometry(rng, c.actual.desc, c.src.desc);
    Table(path, dc).BlitTransparentInk(c.actual.d(), g.dx, g.dy, c.src.d(), g.sx, g.sy, g.width, g.height, code,
                                       param);
    Table(KernelPath::Reference, dc)
        .BlitTransparentInk(c.expected.d(), g.dx, g.dy, c.src.d(), g.sx, g.sy, g.width, g.height, code, param);
    EXPECT_TRUE(c.Same()) << "BlitTransparentInk";
    const Geometry o = RandomGeometry(rng, c.actual.desc, c.src.desc);
    Table(path, dc).BlitOpaqueInk(c.actual.d(), o.dx, o.dy, c.src.d(), o.sx, o.sy, o.width, o.height, code, param);
    Table(KernelPath::Reference, dc)
        .BlitOpaqueInk(c.expected.d(), o.dx, o.dy, c.src.d(), o.sx, o.sy, o.width, o.height, code, param);
    EXPECT_TRUE(c.Same()) << "BlitOpaqueInk";
  });
}

// The routines other blits build on: Pixel on single pixels, Row and Run over part of a row,
// with the state prepared as the blits prepare it.
TEST(InkCompare, PixelRowAndRunRoutines) {
  ForEachInkCase(2, [](Prng& rng, KernelPath path, int32_t dc, int32_t code) {
    InkCase c(rng, dc);
    const uint32_t param = RandomParam(rng, code, c.actual);
    const bool packed = pixel::InkPacked(c.actual.d());
    const pixel::InkRoutines* fast = pixel::PathInkRoutines(path, dc, code, packed);
    const pixel::InkRoutines* ref = pixel::PathInkRoutines(KernelPath::Reference, dc, code, packed);
    ASSERT_NE(fast, nullptr);
    ASSERT_NE(ref, nullptr);
    SCOPED_TRACE(::testing::Message() << c.actual.Describe() << ", key 0x" << std::hex << c.key << ", parameter 0x"
                                      << param);
    pixel::InkState a, b;
    pixel::InkStateSetup(&a, c.actual.d(), c.src.d(), param);
    pixel::InkStateSetup(&b, c.expected.d(), c.src.d(), param);
    fast->Init(&a);
    ref->Init(&b);
    for (int n = 0; n < 16; ++n) {
      const int32_t x = rng.Range(0, c.src.desc.width - 1), y = rng.Range(0, c.src.desc.height - 1);
      const int32_t u = rng.Range(0, c.actual.desc.width - 1), v = rng.Range(0, c.actual.desc.height - 1);
      const uint32_t s = c.src.Get(x, y), d = c.actual.Get(u, v);
      EXPECT_EQ(fast->Pixel(&a, s, d), ref->Pixel(&b, s, d)) << std::hex << "s 0x" << s << ", d 0x" << d;
    }
    const Geometry g = RandomGeometry(rng, c.actual.desc, c.src.desc);
    fast->Row(&a, c.src.desc.PixelAddress(g.sx, g.sy), c.actual.desc.PixelAddress(g.dx, g.dy), g.width);
    ref->Row(&b, c.src.desc.PixelAddress(g.sx, g.sy), c.expected.desc.PixelAddress(g.dx, g.dy), g.width);
    EXPECT_TRUE(c.Same()) << "Row";
    const Area r = RandomArea(rng, c.actual.desc, c.actual.desc.width, 1);
    fast->Run(&a, c.actual.desc.PixelAddress(r.x, r.y), r.width);
    ref->Run(&b, c.expected.desc.PixelAddress(r.x, r.y), r.width);
    EXPECT_TRUE(c.Same()) << "Run of " << r.width << " pixels from (" << r.x << ", " << r.y << ")";
  });
}

}  // namespace
}  // namespace korvo::test
