// Smooth resampling: contribution tables and pixel results on the small cases that show the
// rules, and the SSE2 lines against the reference over random surfaces of every depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "korvos/pixel/resample.h"
#include "korvos/surfaces/memory.h"
#include "korvos/surfaces/startup.h"
#include "korvos/surfaces/surface.h"
#include "pixel/resample_lines.h"
#include "support/prng.h"
#include "support/prototypes.h"

namespace korvo {
namespace {

using test::Proto;

struct Entry {
  int32_t first, last;
  std::vector<int32_t> weights;
};

TEST(Resample, ContributionTables) {
  const struct {
    int32_t m, n;
    std::vector<Entry> expected;
  } cases[] = {
      {2, 4, {{0, 0, {65536}}, {0, 1, {32768, 32768}}, {1, 1, {65536}}, {1, 1, {65536}}}},
      {4, 2, {{0, 1, {49152, 16384}}, {1, 3, {13107, 39321, 13107}}}},
      {2, 3, {{0, 0, {65536}}, {0, 1, {17246, 48289}}, {1, 1, {65536}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.m << " -> " << c.n);
    ContributionTable t;
    ASSERT_TRUE(BuildContributions(c.n, c.m, static_cast<double>(c.n) / c.m, &t));
    ASSERT_EQ(c.n, t.count);
    for (int32_t j = 0; j < c.n; ++j) {
      const ContributionEntry& e = t.entries[j];
      EXPECT_EQ(c.expected[j].first, e.first) << "pixel " << j;
      ASSERT_EQ(c.expected[j].last, e.last) << "pixel " << j;
      EXPECT_EQ(c.expected[j].weights, std::vector<int32_t>(e.weights, e.weights + (e.last - e.first + 1)))
          << "pixel " << j;
    }
  }
  ContributionTable none;
  EXPECT_FALSE(BuildContributions(0, 4, 0.0, &none));
}

TEST(Resample, ExtremeScalesKeepEntriesInsideTheSource) {
  const struct {
    int32_t n, m;
  } cases[] = {{1, 1}, {1, 5000}, {5000, 1}, {1, 2}, {3, 100000}, {7, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.m << " -> " << c.n);
    ContributionTable t;
    ASSERT_TRUE(BuildContributions(c.n, c.m, static_cast<double>(c.n) / c.m, &t));
    for (int32_t j = 0; j < c.n; ++j) {
      const ContributionEntry& e = t.entries[j];
      ASSERT_GE(e.first, 0);
      ASSERT_LE(e.last, c.m - 1);
      ASSERT_LE(e.last - e.first + 1, t.maxTaps);
      int64_t sum = 0;
      for (int32_t k = 0; k <= e.last - e.first; ++k) sum += e.weights[k];
      // Normalised, then truncated once per tap.
      EXPECT_LE(sum, 65536);
      EXPECT_GE(sum, 65536 - (e.last - e.first + 1));
    }
  }
}

TEST(Resample, EnlargedRowAndEqualSizes) {
  cGfxSurface src, dst;
  ASSERT_NE(src.Create(2, 1, Proto(24)), nullptr);
  ASSERT_NE(dst.Create(4, 1, Proto(24)), nullptr);
  src.SetPixelFast(0, 0, 0x000000);
  src.SetPixelFast(1, 0, 0xFFFFFF);
  ASSERT_EQ(1, ResampleSurface(src.implementation, 0, 0, 2, 1, dst.implementation, 4, 1, 0, 0));
  const RGBColour expected[4] = {0x000000, 0x808080, 0xFFFFFF, 0xFFFFFF};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(expected[x], dst.GetPixelFast(x, 0)) << x;

  // Equal sizes: an exact copy of the rectangle.
  cGfxSurface a, b;
  ASSERT_NE(a.Create(5, 4, Proto(16)), nullptr);
  ASSERT_NE(b.Create(3, 2, Proto(16)), nullptr);
  test::Prng rng(3);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) a.SetPixelRaw(x, y, rng.Next32() & 0xFFFF);
  ASSERT_EQ(1, ResampleSurface(a.implementation, 1, 2, 3, 2, b.implementation, 3, 2, 0, 0));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      uint32_t want = 0, got = 0;
      a.GetPixelRaw(x + 1, y + 2, &want);
      b.GetPixelRaw(x, y, &got);
      EXPECT_EQ(want, got) << x << "," << y;
    }
}

TEST(Resample, TransparencyAwareTotals) {
  pixel::ResampleLineContext context{true, {1, 2, 3}};
  uint8_t out[3];
  const uint32_t sum[3] = {32768 + 40000 * 200, 32768 + 40000 * 100, 32768};
  pixel::FinishResampledPixel(out, sum, true, 40000, 25536, context);
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), std::vector<uint8_t>(out, out + 3));
  pixel::FinishResampledPixel(out, sum, true, 25536, 40000, context);
  EXPECT_EQ((std::vector<uint8_t>{uint8_t(sum[0] / 40000), uint8_t(sum[1] / 40000), 0}),
            std::vector<uint8_t>(out, out + 3));
  // Transparent neighbours add no colour: a row (white, transparent magenta) enlarged keeps
  // white wherever white has the larger weight.
  cGfxSurface src, dst;
  ASSERT_NE(src.Create(2, 1, Proto(32)), nullptr);
  ASSERT_NE(dst.Create(4, 1, Proto(32)), nullptr);
  src.SetPixelFast(0, 0, 0xFFFFFF);
  src.SetPixelFast(1, 0, 0xFF00FF);
  ASSERT_EQ(1, ResampleRows(src.implementation, 0, 0, 2, 1, dst.implementation, 4, 1, 1, 0xFF00FF));
  // Pixel 1 weighs 32768 each: not mostly transparent, so (32768 + 32768 * 255) / 32768 = 256 -> 255.
  const RGBColour expected[4] = {0xFFFFFF, 0xFFFFFF, 0xFF00FF, 0xFF00FF};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(expected[x], dst.GetPixelFast(x, 0)) << x;
}

