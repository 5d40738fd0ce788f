// The fill, copy, blend and scan kernels on small hand-made surfaces, on every path
// (references included) and reached the way surfaces reach them: through GetKernelTable and
// the direct routines, with the path selected by the test-only switch.
#include <gtest/gtest.h>

#include <vector>

#include "korvos/pixel/kernels.h"
#include "pixel/direct.h"
#include "pixel/kernel_sets.h"
#include "random_cases.h"

namespace korvo::test {
namespace {

using pixel::KernelPath;

// Runs each test once for every path in the parameter list. The path is a process-wide choice, so
// the fixture sets it before the test and undoes it afterwards.
class KernelEdge : public ::testing::TestWithParam<KernelPath> {
 protected:
  void SetUp() override {
    // Skipping keeps the suite usable where the processor lacks a path. GoogleTest does not run
    // the test body after a skip in SetUp.
    if (!pixel::SelectKernelPath(GetParam())) GTEST_SKIP() << "path not available on this processor";
  }
  // Runs after failed and skipped tests too, so the chosen path does not leak into the tests that
  // follow.
  void TearDown() override { pixel::UseReferenceKernels(false); }
  // Looks the table up on each call and stores no pointer, so the result follows the path chosen
  // in SetUp.
  static const PixelKernelTable* T(int32_t depthClass) { return GetKernelTable(depthClass); }
};

// All four bytes are equal, so a pixel of any size reads as a run of 0xA5 and does not depend on
// which bytes of the value are stored.
constexpr uint32_t kSentinel = 0xA5A5A5A5;

void FillSentinel(TestSurface& s) {
  for (int32_t y = 0; y < s.desc.height; ++y)
    for (int32_t x = 0; x < s.desc.width; ++x) s.Set(x, y, kSentinel);
}

uint32_t SentinelOf(const TestSurface& s) {
  // Get returns just the bytes a pixel has, so the sentinel is cut to that size: two bytes give
  // 0xA5A5. Four bytes are handled apart because shifting a 32-bit value by 32 is undefined.
  return s.desc.bytesPerPixel == 4 ? kSentinel : kSentinel & ((1u << (8 * s.desc.bytesPerPixel)) - 1);
}

// Every pixel inside the rectangle has `inside`, every other one the sentinel.
void ExpectRect(const TestSurface& s, int32_t x0, int32_t y0, int32_t w, int32_t h, uint32_t inside) {
  for (int32_t y = 0; y < s.desc.height; ++y)
    for (int32_t x = 0; x < s.desc.width; ++x) {
      // The right and bottom edges are exclusive: x0 1 with width 3 covers columns 1 to 3.
      const bool in = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
      ASSERT_EQ(s.Get(x, y), in ? inside : SentinelOf(s)) << "pixel " << x << "," << y;
    }
}

TEST_P(KernelEdge, FillWritesExactlyTheRectangle) {
  struct Case {
    int32_t depthClass, width;
    uint32_t colour, native;
  };
  // Colours have red in the low byte, native pixels have it at the top. 0x00123456 is red 0x56,
  // green 0x34, blue 0x12; in 16 bits these become 10, 13 and 2, and 10 << 11 | 13 << 5 | 2 is
  // 0x51A2.
  const Case cases[] = {
      {1, 3, 0x00FFFFFF, 0x7FFF}, {2, 3, 0x0000FF00, 0x07E0}, {2, 1, 0x00F8FCF8, 0xFFFF},
      {3, 1, 0x00112233, 0x332211}, {3, 2, 0x00112233, 0x332211}, {3, 17, 0x00ABCDEF, 0xEFCDAB},
      {4, 5, 0x00112233, 0x00332211},  // fourth byte 0
      {0, 7, 0x1234567F, 0x7F},         // 8 bits: the index as given
      {2, 37, 0x00123456, 0x51A2},      // long enough for whole registers and a tail
  };
  for (const Case& c : cases) {
    // The expected pixels are the same with and without the flag, so it must make no difference to
    // a fill.
    for (int32_t flags : {0, SFLAG_MMX}) {
      for (bool bottomUp : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "class " << c.depthClass << " width " << c.width << " flags " << flags
                                          << (bottomUp ? " bottom-up" : ""));
        // Four extra columns and two extra rows leave a border around the fill at (1, 1): one
        // column on the left, three on the right and one row above and below, plus row padding.
        TestSurface s(SurfaceShape{c.depthClass, c.width + 4, 4, bottomUp, 2});
        s.desc.flags = flags;
        FillSentinel(s);
        T(c.depthClass)->FillBlock(s.d(), 1, 1, s.desc.pitch, c.width, 2, c.colour);
        ExpectRect(s, 1, 1, c.width, 2, c.native);
      }
    }
  }
}

TEST_P(KernelEdge, TransparentBlitComparesWholeNativePixels) {
  // 32 bits with transparent black: a pixel with only the fourth byte set is not black.
  TestSurface src(SurfaceShape{4, 3, 1}), dst(SurfaceShape{4, 3, 1});
  src.Set(0, 0, 0x01000000);
  // Equals the key in all four bytes, so this is the one pixel that must leave the destination at
  // 0x77777777.
  src.Set(1, 0, 0x00000000);
  src.Set(2, 0, 0x00FFFFFF);
  for (int x = 0; x < 3; ++x) dst.Set(x, 0, 0x77777777);
  T(4)->BlitTransparent(dst.d(), 0, 0, src.d(), 0, 0, 3, 1);
  EXPECT_EQ(dst.Get(0, 0), 0x01000000u);
  EXPECT_EQ(dst.Get(1, 0), 0x77777777u);
  EXPECT_EQ(dst.Get(2, 0), 0x00FFFFFFu);
  // 15 bits: bit 15 takes part in the comparison.
  TestSurface s15(SurfaceShape{1, 2, 1}), d15(SurfaceShape{1, 2, 1});
  s15.desc.transparentNative = 0x001F;
  s15.Set(0, 0, 0x001F);
  // The same 15-bit colour as the key, but with bit 15 set, so it counts as visible and is copied
  // with that bit intact.
  s15.Set(1, 0, 0x801F);
  T(1)->BlitTransparent(d15.d(), 0, 0, s15.d(), 0, 0, 2, 1);
  EXPECT_EQ(d15.Get(0, 0), 0u);
  EXPECT_EQ(d15.Get(1, 0), 0x801Fu);
}

TEST_P(KernelEdge, OpaqueBlitCopiesFourthBytes) {
  TestSurface src(SurfaceShape{4, 4, 2, true}), dst(SurfaceShape{4, 6, 3});
  Prng rng(8);
  src.FillRandom(rng);
  FillSentinel(dst);
  // Copies source columns 1 to 3 of both rows to columns 2 to 4 of rows 1 and 2, from a bottom-up
  // surface to a top-down one. The check below therefore reads the source at (x - 1, y - 1).
  T(4)->BlitOpaque(dst.d(), 2, 1, src.d(), 1, 0, 3, 2);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 6; ++x) {
      const bool in = x >= 2 && x < 5 && y >= 1;
      EXPECT_EQ(dst.Get(x, y), in ? src.Get(x - 1, y - 1) : kSentinel) << x << "," << y;
    }
}

