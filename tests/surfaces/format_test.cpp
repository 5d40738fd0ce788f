/*
 * Checks the arithmetic that turns a bit depth into a depth class, a pixel size and a display
 * format, and the sizes and offsets inside a device-independent bitmap. Expected values are
 * written out as literals, so a changed rounding rule or table entry shows up directly.
 */
#include <gtest/gtest.h>

#include "korvos/surfaces/format.h"

namespace korvo {
namespace {

TEST(DepthClass, NormalisesEveryRequestedDepth) {
  const struct { int32_t bits, cls, bytes; } cases[] = {
      {0, 0, 0}, {1, 0, 1}, {8, 0, 1}, {9, 1, 2}, {12, 1, 2}, {15, 1, 2}, {16, 2, 2},
      {17, 3, 3}, {24, 3, 3}, {25, 4, 4}, {32, 4, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DepthClassOf(c.bits), c.cls) << c.bits;
    EXPECT_EQ(BytesPerPixelOf(c.bits), c.bytes) << c.bits;
  }
}

TEST(DisplayFormat, TablesInBothDirections) {
  // Indexed by format id. Depth 4 stands at both 2 and 5, so ids cannot all be recovered from
  // their depth.
  const int32_t bits[] = {0, 1, 4, 8, 24, 4, 15, 16, 32};
  for (int id = 0; id < 9; ++id) EXPECT_EQ(DisplayFormatBits(id), bits[id]) << id;
  EXPECT_EQ(DisplayFormatBits(9), 0);
  EXPECT_EQ(DisplayFormatBits(-1), 0);

  const struct { int32_t bits, id; } toId[] = {
      {1, DF_8BIT}, {8, DF_8BIT}, {9, DF_15BIT}, {15, DF_15BIT}, {16, DF_16BIT},
      {17, DF_24BIT}, {24, DF_24BIT}, {25, DF_32BIT}, {32, DF_32BIT},
  };
  for (const auto& c : toId) EXPECT_EQ(DisplayFormatOfDepth(c.bits), c.id) << c.bits;
}

TEST(DibSizes, HeaderRowAndImage) {
  // 40 bytes of header plus 4 per colour: 40 + 2 x 4 = 48 and 40 + 16 x 4 = 104. At 16 bits three
  // 4-byte masks follow instead, giving 52.
  EXPECT_EQ(DibHeaderSize(1), 48);
  EXPECT_EQ(DibHeaderSize(4), 104);
  EXPECT_EQ(DibHeaderSize(8), 40 + 1024);
  EXPECT_EQ(DibHeaderSize(15), 40);
  EXPECT_EQ(DibHeaderSize(16), 52);
  EXPECT_EQ(DibHeaderSize(24), 40);
  EXPECT_EQ(DibHeaderSize(32), 40);

  EXPECT_EQ(DibRowBytes(3, 15), 8);   // 15 bits count as 16
  // 17 x 16 bits are 34 bytes, rounded up to a multiple of 4.
  EXPECT_EQ(DibRowBytes(17, 15), 36);
  EXPECT_EQ(DibRowBytes(1, 1), 4);
  EXPECT_EQ(DibRowBytes(33, 1), 8);
  EXPECT_EQ(DibRowBytes(5, 24), 16);
  EXPECT_EQ(DibRowBytes(5, 8), 8);

  EXPECT_EQ(DibImageSize(3, 2, 15), 56);
  EXPECT_EQ(DibImageSize(2, 2, 8), 1064 + 8);
}

TEST(DibSizes, HostileDimensionsGiveZeroInsteadOfWrapping) {
  EXPECT_EQ(DibRowBytes(-1, 32), 0);
  EXPECT_EQ(DibImageSize(-5, 3, 32), 0);
  EXPECT_EQ(DibImageSize(3, -5, 32), 0);
  EXPECT_EQ(DibImageSize(0x7FFFFFFF, 2, 32), 0);
  // The pixels need 2^34 bytes, which would wrap to 0 in 32 bits.
  EXPECT_EQ(DibImageSize(65536, 65536, 32), 0);
}

TEST(DibBits, FollowsColourTableOrMasks) {
  alignas(4) uint8_t block[40 + 1024 + 16] = {};
  auto* h = reinterpret_cast<BitmapInfoHeader*>(block);
  h->size = 40;
  h->bitCount = 8;
  EXPECT_EQ(DibBits(h), block + 40 + 1024);
  h->clrUsed = 3;
  // A nonzero clrUsed shortens the table to 3 x 4 bytes; zero means the full table for the depth.
  EXPECT_EQ(DibBits(h), block + 40 + 12);
  h->bitCount = 4;
  h->clrUsed = 0;
  EXPECT_EQ(DibBits(h), block + 40 + 64);
  h->bitCount = 16;
  // Compression 3 is BI_BITFIELDS, so three masks sit between header and pixels.
  h->compression = 3;
  EXPECT_EQ(DibBits(h), block + 52);
  h->compression = 0;
  EXPECT_EQ(DibBits(h), block + 40);
  h->bitCount = 32;
  EXPECT_EQ(DibBits(h), block + 40);
  EXPECT_EQ(DibBits(nullptr), nullptr);
}

}  // namespace
}  // namespace korvo
