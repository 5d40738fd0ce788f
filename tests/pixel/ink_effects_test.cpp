// The ink effects' defined results on chosen pixels, on every kernel path. Each case fills a
// 37-pixel row pair (long enough for whole registers and a partial one) with one source and
// one destination value and checks every destination pixel.
#include <gtest/gtest.h>

#include <vector>

#include "korvos/pixel/kernels.h"
#include "pixel/ink.h"
#include "pixel/kernel_sets.h"
#include "random_cases.h"

namespace korvo::test {
namespace {

using pixel::KernelPath;

// Puts the scalar reference first and the optimized paths after it, so the hand-computed results
// below are held against the reference as well. A wrong number in a table then fails on every
// path, while a kernel that differs fails on its own.
std::vector<KernelPath> AllPaths() {
  std::vector<KernelPath> paths = {KernelPath::Reference};
  for (KernelPath p : OptimizedPaths()) paths.push_back(p);
  return paths;
}

// 8 bits: a grey ramp (entry i is (i, i, i)) with pure red at 200, and an empty colour cache,
// so that a result colour (g, g, g) maps to index g.
struct GreyPalette {
  GreyPalette() {
    palette.Set(0, 0, 0, 0);
    for (int i = 1; i < 256; ++i) palette.Set(i, static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i));
    // Replaces the grey at 200, so (200, 200, 200) no longer has an exact entry. A new 8-bit case
    // must not expect index 200 as the result of a grey computation.
    palette.Set(200, 255, 0, 0);
  }
  TestPalette palette;
};

// Names for the transparent column of the table, which picks between BlitTransparentInk and
// BlitOpaqueInk.
constexpr bool kOpaque = false, kKeyed = true;

// One source value and one destination value with the pixel they must give. Depth classes 0 to 4
// are 8, 15, 16, 24 and 32 bits and index the kernel table directly.
struct EdgeCase {
  const char* what;
  int32_t depthClass;
  int32_t code;
  // For code 1 this is the destination's weight out of 128. Codes 6 and 12 carry that weight in
  // the top byte and a colour below it with red lowest: 0x40563412 is weight 64 and the colour
  // (0x12, 0x34, 0x56), which is 0x123456 as a 24-bit pixel.
  uint32_t param;
  bool transparent;
  // Sets SFLAG_MMX on the destination. In the transparent 32-bit blend this changes the result:
  // the fourth byte is blended when set and written as 0 when clear.
  bool packed;
  // Native pixel values, so palette indices at depth class 0. The key becomes the source surface's
  // transparent value; a keyed case that should draw needs a source different from it.
  uint32_t key, s, d, expected;
};

// Blends round down: 255 over 0 at weight 64 is 255 * 64 / 128 = 127, or 0x7F. The 16-bit add
// works on widened channels: 0xCB20 is red 200, green 100 and 0x6320 is red 96, green 100, so red
// 296 stops at 255 and green becomes 200, which packs to 0xFE40. Subtraction takes the source from
// the destination and stops at 0. Through the palette, 100 and 50 at weight 64 give grey 75, hence
// index 75.
const EdgeCase kEdgeCases[] = {
    {"semi-transparent k 0 gives the source", 4, 1, 0, kOpaque, false, 0, 0x00123456, 0x55ABCDEF, 0x00123456},
    {"semi-transparent k 128 gives the destination's colour", 4, 1, 128, kOpaque, true, 0, 0x00123456, 0x55ABCDEF,
     0x00ABCDEF},
    {"semi-transparent k 64, 255 over 0", 4, 1, 64, kOpaque, true, 0, 0x00FFFFFF, 0, 0x007F7F7F},
    {"semi-transparent k 64, 255 over 0, 24-bit", 3, 1, 64, kKeyed, false, 1, 0xFFFFFF, 0, 0x7F7F7F},
    {"semi-transparent 15-bit white over black", 1, 1, 64, kOpaque, false, 0, 0x7FFF, 0, 0x3DEF},
    {"semi-transparent 15-bit, packed, transparent blit", 1, 1, 64, kKeyed, true, 0, 0x7FFF, 0, 0x3DEF},
    {"semi-transparent 8-bit through the palette", 0, 1, 64, kKeyed, false, 0, 100, 50, 75},
    {"weights above 128 act as 128", 4, 1, 200, kOpaque, false, 0, 0x00123456, 0x00ABCDEF, 0x00ABCDEF},
    {"packed transparent blit blends the fourth byte", 4, 1, 64, kKeyed, true, 0, 0xFFFFFFFF, 0, 0x7F7F7F7F},
    {"unpacked transparent blit writes fourth byte 0", 4, 1, 64, kKeyed, false, 0, 0xFFFFFFFF, 0, 0x007F7F7F},
    {"opaque blit writes fourth byte 0 in both sets", 4, 1, 64, kOpaque, true, 0, 0xFFFFFFFF, 0, 0x007F7F7F},
    {"invert 8-bit is 255 - index", 0, 2, 0, kOpaque, false, 0, 0x12, 0x99, 0xED},
    {"invert 15-bit sets bit 15", 1, 2, 0, kKeyed, false, 0, 0x1234, 0, 0xEDCB},
    {"invert 32-bit pixel form keeps the fourth byte", 4, 2, 0, kKeyed, true, 0, 0x5A123456, 0, 0x5AEDCBA9},
    {"invert 32-bit row form inverts all four bytes", 4, 2, 0, kOpaque, true, 0, 0x5A123456, 0, 0xA5EDCBA9},
    {"XOR 32-bit includes the fourth bytes", 4, 3, 0, kOpaque, false, 0, 0x80000000, 0x01000000, 0x81000000},
    {"XOR 32-bit transparent blit", 4, 3, 0, kKeyed, true, 0, 0x80000000, 0x01000000, 0x81000000},
    {"AND 8-bit indices", 0, 4, 0, kOpaque, false, 0, 0xF0, 0x3C, 0x30},
    {"OR 16-bit words", 2, 5, 0, kKeyed, false, 0, 0x0F00, 0x00F0, 0x0FF0},
    {"AND-NOT 24-bit", 3, 8, 0, kOpaque, false, 0, 0x00FF00, 0x123456, 0x120056},
    {"add saturates one channel only, 24-bit", 3, 9, 0, kOpaque, false, 0, 0x0A64C8, 0x0A6464, 0x14C8FF},
    {"add saturates one channel only, 32-bit", 4, 9, 0, kKeyed, false, 0, 0x000A64C8, 0x330A6464, 0x0014C8FF},
    {"add 16-bit: red saturates, green 100 + 100", 2, 9, 0, kOpaque, true, 0, 0xCB20, 0x6320, 0xFE40},
    {"add 8-bit through the palette", 0, 9, 0, kOpaque, false, 0, 100, 50, 150},
    {"subtract: 50 - 80 is 0, 80 - 50 is 30", 4, 11, 0, kOpaque, false, 0, 0x00503200, 0xAA325007, 0x00001E07},
    {"subtract 8-bit", 0, 11, 0, kKeyed, false, 0, 50, 80, 30},
    {"grey of pure red, 24-bit", 3, 10, 0, kOpaque, false, 0, 0xFF0000, 0x123456, 0x4F4F4F},
    {"grey of pure green, 32-bit", 4, 10, 0, kKeyed, false, 0, 0x0000FF00, 0x12345678, 0x008F8F8F},
    {"grey of pure blue, 24-bit", 3, 10, 0, kKeyed, true, 0, 0x0000FF, 0, 0x1F1F1F},
    {"grey of 15-bit red (248)", 1, 10, 0, kOpaque, false, 0, 0x7C00, 0x1234, 0x2529},
    {"grey of a palette red", 0, 10, 0, kOpaque, false, 0, 200, 17, 79},
    {"blend background: destination at the key takes the colour, 16-bit", 2, 6, 0x4000FC00, kKeyed, false, 0xF81F, 0,
     0xF81F, 0x03E0},
    {"blend background: other destinations blend as themselves", 2, 6, 0x4000FC00, kOpaque, true, 0xF81F, 0, 0x001F,
     0x000F},
    {"blend background 32-bit: the key compares whole words", 4, 6, 0x40404040, kOpaque, false, 0x00FF00FF, 0,
     0x00FF00FF, 0x00202020},
    {"blend background 32-bit: another fourth byte is no key", 4, 6, 0x40404040, kKeyed, true, 0x00FF00FF, 0,
     0x01FF00FF, 0x007F007F},
    {"blend background 8-bit: index 0 takes the colour", 0, 6, 0x40323232, kKeyed, false, 100, 180, 0, 115},
    {"blend background 8-bit: the source key is no background", 0, 6, 0x40323232, kKeyed, false, 100, 180, 100,
     140},
    {"blend background 8-bit opaque blit leaves the destination", 0, 6, 0x40323232, kOpaque, false, 100, 180, 0, 0},
    {"keep colour 8-bit", 0, 12, 0x40646464, kKeyed, false, 0, 180, 100, 100},
    {"keep colour 8-bit blends other colours", 0, 12, 0x40646464, kKeyed, true, 0, 180, 50, 115},
    {"keep colour 8-bit opaque blit leaves the destination", 0, 12, 0x40646464, kOpaque, false, 0, 180, 50, 50},
    {"keep colour 15-bit ignores bit 15", 1, 12, 0x400000F8, kKeyed, false, 0, 0, 0xFC00, 0xFC00},
    {"keep colour 16-bit at its precision", 2, 12, 0x400000FF, kOpaque, false, 0, 0, 0xF800, 0xF800},
    {"keep colour 24-bit", 3, 12, 0x40563412, kOpaque, true, 0, 0, 0x123456, 0x123456},
    {"keep colour 32-bit ignores the fourth byte", 4, 12, 0x40563412, kKeyed, true, 0, 0, 0x80123456, 0x80123456},
    {"keep colour 32-bit blends other colours", 4, 12, 0x40563412, kOpaque, false, 0, 0, 0x00123457, 0x00091A2B},
    {"keep colour weight above 128 acts as 128", 4, 12, 0xFF000000, kOpaque, false, 0, 0x00123456, 0x00ABCDEF,
     0x00ABCDEF},
    {"transparent source pixels are skipped", 2, 9, 0, kKeyed, false, 0x1234, 0x1234, 0x4321, 0x4321},
    {"code 7 draws as the plain copy", 4, 7, 0, kOpaque, false, 0, 0x11223344, 0, 0x11223344},
    {"code 7 draws as the plain transparent copy", 2, 7, 0, kKeyed, false, 0x1234, 0x1234, 0x4321, 0x4321},
};

// Writes through Set, which addresses pixels by coordinates, so the same loop serves top-down and
// bottom-up surfaces.
void FillWith(TestSurface& s, uint32_t v) {
  for (int32_t y = 0; y < s.desc.height; ++y)
    for (int32_t x = 0; x < s.desc.width; ++x) s.Set(x, y, v);
}

SurfaceShape RowPair(int32_t dc, bool bottomUp) {
  SurfaceShape shape;
  shape.depthClass = dc;
  // 37 pixels take 37, 74, 111 or 148 bytes at the four pixel sizes. None is a multiple of 16, so
  // a loop over 16-byte registers has a tail to handle at every depth.
  shape.width = 37;
  shape.height = 2;
  shape.padding = 3;
  shape.bottomUp = bottomUp;
  return shape;
}

TEST(InkEffects, DefinedResults) {
  for (KernelPath path : AllPaths()) {
    for (const EdgeCase& c : kEdgeCases) {
      SCOPED_TRACE(::testing::Message() << PathName(path) << " path: " << c.what);
      // Built anew for each case, because results written to 8 bits go through the colour cache
      // and entries left by one case could otherwise influence the next.
      GreyPalette grey;
      TestSurface src(RowPair(c.depthClass, false), grey.palette.get());
      // The destination is bottom-up while the source is top-down, so the blit has to step through
      // the two surfaces with pitches of opposite sign.
      TestSurface dst(RowPair(c.depthClass, true), grey.palette.get());
      src.desc.transparentNative = static_cast<int32_t>(c.key);
      dst.desc.flags = c.packed ? SFLAG_MMX : 0;
      FillWith(src, c.s);
      FillWith(dst, c.d);
      // Takes the table of the path directly, without switching the active path, so no global
      // state has to be restored afterwards.
      const PixelKernelTable& t = pixel::PathTables(path)[c.depthClass];
      (c.transparent ? t.BlitTransparentInk : t.BlitOpaqueInk)(dst.d(), 0, 0, src.d(), 0, 0, 37, 2, c.code, c.param);
      for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 37; ++x)
          ASSERT_EQ(dst.Get(x, y), c.expected) << std::hex << "at " << x << ", " << y;
    }
  }
}

