// The stretch front-end on memory surfaces: its refusals, the equal-size blit, the plain and
// clipped nearest copies, transparency and depth changes through a temporary surface,
// smoothing, alpha planes carried, and the surface-object operations built on it.
#include <gtest/gtest.h>

#include "korvos/pixel/resample.h"
#include "korvos/surfaces/blit.h"
#include "korvos/surfaces/memory.h"
#include "korvos/surfaces/startup.h"
#include "korvos/surfaces/surface.h"
#include "support/prototypes.h"

namespace korvo {
namespace {

using test::Proto;

// Steps of 24 give each pixel its own colour, and as multiples of 8 the channels survive a 16-bit
// surface unchanged. Coordinates must stay at 9 or below: 24 * 10 is 240, but 24 * 11 no longer
// fits a byte.
RGBColour Pattern(int x, int y) { return MakeRGB(24 * (x + 1), 24 * (y + 1), 0x40); }

void Make(cGfxSurface& s, int32_t depth, int32_t w, int32_t h, bool pattern, RGBColour fill = 0) {
  // A failed assertion returns from this helper only, so the calling test would carry on with a
  // surface that was not created.
  ASSERT_NE(s.Create(w, h, Proto(depth)), nullptr);
  s.FillAll(fill);
  if (pattern)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) s.SetPixelFast(x, y, Pattern(x, y));
}

// The surface must already have an alpha plane, from CreateAlpha or from a carrying stretch, and x
// and y are not checked. Rows are a pitch apart, which need not equal the width.
uint8_t& Alpha(cGfxSurface& s, int x, int y) { return s.GetAlphaBits()[y * s.GetAlphaPitch() + x]; }

TEST(StretchFrontEnd, RefusesBadArguments) {
  cGfxSurface src, dst;
  Make(src, 32, 4, 4, true);
  Make(dst, 32, 8, 8, false, 0x111111);
  // Each row departs in one respect from a valid stretch of 4 x 4 onto 8 x 8. The first reads
  // columns 1 to 4 of a source that ends at column 3; the last starts at x = 8, just past the
  // destination's right edge.
  const struct {
    const char* what;
    int32_t dx, dw, sx, sw, mode, ink;
  } cases[] = {
      {"source reaching beyond the source", 0, 8, 1, 4, 0, 0},
      {"negative source x", 0, 8, -1, 4, 0, 0},
      {"mode 2", 0, 8, 0, 4, 2, 0},
      {"ink code 14", 0, 8, 0, 4, 0, 14},
      {"nothing visible", 8, 8, 0, 4, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(0, src.Stretch(&dst, c.dx, 0, c.dw, 8, c.sx, 0, c.sw, 4, c.mode, c.ink, 0, 0)) << c.what;
  }
  EXPECT_EQ(0, src.Stretch(nullptr, 0, 0, 8, 8, 0, 0, 4, 4, 0, 0, 0, 0));
  // A refusal must come before any drawing, so after all the failed calls the fill colour is still
  // everywhere.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(0x111111u, dst.GetPixelFast(x, y));
  // An ink that draws nothing succeeds without drawing.
  EXPECT_EQ(1, src.Stretch(&dst, 0, 0, 8, 8, 0, 0, 4, 4, 0, 1, 128, 0));
  EXPECT_EQ(0x111111u, dst.GetPixelFast(3, 3));
}

TEST(StretchFrontEnd, EqualSizesBlitAndCarryTheAlphaPlane) {
  cGfxSurface src, dst;
  Make(src, 32, 4, 4, true);
  src.CreateAlpha();
  Alpha(src, 1, 2) = 77;
  Make(dst, 32, 6, 6, false);
  // Source pixel (1, 2) is one column and one row into the source rectangle at (0, 1), so it lands
  // at (2 + 1, 1 + 1) = (3, 2). The destination has no alpha plane yet; the call has to create
  // one.
  ASSERT_EQ(1, src.Stretch(&dst, 2, 1, 3, 3, 0, 1, 3, 3, 0, 0, 0, SF_CARRY_ALPHA));
  EXPECT_EQ(Pattern(1, 2), dst.GetPixelFast(3, 2));
  ASSERT_NE(dst.GetAlphaBits(), nullptr);
  EXPECT_EQ(77, Alpha(dst, 3, 2));
  // Outside the copied rectangle the new plane holds 0.
  EXPECT_EQ(0, Alpha(dst, 0, 0));
}

TEST(StretchFrontEnd, NearestCopyClippedOrNot) {
  for (int32_t depth : {8, 16, 24, 32}) {
    SCOPED_TRACE(depth);
    cGfxSurface src, whole, clipped;
    Make(src, depth, 3, 2, true);
    Make(whole, depth, 6, 4, false);
    Make(clipped, depth, 6, 4, false);
    ASSERT_EQ(1, src.Stretch(&whole, 0, 0, 6, 4, 0, 0, 3, 2, 0, 0, 0, 0));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        uint32_t want = 0, got = 0;
        // Both sizes double, so halving the coordinates gives the source pixel. Raw values are
        // compared so that no colour conversion can hide a wrong pixel.
        src.GetPixelRaw(x / 2, y / 2, &want);
        whole.GetPixelRaw(x, y, &got);
        EXPECT_EQ(want, got) << x << "," << y;
      }
    // Shifted up and left by one: the visible part equals the unclipped stretch moved.
    clipped.SetClipRect(0, 0, 4, 3);
    // Clipping must not restart the sampling at the first visible pixel. Column 1 here is column 2
    // of the whole stretch and shows source column 1; sampling restarted at the clip edge would
    // show column 0.
    ASSERT_EQ(1, src.Stretch(&clipped, -1, -1, 6, 4, 0, 0, 3, 2, 0, 0, 0, 0));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        uint32_t want = 0, got = 0;
        // Pixels outside the clip rectangle must keep the raw 0 of the fill.
        if (x < 4 && y < 3) whole.GetPixelRaw(x + 1, y + 1, &want);
        clipped.GetPixelRaw(x, y, &got);
        EXPECT_EQ(want, got) << x << "," << y;
      }
  }
}

