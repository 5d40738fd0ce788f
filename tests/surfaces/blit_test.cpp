#include <gtest/gtest.h>

#include <vector>

#include "korvos/surfaces/blit.h"
#include "korvos/surfaces/memory.h"
#include "korvos/surfaces/startup.h"
#include "support/prototypes.h"

namespace korvo {
namespace {

using test::Proto;

// A surface whose pixel (x, y) holds a colour unique to it.
RGBColour Pattern(int x, int y) { return MakeRGB(8 * (x + 1), 8 * (y + 1), 0x40); }

void Make(cGfxSurface& s, int32_t depth, int32_t w, int32_t h, bool pattern, RGBColour fill = 0) {
  ASSERT_NE(s.Create(w, h, Proto(depth)), nullptr);
  s.FillAll(fill);
  if (pattern)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) s.SetPixelFast(x, y, Pattern(x, y));
}

TEST(InkTranslation, CodesAndParameters) {
  const uint32_t half = 0x80000000;
  const struct { int32_t ink; uintptr_t param; bool draw; int32_t code; uint32_t q; } cases[] = {
      {0, 0x12345678, true, 0, 0},
      {0x1000, 0x00FFFFFF, false, 0, 0},
      {0x1000, half | 0xFFFFFF, true, 1, 63},
      {0x1000, 0xFF000000, true, 1, 0},
      {1, 0, true, 0, 0},
      {1, 128, false, 0, 0},
      {1, 64, true, 1, 64},
      {2, 7, true, 2, 7},
      {12, 0x40FFFFFF, true, 12, 0x40FFFFFF},
      {0x2009, 0, true, 9, 0},  // bits above 12 take no part
      {7, 5, true, 0, 0},       // the reserved code draws as a plain blit
      {13, 0, true, 0, 0},
  };
  for (const auto& c : cases) {
    KernelInk k = TranslateInk(c.ink, c.param);
    EXPECT_EQ(k.draw, c.draw) << std::hex << c.ink << " " << c.param;
    if (!k.draw) continue;
    EXPECT_EQ(k.code, c.code) << std::hex << c.ink << " " << c.param;
    EXPECT_EQ(k.param, c.q) << std::hex << c.ink << " " << c.param;
  }
  // Code 13 reads the effect colour's alpha.
  const struct { uint32_t rgba; bool draw; int32_t code; uint32_t q; } effect[] = {
      {0x00FFFFFF, false, 0, 0}, {0xFF000000, true, 0, 0}, {0x80123456, true, 1, 63}, {0x01000000, true, 1, 127},
  };
  for (const auto& e : effect) {
    KernelInk k = TranslateInk(13, reinterpret_cast<uintptr_t>(&e.rgba));
    EXPECT_EQ(k.draw, e.draw) << std::hex << e.rgba;
    if (k.draw) {
      EXPECT_EQ(k.code, e.code);
      EXPECT_EQ(k.param, e.q);
    }
  }
}

TEST(Blit, ClipsBothRectanglesAndMovesTheOtherCorner) {
  cGfxSurface src, dst;
  Make(src, 32, 8, 6, true);
  Make(dst, 32, 10, 10, false);
  // sx = -3: drawing starts at source column 0, placed at dx + 3, width reduced by 3.
  ASSERT_EQ(src.Blit(&dst, 1, 1, -3, 0, 5, 2, 0, 0, 0, 0), 1);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 4 && x < 6 && y >= 1 && y < 3;
      EXPECT_EQ(dst.GetPixelFast(x, y), inside ? Pattern(x - 4, y - 1) : 0u) << x << "," << y;
    }
  // The destination's clip moves the source corner; origins are applied per object.
  dst.FillAll(0);
  dst.SetClipRect(5, 5, 3, 3);
  src.SetOrigin(10, 10);
  ASSERT_EQ(src.Blit(&dst, 3, 3, 10, 10, 8, 6, 0, 0, 0, 0), 1);
  EXPECT_EQ(dst.GetPixelFast(5, 5), Pattern(2, 2));
  EXPECT_EQ(dst.GetPixelFast(7, 7), Pattern(4, 4));
  EXPECT_EQ(dst.GetPixelFast(8, 8), 0u);
  EXPECT_EQ(dst.GetPixelFast(4, 4), 0u);
  // Nothing left after clipping, a bad mode, a bad ink code, no destination.
  EXPECT_EQ(src.Blit(&dst, 50, 50, 10, 10, 8, 6, 0, 0, 0, 0), 0);
  EXPECT_EQ(src.Blit(&dst, 5, 5, 10, 10, 2, 2, 2, 0, 0, 0), 0);
  EXPECT_EQ(src.Blit(&dst, 5, 5, 10, 10, 2, 2, 0, 14, 0, 0), 0);
  EXPECT_EQ(src.Blit(nullptr, 5, 5, 10, 10, 2, 2, 0, 0, 0, 0), 0);
}