// Run applies the effect with the source's transparent colour as every source pixel; with a
// zero transparent colour the effects whose result is the destination leave it as it is (the
// fourth byte and bit 15 included), and AND clears it.
TEST(InkEffects, RunOverTransparentColour) {
  // The expected value is the ink applied to the key and d. Inverting the key 0x00FF00FF gives
  // 0xFF00FF00 whatever the destination holds, and adding the key 0x010101 to 0x101010 gives
  // 0x111111. In the last two rows codes 6 and 12 leave an 8-bit destination alone, even with the
  // non-zero key 5.
  const struct {
    int32_t depthClass, code;
    uint32_t key, d, expected;
  } cases[] = {
      {4, 3, 0, 0x80123456, 0x80123456}, {4, 5, 0, 0x80123456, 0x80123456}, {4, 8, 0, 0x80123456, 0x80123456},
      {4, 9, 0, 0x80123456, 0x80123456}, {4, 11, 0, 0x80123456, 0x80123456}, {1, 9, 0, 0x8123, 0x8123},
      {1, 11, 0, 0x8123, 0x8123},        {4, 4, 0, 0x80123456, 0},          {2, 4, 0, 0x1234, 0},
      {4, 2, 0x00FF00FF, 0, 0xFF00FF00}, {2, 2, 0, 0x1234, 0xFFFF},         {3, 9, 0x010101, 0x101010, 0x111111},
      {4, 4, 0x00FF00FF, 0xFF123456, 0x00120056}, {0, 6, 0, 7, 7},          {0, 12, 5, 7, 7},
  };
  for (KernelPath path : AllPaths()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << PathName(path) << " path, depth class " << c.depthClass << ", ink "
                                        << c.code << std::hex << ", key 0x" << c.key << ", d 0x" << c.d);
      GreyPalette grey;
      TestSurface src(RowPair(c.depthClass, false), grey.palette.get());
      TestSurface dst(RowPair(c.depthClass, false), grey.palette.get());
      // The source surface gets no pixels in this test; its transparent value is the input that
      // the cases vary.
      src.desc.transparentNative = static_cast<int32_t>(c.key);
      FillWith(dst, c.d);
      for (bool packed : {false, true}) {
        const pixel::InkRoutines* r = pixel::PathInkRoutines(path, c.depthClass, c.code, packed);
        // Has to stop the test on null, since the routines are called through this pointer just
        // below.
        ASSERT_NE(r, nullptr);
        pixel::InkState st;
        // The state is set up from both surfaces and the parameter, then passed to Init and
        // finally to Run, in that order. The parameter 0x40000000 is weight 64 with black for the
        // codes that read it.
        pixel::InkStateSetup(&st, dst.d(), src.d(), 0x40000000);
        r->Init(&st);
        // Run gets a pixel address and a count instead of coordinates. It covers row 0 alone,
        // which is why the check below looks at no other row.
        r->Run(&st, dst.desc.PixelAddress(0, 0), 37);
        for (int32_t x = 0; x < 37; ++x) ASSERT_EQ(dst.Get(x, 0), c.expected) << "at " << x;
        // Run changes the destination in place, so the starting value is restored before the other
        // packed setting runs.
        FillWith(dst, c.d);
      }
    }
  }
}