TEST_P(KernelEdge, ScansOfSmallSurfaces) {
  TestSurface s(SurfaceShape{0, 4, 4});
  FillSentinel(s);  // index 0xA5 everywhere, transparent index 0
  EXPECT_EQ(NoPixelTransparent(s.d()), 1);
  EXPECT_EQ(AllPixelsTransparent(s.d()), 0);
  // One transparent pixel in the last row is enough to change the answer, so the scan may not stop
  // before the end.
  s.Set(2, 3, 0);
  EXPECT_EQ(NoPixelTransparent(s.d()), 0);

  TestSurface t(SurfaceShape{2, 4, 4, true, 2});
  t.desc.transparentNative = 0x1234;
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) t.Set(x, y, 0x1234);
  Rect r{};
  EXPECT_EQ(AllPixelsTransparent(t.d()), 1);
  EXPECT_EQ(OpaqueBounds(t.d(), &r), 1);
  // An all-transparent surface still returns 1, but its rectangle is inside out: left 3 lies
  // beyond right 1. A caller cannot tell an empty result from the return value.
  EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}), (std::vector<int32_t>{3, 3, 1, 1}));
  t.Set(2, 1, 0x1235);
  EXPECT_EQ(AllPixelsTransparent(t.d()), 0);
  EXPECT_EQ(OpaqueBounds(t.d(), &r), 1);
  // Right and bottom are exclusive, so the single visible pixel at (2, 1) gives 2, 1, 3, 2.
  EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}), (std::vector<int32_t>{2, 1, 3, 2}));
  t.Set(0, 3, 0x0034);  // differs in the high byte only
  EXPECT_EQ(OpaqueBounds(t.d(), &r), 1);
  // The second pixel at (0, 3) stretches the bounds to the left edge and the last row, while top 1
  // and right 3 still come from the first.
  EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}), (std::vector<int32_t>{0, 1, 3, 4}));

  Rect untouched{9, 9, 9, 9};
  TestSurface empty(SurfaceShape{4, 1, 1});
  // With no width there is nothing to scan: the result is 0 and the caller's rectangle keeps its
  // old values.
  empty.desc.width = 0;
  EXPECT_EQ(OpaqueBounds(empty.d(), &untouched), 0);
  EXPECT_EQ(untouched.left, 9);
}

