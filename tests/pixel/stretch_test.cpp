// Nearest-neighbour stretch: the stepping rules on the small cases that show them, and the
// optimized drivers against the pixel-by-pixel reference on random geometry, clipped and not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "pixel/stretch.h"
#include "random_cases.h"

namespace korvo::test {
namespace {

struct MapCase {
  int32_t source, destination;
  std::vector<int32_t> expected;
};

// A 1-row (or 1-column) 8-bit surface whose pixel i holds i, stretched with the optimized
// driver, gives the source index of every destination position.
std::vector<int32_t> StretchedIndices(int32_t m, int32_t n, bool rows) {
  TestSurface src(SurfaceShape{0, rows ? 1 : m, rows ? m : 1});
  TestSurface dst(SurfaceShape{0, rows ? 1 : n, rows ? n : 1});
  for (int32_t i = 0; i < m; ++i) src.Set(rows ? 0 : i, rows ? i : 0, static_cast<uint32_t>(i));
  pixel::StretchRect(dst.d(), 0, 0, src.d(), 0, 0, rows ? 1 : n, rows ? n : 1, rows ? 1 : m, rows ? m : 1);
  std::vector<int32_t> out;
  for (int32_t i = 0; i < n; ++i) out.push_back(static_cast<int32_t>(dst.Get(rows ? 0 : i, rows ? i : 0)));
  return out;
}

TEST(Stretch, HorizontalSteps) {
  const MapCase cases[] = {
      {2, 4, {0, 0, 1, 1}}, {3, 5, {0, 1, 1, 2, 2}}, {4, 6, {0, 1, 1, 2, 3, 3}}, {1, 3, {0, 0, 0}},
      {4, 2, {0, 2}},       {3, 2, {0, 2}},          {5, 3, {0, 2, 4}},          {10, 3, {0, 4, 7}},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.source << " -> " << c.destination);
    std::vector<int32_t> map(c.expected.size());
    pixel::StretchSourceMap(c.destination, c.source, false, map.data());
    EXPECT_EQ(c.expected, map) << "reference";
    EXPECT_EQ(c.expected, StretchedIndices(c.source, c.destination, false)) << "optimized";
  }
}

TEST(Stretch, VerticalSteps) {
  const MapCase cases[] = {
      {2, 4, {0, 0, 1, 1}}, {3, 5, {0, 1, 1, 2, 2}}, {4, 2, {1, 3}},      {3, 2, {1, 1}},
      {5, 3, {1, 3, 3}},    {3, 1, {2}},             {10, 3, {3, 6, 6}},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.source << " -> " << c.destination);
    std::vector<int32_t> map(c.expected.size());
    pixel::StretchSourceMap(c.destination, c.source, true, map.data());
    EXPECT_EQ(c.expected, map) << "reference";
    EXPECT_EQ(c.expected, StretchedIndices(c.source, c.destination, true)) << "optimized";
  }
}

TEST(Stretch, GroupClosedAtTheRowEndReadsNoPixelBeyondIt) {
  // 273 pixels onto 272: the last group closes on the last source pixel.
  std::vector<int32_t> map(272);
  pixel::StretchSourceMap(272, 273, false, map.data());
  EXPECT_LE(*std::max_element(map.begin(), map.end()), 272);
  // The source row ends at a guard page: a read past it would fault.
  SurfaceShape shape{0, 273, 1};
  shape.guarded = true;
  TestSurface src(shape), dst(SurfaceShape{0, 272, 1});
  for (int32_t i = 0; i < 273; ++i) src.Set(i, 0, static_cast<uint32_t>(i & 0xFF));
  pixel::StretchRect(dst.d(), 0, 0, src.d(), 0, 0, 272, 1, 273, 1);
  for (int32_t i = 0; i < 272; ++i) ASSERT_EQ(static_cast<uint32_t>(map[i] & 0xFF), dst.Get(i, 0)) << i;
}

TEST(Stretch, ClippedRowsMatchTheUnclippedStretch) {
  // Half of the destination rectangle lies above the clip top, and its right edge is the
  // guarded end of a 16-bit buffer.
  SurfaceShape shape{2, 12, 10};
  shape.guarded = true;
  TestSurface src(SurfaceShape{2, 5, 4}), clipped(shape), unclipped(shape);
  Prng rng(5);
  src.FillRandom(rng);
  clipped.desc.clipTop = 5;
  pixel::StretchRectClipped(clipped.d(), 2, -5, src.d(), 0, 0, 10, 15, 5, 4);
  unclipped.desc.clipTop = 0;
  // The same stretch with only the surface as its clip: rows 0..4 of it are rows 5..9 of the
  // rectangle, as in the clipped one.
  pixel::StretchRectClipped(unclipped.d(), 2, -5, src.d(), 0, 0, 10, 15, 5, 4);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 12; ++x) {
      if (y < 5) EXPECT_EQ(0u, clipped.Get(x, y)) << "written above the clip at " << x << "," << y;
      else EXPECT_EQ(unclipped.Get(x, y), clipped.Get(x, y)) << x << "," << y;
    }
}