TEST(Resample, SixteenBitsStayInTheirFormatBetweenPasses) {
  cGfxSurface src, dst, between, expected;
  ASSERT_NE(src.Create(7, 5, Proto(16)), nullptr);
  ASSERT_NE(dst.Create(3, 9, Proto(16)), nullptr);
  ASSERT_NE(between.Create(3, 5, Proto(16)), nullptr);
  ASSERT_NE(expected.Create(3, 9, Proto(16)), nullptr);
  test::Prng rng(11);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) src.SetPixelRaw(x, y, rng.Next32() & 0xFFFF);
  ASSERT_EQ(1, ResampleSurface(src.implementation, 0, 0, 7, 5, dst.implementation, 3, 9, 0, 0));
  ASSERT_EQ(1, ResampleRows(src.implementation, 0, 0, 7, 5, between.implementation, 3, 5, 0, 0));
  ASSERT_EQ(1, ResampleColumns(between.implementation, 0, 0, 3, 5, expected.implementation, 3, 9, 0, 0));
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 3; ++x) {
      uint32_t a = 0, b = 0;
      dst.GetPixelRaw(x, y, &a);
      expected.GetPixelRaw(x, y, &b);
      EXPECT_EQ(b, a) << x << "," << y;
    }
}

TEST(Resample, RefusesRectanglesOutsideTheSurfaces) {
  cGfxSurface src, dst;
  ASSERT_NE(src.Create(4, 4, Proto(32)), nullptr);
  ASSERT_NE(dst.Create(4, 4, Proto(32)), nullptr);
  EXPECT_EQ(0, ResampleRows(src.implementation, 2, 0, 3, 4, dst.implementation, 4, 4, 0, 0));
  EXPECT_EQ(0, ResampleRows(src.implementation, 0, 0, 4, 4, dst.implementation, 5, 4, 0, 0));
  EXPECT_EQ(0, ResampleColumns(src.implementation, 0, 1, 4, 4, dst.implementation, 4, 2, 0, 0));
  EXPECT_EQ(0, ResampleColumns(src.implementation, 0, 0, 4, 4, dst.implementation, 4, 8, 0, 0));
}

