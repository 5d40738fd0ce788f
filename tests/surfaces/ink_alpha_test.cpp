#include <gtest/gtest.h>

#include "korvos/surfaces/blit.h"
#include "korvos/surfaces/startup.h"

namespace korvo {
namespace {

// Inks on a source with an alpha plane: full coverage gives the ink's own result, none
// leaves the destination, and half coverage lands between the two.
TEST(InkAlphaBlit, CoverageWeighsTheInkResult) {
  const int32_t depths[] = {16, 24, 32};
  for (int32_t depth : depths) {
    cGfxSurface* p = nullptr;
    GetPrototype(&p, depth, ST_MEMORY, DK_NONE);
    cGfxSurface src, plain, dst;
    ASSERT_NE(src.Create(3, 1, p), nullptr);
    ASSERT_NE(plain.Create(3, 1, p), nullptr);
    ASSERT_NE(dst.Create(3, 1, p), nullptr);
    src.FillAll(0x00F0F0F0);
    src.SetTransparent(0x00FF00FF);
    plain.FillAll(0x00303030);
    dst.FillAll(0x00303030);
    // The ink result without an alpha plane: add, 0x30 + 0xF0 saturates.
    ASSERT_EQ(src.BlitAll(&plain, 0, 0, BLIT_TRANSPARENT, InkAdd, 0, 0), 1);
    const uint8_t coverage[4] = {255, 0, 128, 0};  // one row of the plane's 4-byte stride
    src.SetAlphaFromBuffer(coverage, 4);
    ASSERT_EQ(src.BlitAll(&dst, 0, 0, BLIT_TRANSPARENT, InkAdd, 0, 0), 1);
    EXPECT_EQ(dst.GetPixelFast(0, 0), plain.GetPixelFast(0, 0)) << depth;
    EXPECT_EQ(dst.GetPixelFast(1, 0), 0x00303030u) << depth;
    const uint32_t mid = RGBRed(dst.GetPixelFast(2, 0));
    EXPECT_GT(mid, 0x30u) << depth;
    EXPECT_LT(mid, RGBRed(plain.GetPixelFast(0, 0))) << depth;
  }
}

}  // namespace
}  // namespace korvo
