// Ink effects through the whole blit front-end: clipping and the transparent colour around an
// ink, the ink argument's alpha forms (bit 12, code 13 with an effect colour, code 7), 8-bit
// effects through the destination palette, and inks across depths.
#include <gtest/gtest.h>

#include "korvos/surfaces/blit.h"
#include "korvos/surfaces/memory.h"
#include "korvos/surfaces/startup.h"
#include "support/prototypes.h"

namespace korvo {
namespace {

using test::Proto;

void Make(cGfxSurface& s, int32_t depth, int32_t w, int32_t h, RGBColour fill) {
  ASSERT_NE(s.Create(w, h, Proto(depth)), nullptr);
  s.FillAll(fill);
}

// Per channel (s x (128 - k) + d x k) >> 7.
RGBColour Blend(RGBColour s, RGBColour d, uint32_t k) {
  RGBColour r = 0;
  for (int shift = 0; shift <= 16; shift += 8)
    r |= ((((s >> shift) & 0xFF) * (128 - k) + ((d >> shift) & 0xFF) * k) >> 7) << shift;
  return r;
}

TEST(InkBlit, SemiTransparentIsClippedAndSkipsTheKey) {
  cGfxSurface src, dst;
  Make(src, 32, 6, 4, 0x00FF00FF);  // the key everywhere but the pixels set below
  src.SetTransparent(0x00FF00FF);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      if ((x + y) % 3 != 0) src.SetPixelFast(x, y, MakeRGB(40 * x, 60 * y, 200));
  const RGBColour under = 0x00204080;
  Make(dst, 32, 8, 8, under);
  dst.SetClipRect(0, 0, 7, 8);
  // Starts two columns left of the destination and ends past its clip.
  ASSERT_EQ(src.Blit(&dst, -2, 3, 0, 0, 6, 4, BLIT_TRANSPARENT, InkSemiTransparent, 64, 0), 1);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const int sx = x + 2, sy = y - 3;
      const bool covered = sx < 6 && sy >= 0 && sy < 4 && (sx + sy) % 3 != 0;
      const RGBColour want = covered ? Blend(src.GetPixelFast(sx, sy), under, 64) : under;
      EXPECT_EQ(dst.GetPixelFast(x, y), want) << x << "," << y;
    }
  }
  // Opaque mode combines the key pixels too: XOR of the key with the destination.
  dst.FillAll(under);
  ASSERT_EQ(src.Blit(&dst, 0, 0, 0, 0, 6, 4, BLIT_OPAQUE, InkXor, 0, 0), 1);
  EXPECT_EQ(dst.GetPixelFast(0, 0), 0x00FF00FFu ^ under);
  EXPECT_EQ(dst.GetPixelFast(1, 0), src.GetPixelFast(1, 0) ^ under);
}

// White over black: the channel value tells which weight was used, 0 that nothing was drawn.
TEST(InkBlit, AlphaFormsOfTheInkArgument) {
  const uint32_t half = 0x80123456, clear = 0x00FFFFFF, solid = 0xFF000000;
  constexpr int kNothing = -1;
  const struct {
    const char* what;
    int32_t ink;
    uintptr_t param;
    int weight;
  } cases[] = {
      {"bit 12, alpha 128: weight 63", INK_ALPHA_FROM_PARAM, 0x80FFFFFF, 63},
      {"bit 12, alpha 0: nothing drawn", INK_ALPHA_FROM_PARAM, 0x00FFFFFF, kNothing},
      {"bit 12, alpha 255: weight 0", INK_ALPHA_FROM_PARAM, 0xFF000000, 0},
      {"code 13, stand-in alpha 128", InkAlphaFromObject, reinterpret_cast<uintptr_t>(&half), 63},
      {"code 13, stand-in alpha 0", InkAlphaFromObject, reinterpret_cast<uintptr_t>(&clear), kNothing},
      {"code 13, stand-in alpha 255: plain copy", InkAlphaFromObject, reinterpret_cast<uintptr_t>(&solid), 0},
      {"code 13 without an object: plain copy", InkAlphaFromObject, 0, 0},
      {"code 1, weight 128: nothing drawn", InkSemiTransparent, 128, kNothing},
      {"code 1, weight 0: plain copy", InkSemiTransparent, 0, 0},
      {"code 1, weight 64", InkSemiTransparent, 64, 64},
      {"bits above 12 are ignored", 0x2000 | InkSemiTransparent, 64, 64},
      {"code 7 draws as a plain copy", InkReserved7, 64, 0},
  };
  for (int32_t depth : {8, 16, 24, 32}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << depth << " bits: " << c.what);
      cGfxSurface src, dst;
      Make(src, depth, 3, 2, 0x00FFFFFF);
      Make(dst, depth, 3, 2, 0);
      if (depth == 8) {
        // Only grey levels, so that every blend result has a close palette colour.
        LogPalette grey{kPaletteVersion, 256, {}};
        for (int i = 0; i < 256; ++i)
          grey.entries[i] = PaletteEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
        ASSERT_EQ(src.SetPaletteEntries(&grey, 0), 1);
        ASSERT_EQ(dst.SetPaletteEntries(&grey, 0), 1);
        src.FillAll(0x00FFFFFF);
        dst.FillAll(0);
      }
      ASSERT_EQ(src.BlitAll(&dst, 0, 0, BLIT_OPAQUE, c.ink, c.param, 0), 1);
      // White is 248 in the 5-bit red of 16 bits, where results also keep 5 bits. An 8-bit
      // result goes through the colour cache, which the front-end seeds with the palette:
      // each cell holds the last of its eight greys.
      const uint32_t white = depth == 16 ? 248 : 255;
      uint32_t want = c.weight == kNothing ? 0 : (white * (128 - c.weight)) >> 7;
      if (depth == 16) want &= 0xF8;
      if (depth == 8 && want != 0) want |= 7;
      EXPECT_EQ(dst.GetPixelFast(2, 1) & 0xFF, want);
    }
  }
}