// Random content with runs of the transparent colour (or of zero coverage).
void FillRandom(test::Prng& rng, cGfxSurface& s, RGBColour transparent, bool alpha) {
  const int32_t w = s.GetWidth(), h = s.GetHeight();
  if (alpha) s.CreateAlpha();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool clear = rng.Chance(25);
      s.SetPixelFast(x, y, clear && !alpha ? transparent : rng.Next32() & 0xFFFFFF);
      if (alpha) s.GetAlphaBits()[y * s.GetAlphaPitch() + x] = clear ? 0 : static_cast<uint8_t>(1 + rng.Below(255));
    }
  if (s.GetDepth() == 32) {
    // The unused fourth byte of 32-bit pixels holds anything; results must not show it.
    cSurfaceImplementation* b = s.implementation;
    ASSERT_NE(0, b->Lock());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b->PixelAddress(x, y)[3] = static_cast<uint8_t>(rng.Next32());
    b->Unlock();
  }
}

// Every byte of the pixels, the fourth of 32-bit ones included.
std::vector<uint8_t> Bytes(cGfxSurface& s) {
  cSurfaceImplementation* b = s.implementation;
  std::vector<uint8_t> out;
  if (b->Lock() == 0) return out;
  for (int y = 0; y < s.GetHeight(); ++y) {
    const uint8_t* p = b->PixelAddress(0, y);
    out.insert(out.end(), p, p + static_cast<size_t>(s.GetWidth()) * b->bytesPerPixel);
  }
  b->Unlock();
  return out;
}

// The SSE2 and, where the processor has it, the AVX2 forms against the reference.
class ResamplePaths : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam() && !pixel::WideResampling()) GTEST_SKIP() << "no AVX2";
    pixel::UseWideResampling(GetParam());
  }
  void TearDown() override { pixel::UseWideResampling(true); }
};

