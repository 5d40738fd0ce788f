// Rotation: quarter turns, half turns across depths, exact angles, smoothing that reproduces
// pixels on the grid and keeps the background out, alpha planes turned with their pixels,
// refusals, the nearest reference against a plain walk, and the SSE2 and AVX2 forms against
// the references.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "korvos/surfaces/memory.h"
#include "korvos/surfaces/startup.h"
#include "korvos/surfaces/surface.h"
#include "pixel/pixel_format.h"
#include "pixel/rotate.h"
#include "platform/system/cpu.h"
#include "random_cases.h"
#include "support/prototypes.h"
#include "surfaces/library_state.h"

namespace korvo {
namespace {

using test::Proto;

RGBColour Pattern(int x, int y) { return MakeRGB(40 * (x + 1), 40 * (y + 1), 0x48); }

void Make(cGfxSurface& s, int32_t depth, int32_t w, int32_t h, bool pattern) {
  ASSERT_NE(s.Create(w, h, Proto(depth)), nullptr);
  s.FillAll(0);
  if (pattern)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) s.SetPixelFast(x, y, Pattern(x, y));
}

void AddAlpha(cGfxSurface& s) {
  s.CreateAlpha();
  ASSERT_NE(s.GetAlphaBits(), nullptr);
  for (int y = 0; y < s.GetHeight(); ++y)
    for (int x = 0; x < s.GetWidth(); ++x) s.GetAlphaBits()[y * s.GetAlphaPitch() + x] = uint8_t(10 * x + 100 * y + 1);
}

uint8_t AlphaAt(cGfxSurface& s, int x, int y) { return s.GetAlphaBits()[y * s.GetAlphaPitch() + x]; }

TEST(Rotate, QuarterTurnsMovePixelsAndCoverage) {
  for (int32_t direction : {1, 0}) {
    SCOPED_TRACE(direction ? "clockwise" : "counter-clockwise");
    cGfxSurface src, dst;
    Make(src, 24, 3, 2, true);
    AddAlpha(src);
    Make(dst, 24, 2, 3, false);
    ASSERT_EQ(1, src.RotateQuarterTo(&dst, direction));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        const int tx = direction ? 2 - 1 - y : y, ty = direction ? x : 3 - 1 - x;
        EXPECT_EQ(Pattern(x, y), dst.GetPixelFast(tx, ty)) << x << "," << y;
        EXPECT_EQ(AlphaAt(src, x, y), AlphaAt(dst, tx, ty)) << x << "," << y;
      }
    // The named corners: flag set, (0, 0) -> (1, 0) and (2, 1) -> (0, 2); clear, (0, 0) -> (0, 2), (2, 1) -> (1, 0).
    EXPECT_EQ(Pattern(0, 0), dst.GetPixelFast(direction ? 1 : 0, direction ? 0 : 2));
    EXPECT_EQ(Pattern(2, 1), dst.GetPixelFast(direction ? 0 : 1, direction ? 2 : 0));
  }
}

TEST(Rotate, HalfTurnReversesExactlyAcrossDepths) {
  const int32_t pairs[][2] = {{32, 32}, {24, 32}, {32, 16}, {16, 16}, {8, 8}, {15, 24}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(::testing::Message() << p[0] << " -> " << p[1]);
    cGfxSurface src, dst, straight;
    Make(src, p[0], 2, 2, true);
    if (p[0] == 32) AddAlpha(src);
    Make(dst, p[1], 2, 2, false);
    Make(straight, p[1], 2, 2, false);
    ASSERT_EQ(1, src.implementation->Blit(straight.implementation, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0));
    ASSERT_EQ(1, src.implementation->RotateSurface(dst.implementation, 180.0f, 0, 0, 0));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) {
        uint32_t want = 0, got = 0;
        straight.GetPixelRaw(1 - x, 1 - y, &want);
        dst.GetPixelRaw(x, y, &got);
        EXPECT_EQ(want, got) << x << "," << y;
        if (p[0] == 32) {
          EXPECT_EQ(AlphaAt(src, 1 - x, 1 - y), AlphaAt(dst, x, y)) << x << "," << y;
        }
      }
  }
}