TEST_P(KernelEdge, MirrorRowsSwapsAroundTheMiddle) {
  for (int32_t dc = 0; dc < 5; ++dc) {
    SCOPED_TRACE(::testing::Message() << "class " << dc);
    TestSurface s(SurfaceShape{dc, 5, 2});
    for (int32_t x = 0; x < 5; ++x) {
      // The values stay below 256 so that they fit an 8-bit pixel and the same numbers work at
      // every depth.
      s.Set(x, 0, 10 + x);
      s.Set(x, 1, 20 + x);
    }
    T(dc)->MirrorRows(s.d(), 0, 0, s.desc.pitch, 2, 1);  // width 2: the two swap
    T(dc)->MirrorRows(s.d(), 2, 1, s.desc.pitch, 3, 1);  // width 3: the middle stays
    EXPECT_EQ(s.Get(0, 0), 11u);
    EXPECT_EQ(s.Get(1, 0), 10u);
    EXPECT_EQ(s.Get(2, 0), 12u);
    EXPECT_EQ(s.Get(2, 1), 24u);
    EXPECT_EQ(s.Get(3, 1), 23u);
    EXPECT_EQ(s.Get(4, 1), 22u);
    // Lies beside the mirrored part of row 1 and must keep its value.
    EXPECT_EQ(s.Get(1, 1), 21u);
  }
}

TEST_P(KernelEdge, FlipRowsKeepsTheMiddleRow) {
  TestSurface s(SurfaceShape{3, 3, 5, true});
  // Each row has its own value in all three bytes and the column is added on top, so a pixel from
  // a wrong row or column can be recognised. The largest value is 0x040406.
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 3; ++x) s.Set(x, y, 0x010101u * static_cast<uint32_t>(y) + static_cast<uint32_t>(x));
  FlipRows(s.d(), 1, 1, s.desc.pitch, 2, 3, 2 * 3);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 3; ++x) {
      // Rows 1 to 3 are flipped, so row y comes from 1 + 3 - y: row 1 from 3, row 3 from 1, and
      // row 2 from itself. Column 0 is outside the area and stays.
      const int32_t from = (x >= 1 && y >= 1 && y <= 3) ? 4 - y : y;
      EXPECT_EQ(s.Get(x, y), 0x010101u * static_cast<uint32_t>(from) + static_cast<uint32_t>(x)) << x << "," << y;
    }
}