INSTANTIATE_TEST_SUITE_P(Resample, ResamplePaths, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Wide" : "Sse2"; });

// Resamples the rectangle with the optimized lines and with the reference, and compares
// every byte of the results.
void CompareWithReference(test::Prng& rng, int32_t depth, int32_t sw, int32_t sh, int32_t dw, int32_t dh,
                          int awareChance = 60) {
  // The rectangle sits inside a larger source, or ends with it.
  const int32_t sx = rng.Range(0, 3), sy = rng.Range(0, 3);
  const bool aware = rng.Chance(awareChance), alpha = rng.Chance(30);
  SCOPED_TRACE(::testing::Message() << depth << " bits " << sw << "x" << sh << " -> " << dw << "x" << dh
                                    << (aware ? " aware" : "") << (alpha ? " alpha" : ""));
  cGfxSurface src, simd, reference;
  ASSERT_NE(src.Create(sx + sw + rng.Range(0, 3), sy + sh + rng.Range(0, 3), Proto(depth)), nullptr);
  ASSERT_NE(simd.Create(dw, dh, Proto(depth)), nullptr);
  ASSERT_NE(reference.Create(dw, dh, Proto(depth)), nullptr);
  const RGBColour transparent = depth <= 16 ? 0 : 0xFF00FF;
  FillRandom(rng, src, transparent, alpha);
  simd.FillAll(0x123456);
  reference.FillAll(0x123456);
  ASSERT_EQ(1, ResampleSurface(src.implementation, sx, sy, sw, sh, simd.implementation, dw, dh, aware, transparent));
  pixel::UseReferenceResampling(true);
  const int32_t done =
      ResampleSurface(src.implementation, sx, sy, sw, sh, reference.implementation, dw, dh, aware, transparent);
  pixel::UseReferenceResampling(false);
  ASSERT_EQ(1, done);
  const std::vector<uint8_t> want = Bytes(reference), got = Bytes(simd);
  ASSERT_EQ(want.size(), got.size());
  const int32_t bytes = simd.implementation->bytesPerPixel;
  for (size_t k = 0; k < want.size(); ++k)
    ASSERT_EQ(want[k], got[k]) << "pixel " << (k / bytes) % dw << "," << (k / bytes) / dw << " byte " << k % bytes;
}

TEST_P(ResamplePaths, MatchReference) {
  const int32_t depths[] = {8, 15, 16, 24, 32};
  const test::SeedList seeds(900, 150);
  for (int i = 0; i < seeds.size(); ++i) {
    KORVO_SEED_TRACE(seeds[i]);
    test::Prng rng(seeds[i]);
    const int32_t depth = depths[rng.Below(5)];
    // Now and then a long source against a short destination, for entries with many taps.
    const bool many = rng.Chance(10);
    const int32_t sw = rng.Range(1, many ? 200 : 40), sh = rng.Range(1, many ? 150 : 30);
    int32_t dw = rng.Chance(15) ? 1 : rng.Range(1, 90), dh = rng.Chance(15) ? 1 : rng.Range(1, 70);
    // One pass only, now and then; exact doubling and halving, whose entries are plain
    // copies and averages or fixed runs, now and then.
    if (rng.Chance(20)) dw = sw;
    else if (rng.Chance(20)) dh = sh;
    if (rng.Chance(20)) dw = rng.Chance(50) ? 2 * sw : (sw + 1) / 2;
    if (rng.Chance(20)) dh = rng.Chance(50) ? 2 * sh : (sh + 1) / 2;
    CompareWithReference(rng, depth, sw, sh, dw, dh);
    if (HasFatalFailure()) return;
  }
}

// Long rows reduced by about half: the runs of entries two source pixels apart are computed
// a whole vector at a time, with the run's ends, a last partial vector and transparent
// pixels left to the per-pixel lines. Odd and even widths, rows that end with the surface,
// both passes and the row pass alone, at the depths whose passes share a ring of rows and
// at the others.
TEST_P(ResamplePaths, HalvedLongRowsMatchReference) {
  const int32_t depths[] = {32, 16, 15, 24, 8};
  const test::SeedList seeds(901, 60);
  for (int i = 0; i < seeds.size(); ++i) {
    KORVO_SEED_TRACE(seeds[i]);
    test::Prng rng(seeds[i]);
    const int32_t depth = depths[rng.Below(rng.Chance(70) ? 3 : 5)];
    const int32_t sw = rng.Range(16, 330), sh = rng.Range(1, 14);
    const int32_t dw = rng.Chance(70) ? (rng.Chance(50) ? sw / 2 : (sw + 1) / 2) : rng.Range(sw / 3, sw / 2 + 3);
    const int32_t dh = rng.Chance(25) ? sh : rng.Chance(15) ? 1 : std::max(1, rng.Chance(50) ? sh / 2 : (sh + 1) / 2);
    CompareWithReference(rng, depth, sw, sh, dw, dh);
    if (HasFatalFailure()) return;
  }
}

// 32-bit rows halved without transparency keep their rows between the passes in 16-bit
// lanes on AVX2: every kind of vertical entry is summed from them (factored sums of two to
// many taps, copies and averages of enlargement, the weights that factor no way and a single
// row from many), with row lengths that leave partial vectors.
TEST_P(ResamplePaths, HalvedRowsWithEveryVerticalScaleMatchReference) {
  test::Prng rng(902);
  const int32_t heights[][2] = {{9, 4}, {12, 6}, {7, 14}, {8, 15}, {11, 3}, {20, 7}, {30, 1}, {5, 4}, {13, 13 * 3}};
  for (const auto& h : heights)
    for (int i = 0; i < 3; ++i) {
      const int32_t sw = rng.Range(40, 260), dw = rng.Chance(50) ? sw / 2 : (sw + 1) / 2;
      CompareWithReference(rng, 32, sw, h[0], dw, h[1], 0);
      if (HasFatalFailure()) return;
    }
}

// Colours so dark that 15 and 16 bits keep none of them: between the passes they take the
// conversions' darkest visible value, unless they are black.
TEST_P(ResamplePaths, DarkColoursKeepTheirValueBetweenPasses) {
  for (int32_t depth : {15, 16}) {
    SCOPED_TRACE(depth);
    test::Prng rng(77);
    cGfxSurface src, simd, reference;
    ASSERT_NE(src.Create(67, 9, Proto(depth)), nullptr);
    ASSERT_NE(simd.Create(33, 5, Proto(depth)), nullptr);
    ASSERT_NE(reference.Create(33, 5, Proto(depth)), nullptr);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 67; ++x) {
        const RGBColour c = rng.Chance(30) ? 0 : rng.Below(20) | (rng.Below(12) << 8) | (rng.Below(20) << 16);
        src.SetPixelFast(x, y, c);
      }
    ASSERT_EQ(1, ResampleSurface(src.implementation, 0, 0, 67, 9, simd.implementation, 33, 5, 0, 0));
    pixel::UseReferenceResampling(true);
    const int32_t done = ResampleSurface(src.implementation, 0, 0, 67, 9, reference.implementation, 33, 5, 0, 0);
    pixel::UseReferenceResampling(false);
    ASSERT_EQ(1, done);
    EXPECT_EQ(Bytes(reference), Bytes(simd));
  }
}