TEST(Rotate, ExactNinetyDegreesSamplesFromTheShiftedCentre) {
  for (int32_t smooth : {0, 1}) {
    SCOPED_TRACE(smooth ? "smooth" : "nearest");
    cGfxSurface src, dst;
    Make(src, 32, 4, 2, true);
    Make(dst, 32, 2, 4, false);
    const RGBColour background = 0x0000FF;
    ASSERT_EQ(1, src.implementation->RotateSurface(dst.implementation, 90.0f, smooth, background, 0));
    for (int x = 0; x < 2; ++x) EXPECT_EQ(background, dst.GetPixelFast(x, 0));
    // Rows 1, 2, 3 hold source columns 3, 2, 1; a source point on the grid reproduces its pixel.
    for (int y = 1; y < 4; ++y)
      for (int x = 0; x < 2; ++x) EXPECT_EQ(Pattern(4 - y, x), dst.GetPixelFast(x, y)) << x << "," << y;
  }
}

TEST(Rotate, NearestRoundsHalvesToEven) {
  // 4 x 2 onto 2 x 3 by 90 degrees: source x runs 3.5, 2.5, 1.5 down the rows, which round to
  // 4 (outside), 2 and 2.
  cGfxSurface src, dst;
  Make(src, 24, 4, 2, true);
  Make(dst, 24, 2, 3, false);
  ASSERT_EQ(1, src.implementation->RotateSurface(dst.implementation, 90.0f, 0, 0x0000FF, 0));
  for (int x = 0; x < 2; ++x) {
    EXPECT_EQ(0x0000FFu, dst.GetPixelFast(x, 0));
    EXPECT_EQ(Pattern(2, x), dst.GetPixelFast(x, 1));
    EXPECT_EQ(Pattern(2, x), dst.GetPixelFast(x, 2));
  }
}

TEST(Rotate, TinyAndNearFullTurnsCopyNearestPixels) {
  for (float angle : {0.0001f, 359.9999f, -0.0001f}) {
    SCOPED_TRACE(angle);
    cGfxSurface src, dst;
    Make(src, 16, 9, 7, true);
    Make(dst, 16, 9, 7, false);
    ASSERT_EQ(1, src.implementation->RotateSurface(dst.implementation, angle, 0, 0xFFFFFF, 0));
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 9; ++x) EXPECT_EQ(src.GetPixelFast(x, y), dst.GetPixelFast(x, y)) << x << "," << y;
  }
}

TEST(Rotate, TransparencyAwareSmoothingKeepsEdgesUnblended) {
  const RGBColour key = 0xFF00FF, white = 0xFFFFFF;
  cGfxSurface src, aware, plain;
  Make(src, 24, 8, 8, false);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) src.SetPixelFast(x, y, x < 4 ? white : key);
  Make(aware, 24, 10, 10, false);
  Make(plain, 24, 10, 10, false);
  ASSERT_EQ(1, src.implementation->RotateSurface(aware.implementation, 20.0f, 1, key, 1));
  ASSERT_EQ(1, src.implementation->RotateSurface(plain.implementation, 20.0f, 1, key, 0));
  int blended = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const RGBColour a = aware.GetPixelFast(x, y);
      EXPECT_TRUE(a == white || a == key) << x << "," << y << " " << std::hex << a;
      const RGBColour p = plain.GetPixelFast(x, y);
      blended += p != white && p != key;
    }
  EXPECT_GT(blended, 0) << "without the flag the edge should blend";
}

TEST(Rotate, RefusesWhatItCannotDraw) {
  cGfxSurface src, other, small;
  Make(src, 32, 4, 3, true);
  Make(other, 16, 6, 6, false);
  Make(small, 32, 2, 4, false);
  EXPECT_EQ(0, src.implementation->RotateSurface(other.implementation, 30.0f, 1, 0, 0));  // depths differ
  EXPECT_EQ(0, src.implementation->RotateSurface(nullptr, 30.0f, 0, 0, 0));
  EXPECT_EQ(0, src.implementation->RotateQuarter(small.implementation, 0));  // 2 x 4 cannot hold 3 x 4
  EXPECT_EQ(0, src.implementation->RotateQuarter(other.implementation, 1));
}