TEST_P(KernelEdge, MoveBlockOverlapsInEveryDirection) {
  struct Move {
    int32_t dx, dy, sx, sy;
  };
  // A 3 x 3 block moved right, left, up, down, nowhere and diagonally. Every target overlaps its
  // source, so one fixed copying order cannot serve all of them.
  const Move moves[] = {{2, 1, 1, 1}, {1, 1, 2, 1}, {1, 0, 1, 1}, {1, 2, 1, 1}, {0, 0, 1, 1}, {2, 2, 1, 1}};
  for (const Move& m : moves) {
    SCOPED_TRACE(::testing::Message() << "from " << m.sx << "," << m.sy << " to " << m.dx << "," << m.dy);
    TestSurface s(SurfaceShape{2, 6, 5});
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 6; ++x) s.Set(x, y, static_cast<uint32_t>(100 * y + x));
    MoveBlock(s.d(), m.dx, m.dy, m.sx, m.sy, 3, 3);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 6; ++x) {
        const bool in = x >= m.dx && x < m.dx + 3 && y >= m.dy && y < m.dy + 3;
        // Expects the values from before the move. For the move from (1, 1) to (2, 1), pixel (4,
        // 1) must hold 103 from (3, 1); copying pixel by pixel from the left would have spread 101
        // along the row.
        const uint32_t expected =
            in ? static_cast<uint32_t>(100 * (y - m.dy + m.sy) + (x - m.dx + m.sx)) : static_cast<uint32_t>(100 * y + x);
        ASSERT_EQ(s.Get(x, y), expected) << x << "," << y;
      }
  }
}

TEST_P(KernelEdge, ReplaceColourMatchesPackedValues) {
  // (7, 3, 7) and black both pack to 0 in 16 bits.
  TestSurface s(SurfaceShape{2, 3, 1});
  s.Set(0, 0, 0);
  s.Set(1, 0, 0x0001);
  s.Set(2, 0, 0);
  // The old colour is packed before the comparison, so asking for (7, 3, 7) replaces the black
  // pixels as well, while 0x0001 is a different packed value and stays.
  T(2)->ReplaceColourPixels(s.d(), 0, 0, 3, 1, 6, 0x00FFFFFF, MakeRGB(7, 3, 7));
  EXPECT_EQ(s.Get(0, 0), 0xFFFFu);
  EXPECT_EQ(s.Get(1, 0), 0x0001u);
  EXPECT_EQ(s.Get(2, 0), 0xFFFFu);
  // 32 bits compare the whole word: a fourth byte keeps a pixel from matching.
  TestSurface w(SurfaceShape{4, 2, 1});
  w.Set(0, 0, 0x00332211);
  w.Set(1, 0, 0x01332211);
  // The colour 0x00112233 is searched for as the native value 0x00332211. The new colour 1 has its
  // red in the low byte and is written as 0x00010000.
  T(4)->ReplaceColourPixels(w.d(), 0, 0, 2, 1, 8, 0x00000001, 0x00112233);
  EXPECT_EQ(w.Get(0, 0), 0x00010000u);
  EXPECT_EQ(w.Get(1, 0), 0x01332211u);
  // 8 bits: indices.
  TestSurface i8(SurfaceShape{0, 3, 1});
  i8.Set(1, 0, 4);
  // The byte count of the row is 0 here, and the pixel must still be replaced, so the 8-bit kernel
  // has to go by the width.
  T(0)->ReplaceColourPixels(i8.d(), 0, 0, 3, 1, 0, 9, 4);
  EXPECT_EQ(i8.Get(1, 0), 9u);
  EXPECT_EQ(i8.Get(0, 0), 0u);
}

struct BlendLog {
  std::vector<std::pair<RGBColour, RGBColour>> calls;
  RGBColour result = 0;
};