// The sums of factored weights in 16-bit lanes against the 32-bit sums, for the weights of
// real tables, over lines whose length leaves every kind of tail.
TEST_P(ResamplePaths, FactoredVerticalSumsMatchReference) {
  const std::vector<std::vector<int32_t>> weightSets = {
      {13107, 39321, 13107}, {49152, 16384}, {16384, 49152}, {21845, 21845, 21845}, {8192, 24576, 24576, 8192}};
  test::Prng rng(5);
  for (const auto& weights : weightSets) {
    pixel::FactoredWeights factored;
    ASSERT_TRUE(pixel::FactorWeights(weights.data(), static_cast<int32_t>(weights.size()), &factored));
    const int32_t taps = static_cast<int32_t>(weights.size());
    // A rounding multiplier must give the result of every sum the weights allow; halving's
    // weights have one (the halving lines depend on it for their speed).
    if (weights[0] == 13107) {
      EXPECT_NE(0, factored.rounding);
    }
    if (factored.rounding != 0) {
      uint32_t most = 0;
      for (int32_t t = 0; t < taps; ++t) most += factored.k[t] * 255u;
      for (uint32_t v = 0; v <= most; ++v)
        ASSERT_EQ((v * factored.rounding + 16384) >> 15, (factored.factor * v + 32768) >> 16) << v;
    }
    for (int32_t step : {3, 4}) {
      const int32_t pixels = rng.Range(1, 90);
      SCOPED_TRACE(::testing::Message() << taps << " taps, " << pixels << " pixels of " << step << " bytes");
      std::vector<std::vector<uint8_t>> rows(taps, std::vector<uint8_t>(static_cast<size_t>(pixels) * step + 4));
      std::vector<const uint8_t*> rowPointers;
      for (auto& r : rows) {
        // Extremes as often as random bytes: the sums' range is where 16 bits could fail.
        for (auto& b : r) b = rng.Chance(30) ? 255 : rng.Chance(30) ? 0 : static_cast<uint8_t>(rng.Next32());
        rowPointers.push_back(r.data());
      }
      pixel::ResampleLineContext context{};
      context.outBytes = step;
      context.wide = GetParam();
      std::vector<uint8_t> want(static_cast<size_t>(pixels) * step + 4), got(want.size());
      pixel::ReferenceResampleAcross(rowPointers.data(), nullptr, weights.data(), taps, pixels, want.data(), context);
      pixel::SimdResampleAcross(rowPointers.data(), nullptr, weights.data(), taps, pixels, got.data(), context);
      EXPECT_EQ(want, got);
    }
  }
  pixel::FactoredWeights none;
  const int32_t coprime[] = {17246, 48289}, nine[] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_FALSE(pixel::FactorWeights(coprime, 2, &none));
  EXPECT_FALSE(pixel::FactorWeights(nine, 9, &none));
}

}  // namespace
}  // namespace korvo