// 8-bit effects compute with the destination palette's colours and store through its cache,
// which the front-end builds; index 0 is the background of code 6.
TEST(InkBlit, EightBitInksUseTheDestinationPalette) {
  LogPalette p{kPaletteVersion, 256, {}};
  p.entries[0] = PaletteEntry{0, 0, 0, 0};
  p.entries[1] = PaletteEntry{100, 0, 0, 0};
  p.entries[2] = PaletteEntry{0, 100, 0, 0};
  p.entries[3] = PaletteEntry{100, 100, 0, 0};
  p.entries[4] = PaletteEntry{50, 50, 0, 0};
  for (int i = 5; i < 256; ++i) p.entries[i] = PaletteEntry{255, static_cast<uint8_t>(i), 255, 0};
  const struct {
    const char* what;
    int32_t mode, ink;
    uint32_t param;
    uint8_t s, d, expected;
  } cases[] = {
      {"add", BLIT_OPAQUE, InkAdd, 0, 1, 2, 3},
      {"subtract", BLIT_TRANSPARENT, InkSubtract, 0, 1, 3, 2},
      {"semi-transparent", BLIT_OPAQUE, InkSemiTransparent, 64, 3, 0, 4},
      {"invert works on indices", BLIT_OPAQUE, InkInvert, 0, 3, 0, 252},
      {"background under index 0", BLIT_TRANSPARENT, InkBlendBackground, 0x40006464, 0, 0, 4},
      {"no background elsewhere", BLIT_TRANSPARENT, InkBlendBackground, 0x40006464, 3, 3, 3},
      {"opaque background blit leaves the destination", BLIT_OPAQUE, InkBlendBackground, 0x40006464, 3, 0, 0},
      {"kept colour", BLIT_TRANSPARENT, InkSemiTransparentKeep, 0x40000064, 3, 1, 1},
  };
  // Each colour used is the only one of its cache cell, so it maps back to its index.
  auto colourOf = [&](uint8_t i) { return MakeRGB(p.entries[i].red, p.entries[i].green, p.entries[i].blue); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cGfxSurface src, dst;
    Make(src, 8, 4, 3, 0);
    Make(dst, 8, 4, 3, 0);
    ASSERT_EQ(src.SetPaletteEntries(&p, 0), 1);
    ASSERT_EQ(dst.SetPaletteEntries(&p, 0), 1);
    src.SetTransparent(0x00FFFFFF);  // no source pixel is transparent
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        src.SetPixelFast(x, y, colourOf(c.s));
        dst.SetPixelFast(x, y, colourOf(c.d));
      }
    ASSERT_EQ(src.BlitAll(&dst, 0, 0, c.mode, c.ink, c.param, 0), 1);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) ASSERT_EQ(dst.GetPixelFast(x, y), colourOf(c.expected)) << x << "," << y;
  }
}

// A 32-bit source onto a 16-bit destination: converted first (keeping the key), then the ink
// applied at 16 bits.
TEST(InkBlit, InksAcrossDepths) {
  cGfxSurface src, dst;
  Make(src, 32, 4, 2, 0x00084080);
  src.SetTransparent(0);
  src.SetPixelFast(1, 0, 0);
  Make(dst, 16, 4, 2, 0x00F82008);
  ASSERT_EQ(src.BlitAll(&dst, 0, 0, BLIT_TRANSPARENT, InkAdd, 0, 0), 1);
  EXPECT_EQ(dst.GetPixelFast(0, 0), 0x00F86088u);  // blue saturates (to 248 at 16 bits)
  EXPECT_EQ(dst.GetPixelFast(1, 0), 0x00F82008u);  // the key pixel is skipped
  ASSERT_EQ(src.BlitAll(&dst, 0, 0, BLIT_OPAQUE, InkSubtract, 0, 0), 1);
  EXPECT_EQ(dst.GetPixelFast(1, 0), 0x00F82008u);  // black subtracted
  EXPECT_EQ(dst.GetPixelFast(2, 1), 0x00F02008u);
}

}  // namespace
}  // namespace korvo