TEST(Rotate, SmoothAlphaPlaneFollowsThePixels) {
  cGfxSurface src, dst;
  Make(src, 32, 6, 6, true);
  src.CreateAlpha();
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) src.GetAlphaBits()[y * src.GetAlphaPitch() + x] = 200;
  Make(dst, 32, 6, 6, false);
  ASSERT_EQ(1, src.implementation->RotateSurface(dst.implementation, 10.0f, 1, 0, 1));
  ASSERT_NE(dst.GetAlphaBits(), nullptr);
  // Inside, coverage interpolates 200s into 200; the corners fall outside and get 0.
  EXPECT_EQ(200, AlphaAt(dst, 3, 3));
  EXPECT_EQ(0, AlphaAt(dst, 0, 0));
}

// The nearest reference against the same walk written with the library's rounding function,
// in place of the reference's rounding by addition.
TEST(Rotate, NearestReferenceMatchesARowByRowWalk) {
  test::Prng rng(990);
  for (float angle : {30.0f, 359.5f, 91.25f, -45.0f, 90.0f}) {
    SCOPED_TRACE(angle);
    for (int32_t dc : {0, 2, 3, 4}) {
      test::TestSurface src(test::SurfaceShape{dc, 97, 83});
      test::SurfaceShape to{dc, 150, 140};
      to.bottomUp = true;
      test::TestSurface actual(to), expected(to);
      src.FillRandom(rng);
      actual.FillRandom(rng);
      expected.CopyFrom(actual);
      const pixel::Rotation r = pixel::RotationFor(angle);
      pixel::ReferenceRotateNearestPixels(actual.d(), src.d(), r, 0x00FF00);
      const float sw = 97, sh = 83, dw = 150, dh = 140;
      float rowX = sw * 0.5f - dw * 0.5f * r.c + dh * 0.5f * r.s, rowY = sh * 0.5f - dw * 0.5f * r.s - dh * 0.5f * r.c;
      for (int32_t y = 0; y < 140; ++y, rowX -= r.s, rowY += r.c) {
        float px = rowX, py = rowY;
        for (int32_t x = 0; x < 150; ++x, px += r.c, py += r.s) {
          const float ix = std::nearbyint(px), iy = std::nearbyint(py);
          uint32_t v;
          if (ix >= 0 && ix < sw && iy >= 0 && iy < sh) v = src.Get(int32_t(ix), int32_t(iy));
          else v = dc == 0 ? 0 : dc == 2 ? pixel::Pack16(0x00FF00) : pixel::SwapRedBlue(0x00FF00);
          expected.Set(x, y, v);
        }
      }
      ASSERT_TRUE(test::SameBuffer(actual, expected)) << "depth class " << dc;
    }
  }
}

// The SSE2 and, where the processor has it, the AVX2 forms against the references.
class RotatePaths : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam() && !platform::ReadProcessor().avx2) GTEST_SKIP() << "no AVX2";
    pixel::UseWideRotation(GetParam());
  }
  void TearDown() override { pixel::UseWideRotation(true); }
};