TEST(Blit, InvisibleInksDrawNothingAndTransparentModeSkipsTheKey) {
  cGfxSurface src, dst;
  Make(src, 16, 4, 4, true);
  src.SetPixelFast(1, 1, 0);
  src.SetTransparent(0);
  Make(dst, 16, 4, 4, false, 0x00F8FCF8);
  EXPECT_EQ(src.BlitAll(&dst, 0, 0, 0, 1, 128, 0), 1);
  EXPECT_EQ(src.BlitAll(&dst, 0, 0, 0, 0x1000, 0x00FFFFFF, 0), 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.GetPixelFast(x, y), 0x00F8FCF8u);
  EXPECT_EQ(src.BlitAll(&dst, 0, 0, 1, 1, 0, 0), 1);  // ink 1 with 0: a plain transparent copy
  EXPECT_EQ(dst.GetPixelFast(1, 1), 0x00F8FCF8u);
  EXPECT_EQ(dst.GetPixelFast(2, 1), src.GetPixelFast(2, 1));
}

TEST(Blit, CrossDepthGoesThroughTheDestinationFormatAndKeepsTheKey) {
  const int32_t depths[] = {8, 15, 16, 24, 32};
  for (int32_t from : depths) {
    for (int32_t to : depths) {
      if (from == to) continue;
      cGfxSurface src, dst;
      Make(src, from, 5, 4, false, 0x00F8F8F8);
      src.SetPixelFast(2, 2, 0x00FF0000);
      src.SetTransparent(0x00F8F8F8);
      Make(dst, to, 5, 4, false, 0x0000FF00);
      ASSERT_EQ(src.BlitAll(&dst, 0, 0, 1, 0, 0, 0), 1) << from << "->" << to;
      // Only the blue pixel arrives; the key colour stays transparent through the conversion.
      EXPECT_EQ(dst.GetPixelFast(2, 2) & 0xF80000, 0xF80000u) << from << "->" << to;
      EXPECT_EQ(dst.GetPixelFast(0, 0), dst.GetPixelFast(4, 3)) << from << "->" << to;
      EXPECT_EQ(dst.GetPixelFast(0, 0) & 0xFF, 0u) << from << "->" << to;
      // Opaque: every pixel converted.
      ASSERT_EQ(src.BlitAll(&dst, 0, 0, 0, 0, 0, 0), 1);
      EXPECT_NE(dst.GetPixelFast(0, 0) & 0xF8, 0u) << from << "->" << to;
    }
  }
}

TEST(Blit, CarriesTheAlphaPlaneOnRequest) {
  cGfxSurface src, dst;
  Make(src, 32, 4, 4, true);
  src.CreateAlpha();
  uint8_t* a = src.GetAlphaBits();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) a[y * src.GetAlphaPitch() + x] = uint8_t(10 * y + x + 1);
  Make(dst, 32, 6, 6, false);
  ASSERT_EQ(src.Blit(&dst, 2, 2, 1, 1, 3, 3, 0, 0, 0, BF_CARRY_ALPHA), 1);
  ASSERT_TRUE(dst.HasAlpha());
  const uint8_t* d = dst.GetAlphaBits();
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 2 && x < 5 && y >= 2 && y < 5;
      EXPECT_EQ(d[y * dst.GetAlphaPitch() + x], inside ? 10 * (y - 1) + (x - 1) + 1 : 0) << x << "," << y;
    }
  // Across depths too.
  cGfxSurface low;
  Make(low, 16, 4, 4, false);
  ASSERT_EQ(src.BlitAll(&low, 0, 0, 0, 0, 0, BF_CARRY_ALPHA), 1);
  ASSERT_TRUE(low.HasAlpha());
  EXPECT_EQ(low.GetAlphaBits()[low.GetAlphaPitch() * 3 + 3], 34);
}

TEST(Blit, ExactCopyAndCopyTo) {
  cGfxSurface src;
  Make(src, 24, 7, 3, true);
  src.SetTransparent(0x00404040);
  src.CreateAlpha();
  src.GetAlphaBits()[5] = 77;
  cGfxSurface copy;
  ASSERT_EQ(copy.CreateExactCopy(&src), 1);
  EXPECT_EQ(copy.GetWidth(), 7);
  EXPECT_EQ(copy.GetDepth(), 24);
  EXPECT_EQ(copy.GetTransparentColour(), 0x00404040u);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(copy.GetPixelFast(x, y), Pattern(x, y));
  ASSERT_TRUE(copy.HasAlpha());
  EXPECT_EQ(copy.GetAlphaBits()[5], 77);

  cGfxSurface target;
  Make(target, 32, 7, 3, false);
  ASSERT_EQ(src.CopyTo(&target), 1);
  EXPECT_EQ(target.GetPixelFast(6, 2), Pattern(6, 2));
  ASSERT_TRUE(target.HasAlpha());
}

RGBColour Average(RGBColour d, RGBColour s, uintptr_t) {
  return MakeRGB((RGBRed(d) + RGBRed(s)) / 2, (RGBGreen(d) + RGBGreen(s)) / 2, (RGBBlue(d) + RGBBlue(s)) / 2);
}