// GetInkRoutines hands out the routines of the path the tables use, so that blits built on
// them follow a switch to the references; codes without an effect have none.
TEST(InkEffects, RoutineLookup) {
  // Read before the switch, since switching the references off again is expected to return to
  // exactly this path.
  const KernelPath startup = pixel::ActiveKernelPath();
  pixel::UseReferenceKernels(true);
  EXPECT_EQ(pixel::GetInkRoutines(4, 1, true), pixel::PathInkRoutines(KernelPath::Reference, 4, 1, true));
  pixel::UseReferenceKernels(false);
  EXPECT_EQ(pixel::GetInkRoutines(4, 1, true), pixel::PathInkRoutines(startup, 4, 1, true));
  // Without this the two equalities above would prove little: they would also hold if both paths
  // shared one set of routines. It requires that the startup path is not the reference itself.
  EXPECT_NE(pixel::PathInkRoutines(startup, 4, 1, true), pixel::PathInkRoutines(KernelPath::Reference, 4, 1, true));

  for (KernelPath path : AllPaths()) {
    // Values on both sides of the valid codes 1 to 12, one far outside, and the gap at 7, which
    // the blits draw as a plain copy.
    for (int32_t code : {-1, 0, 7, 13, 4096}) {
      for (int32_t dc = 0; dc < 5; ++dc) {
        EXPECT_EQ(pixel::PathInkRoutines(path, dc, code, true), nullptr) << code;
        EXPECT_EQ(pixel::PathInkRoutines(path, dc, code, false), nullptr) << code;
      }
    }
    // Code 1 is valid, so the null result must come from the depth class, one past the last.
    EXPECT_EQ(pixel::PathInkRoutines(path, 5, 1, false), nullptr);
  }
}

}  // namespace
}  // namespace korvo::test