TEST(StretchFrontEnd, OnePixelResultsAndSources) {
  cGfxSurface src, one, dot, spread;
  Make(src, 24, 5, 4, true);
  Make(one, 24, 1, 1, false);
  // Columns keep the first of a group, rows the last: 5 x 4 onto 1 x 1 shows source (0, 3).
  ASSERT_EQ(1, src.Stretch(&one, 0, 0, 1, 1, 0, 0, 5, 4, 0, 0, 0, 0));
  EXPECT_EQ(Pattern(0, 3), one.GetPixelFast(0, 0));
  ASSERT_EQ(1, src.Stretch(&one, 0, 0, 1, 1, 0, 0, 5, 4, 0, 0, 0, SF_SMOOTH));
  Make(dot, 24, 1, 1, false, 0x336699);
  Make(spread, 24, 3, 3, false);
  // With a single source pixel there is no neighbour to blend with, so smoothing must give the
  // same flat colour as the nearest copy.
  for (int32_t flags : {0, SF_SMOOTH}) {
    ASSERT_EQ(1, dot.Stretch(&spread, 0, 0, 3, 3, 0, 0, 1, 1, 0, 0, 0, flags));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(0x336699u, spread.GetPixelFast(x, y)) << flags << " " << x << "," << y;
  }
}

TEST(StretchFrontEnd, TransparentAndCrossDepthGoThroughATemporary) {
  cGfxSurface src, dst, converted;
  Make(src, 32, 2, 2, true);
  src.SetTransparent(0x0000FF);
  src.SetPixelFast(1, 0, 0x0000FF);
  Make(dst, 16, 4, 4, false, 0x00FF00);
  ASSERT_EQ(1, src.Stretch(&dst, 0, 0, 4, 4, 0, 0, 2, 2, BLIT_TRANSPARENT, 0, 0, 0));
  Make(converted, 16, 2, 2, false);
  // A plain blit to 16 bits supplies the expected raw values, so the test relies on the library's
  // own depth conversion and checks only which pixel goes where.
  ASSERT_EQ(1, src.Blit(&converted, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      uint32_t want = 0, got = 0;
      if (x / 2 == 1 && y / 2 == 0) {
        RGBColour green = 0;
        dst.GetPixel(x, y, &green);
        // Green has six bits at this depth, so the 0xFF of the fill reads back as 0xFC. Source
        // pixel (1, 0) covers columns 2 and 3 of rows 0 and 1, and these must keep the fill.
        EXPECT_EQ(0x00FC00u, green) << "transparent source pixel drew at " << x << "," << y;
        continue;
      }
      converted.GetPixelRaw(x / 2, y / 2, &want);
      dst.GetPixelRaw(x, y, &got);
      EXPECT_EQ(want, got) << x << "," << y;
    }
}

TEST(StretchFrontEnd, AlphaPlaneStretchesBesideThePixels) {
  cGfxSurface src, opaque, blended;
  // Both source pixels are white, so any difference in the results comes from coverage alone.
  Make(src, 32, 2, 1, false, 0xFFFFFF);
  src.CreateAlpha();
  Alpha(src, 0, 0) = 0;
  Alpha(src, 1, 0) = 255;
  // Nearest with the alpha plane carried: coverage doubles in width like the pixels.
  Make(opaque, 32, 4, 1, false);
  ASSERT_EQ(1, src.Stretch(&opaque, 0, 0, 4, 1, 0, 0, 2, 1, 0, 0, 0, SF_CARRY_ALPHA));
  ASSERT_NE(opaque.GetAlphaBits(), nullptr);
  const uint8_t expected[4] = {0, 0, 255, 255};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(expected[x], Alpha(opaque, x, 0)) << x;
  // Transparent mode: the stretched coverage decides what is drawn.
  Make(blended, 32, 4, 1, false, 0x000000);
  ASSERT_EQ(1, src.Stretch(&blended, 0, 0, 4, 1, 0, 0, 2, 1, BLIT_TRANSPARENT, 0, 0, 0));
  EXPECT_EQ(0x000000u, blended.GetPixelFast(0, 0));
  EXPECT_EQ(0xFFFFFFu, blended.GetPixelFast(3, 0));
  // Smoothed: coverage is resampled like the pixels (0, 128, 255, 255), and transparent
  // pixels add no colour, so the half-covered pixel is half white.
  cGfxSurface smooth;
  // Over black, a result shows just what the source contributed.
  Make(smooth, 32, 4, 1, false, 0x000000);
  ASSERT_EQ(1, src.Stretch(&smooth, 0, 0, 4, 1, 0, 0, 2, 1, BLIT_TRANSPARENT, 0, 0, SF_SMOOTH));
  const RGBColour smoothed[4] = {0x000000, 0x7F7F7F, 0xFFFFFF, 0xFFFFFF};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(smoothed[x], smooth.GetPixelFast(x, 0)) << x;
}

TEST(StretchFrontEnd, SmoothingResamplesThroughATemporary) {
  cGfxSurface src, dst, direct;
  Make(src, 24, 5, 3, true);
  Make(dst, 24, 12, 9, false, 0x010203);
  Make(direct, 24, 9, 7, false);
  ASSERT_EQ(1, src.Stretch(&dst, 2, 1, 9, 7, 0, 0, 5, 3, 0, 0, 0, SF_SMOOTH));
  // The reference is resampled straight into a surface of exactly the target size. The stretch
  // must match it pixel for pixel, moved by (2, 1), and leave the rest of the destination at its
  // fill.
  ASSERT_EQ(1, ResampleSurface(src.implementation, 0, 0, 5, 3, direct.implementation, 9, 7, 0, 0));
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool inside = x >= 2 && x < 11 && y >= 1 && y < 8;
      EXPECT_EQ(inside ? direct.GetPixelFast(x - 2, y - 1) : 0x010203u, dst.GetPixelFast(x, y)) << x << "," << y;
    }
}

