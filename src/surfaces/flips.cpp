// Flipping rectangles in place and finding a surface's content bounds.
#include <algorithm>

#include "korvos/surfaces/backend.h"
#include "pixel/direct.h"
#include "surfaces/flips.h"

namespace korvo {

// Clips a rectangle to the surface and reverses its rows or columns in place, then does the same
// to the alpha plane so coverage stays with its pixels. Bounds come from the alpha plane if there
// is one, otherwise from the locked pixels. Each successful Lock is paired with an Unlock on every
// path.
int32_t MemoryFlip(cSurfaceImplementation* s, bool vertical, int32_t x, int32_t y, int32_t w, int32_t h) {
  // The sums are widened because x + w can pass the 32-bit limit.
  if (x >= s->width || int64_t{x} + w <= 0 || y >= s->height || int64_t{y} + h <= 0) return 0;
  const int64_t left = std::max<int64_t>(x, s->clipLeft), top = std::max<int64_t>(y, s->clipTop);
  const int64_t right = std::min<int64_t>(int64_t{x} + w, s->clipRight);
  const int64_t bottom = std::min<int64_t>(int64_t{y} + h, s->clipBottom);
  if (right <= left || bottom <= top) return 0;
  x = int32_t(left);
  y = int32_t(top);
  w = int32_t(right - left);
  h = int32_t(bottom - top);
  // A single row or column is its own mirror image, so this succeeds without locking.
  if ((vertical ? h : w) == 1) return 1;
  if (s->kernels == nullptr || !s->Lock()) return 0;
  if (!s->PlainPixels()) {
    s->Unlock();
    return 0;
  }
  SurfaceDesc alpha = s->AlphaPlane();
  if (vertical) {
    FlipRows(s, x, y, s->pitch, w, h, w * s->bytesPerPixel);
    // Alpha takes one byte per pixel, so a row is w bytes.
    if (s->alphaFirstRow != nullptr) FlipRows(&alpha, x, y, alpha.pitch, w, h, w);
  } else {
    s->kernels->MirrorRows(s, x, y, s->pitch, w, h);
    if (s->alphaFirstRow != nullptr) GetKernelTable(0)->MirrorRows(&alpha, x, y, alpha.pitch, w, h);
  }
  s->Unlock();
  return 1;
}

int32_t MemoryContentBounds(cSurfaceImplementation* s, Rect* bounds) {
  if (bounds == nullptr || (s->width <= 2 && s->height <= 2)) return 0;
  if (s->alphaFirstRow != nullptr) {
    SurfaceDesc alpha = s->AlphaPlane();
    OpaqueBounds(&alpha, bounds);
    return 1;
  }
  if (!s->Lock()) return 0;
  const int32_t result = s->PlainPixels() ? OpaqueBounds(s, bounds) : 0;
  s->Unlock();
  return result != 0 ? 1 : 0;
}

}  // namespace korvo
