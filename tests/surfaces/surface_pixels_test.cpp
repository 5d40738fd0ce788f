/*
 * Checks pixel contents after reads, writes, fills, moves, flips and palette changes on memory
 * surfaces. SetPixel and GetPixel take logical coordinates, subtract the origin and obey the clip,
 * while the Fast calls take pixel coordinates directly, so one kind is used to verify the other.
 * Colours pass through the packing of the depth on the way in and out, which is why low bits are
 * lost at 15 and 16 bits. When an alpha plane is attached it takes over the transparency decisions
 * and moves along with the pixels in flips.
 */
#include <gtest/gtest.h>

#include "korvos/surfaces/memory.h"
#include "korvos/surfaces/startup.h"
#include "support/prototypes.h"

namespace korvo {
namespace {

using test::Proto;

TEST(SurfacePixels, OriginAndClipDecideWhatIsWritten) {
  cGfxSurface s;
  ASSERT_NE(s.Create(4, 4, Proto(32)), nullptr);
  // The pixels must start at zero because the loop below compares the untouched ones with 0.
  s.FillRaw(0, 0, 4, 4, 0);
  s.SetOrigin(100, 50);
  s.SetPixel(100, 50, 0x00112233);
  // Logical 99 minus origin 100 is column -1. The write is dropped silently, while the matching
  // GetPixel reports it by returning 0.
  s.SetPixel(99, 50, 0x00FFFFFF);  // outside the clip: nothing
  RGBColour c = 0;
  ASSERT_EQ(s.GetPixel(100, 50, &c), 1);
  EXPECT_EQ(c, 0x00112233u);
  EXPECT_EQ(s.GetPixel(99, 50, &c), 0);
  int32_t r, g, b;
  ASSERT_EQ(s.GetPixelRGB(100, 50, &r, &g, &b), 1);
  EXPECT_EQ(r, 0x33);
  EXPECT_EQ(b, 0x11);
  // Fast access uses pixel coordinates.
  EXPECT_EQ(s.GetPixelFast(0, 0), 0x00112233u);
  s.SetPixelFast(3, 3, 0x00ABCDEF);
  ASSERT_EQ(s.GetPixel(103, 53, &c), 1);
  EXPECT_EQ(c, 0x00ABCDEFu);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      if (!((x == 0 && y == 0) || (x == 3 && y == 3))) {
        EXPECT_EQ(s.GetPixelFast(x, y), 0u) << x << "," << y;
      }

  // The clip is given in logical coordinates too: (101, 51) with size 2 by 2 covers pixel columns
  // and rows 1 and 2. Logical (100, 51) is pixel (0, 1), inside the surface but outside the clip.
  s.SetClipRect(101, 51, 2, 2);
  s.SetPixel(100, 51, 0x00FFFFFF);
  EXPECT_EQ(s.GetPixelFast(0, 1), 0u);
  s.SetPixel(101, 51, 0x00FFFFFF);
  EXPECT_EQ(s.GetPixelFast(1, 1), 0x00FFFFFFu);
}

TEST(SurfacePixels, PackingPerDepthThroughTheSurface) {
  // Magenta survives at 8 bits because the default palette contains it exactly; other colours
  // would come back as their nearest entry.
  const struct { int32_t depth; RGBColour in, out; } cases[] = {
      {15, 0x00FFFFFF, 0x00F8F8F8}, {16, 0x00FFFFFF, 0x00F8FCF8}, {16, 0x0000FF00, 0x0000FC00},
      {24, 0x00123456, 0x00123456}, {32, 0x00123456, 0x00123456}, {8, 0x00FF00FF, 0x00FF00FF},
  };
  for (const auto& c : cases) {
    cGfxSurface s;
    ASSERT_NE(s.Create(3, 2, Proto(c.depth)), nullptr);
    // (2, 1) is the last pixel of a 3 by 2 surface, so a wrong stride or pixel size would show
    // here.
    s.SetPixel(2, 1, c.in);
    RGBColour got = 0;
    ASSERT_EQ(s.GetPixel(2, 1, &got), 1);
    EXPECT_EQ(got, c.out) << c.depth;
    EXPECT_EQ(s.GetPixelFast(2, 1), c.out) << c.depth;
    s.SetPixelFast(0, 0, c.in);
    EXPECT_EQ(s.GetPixelFast(0, 0), c.out) << c.depth;
  }
  // 8 bits: the raw value is the index, and bit 24 writes an index unconverted.
  cGfxSurface s;
  ASSERT_NE(s.Create(3, 2, Proto(8)), nullptr);
  s.SetPixel(1, 1, 0x01000005);
  uint32_t raw = 0;
  ASSERT_EQ(s.GetPixelRaw(1, 1, &raw), 1);
  EXPECT_EQ(raw, 5u);
  EXPECT_EQ(s.GetIndexFast(1, 1), 5u);
  s.SetIndexFast(2, 0, 250);
  RGBColour got = 0;
  s.GetPixel(2, 0, &got);
  EXPECT_EQ(got, s.IndexToColour(250));
  // A raw value wider than the pixel is cut to its low bits, here 0x1FF to 0xFF.
  s.SetPixelRaw(0, 0, 0x1FF);
  EXPECT_EQ(s.GetIndexFast(0, 0), 0xFFu);
}

TEST(SurfacePixels, FillsClipAndReport) {
  cGfxSurface s;
  ASSERT_NE(s.Create(6, 4, Proto(16)), nullptr);
  EXPECT_EQ(s.FillRaw(0, 0, 6, 4, 0), 1);
  // Columns -2 to 1 are cut to 0 and 1, and rows 1 to 10 are cut to 1 to 3. FillRect converts its
  // colour for the depth, unlike FillRaw, so white reads back as 0x00F8FCF8.
  EXPECT_EQ(cGfxSurface::GetImplementation(&s)->FillRect(-2, 1, 4, 10, 0x00FFFFFF), 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(s.GetPixelFast(x, y), (x < 2 && y >= 1) ? 0x00F8FCF8u : 0u) << x << y;
  EXPECT_EQ(cGfxSurface::GetImplementation(&s)->FillRect(6, 0, 2, 2, 1), 0);  // nothing left after clipping
  EXPECT_EQ(s.FillRaw(0, 0, 0, 4, 1), 0);
  // FillRaw writes the low byte into every byte of the pixels.
  EXPECT_EQ(s.FillRaw(1, 0, 1, 1, 0x1234), 1);
  // The low byte 0x34 gives the pixel 0x3434. Its fields expand to red 0x30, green 0x84 and blue
  // 0xA0, so the expected colour is 0x00A08430.
  EXPECT_EQ(s.GetPixelFast(1, 0), ((0x3434u & 0xF800) >> 8) | ((0x3434u & 0x7E0) << 5) | ((0x3434u & 0x1F) << 19));
}

TEST(SurfacePixels, TransparencyScansUseTheAlphaPlaneWhenPresent) {
  cGfxSurface s;
  ASSERT_NE(s.Create(3, 3, Proto(32)), nullptr);
  s.FillRaw(0, 0, 3, 3, 0);
  s.SetTransparent(0);
  EXPECT_EQ(s.IsFullyTransparent(), 1);
  EXPECT_EQ(cGfxSurface::GetImplementation(&s)->IsFullyOpaque(), 0);
  // One pixel that differs from the transparent colour is enough to end full transparency.
  s.SetPixel(1, 1, 0x00010101);
  EXPECT_EQ(s.IsFullyTransparent(), 0);
  // With an alpha plane the plane decides: all zeros is transparent whatever the pixels.
  s.CreateAlpha();
  EXPECT_EQ(s.IsFullyTransparent(), 1);
  // Rows of 3 pixels take 4 bytes in the plane. The plane is now 255 throughout, so the surface
  // counts as opaque although most of its pixels still equal the transparent colour.
  uint8_t opaque[3 * 4];
  std::fill(std::begin(opaque), std::end(opaque), 255);
  s.SetAlphaFromBuffer(opaque, 4);
  EXPECT_EQ(cGfxSurface::GetImplementation(&s)->IsFullyOpaque(), 1);
}

TEST(SurfacePixels, ReplaceColourAndMoveRect) {
  cGfxSurface s;
  ASSERT_NE(s.Create(4, 3, Proto(16)), nullptr);
  s.FillRaw(0, 0, 4, 3, 0);
  s.SetPixel(3, 2, 0x00FFFFFF);
  // Old colour (7,3,7) packs to 0, so every black pixel is replaced.
  EXPECT_EQ(s.ReplaceColour(0x000000F8, 0x00070307), 1);
  EXPECT_EQ(s.GetPixelFast(0, 0), 0x000000F8u);
  EXPECT_EQ(s.GetPixelFast(3, 2), 0x00F8FCF8u);

  for (int x = 0; x < 4; ++x) s.SetPixelFast(x, 0, MakeRGB(8 * (x + 1), 0, 0));
  // The red values start as 8, 16, 24, 32. Copying left to right in place would overwrite 16
  // before it was read and smear 8 along the row, so the move must behave as if the source were
  // read first.
  EXPECT_EQ(s.MoveRect(0, 0, 1, 0, 3, 1), 1);  // overlapping, one to the right
  const RGBColour row[4] = {8, 8, 16, 24};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(s.GetPixelFast(x, 0), row[x]) << x;
  // Columns 2 to 4 do not fit a width of 4. MoveRect refuses such a rectangle whole where FillRect
  // would clip it.
  EXPECT_EQ(s.MoveRect(0, 0, 2, 0, 3, 1), 0);  // the destination leaves the surface
  EXPECT_EQ(s.MoveRect(-1, 0, 0, 0, 1, 1), 0);
}

TEST(SurfacePixels, PaletteRemapKeepsColours) {
  cGfxSurface s;
  ASSERT_NE(s.Create(4, 1, Proto(8)), nullptr);
  const uint8_t indices[4] = {0, 9, 200, 255};
  for (int x = 0; x < 4; ++x) s.SetIndexFast(x, 0, indices[x]);
  RGBColour before[4];
  for (int x = 0; x < 4; ++x) before[x] = s.GetPixelFast(x, 0);

  // The same colours in reverse order (entry 0 stays black).
  LogPalette reversed{};
  reversed.version = kPaletteVersion;
  reversed.count = 256;
  const PaletteEntry* from = s.GetPalette()->entries;
  reversed.entries[0] = from[0];
  // Entry i takes the colour of entry 256 - i, so the colour of index 9 now sits at 247. Entry 0
  // has no partner in this scheme and is copied by itself.
  for (int i = 1; i < 256; ++i) reversed.entries[i] = from[256 - i];
  // The second argument 1 asks for the pixels to be remapped: indices are rewritten so that their
  // colours stay the same under the new palette.
  ASSERT_EQ(s.SetPaletteEntries(&reversed, 1), 1);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(s.GetPixelFast(x, 0), before[x]) << x;
  EXPECT_EQ(s.GetIndexFast(1, 0), 256u - 9);

  // Without remapping the indices stay and the colours change.
  cGfxSurface t;
  ASSERT_NE(t.Create(1, 1, Proto(8)), nullptr);
  t.SetIndexFast(0, 0, 9);
  ASSERT_EQ(t.SetPaletteEntries(&reversed, 0), 1);
  EXPECT_EQ(t.GetIndexFast(0, 0), 9u);
  // RemapFromPaletteOf: t's pixels read as indices of the default palette.
  t.SetIndexFast(0, 0, 9);
  ASSERT_EQ(t.SetPalette(Proto(8)->GetPalette(), 0), 1);
  cGfxSurface u;
  ASSERT_NE(u.Create(1, 1, Proto(8)), nullptr);
  ASSERT_EQ(u.SetPaletteEntries(&reversed, 0), 1);
  u.SetIndexFast(0, 0, 9);
  // Index 9 in u is looked up in t's palette, and the result is searched for in u's own, where the
  // same colour is at 247.
  ASSERT_EQ(u.RemapFromPaletteOf(&t), 1);
  EXPECT_EQ(u.GetIndexFast(0, 0), 256u - 9);

  PaletteEntry out[4];
  // A null buffer with a count of 0 asks for the number of entries. A range past the end is
  // shortened: from 254 there are only two left, and the second is reversed entry 255, the old
  // entry 1.
  EXPECT_EQ(u.GetPaletteEntries(nullptr, 0, 0), 256);
  EXPECT_EQ(u.GetPaletteEntries(out, 254, 4), 2);
  EXPECT_EQ(out[1].red, from[1].red);
}

}  // namespace
}  // namespace korvo

namespace korvo {
namespace {

TEST(SurfaceFlips, MirrorAndTurnWithTheAlphaPlane) {
  cGfxSurface s;
  cGfxSurface* p = nullptr;
  GetPrototype(&p, 24, ST_MEMORY, DK_NONE);
  ASSERT_NE(s.Create(3, 2, p), nullptr);
  // Each pixel stores its own coordinates in red and green, so after a flip its colour tells where
  // it came from.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) s.SetPixelFast(x, y, MakeRGB(x, y, 1));
  s.CreateAlpha();
  s.GetAlphaBits()[0] = 9;
  ASSERT_EQ(s.FlipHorizontalAll(), 1);
  EXPECT_EQ(s.GetPixelFast(0, 0), MakeRGB(2, 0, 1));
  EXPECT_EQ(s.GetPixelFast(1, 1), MakeRGB(1, 1, 1));
  EXPECT_EQ(s.GetAlphaBits()[2], 9);
  ASSERT_EQ(s.FlipVerticalAll(), 1);
  EXPECT_EQ(s.GetPixelFast(0, 0), MakeRGB(2, 1, 1));
  // The alpha value started at (0, 0), went to column 2 with the horizontal flip and to row 1 with
  // the vertical one. The index uses the plane's pitch because its rows are padded.
  EXPECT_EQ(s.GetAlphaBits()[s.GetAlphaPitch() + 2], 9);
  EXPECT_EQ(s.FlipHorizontal(5, 0, 2, 2), 0);  // wholly outside
  EXPECT_EQ(s.FlipHorizontal(2, 0, 5, 2), 1);  // one column after clipping: nothing to do
}

TEST(SurfaceFlips, ContentBounds) {
  cGfxSurface s;
  cGfxSurface* p = nullptr;
  GetPrototype(&p, 32, ST_MEMORY, DK_NONE);
  ASSERT_NE(s.Create(4, 4, p), nullptr);
  s.FillAll(0);
  s.SetTransparent(0);
  s.SetPixelFast(2, 1, 0x00FFFFFF);
  Rect r{};
  // Right and bottom are exclusive, so the single visible pixel (2, 1) gives 2, 1, 3, 2.
  ASSERT_EQ(s.GetContentBounds(&r), 1);
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.right, 3);
  EXPECT_EQ(r.bottom, 2);
  s.CreateAlpha();  // all zero: nothing visible
  ASSERT_EQ(s.GetContentBounds(&r), 1);
  // With nothing visible the call still returns 1, but left 3 is greater than right 1. A caller
  // has to check for such an inverted rectangle before using it as a size.
  EXPECT_EQ(r.left, 3);
  EXPECT_EQ(r.right, 1);
  cGfxSurface tiny;
  ASSERT_NE(tiny.Create(2, 2, p), nullptr);
  // A 2 by 2 surface is refused with 0, whatever its pixels hold.
  EXPECT_EQ(tiny.GetContentBounds(&r), 0);
}

}  // namespace
}  // namespace korvo
