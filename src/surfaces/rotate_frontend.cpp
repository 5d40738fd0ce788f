// Quarter turns and free rotation of memory surfaces. Pixels are rotated while both surfaces
// are locked; the alpha planes, seen as 8-bit grey surfaces, follow after the unlock, the
// destination's plane made when it has none.
#include "surfaces/rotate_frontend.h"

#include <algorithm>

#include "korvos/pixel/kernels.h"
#include "korvos/surfaces/blit.h"
#include "pixel/direct.h"
#include "pixel/rotate.h"
#include "surfaces/library_state.h"

#include "surfaces/scoped.h"

namespace korvo {
namespace {

// An alpha plane as an 8-bit surface whose palette is the grey ramp (index i = grey i), so
// that interpolating colours interpolates coverage.
SurfaceDesc AlphaView(const SurfaceDesc& d) {
  SurfaceDesc a = d.AlphaPlane();
  a.palette = GreyPalette();
  return a;
}

// The destination's alpha plane, made when missing; false when it cannot be had.
bool DestinationPlane(cSurfaceImplementation* dst) {
  if (dst->alphaFirstRow == nullptr) dst->CreateAlphaPlane();
  return dst->alphaFirstRow != nullptr;
}

bool Refused(cSurfaceImplementation* src, cSurfaceImplementation* dst) {
  return dst == nullptr || dst->IsDeviceOnly() || src->kernels == nullptr || dst->kernels == nullptr;
}

bool SameFormat(cSurfaceImplementation* src, cSurfaceImplementation* dst) {
  return src->depth == dst->depth && src->bytesPerPixel == dst->bytesPerPixel && src->bytesPerPixel >= 1 &&
         src->bytesPerPixel <= 4 && !src->IsEncoded();
}

// Mirrors and flips (0, 0, w, h) of a surface: the second half of a half turn.
void Reverse(const SurfaceDesc& d, const PixelKernelTable& kernels, int32_t w, int32_t h) {
  if (w >= 2) kernels.MirrorRows(&d, 0, 0, d.pitch, w, h);
  FlipRows(&d, 0, 0, d.pitch, w, h, w * d.bytesPerPixel);
}

int32_t HalfTurn(cSurfaceImplementation* src, cSurfaceImplementation* dst) {
  if (src->Blit(dst, 0, 0, 0, 0, src->width, src->height, BLIT_OPAQUE, 0, 0, BF_CARRY_ALPHA) == 0) return 0;
  // The reversed area is the part of the source that fits the destination.
  const int32_t w = std::min(src->width, dst->width), h = std::min(src->height, dst->height);
  BackendLock lock(dst);
  if (!lock.locked() || dst->firstRow == nullptr) return 0;
  Reverse(*dst, *dst->kernels, w, h);
  lock.Release();
  // The copied coverage turns with its pixels.
  if (src->alphaFirstRow != nullptr && dst->alphaFirstRow != nullptr) {
    const SurfaceDesc view = AlphaView(*dst);
    Reverse(view, *GetKernelTable(DC_8), w, h);
  }
  return 1;
}

}  // namespace

int32_t MemoryRotateQuarter(cSurfaceImplementation* src, cSurfaceImplementation* dst, int32_t direction) {
  if (Refused(src, dst) || !SameFormat(src, dst)) return 0;
  // The destination must hold the turned image.
  if (dst->width < src->height || dst->height < src->width) return 0;
  BackendLock srcLock(src);
  if (!srcLock.locked()) return 0;
  BackendLock dstLock(dst);
  if (!dstLock.locked() || src->firstRow == nullptr || dst->firstRow == nullptr) return 0;
  pixel::RotateQuarterPixels(dst, src, direction != 0);
  dstLock.Release();
  srcLock.Release();
  if (src->alphaFirstRow != nullptr && DestinationPlane(dst)) {
    const SurfaceDesc from = AlphaView(*src), to = AlphaView(*dst);
    pixel::RotateQuarterPixels(&to, &from, direction != 0);
  }
  return 1;
}

int32_t MemoryRotate(cSurfaceImplementation* src, cSurfaceImplementation* dst, float angle, int32_t smooth,
                     RGBColour background, int32_t transparency) {
  if (Refused(src, dst)) return 0;
  if (angle == 0.0f) return src->Blit(dst, 0, 0, 0, 0, src->width, src->height, BLIT_OPAQUE, 0, 0, BF_CARRY_ALPHA);
  if (angle == 180.0f) return HalfTurn(src, dst);
  if (!SameFormat(src, dst)) return 0;
  const pixel::Rotation r = pixel::RotationFor(angle);
  BackendLock srcLock(src);
  if (!srcLock.locked()) return 0;
  BackendLock dstLock(dst);
  if (!dstLock.locked() || src->firstRow == nullptr || dst->firstRow == nullptr) return 0;
  const bool hasAlpha = src->alphaFirstRow != nullptr;
  if (smooth) pixel::RotateSmoothPixels(dst, src, r, background, transparency != 0 && !hasAlpha);
  else pixel::RotateNearestPixels(dst, src, r, background);
  dstLock.Release();
  srcLock.Release();
  if (hasAlpha && DestinationPlane(dst)) {
    const SurfaceDesc from = AlphaView(*src), to = AlphaView(*dst);
    if (smooth) pixel::RotateSmoothPixels(&to, &from, r, 0, false);
    else pixel::RotateNearestPixels(&to, &from, r, 0);
  }
  return 1;
}

}  // namespace korvo
