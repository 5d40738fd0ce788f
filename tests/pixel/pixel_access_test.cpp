// Packing and unpacking through the single-pixel kernels (slots 0 and 1).
#include <gtest/gtest.h>

#include "korvos/pixel/kernels.h"
#include "support/test_surface.h"

namespace korvo::test {
namespace {

struct ReadCase {
  int32_t depthClass;
  uint32_t native;
  RGBColour expected;
};

TEST(PixelAccess, ReadPixelUnpacksWithLowBitsZero) {
  const ReadCase cases[] = {
      {1, 0x7FFF, 0x00F8F8F8},  // 5-bit 31 reads 248, not 255
      {2, 0xFFFF, 0x00F8FCF8},
      {1, 0x8000, 0x00000000},  // bit 15 of a 15-bit pixel is no colour
      {2, 0x0020, 0x00000400},  // lowest green bit: green 4
      {3, 0x332211, 0x00112233},  // memory order blue, green, red
      {4, 0x80332211, 0x00112233},  // the fourth byte is dropped
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "class " << c.depthClass << " native 0x" << std::hex << c.native);
    TestSurface s(SurfaceShape{c.depthClass, 2, 2});
    s.Set(1, 1, c.native);
    EXPECT_EQ(GetKernelTable(c.depthClass)->ReadPixel(s.d(), 1, 1), c.expected);
  }
}

struct WriteCase {
  int32_t depthClass;
  uint32_t before;  // native value already in the pixel
  RGBColour colour;
  uint32_t expected;
};

TEST(PixelAccess, WritePixelPacksByTruncation) {
  const WriteCase cases[] = {
      {1, 0, 0x00FFFFFF, 0x7FFF},
      {2, 0, 0x00FFFFFF, 0xFFFF},
      {2, 0, 0x0000FF00, 0x07E0},
      {2, 0, 0x00070307, 0x0000},     // truncation, and no zero rule for a written pixel
      {1, 0, 0xFF0000FF, 0x7C00},     // bits 24-31 take no part
      {3, 0, 0x00112233, 0x332211},   // memory bytes 0x11 (blue), 0x22, 0x33 (red)
      {4, 0x80000000, 0x00112233, 0x80332211},  // the fourth byte keeps its value
      {4, 0x00FFFFFF, 0x00000000, 0x00000000},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "class " << c.depthClass << " colour 0x" << std::hex << c.colour);
    TestSurface s(SurfaceShape{c.depthClass, 3, 2});
    s.Set(2, 1, c.before);
    GetKernelTable(c.depthClass)->WritePixel(s.d(), 2, 1, c.colour);
    EXPECT_EQ(s.Get(2, 1), c.expected);
    EXPECT_EQ(s.Get(1, 1), 0u) << "neighbour changed";
  }
}

TEST(PixelAccess, EightBitWriteUsesPaletteOrTheIndexFlag) {
  TestPalette palette;
  palette.Set(9, 10, 20, 30);
  palette.Set(5, 200, 0, 0);
  TestSurface s(SurfaceShape{0, 4, 1}, palette.get());
  const PixelKernelTable* t = GetKernelTable(0);
  t->WritePixel(s.d(), 0, 0, MakeRGB(10, 20, 30));
  EXPECT_EQ(t->ReadPixel(s.d(), 0, 0), 9u);
  // Bit 24: the low byte is the index, the palette is not consulted (5 is far from blue).
  t->WritePixel(s.d(), 1, 0, 0x01FF0005);
  EXPECT_EQ(s.Get(1, 0), 5u);
  // Without a palette the flag still works and colours give index 0.
  TestSurface bare(SurfaceShape{0, 2, 1});
  bare.Set(0, 0, 3);
  t->WritePixel(bare.d(), 0, 0, 0x01000007);
  t->WritePixel(bare.d(), 1, 0, 0x00123456);
  EXPECT_EQ(bare.Get(0, 0), 7u);
  EXPECT_EQ(bare.Get(1, 0), 0u);
}

}  // namespace
}  // namespace korvo::test
