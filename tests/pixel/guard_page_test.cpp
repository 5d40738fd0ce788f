// 24-bit kernels at the very end (and start) of their buffers: the buffers sit against an
// inaccessible page, so one byte read or written past the last pixel stops the test.
#include <gtest/gtest.h>

#include "korvos/pixel/kernels.h"
#include "pixel/kernel_sets.h"
#include "random_cases.h"

namespace korvo::test {
namespace {

using pixel::KernelPath;

RGBColour Keep(RGBColour d, RGBColour, uintptr_t) { return d; }

// The rectangle of the given width holding the last pixel of the buffer: the right end of
// the last row in memory (row height-1 top-down, row 0 bottom-up).
struct EndRect {
  int32_t x, y;
};
EndRect AtBufferEnd(const SurfaceDesc& d, int32_t width) { return {d.width - width, d.bottomUp ? 0 : d.height - 1}; }

TEST(GuardPage, TwentyFourBitKernelsStayInsideTheBuffer) {
  std::vector<KernelPath> paths = OptimizedPaths();
  paths.push_back(KernelPath::Reference);
  TestPalette palette;
  Prng rng(24);
  palette.Randomize(rng);
  for (KernelPath path : paths) {
    const PixelKernelTable* tables = pixel::PathTables(path);
    const pixel::DirectRoutines& direct = pixel::PathDirect(path)[2];
    for (bool bottomUp : {false, true}) {
      for (bool before : {false, true}) {
        for (int32_t width = 1; width <= 13; ++width) {
          SCOPED_TRACE(::testing::Message() << PathName(path) << " width " << width << (bottomUp ? " bottom-up" : "")
                                            << (before ? " guard before" : " guard after"));
          SurfaceShape shape{3, width, 3, bottomUp, 0, true, before};
          TestSurface src(shape), dst(shape);
          src.FillRandom(rng);
          src.desc.transparentNative = static_cast<int32_t>(src.Get(0, 0));
          const EndRect e = AtBufferEnd(src.desc, width);
          const int32_t rows = 1;
          const PixelKernelTable& t = tables[3];
          // Reading 24-bit pixels: copies, keyed copies, blends, scans.
          t.BlitTransparent(dst.d(), e.x, e.y, src.d(), e.x, e.y, width, rows);
          t.BlitOpaque(dst.d(), e.x, e.y, src.d(), e.x, e.y, width, rows);
          t.BlitTransparentBlend(dst.d(), 0, 0, src.d(), 0, 0, width, 3, Keep, 0);
          t.BlitOpaqueBlend(dst.d(), 0, 0, src.d(), 0, 0, width, 3, Keep, 0);
          direct.AllPixelsTransparent(src.d());
          direct.NoPixelTransparent(src.d());
          Rect bounds;
          direct.OpaqueBounds(src.d(), &bounds);
          t.ReadPixel(src.d(), width - 1, e.y);
          // Writing them: fills, replacement, mirroring, flips, moves, single pixels.
          t.FillBlock(dst.d(), 0, 0, dst.desc.pitch, width, 3, 0x123456);
          t.ReplaceColourPixels(dst.d(), 0, 0, width, 3, width * 3, 0x654321, 0x123456);
          if (width >= 2) t.MirrorRows(dst.d(), 0, 0, dst.desc.pitch, width, 3);
          direct.FlipRows(dst.d(), 0, 0, dst.desc.pitch, width, 3, width * 3);
          direct.MoveBlock(dst.d(), 0, 0, 0, 1, width, 2);
          direct.MoveBlock(dst.d(), 0, 1, 0, 0, width, 2);
          t.WritePixel(dst.d(), width - 1, e.y, 0x00ABCDEF);
          // Converting from 24 bits into every depth, and into 24 bits from every depth.
          for (int32_t other = 0; other < 5; ++other) {
            SurfaceShape otherShape{other, width, 3, bottomUp, 0, true, before};
            TestSurface o(otherShape, palette.get());
            o.FillRandom(rng);
            t.ConvertRows(o.d(), 0, 0, width * o.desc.bytesPerPixel, src.d(), 0, 0, width, 3);
            tables[other].ConvertRows(dst.d(), 0, 0, width * 3, o.d(), 0, 0, width, 3);
          }
          ASSERT_FALSE(::testing::Test::HasFailure());
        }
      }
    }
  }
}

}  // namespace
}  // namespace korvo::test