// The row routines on their own (the drivers map short rows instead), over widths on both
// sides of the drivers' map limit.
TEST(Stretch, RowRoutinesFollowTheColumnMap) {
  const SeedList seeds(850, 200);
  for (int i = 0; i < seeds.size(); ++i) {
    KORVO_SEED_TRACE(seeds[i]);
    Prng rng(seeds[i]);
    const int32_t bytes = rng.Range(1, 4);
    const int32_t sw = rng.Range(1, rng.Chance(20) ? 9000 : 300);
    const int32_t dw = rng.Range(1, rng.Chance(20) ? 9000 : 600);
    std::vector<uint8_t> src(static_cast<size_t>(sw) * bytes);
    for (auto& b : src) b = static_cast<uint8_t>(rng.Next32());
    std::vector<int32_t> map(static_cast<size_t>(dw));
    pixel::StretchSourceMap(dw, sw, false, map.data());
    const uint32_t step = pixel::StretchStep(dw, sw);
    SCOPED_TRACE(::testing::Message() << bytes << " bytes, " << sw << " -> " << dw);
    std::vector<uint8_t> out(static_cast<size_t>(dw) * bytes + 8, 0xEE);
    pixel::GetStretchRow(bytes)(src.data(), out.data(), dw, sw, step);
    for (int32_t x = 0; x < dw; ++x)
      ASSERT_EQ(0, std::memcmp(&out[size_t(x) * bytes], &src[size_t(map[x]) * bytes], bytes)) << x;
    for (size_t b = size_t(dw) * bytes; b < out.size(); ++b) ASSERT_EQ(0xEE, out[b]);
    // Clipped: the row starts at x (maybe left of the clip), only [left, right) is written.
    const int32_t width = dw + 20;
    const int32_t x0 = rng.Range(-dw, width - 1), left = rng.Range(0, width - 1), right = rng.Range(left, width);
    std::vector<uint8_t> row(static_cast<size_t>(width) * bytes, 0xEE);
    pixel::GetStretchRowClipped(bytes)(src.data(), row.data(), dw, sw, step, x0, left, right);
    for (int32_t x = 0; x < width; ++x) {
      const bool written = x >= left && x < right && x >= x0 && x < x0 + dw;
      for (int32_t b = 0; b < bytes; ++b)
        ASSERT_EQ(written ? src[size_t(map[x - x0]) * bytes + b] : 0xEE, row[size_t(x) * bytes + b]) << x;
    }
  }
}

TEST(Stretch, RowsWiderThanTheMapMatchReference) {
  for (int32_t dc : {0, 3, 4}) {
    SCOPED_TRACE(dc);
    Prng rng(860 + dc);
    TestSurface src(SurfaceShape{dc, 1500, 3});
    src.FillRandom(rng);
    for (bool clip : {false, true}) {
      TestSurface actual(SurfaceShape{dc, 5000, 5}), expected(SurfaceShape{dc, 5000, 5});
      actual.FillRandom(rng);
      expected.CopyFrom(actual);
      if (clip) actual.desc.clipLeft = expected.desc.clipLeft = 777;
      if (clip) pixel::StretchRectClipped(actual.d(), -3, 0, src.d(), 0, 0, 5003, 5, 1500, 3);
      else pixel::StretchRect(actual.d(), 0, 0, src.d(), 0, 0, 5000, 5, 1500, 3);
      pixel::ReferenceStretchRectClipped(expected.d(), clip ? -3 : 0, 0, src.d(), 0, 0, clip ? 5003 : 5000, 5, 1500, 3);
      EXPECT_TRUE(SameBuffer(actual, expected)) << (clip ? "clipped" : "whole");
    }
  }
}