// The blend callback receives the destination colour first and the source colour second. It notes
// both and returns a fixed result, so what lands in the surface depends on the kernel's packing
// alone. The log travels as an integer and must outlive the blit.
RGBColour Record(RGBColour d, RGBColour s, uintptr_t user) {
  auto* log = reinterpret_cast<BlendLog*>(user);
  log->calls.emplace_back(d, s);
  return log->result;
}

TEST_P(KernelEdge, BlendBlitsCallOncePerPixelWithDestinationPaletteColours) {
  TestPalette dstPalette, srcPalette;
  dstPalette.Set(1, 10, 20, 30);
  dstPalette.Set(2, 40, 50, 60);
  dstPalette.Set(3, 70, 80, 90);
  // These source palette colours appear in no expectation: source indices are looked up in the
  // destination's palette, so index 1 reaches the callback as (10, 20, 30).
  srcPalette.Set(1, 200, 200, 200);
  srcPalette.Set(2, 201, 201, 201);
  TestSurface src(SurfaceShape{0, 2, 2}, srcPalette.get()), dst(SurfaceShape{0, 2, 2}, dstPalette.get());
  src.Set(0, 0, 1);
  src.Set(1, 0, 2);
  src.Set(0, 1, 0);  // transparent index
  src.Set(1, 1, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) dst.Set(x, y, 3);
  BlendLog log;
  // Equals entry 2 of the destination palette, so each blended pixel must be stored as index 2.
  log.result = MakeRGB(40, 50, 60);
  T(0)->BlitOpaqueBlend(dst.d(), 0, 0, src.d(), 0, 0, 2, 2, Record, reinterpret_cast<uintptr_t>(&log));
  // The opaque blit also calls back for the transparent index, in row order: the third call is
  // pixel (0, 1), whose index 0 arrives as black.
  ASSERT_EQ(log.calls.size(), 4u);
  EXPECT_EQ(log.calls[0], std::make_pair(MakeRGB(70, 80, 90), MakeRGB(10, 20, 30)));
  EXPECT_EQ(log.calls[2].second, 0u);
  EXPECT_EQ(dst.Get(0, 1), 2u);
  log.calls.clear();
  T(0)->BlitTransparentBlend(dst.d(), 0, 0, src.d(), 0, 0, 2, 2, Record, reinterpret_cast<uintptr_t>(&log));
  // One of the four source pixels has the transparent index 0, and no call is made for it.
  EXPECT_EQ(log.calls.size(), 3u);

  // 16 bits pack the result by truncation without the zero rule; 32 bits write a zero
  // fourth byte.
  TestSurface s16(SurfaceShape{2, 1, 1}), d16(SurfaceShape{2, 1, 1});
  s16.Set(0, 0, 0xFFFF);
  // All three channels vanish when cut to 5-6-5, so the pixel becomes 0. ConvertRows would write 1
  // for the same colour.
  log.result = MakeRGB(7, 3, 7);
  T(2)->BlitOpaqueBlend(d16.d(), 0, 0, s16.d(), 0, 0, 1, 1, Record, reinterpret_cast<uintptr_t>(&log));
  EXPECT_EQ(d16.Get(0, 0), 0u);
  EXPECT_EQ(log.calls.back().second, 0x00F8FCF8u);
  TestSurface s32(SurfaceShape{4, 1, 1}), d32(SurfaceShape{4, 1, 1});
  // The fourth byte has no influence on the colour, but the word is not 0 and so does not match
  // the transparent value.
  s32.Set(0, 0, 0x10000001);
  d32.Set(0, 0, 0xFF000000);
  log.result = MakeRGB(1, 2, 3);
  T(4)->BlitTransparentBlend(d32.d(), 0, 0, s32.d(), 0, 0, 1, 1, Record, reinterpret_cast<uintptr_t>(&log));
  EXPECT_EQ(d32.Get(0, 0), 0x00010203u);
}