TEST(Blit, BlendCallsTheFunctionPerPixel) {
  cGfxSurface src, dst;
  Make(src, 32, 3, 3, false, 0x00FF0000);
  src.SetPixelFast(1, 1, 0);
  src.SetTransparent(0);
  Make(dst, 32, 3, 3, false, 0x000000FF);
  ASSERT_EQ(src.BlitBlend(&dst, 0, 0, 0, 0, 3, 3, 1, Average, 0), 1);
  EXPECT_EQ(dst.GetPixelFast(0, 0), 0x007F007Fu);
  EXPECT_EQ(dst.GetPixelFast(1, 1), 0x000000FFu);  // transparent source pixel skipped
  ASSERT_EQ(src.BlitBlendAll(&dst, Average, 0, 0), 1);
  EXPECT_EQ(dst.GetPixelFast(1, 1), 0x0000007Fu);
  EXPECT_EQ(src.BlitBlend(&dst, 0, 0, 0, 0, 3, 3, 1, nullptr, 0), 0);
  cGfxSurface other;
  Make(other, 16, 3, 3, false);
  EXPECT_EQ(src.BlitBlend(&other, 0, 0, 0, 0, 3, 3, 0, Average, 0), 0);  // depths differ
}

TEST(EdgeSmoothing, FilterArithmetic) {
  const RGBColour t = 0x00FF00FF;
  RGBColour d[9], s[9];
  for (int k = 0; k < 9; ++k) {
    d[k] = MakeRGB(24 * k, 0, 240);
    s[k] = 1;
  }
  // A visible centre is left as it is.
  EXPECT_EQ(SmoothEdges(d, s, t), d[4]);
  // A transparent centre between visible pixels: weighted mean, transparent neighbours count
  // as the centre.
  s[4] = t;
  s[0] = t;
  uint32_t sum = 12 * 96;
  const uint32_t w[9] = {1, 2, 1, 2, 0, 2, 1, 2, 1};
  for (int k = 0; k < 9; ++k)
    if (k != 4) sum += w[k] * (s[k] == t ? 96 : 24 * k);
  EXPECT_EQ(SmoothEdges(d, s, t), MakeRGB(sum / 24, 0, 240));
  // Transparent on both vertical (or both horizontal) sides: unchanged.
  s[1] = s[7] = t;
  EXPECT_EQ(SmoothEdges(d, s, t), d[4]);
  s[1] = s[7] = 1;
  s[3] = s[5] = t;
  EXPECT_EQ(SmoothEdges(d, s, t), d[4]);
  // Over a background: black destination entries count as the background colour.
  RGBColour black[9] = {}, src0[9] = {1, 1, 1, 1, 0, 1, 1, 1, 1};
  EXPECT_EQ(SmoothEdgesOver(black, src0, 0x00303030), 0x00303030u);
}

TEST(EdgeSmoothing, BlitFlagSoftensInnerCornersOnly) {
  // An L of three visible pixels: the transparent pixel in its inner corner has visible
  // neighbours both above and to its left, so it is blended; pixels beside straight edges are not.
  cGfxSurface src, dst;
  Make(src, 32, 4, 4, false, 0);
  src.SetTransparent(0);
  src.SetPixelFast(1, 1, 0x00F0F0F0);
  src.SetPixelFast(2, 1, 0x00F0F0F0);
  src.SetPixelFast(1, 2, 0x00F0F0F0);
  Make(dst, 32, 8, 8, false, 0x00101010);
  ASSERT_EQ(src.BlitAll(&dst, 2, 2, 1, 0, 0, BF_SMOOTH_EDGES), 1);
  EXPECT_EQ(dst.GetPixelFast(3, 3), 0x00F0F0F0u);
  // (12 x 16 + (1 + 2 + 2) x 240 + 7 x 16) / 24 = 62
  EXPECT_EQ(dst.GetPixelFast(4, 4), 0x003E3E3Eu);
  EXPECT_EQ(dst.GetPixelFast(2, 3), 0x00101010u);  // beside a straight edge
  EXPECT_EQ(dst.GetPixelFast(0, 0), 0x00101010u);
}

TEST(EdgeSmoothing, FilterAtTheSurfaceEdgeReadsOnlyCopiedPixels) {
  // The source hangs over the destination's top-left corner. Smoothing destination (0, 0)
  // reads destination positions outside the surface: they repeat the nearest pixel, so the
  // result is the background, never memory the snapshot did not receive.
  cGfxSurface src, dst;
  Make(src, 32, 3, 3, false, 0);
  src.SetTransparent(0);
  src.SetPixelFast(0, 0, 0x00F0F0F0);
  src.SetPixelFast(1, 0, 0x00F0F0F0);
  src.SetPixelFast(0, 1, 0x00F0F0F0);
  Make(dst, 32, 2, 2, false, 0x00202020);
  ASSERT_EQ(src.BlitAll(&dst, -1, -1, 1, 0, 0, BF_SMOOTH_EDGES), 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(dst.GetPixelFast(x, y), 0x00202020u) << x << "," << y;
}

}  // namespace
}  // namespace korvo
