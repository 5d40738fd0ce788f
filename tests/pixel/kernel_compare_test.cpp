// Randomized comparison of every optimized kernel with its scalar reference, byte for byte
// over whole buffers (so a write outside the rectangle, or into row padding, shows up too),
// on every path the processor offers and at every depth. Sizes, orientation (negative
// pitches), row padding, 1-pixel rectangles and rectangles touching the buffer end are all
// drawn at random; a failure names its seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "korvos/pixel/kernels.h"
#include "pixel/kernel_sets.h"
#include "pixel/pixel_format.h"
#include "random_cases.h"

namespace korvo::test {
namespace {

using pixel::KernelPath;

// Per test, path and depth class: with five depth classes a test runs 600 cases on each path.
constexpr int kCasesPerDepth = 120;
// The 15-bit entry keeps bit 15, because transparent comparisons look at the whole 16-bit word and
// a key may have that bit set.
constexpr uint32_t kNativeMasks[5] = {0xFF, 0xFFFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF};

const PixelKernelTable& Table(KernelPath path, int32_t depthClass) { return pixel::PathTables(path)[depthClass]; }
// The direct routines are chosen by bytes per pixel, so 15 and 16 bits share entry 1, whereas the
// kernel tables are chosen by depth class.
const pixel::DirectRoutines& Direct(KernelPath path, int32_t bytes) { return pixel::PathDirect(path)[bytes - 1]; }

// A native value likely to matter for equality tests: often 0, else random.
uint32_t RandomNative(Prng& rng, int32_t depthClass) {
  return rng.Chance(30) ? 0 : rng.Next32() & kNativeMasks[depthClass];
}

// Sets some pixels to key and some to values that differ from key in a single byte, which
// catches comparisons that look at too few bytes.
void Sprinkle(Prng& rng, TestSurface& s, uint32_t key, uint32_t keyPercent, uint32_t nearPercent) {
  // The second chance is drawn only for pixels that missed the first. With 35 and 10 percent,
  // about 6.5 percent of the pixels become near misses, and the rest keep what they held.
  const int32_t bytes = s.desc.bytesPerPixel;
  for (int32_t y = 0; y < s.desc.height; ++y) {
    for (int32_t x = 0; x < s.desc.width; ++x) {
      if (rng.Chance(keyPercent)) {
        s.Set(x, y, key);
      } else if (rng.Chance(nearPercent)) {
        // The byte value is 1 to 255 and never 0, so the result always differs from the key. For
        // example, 0x10 in byte 2 turns the key 0x00FF00FF into 0x00EF00FF.
        const uint32_t flip = (1u + rng.Below(255)) << (8 * rng.Below(static_cast<uint32_t>(bytes)));
        s.Set(x, y, key ^ flip);
      }
    }
  }
}

// Two surfaces of one shape: the kernel under test writes `actual`, the reference `expected`.
struct Twin {
  // Takes a palette for each surface because conversions into 8 bits write to the palette's colour
  // cache. With a shared one, the second kernel would find the entries made by the first.
  explicit Twin(const SurfaceShape& s, SharedPalette* a = nullptr, SharedPalette* b = nullptr)
      : actual(s, a), expected(s, b) {}
  void FillRandom(Prng& rng) {
    actual.FillRandom(rng);
    // Copied and not drawn a second time, so both start from the same bytes and the generator
    // advances once.
    expected.CopyFrom(actual);
  }
  // Needed after the test has changed actual alone; the comparison means something only if both
  // buffers were equal before the kernels ran.
  void Sync() { expected.CopyFrom(actual); }
  TestSurface actual, expected;
};

// Runs body(rng, path, depthClass) for every case, stopping at the first failing one.
template <class Body>
void ForEachCase(uint64_t base, Body body) {
  // The reference is not among these paths, as it would be compared with itself. On a processor
  // that offers no optimized path the body never runs.
  for (KernelPath path : OptimizedPaths()) {
    for (int32_t depthClass = 0; depthClass < 5; ++depthClass) {
      // The depth class is below 10, so every pair of base and depth class gets its own number:
      // base 4 at depth class 3 gives 43. Keep the bases of the tests distinct, and clear of the
      // 90 used by the last test.
      const SeedList seeds(base * 10 + static_cast<uint64_t>(depthClass), kCasesPerDepth);
      for (int i = 0; i < seeds.size(); ++i) {
        KORVO_SEED_TRACE(seeds[i]);
        SCOPED_TRACE(::testing::Message() << PathName(path) << " path, depth class " << depthClass);
        // A new generator for each case makes the case depend on its seed alone, not on the cases
        // before it. Adding or reordering draws in a body changes what an already reported seed
        // produces.
        Prng rng(seeds[i]);
        body(rng, path, depthClass);
        // Leaves all the loops, so one broken kernel does not flood the log with failures that
        // repeat the first.
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

TEST(KernelCompare, FillBlock) {
  ForEachCase(1, [](Prng& rng, KernelPath path, int32_t dc) {
    Twin t(RandomShape(rng, dc));
    t.FillRandom(rng);
    const Area r = RandomArea(rng, t.actual.desc, t.actual.desc.width, t.actual.desc.height);
    // The top byte is random too, so both kernels must treat the bits above the colour alike.
    const uint32_t colour = rng.Next32();
    SCOPED_TRACE(t.actual.Describe() + ", area " + AreaText(r));
    Table(path, dc).FillBlock(t.actual.d(), r.x, r.y, t.actual.desc.pitch, r.width, r.height, colour);
    Table(KernelPath::Reference, dc).FillBlock(t.expected.d(), r.x, r.y, t.expected.desc.pitch, r.width, r.height,
                                               colour);
    // Compares the whole buffers, not just the area, which is what catches a write beside the
    // rectangle.
    EXPECT_TRUE(SameBuffer(t.actual, t.expected));
  });
}

// Source and destination rectangles of one size inside two surfaces.
struct BlitGeometry {
  int32_t dx, dy, sx, sy, width, height;
};

// The source size is capped by both surfaces first: from 10 x 4 to 6 x 8 it is at most 6 x 4.
// Taking the smaller size at the end keeps both rectangles inside, since they shrink towards their
// own origins.
BlitGeometry RandomBlit(Prng& rng, const SurfaceDesc& dst, const SurfaceDesc& src) {
  const Area s = RandomArea(rng, src, std::min(src.width, dst.width), std::min(src.height, dst.height));
  const Area d = RandomArea(rng, dst, s.width, s.height);
  // RandomArea may pick a smaller size for the destination; use the smaller of the two.
  const int32_t w = std::min(s.width, d.width), h = std::min(s.height, d.height);
  return BlitGeometry{d.x, d.y, s.x, s.y, w, h};
}

TEST(KernelCompare, BlitTransparentAndOpaque) {
  ForEachCase(2, [](Prng& rng, KernelPath path, int32_t dc) {
    // The source shape is drawn independently of the destination's, so the two can differ in size,
    // pitch and orientation, while the depth is the same.
    TestSurface src(RandomShape(rng, dc));
    Twin t(RandomShape(rng, dc));
    src.FillRandom(rng);
    const uint32_t key = RandomNative(rng, dc);
    src.desc.transparentNative = static_cast<int32_t>(key);
    // Gives the blit runs of skipped and drawn pixels, with near misses between them. Random
    // values alone would rarely equal a 24-bit or 32-bit key.
    Sprinkle(rng, src, key, 35, 10);
    t.FillRandom(rng);
    const BlitGeometry g = RandomBlit(rng, t.actual.desc, src.desc);
    SCOPED_TRACE(src.Describe() + " -> " + t.actual.Describe());
    Table(path, dc).BlitTransparent(t.actual.d(), g.dx, g.dy, src.d(), g.sx, g.sy, g.width, g.height);
    Table(KernelPath::Reference, dc).BlitTransparent(t.expected.d(), g.dx, g.dy, src.d(), g.sx, g.sy, g.width, g.height);
    // Checked before the opaque blit, which covers the same rectangle and would hide a difference
    // inside it.
    EXPECT_TRUE(SameBuffer(t.actual, t.expected)) << "BlitTransparent";
    Table(path, dc).BlitOpaque(t.actual.d(), g.dx, g.dy, src.d(), g.sx, g.sy, g.width, g.height);
    Table(KernelPath::Reference, dc).BlitOpaque(t.expected.d(), g.dx, g.dy, src.d(), g.sx, g.sy, g.width, g.height);
    EXPECT_TRUE(SameBuffer(t.actual, t.expected)) << "BlitOpaque";
  });
}

TEST(KernelCompare, MirrorRows) {
  ForEachCase(3, [](Prng& rng, KernelPath path, int32_t dc) {
    Twin t(RandomShape(rng, dc, 1));  // width at least 2
    t.FillRandom(rng);
    Area r = RandomArea(rng, t.actual.desc, t.actual.desc.width, t.actual.desc.height);
    // Keeps the call to widths of at least 2. The start moves left where needed: in a row of 10
    // pixels, x 9 becomes 8, so the widened area still ends inside the surface.
    if (r.width < 2) {
      r.width = 2;
      r.x = std::min(r.x, t.actual.desc.width - 2);
    }
    SCOPED_TRACE(t.actual.Describe() + ", area " + AreaText(r));
    Table(path, dc).MirrorRows(t.actual.d(), r.x, r.y, t.actual.desc.pitch, r.width, r.height);
    Table(KernelPath::Reference, dc).MirrorRows(t.expected.d(), r.x, r.y, t.expected.desc.pitch, r.width, r.height);
    EXPECT_TRUE(SameBuffer(t.actual, t.expected));
  });
}

TEST(KernelCompare, ReplaceColourPixels) {
  ForEachCase(4, [](Prng& rng, KernelPath path, int32_t dc) {
    Twin t(RandomShape(rng, dc));
    // Fills one surface only; the other is copied after the old colour has been sprinkled in.
    t.actual.FillRandom(rng);
    const uint32_t oldColour = rng.Chance(30) ? 0 : rng.Next32() & 0xFFFFFF;
    const uint32_t newColour = rng.Next32() & 0xFFFFFF;
    // The pixel value the kernel should look for. At 8 bits the colours are palette indices, so
    // the low byte is used as it is.
    uint32_t oldNative = oldColour & 0xFF;
    switch (dc) {
      case 1: oldNative = pixel::Pack15(oldColour); break;
      case 2: oldNative = pixel::Pack16(oldColour); break;
      case 3: oldNative = pixel::SwapRedBlue(oldColour); break;
      // In about 30 percent of the cases the sprinkled pixels carry a random fourth byte. They
      // have the right colour but, unless that byte is 0, must not be replaced, because 32-bit
      // pixels are compared as whole words.
      case 4: oldNative = pixel::SwapRedBlue(oldColour) | (rng.Chance(70) ? 0 : rng.Next32() << 24); break;
      default: break;
    }
    Sprinkle(rng, t.actual, oldNative, 40, 10);
    t.Sync();
    const Area r = RandomArea(rng, t.actual.desc, t.actual.desc.width, t.actual.desc.height);
    const int32_t rowBytes = r.width * t.actual.desc.bytesPerPixel;
    SCOPED_TRACE(t.actual.Describe() + ", area " + AreaText(r));
    Table(path, dc).ReplaceColourPixels(t.actual.d(), r.x, r.y, r.width, r.height, rowBytes, newColour, oldColour);
    Table(KernelPath::Reference, dc)
        .ReplaceColourPixels(t.expected.d(), r.x, r.y, r.width, r.height, rowBytes, newColour, oldColour);
    EXPECT_TRUE(SameBuffer(t.actual, t.expected));
  });
}

TEST(KernelCompare, ConvertRowsEveryPair) {
  ForEachCase(5, [](Prng& rng, KernelPath path, int32_t sc) {
    // The table belongs to the source depth, which the outer loop supplies. The destination depth
    // is drawn here, so the pairs of depths are covered by chance over the cases of a run.
    const int32_t dc = static_cast<int32_t>(rng.Below(5));
    // About 30 percent of the cases use a palette without a colour cache. The second palette
    // follows the first in this, so both kernels meet the same conditions.
    TestPalette sourcePalette, paletteA(rng.Chance(70)), paletteB(paletteA.get()->colourCache != nullptr);
    sourcePalette.Randomize(rng);
    Prng paletteRng(rng.Next());
    // A copy of the generator state, taken before it is used, gives both palettes the same
    // colours.
    Prng paletteRngAgain = paletteRng;
    paletteA.Randomize(paletteRng);
    paletteB.Randomize(paletteRngAgain);
    // Seeds both caches or neither, so the conversion is tried with entries already present as
    // well as with an unseeded cache.
    if (rng.Chance(50)) {
      paletteA.SeedCache();
      paletteB.SeedCache();
    }
    TestSurface src(RandomShape(rng, sc), sourcePalette.get());
    Twin t(RandomShape(rng, dc), paletteA.get(), paletteB.get());
    src.FillRandom(rng);
    // Dark colours exercise the zero rule; black and pixels with only the fourth byte set
    // the black tests.
    for (int32_t y = 0; y < src.desc.height; ++y)
      for (int32_t x = 0; x < src.desc.width; ++x) {
        // On 24-bit and 32-bit pixels the mask leaves at most (7, 3, 7), the bits lost when
        // packing to 5-6-5. Such a colour packs to 0 without being black, and the conversion must
        // write 1 for it. The fourth byte is kept.
        if (rng.Chance(25)) src.Set(x, y, src.Get(x, y) & 0xFF070307);
        else if (rng.Chance(10)) src.Set(x, y, 0);
      }
    t.FillRandom(rng);
    const BlitGeometry g = RandomBlit(rng, t.actual.desc, src.desc);
    const int32_t rowBytes = g.width * t.actual.desc.bytesPerPixel;
    SCOPED_TRACE(::testing::Message() << src.Describe() << " -> " << t.actual.Describe());
    Table(path, sc).ConvertRows(t.actual.d(), g.dx, g.dy, rowBytes, src.d(), g.sx, g.sy, g.width, g.height);
    Table(KernelPath::Reference, sc)
        .ConvertRows(t.expected.d(), g.dx, g.dy, rowBytes, src.d(), g.sx, g.sy, g.width, g.height);
    EXPECT_TRUE(SameBuffer(t.actual, t.expected));
    // Conversions into 8 bits fill the colour cache on demand; both must leave it alike.
    if (paletteA.get()->colourCache != nullptr) {
      EXPECT_EQ(0, std::memcmp(paletteA.get()->colourCache, paletteB.get()->colourCache, kPaletteCacheSize));
    }
  });
}

TEST(KernelCompare, FlipRows) {
  ForEachCase(6, [](Prng& rng, KernelPath path, int32_t dc) {
    Twin t(RandomShape(rng, dc));
    t.FillRandom(rng);
    const Area r = RandomArea(rng, t.actual.desc, t.actual.desc.width, t.actual.desc.height);
    const int32_t bytes = t.actual.desc.bytesPerPixel;
    SCOPED_TRACE(t.actual.Describe() + ", area " + AreaText(r));
    // The row length in bytes is passed beside the width in pixels, and the two must agree: 5
    // pixels of 3 bytes need 15.
    Direct(path, bytes).FlipRows(t.actual.d(), r.x, r.y, t.actual.desc.pitch, r.width, r.height, r.width * bytes);
    Direct(KernelPath::Reference, bytes)
        .FlipRows(t.expected.d(), r.x, r.y, t.expected.desc.pitch, r.width, r.height, r.width * bytes);
    EXPECT_TRUE(SameBuffer(t.actual, t.expected));
  });
}

TEST(KernelCompare, MoveBlockOverlapping) {
  ForEachCase(7, [](Prng& rng, KernelPath path, int32_t dc) {
    Twin t(RandomShape(rng, dc));
    t.FillRandom(rng);
    const SurfaceDesc& d = t.actual.desc;
    const Area s = RandomArea(rng, d, d.width, d.height);
    // Mostly small shifts, so that source and destination overlap.
    int32_t dx = s.x + rng.Range(-3, 3), dy = s.y + rng.Range(-2, 2);
    if (rng.Chance(20)) {
      dx = rng.Range(0, d.width - s.width);
      dy = rng.Range(0, d.height - s.height);
    }
    // A shift can push the block over the edge. In a row of 10 pixels, a block of width 4 at x 5
    // shifted by 3 would start at 8, and the limit brings it back to 6.
    dx = std::clamp(dx, 0, d.width - s.width);
    dy = std::clamp(dy, 0, d.height - s.height);
    const int32_t bytes = d.bytesPerPixel;
    SCOPED_TRACE(t.actual.Describe() + ", from " + AreaText(s) + " to (" + std::to_string(dx) + ", " +
                 std::to_string(dy) + ")");
    // Source and destination lie in the same surface, so each kernel works on its own copy and
    // sees its own earlier writes where the two overlap.
    Direct(path, bytes).MoveBlock(t.actual.d(), dx, dy, s.x, s.y, s.width, s.height);
    Direct(KernelPath::Reference, bytes).MoveBlock(t.expected.d(), dx, dy, s.x, s.y, s.width, s.height);
    EXPECT_TRUE(SameBuffer(t.actual, t.expected));
  });
}

TEST(KernelCompare, Scans) {
  ForEachCase(8, [](Prng& rng, KernelPath path, int32_t dc) {
    // One surface serves both routines, as the scans only read it.
    TestSurface s(RandomShape(rng, dc));
    const int32_t bytes = s.desc.bytesPerPixel;
    const uint32_t key = RandomNative(rng, dc);
    s.desc.transparentNative = static_cast<int32_t>(key);
    s.FillRandom(rng);  // padding stays random: the scans must not read it as pixels
    if (rng.Chance(60)) {
      // Mostly transparent with a few visible (or nearly transparent) pixels.
      for (int32_t y = 0; y < s.desc.height; ++y)
        for (int32_t x = 0; x < s.desc.width; ++x) s.Set(x, y, key);
      // Places a few pixels that differ from the key in the lowest bit, such as 0x1235 for the key
      // 0x1234, and a few that differ from that value in one byte.
      Sprinkle(rng, s, key ^ 1, 1, 1);
      const int32_t extra = static_cast<int32_t>(rng.Below(3));
      for (int32_t k = 0; k < extra; ++k)
        s.Set(rng.Range(0, s.desc.width - 1), rng.Range(0, s.desc.height - 1), rng.Next32() & kNativeMasks[dc]);
    } else {
      // Half of these cases add no key pixels on purpose, so a surface with no transparent pixel
      // can come up. The other half plants about one in a hundred for the scan to find.
      Sprinkle(rng, s, key, rng.Chance(50) ? 0 : 1, 20);
    }
    SCOPED_TRACE(s.Describe());
    const pixel::DirectRoutines& fast = Direct(path, bytes);
    const pixel::DirectRoutines& ref = Direct(KernelPath::Reference, bytes);
    EXPECT_EQ(fast.AllPixelsTransparent(s.d()), ref.AllPixelsTransparent(s.d()));
    EXPECT_EQ(fast.NoPixelTransparent(s.d()), ref.NoPixelTransparent(s.d()));
    // Both rectangles start with the same values, which no real bounds can have. If one routine
    // writes a field and the other leaves it, the comparison below shows it.
    Rect a{-7, -7, -7, -7}, b{-7, -7, -7, -7};
    EXPECT_EQ(fast.OpaqueBounds(s.d(), &a), ref.OpaqueBounds(s.d(), &b));
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.top, b.top);
    EXPECT_EQ(a.right, b.right);
    EXPECT_EQ(a.bottom, b.bottom);
  });
}

// Whole surfaces without row padding, both orientations: the kernels may treat such rows as
// one long row, which must change nothing, including the order in which conversions into
// 8 bits fill the colour cache.
TEST(KernelCompare, GaplessWholeSurfaces) {
  // Has its own loop because each case draws both depths itself, while ForEachCase would fix one
  // of them.
  for (KernelPath path : OptimizedPaths()) {
    const SeedList seeds(90, 60);
    for (int i = 0; i < seeds.size(); ++i) {
      KORVO_SEED_TRACE(seeds[i]);
      SCOPED_TRACE(PathName(path));
      Prng rng(seeds[i]);
      const int32_t sc = static_cast<int32_t>(rng.Below(5)), dc = static_cast<int32_t>(rng.Below(5));
      // At least two rows, since a single row leaves nothing to join into a longer one.
      const int32_t w = rng.Range(1, 90), h = rng.Range(2, 6);
      const bool bottomUp = rng.Chance(50);
      TestPalette sourcePalette, paletteA, paletteB;
      sourcePalette.Randomize(rng);
      // Both palettes are filled from equal generators, so their colours match while their caches
      // stay separate.
      Prng p1(rng.Next());
      Prng p2 = p1;
      paletteA.Randomize(p1);
      paletteB.Randomize(p2);
      TestSurface src(SurfaceShape{sc, w, h, bottomUp}, sourcePalette.get());
      Twin t(SurfaceShape{dc, w, h, bottomUp}, paletteA.get(), paletteB.get());
      src.FillRandom(rng);
      // Colours sharing cache cells, so that the lookup order shows in the result.
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          if (rng.Chance(50)) src.Set(x, y, (src.Get(x, y) & 0xFF070707) | 0x00404040);
      t.FillRandom(rng);
      SCOPED_TRACE(src.Describe() + " -> " + t.actual.Describe());
      const int32_t rowBytes = w * t.actual.desc.bytesPerPixel;
      Table(path, sc).ConvertRows(t.actual.d(), 0, 0, rowBytes, src.d(), 0, 0, w, h);
      Table(KernelPath::Reference, sc).ConvertRows(t.expected.d(), 0, 0, rowBytes, src.d(), 0, 0, w, h);
      EXPECT_TRUE(SameBuffer(t.actual, t.expected)) << "ConvertRows";
      EXPECT_EQ(0, std::memcmp(paletteA.get()->colourCache, paletteB.get()->colourCache, kPaletteCacheSize));

      TestSurface same(SurfaceShape{dc, w, h, bottomUp});
      same.FillRandom(rng);
      // Takes the key from a pixel of the surface, so the transparent blit has at least one pixel
      // to skip.
      same.desc.transparentNative = static_cast<int32_t>(same.Get(0, 0));
      Table(path, dc).BlitTransparent(t.actual.d(), 0, 0, same.d(), 0, 0, w, h);
      Table(KernelPath::Reference, dc).BlitTransparent(t.expected.d(), 0, 0, same.d(), 0, 0, w, h);
      EXPECT_TRUE(SameBuffer(t.actual, t.expected)) << "BlitTransparent";
      Table(path, dc).FillBlock(t.actual.d(), 0, 0, t.actual.desc.pitch, w, h, rng.Next32());
      // Gives the opaque blit a new common background, so pixels left over from the steps before
      // cannot pass as copied ones. The fill above is not compared here; the last step compares
      // FillBlock.
      t.Sync();
      Table(path, dc).BlitOpaque(t.actual.d(), 0, 0, same.d(), 0, 0, w, h);
      Table(KernelPath::Reference, dc).BlitOpaque(t.expected.d(), 0, 0, same.d(), 0, 0, w, h);
      EXPECT_TRUE(SameBuffer(t.actual, t.expected)) << "BlitOpaque";
      const uint32_t colour = rng.Next32();
      Table(path, dc).FillBlock(t.actual.d(), 0, 0, t.actual.desc.pitch, w, h, colour);
      Table(KernelPath::Reference, dc).FillBlock(t.expected.d(), 0, 0, t.expected.desc.pitch, w, h, colour);
      EXPECT_TRUE(SameBuffer(t.actual, t.expected)) << "FillBlock";
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace korvo::test