TEST_P(KernelEdge, ConversionRules) {
  struct Case {
    int32_t from, to;
    uint32_t source, expected;
  };
  TestPalette palette;
  palette.Set(1, 1, 2, 3);
  palette.Set(2, 0, 0, 0);
  palette.Set(3, 0x12, 0x34, 0x56);
  // Where widths differ, bits are dropped or filled with zeros: 15-bit white has green 31, which
  // becomes 62 of 63, hence 0xFFDF. Bit 15 of 0x8000 is no colour, so that pixel counts as black
  // and gives 0, not 1.
  const Case cases[] = {
      {0, 1, 1, 1}, {0, 2, 1, 1},              // (1,2,3) packs to 0: written as 1
      {0, 1, 2, 0}, {0, 2, 0, 0},              // black stays 0
      {0, 3, 3, 0x123456}, {0, 4, 3, 0x00123456},
      {2, 1, 0x0020, 1},                       // only the lowest green bit: 1, not 0
      {2, 1, 0xFFFF, 0x7FFF}, {1, 2, 0x7FFF, 0xFFDF}, {1, 2, 0x8000, 0},
      {4, 3, 0xFF123456, 0x123456}, {3, 4, 0x123456, 0x00123456},
      {4, 2, 0x00030303, 1}, {4, 2, 0x01000000, 0},  // the fourth byte is no colour
      {3, 1, 0x070707, 1}, {1, 4, 0x7FFF, 0x00F8F8F8}, {2, 3, 0xF800, 0xF80000},
      {4, 4, 0x81020304, 0x81020304},          // same depth: the pixel as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "class " << c.from << " -> " << c.to << " of 0x" << std::hex << c.source);
    // Every target here has more than 8 bits, so the destination needs no palette. The source
    // always gets one, though only the 8-bit sources look colours up in it.
    TestSurface src(SurfaceShape{c.from, 2, 1}, palette.get()), dst(SurfaceShape{c.to, 2, 1});
    src.Set(1, 0, c.source);
    dst.Set(0, 0, SentinelOf(dst));
    // Converts just the second pixel, with a row length of one destination pixel. The first holds
    // the sentinel and shows a write that starts too early.
    T(c.from)->ConvertRows(dst.d(), 1, 0, dst.desc.bytesPerPixel, src.d(), 1, 0, 1, 1);
    EXPECT_EQ(dst.Get(1, 0), c.expected);
    EXPECT_EQ(dst.Get(0, 0), SentinelOf(dst));
  }
  // Into 8 bits: 15/16-bit pixel 0 gives index 0; other colours their nearest index.
  TestSurface src(SurfaceShape{2, 2, 1}), dst(SurfaceShape{0, 2, 1}, palette.get());
  src.Set(0, 0, 0);
  // Red 2, green 13 and blue 10 combine to 0x11AA. Widened again, the colour is close to entry 3,
  // (0x12, 0x34, 0x56), but not equal, so index 3 comes from the nearest-colour search.
  src.Set(1, 0, 0x1000 | (0x34 >> 2) << 5 | (0x56 >> 3));  // (0x10, 0x34, 0x50)
  // A start value other than 0, so that the expected index 0 shows the black pixel was written and
  // not skipped.
  dst.Set(0, 0, 9);
  T(2)->ConvertRows(dst.d(), 0, 0, 2, src.d(), 0, 0, 2, 1);
  EXPECT_EQ(dst.Get(0, 0), 0u);
  EXPECT_EQ(dst.Get(1, 0), 3u);
}

// Lists all three paths whatever the processor offers; SetUp skips those it lacks. The name
// generator puts the path into each test's name, so a failure shows where it happened.
INSTANTIATE_TEST_SUITE_P(Paths, KernelEdge,
                         ::testing::Values(KernelPath::Reference, KernelPath::Baseline, KernelPath::Wide),
                         [](const ::testing::TestParamInfo<KernelPath>& info) { return PathName(info.param); });

}  // namespace
}  // namespace korvo::test