// Rows halved and doubled four pixels at a time: exact and odd sizes, clipped spans starting
// on even and odd columns, and a source row that ends at a guard page (a 2:1 map over 2n-1
// pixels must not read the pixel after the last).
TEST(Stretch, HalvedAndDoubledRowsMatchReference) {
  struct Case {
    int32_t sw, dw, clipLeft;
  };
  const Case cases[] = {{32, 16, 0}, {34, 17, 0}, {33, 17, 0}, {31, 16, 0}, {90, 45, 5}, {90, 45, 6},
                        {16, 32, 0}, {9, 18, 0}, {21, 42, 3}, {21, 42, 4}, {40, 80, 79}};
  Prng rng(871);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sw << " -> " << c.dw << " clipped from " << c.clipLeft);
    TestSurface src(SurfaceShape{4, c.sw, 1, false, 0, true});
    src.FillRandom(rng);
    TestSurface actual(SurfaceShape{4, c.dw, 3}), expected(SurfaceShape{4, c.dw, 3});
    actual.FillRandom(rng);
    expected.CopyFrom(actual);
    actual.desc.clipLeft = expected.desc.clipLeft = c.clipLeft;
    if (c.clipLeft > 0) pixel::StretchRectClipped(actual.d(), 0, 0, src.d(), 0, 0, c.dw, 3, c.sw, 1);
    else pixel::StretchRect(actual.d(), 0, 0, src.d(), 0, 0, c.dw, 3, c.sw, 1);
    pixel::ReferenceStretchRectClipped(expected.d(), 0, 0, src.d(), 0, 0, c.dw, 3, c.sw, 1);
    EXPECT_TRUE(SameBuffer(actual, expected));
  }
}

TEST(Stretch, OptimizedMatchesReference) {
  for (int32_t dc = 0; dc < 5; ++dc) {
    const SeedList seeds(800 + static_cast<uint64_t>(dc), 150);
    for (int i = 0; i < seeds.size(); ++i) {
      KORVO_SEED_TRACE(seeds[i]);
      SCOPED_TRACE(::testing::Message() << "depth class " << dc);
      Prng rng(seeds[i]);
      TestSurface src(RandomShape(rng, dc));
      SurfaceShape dshape = RandomShape(rng, dc);
      dshape.height += rng.Range(0, 30);
      TestSurface actual(dshape), expected(dshape);
      src.FillRandom(rng);
      actual.FillRandom(rng);
      expected.CopyFrom(actual);
      const Area s = RandomArea(rng, src.desc, src.desc.width, src.desc.height);
      const SurfaceDesc& d = actual.desc;
      // Destination sizes: 1 pixel, up to 4 times, or down; rectangles may stick out.
      auto size = [&](int32_t from, int32_t limit) {
        if (rng.Chance(10)) return 1;
        if (rng.Chance(10)) return from;
        if (rng.Chance(15)) return rng.Chance(50) ? std::max(1, from / 2) : from * 2;
        return rng.Range(1, std::max(1, std::min(limit, from * 4)));
      };
      const int32_t dw = size(s.width, d.width * 2), dh = size(s.height, d.height * 2);
      const bool clip = rng.Chance(60);
      int32_t dx, dy;
      if (clip) {
        actual.desc.clipLeft = expected.desc.clipLeft = rng.Range(0, d.width - 1);
        actual.desc.clipTop = expected.desc.clipTop = rng.Range(0, d.height - 1);
        actual.desc.clipRight = expected.desc.clipRight = rng.Range(d.clipLeft + 1, d.width);
        actual.desc.clipBottom = expected.desc.clipBottom = rng.Range(d.clipTop + 1, d.height);
        dx = rng.Range(-dw, d.width);
        dy = rng.Range(-dh, d.height);
      } else {
        if (dw > d.width || dh > d.height) continue;
        dx = rng.Range(0, d.width - dw);
        dy = rng.Range(0, d.height - dh);
      }
      SCOPED_TRACE(src.Describe() + " " + AreaText(s) + " -> " + actual.Describe() + " at " + std::to_string(dx) +
                   "," + std::to_string(dy) + " " + std::to_string(dw) + "x" + std::to_string(dh) +
                   (clip ? " clipped" : ""));
      if (clip) pixel::StretchRectClipped(actual.d(), dx, dy, src.d(), s.x, s.y, dw, dh, s.width, s.height);
      else pixel::StretchRect(actual.d(), dx, dy, src.d(), s.x, s.y, dw, dh, s.width, s.height);
      pixel::ReferenceStretchRectClipped(expected.d(), dx, dy, src.d(), s.x, s.y, dw, dh, s.width, s.height);
      EXPECT_TRUE(SameBuffer(actual, expected));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace korvo::test