INSTANTIATE_TEST_SUITE_P(Rotate, RotatePaths, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Wide" : "Sse2"; });

// Exact angles, tiny turns and turns just short of a full one, and random angles.
float RandomAngle(test::Prng& rng) {
  const float exact[] = {0.0f, 90.0f, 180.0f, 270.0f, 0.001f, -0.0001f, 359.99f, 359.9999f, 30.0f, 45.0f, -17.5f};
  if (rng.Chance(50)) return exact[rng.Below(sizeof exact / sizeof exact[0])];
  return static_cast<float>(rng.Range(-720, 720)) * 0.37f;
}

// Sources and destinations from 1 x 1 up to several tiles and groups of rows, odd widths,
// bottom-up, padded, against guard pages on either side.
test::SurfaceShape RotationShape(test::Prng& rng, int32_t dc) {
  test::SurfaceShape s = test::RandomShape(rng, dc);
  if (rng.Chance(10)) s.width = s.height = 1;
  else if (rng.Chance(35)) s.height = rng.Range(1, 150);
  s.guardBefore = s.guarded && rng.Chance(50);
  return s;
}

// One random case: source, destination, angle, background, and for the bilinear form whether
// the background stays out. Depth 0 sources have a random palette.
struct RotationCase {
  RotationCase(test::Prng& rng, int32_t dc)
      : from(RotationShape(rng, dc)),
        to(RotationShape(rng, dc)),
        src(from, dc == 0 ? palette.get() : nullptr),
        actual(to),
        expected(to) {
    palette.Randomize(rng);
    palette.SeedCache();
    key = rng.Next32() & 0xFFFFFF;
    src.FillRandom(rng);
    // Pixels equal to the background, which the bilinear form may keep out.
    if (dc >= 3 && rng.Chance(50)) src.FillRandomWith(rng, pixel::SwapRedBlue(key), 30);
    actual.FillRandom(rng);
    expected.CopyFrom(actual);
    angle = RandomAngle(rng);
    keepOut = rng.Chance(50);
  }
  std::string Describe() const {
    return src.Describe() + " -> " + actual.Describe() + " by " + std::to_string(angle) +
           (keepOut ? " keeping the background out" : "");
  }
  test::TestPalette palette;
  test::SurfaceShape from, to;
  test::TestSurface src, actual, expected;
  uint32_t key = 0;
  float angle = 0;
  bool keepOut = false;
};

TEST_P(RotatePaths, NearestMatchesReference) {
  for (int32_t dc = 0; dc < 5; ++dc) {
    const test::SeedList seeds(960 + static_cast<uint64_t>(dc), 120);
    for (int i = 0; i < seeds.size(); ++i) {
      KORVO_SEED_TRACE(seeds[i]);
      test::Prng rng(seeds[i]);
      RotationCase c(rng, dc);
      SCOPED_TRACE(c.Describe());
      const pixel::Rotation r = pixel::RotationFor(c.angle);
      pixel::RotateNearestPixels(c.actual.d(), c.src.d(), r, c.key);
      pixel::ReferenceRotateNearestPixels(c.expected.d(), c.src.d(), r, c.key);
      ASSERT_TRUE(test::SameBuffer(c.actual, c.expected));
    }
  }
}

TEST_P(RotatePaths, SmoothMatchesReference) {
  for (int32_t dc : {3, 4}) {
    const test::SeedList seeds(950 + static_cast<uint64_t>(dc), 150);
    for (int i = 0; i < seeds.size(); ++i) {
      KORVO_SEED_TRACE(seeds[i]);
      test::Prng rng(seeds[i]);
      RotationCase c(rng, dc);
      SCOPED_TRACE(c.Describe());
      const pixel::Rotation r = pixel::RotationFor(c.angle);
      pixel::RotateSmoothPixels(c.actual.d(), c.src.d(), r, c.key, c.keepOut);
      pixel::ReferenceRotateSmoothPixels(c.expected.d(), c.src.d(), r, c.key, c.keepOut);
      ASSERT_TRUE(test::SameBuffer(c.actual, c.expected));
    }
  }
}

// Larger surfaces at every listed angle: whole tiles, bands and groups of rows, with the
// sources' sides far from a multiple of the lane counts.
TEST_P(RotatePaths, LargeSurfacesMatchReference) {
  test::Prng rng(977);
  for (float angle : {0.0f, 90.0f, 180.0f, 270.0f, 0.001f, 359.99f, 30.0f, 45.0f, -17.5f, 123.4f}) {
    SCOPED_TRACE(angle);
    for (int32_t dc : {0, 3, 4}) {
      test::SurfaceShape from{dc, 131, 77}, to{dc, 163, 141};
      from.bottomUp = true;
      to.padding = 4;
      test::TestSurface src(from), actual(to), expected(to);
      const pixel::Rotation r = pixel::RotationFor(angle);
      for (int smooth = 0; smooth < (dc >= 3 ? 2 : 1); ++smooth) {
        src.FillRandom(rng);
        actual.FillRandom(rng);
        expected.CopyFrom(actual);
        if (smooth) {
          pixel::RotateSmoothPixels(actual.d(), src.d(), r, 0x123456, false);
          pixel::ReferenceRotateSmoothPixels(expected.d(), src.d(), r, 0x123456, false);
        } else {
          pixel::RotateNearestPixels(actual.d(), src.d(), r, 0x123456);
          pixel::ReferenceRotateNearestPixels(expected.d(), src.d(), r, 0x123456);
        }
        ASSERT_TRUE(test::SameBuffer(actual, expected)) << "depth class " << dc << (smooth ? " smooth" : " nearest");
      }
    }
  }
}

// Whole native words of a 32-bit surface, fourth byte included.
uint32_t Word(cGfxSurface& s, int x, int y) { return pixel::PixelIO<4>::Load(s.implementation->PixelAddress(x, y)); }
void SetWord(cGfxSurface& s, int x, int y, uint32_t v) { pixel::PixelIO<4>::Store(s.implementation->PixelAddress(x, y), v); }

// The surface operation on each path: pixels as the references give them, the alpha plane
// (made in the destination) as the references turn it seen as grey 8-bit pixels, with the
// transparency flag ignored because the source has coverage.
TEST_P(RotatePaths, SurfaceRotationTurnsPixelsAndCoverage) {
  test::Prng rng(985);
  for (float angle : {30.0f, 270.0f, -123.4f}) {
    for (int32_t smooth : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << angle << (smooth ? " smooth" : " nearest"));
      cGfxSurface src, actual, expected;
      Make(src, 32, 45, 29, false);
      Make(actual, 32, 53, 47, false);
      Make(expected, 32, 53, 47, false);
      const RGBColour background = 0x00FF00;
      // Some pixels equal the background, which only a source without coverage keeps out.
      for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 45; ++x) SetWord(src, x, y, rng.Chance(20) ? pixel::SwapRedBlue(background) : rng.Next32());
      src.CreateAlpha();
      expected.CreateAlpha();
      ASSERT_NE(src.GetAlphaBits(), nullptr);
      ASSERT_NE(expected.GetAlphaBits(), nullptr);
      for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 45; ++x) src.GetAlphaBits()[y * src.GetAlphaPitch() + x] = uint8_t(rng.Next32());
      for (int y = 0; y < 47; ++y)
        for (int x = 0; x < 53; ++x) {
          const uint32_t v = rng.Next32();
          SetWord(actual, x, y, v);
          SetWord(expected, x, y, v);
        }
      ASSERT_EQ(1, src.implementation->RotateSurface(actual.implementation, angle, smooth, background, 1));
      ASSERT_NE(actual.GetAlphaBits(), nullptr);

      const pixel::Rotation r = pixel::RotationFor(angle);
      SurfaceDesc from = src.implementation->AlphaPlane(), to = expected.implementation->AlphaPlane();
      from.palette = to.palette = GreyPalette();
      if (smooth) {
        pixel::ReferenceRotateSmoothPixels(expected.implementation, src.implementation, r, background, false);
        pixel::ReferenceRotateSmoothPixels(&to, &from, r, 0, false);
      } else {
        pixel::ReferenceRotateNearestPixels(expected.implementation, src.implementation, r, background);
        pixel::ReferenceRotateNearestPixels(&to, &from, r, 0);
      }
      for (int y = 0; y < 47; ++y)
        for (int x = 0; x < 53; ++x) {
          ASSERT_EQ(Word(expected, x, y), Word(actual, x, y)) << x << "," << y;
          ASSERT_EQ(AlphaAt(expected, x, y), AlphaAt(actual, x, y)) << x << "," << y;
        }
    }
  }
}

}  // namespace
}  // namespace korvo