TEST(StretchFrontEnd, SurfaceOperationsApplyOriginsAndWholeSizes) {
  cGfxSurface src, dst;
  Make(src, 32, 2, 2, true);
  Make(dst, 32, 4, 4, false);
  dst.SetOrigin(-1, -1);
  ASSERT_EQ(1, src.StretchAll(&dst, -1, -1, 2, 2, 0, 0, 0, 0));  // logical (-1, -1) is pixel (0, 0)
  EXPECT_EQ(Pattern(1, 1), dst.GetPixelFast(1, 1));
  // Pixel (1, 1) held Pattern(1, 1) after the previous call and now takes source pixel (0, 0),
  // which proves that this call drew over the whole surface. GetPixelFast counts from the surface
  // corner and ignores the origin.
  ASSERT_EQ(1, src.StretchToFit(&dst, 0));
  EXPECT_EQ(Pattern(0, 0), dst.GetPixelFast(1, 1));
  EXPECT_EQ(Pattern(1, 1), dst.GetPixelFast(3, 3));
  src.SetOrigin(1, 0);
  // Logical source x 1 minus the origin 1 is column 0, and that single column fills the full
  // width. Row 3 halves to source row 1, hence Pattern(0, 1); ignoring the source origin would
  // show Pattern(1, 1).
  ASSERT_EQ(1, src.Stretch(&dst, -1, -1, 4, 4, 1, 0, 1, 2, 0, 0, 0, 0));  // source column 0
  EXPECT_EQ(Pattern(0, 1), dst.GetPixelFast(3, 3));
}

TEST(StretchFrontEnd, CreateCopyWithANewSizeStretchesPixelsAndAlpha) {
  cGfxSurface src, copy;
  Make(src, 16, 3, 2, true);
  src.CreateAlpha();
  Alpha(src, 2, 1) = 99;
  // The copy needs no surface of its own beforehand. Both dimensions double, so source pixel (2,
  // 1) covers columns 4 and 5 of rows 2 and 3; the colour is checked at one corner of that block
  // and the alpha at the opposite one.
  ASSERT_EQ(1, copy.CreateCopy(&src, 6, 4));
  EXPECT_EQ(6, copy.GetWidth());
  EXPECT_EQ(4, copy.GetHeight());
  EXPECT_EQ(src.GetPixelFast(2, 1), copy.GetPixelFast(5, 3));
  ASSERT_NE(copy.GetAlphaBits(), nullptr);
  EXPECT_EQ(99, Alpha(copy, 4, 2));
  EXPECT_EQ(0, Alpha(copy, 0, 0));
}

}  // namespace
}  // namespace korvo
