// The stretch front-end of memory surfaces. Plain same-depth copies are stretched straight
// into the destination; transparency, inks and depth changes stretch into a temporary surface
// of the source's format that is then blitted; smoothing resamples into a temporary surface.
// Alpha planes are stretched beside the pixels, viewed as 8-bit surfaces.
#include "surfaces/stretch_frontend.h"

#include <algorithm>
#include <new>

#include "korvos/pixel/resample.h"
#include "korvos/surfaces/blit.h"
#include "korvos/surfaces/memory.h"
#include "pixel/stretch.h"

#include "surfaces/scoped.h"

namespace korvo {
namespace {

// The alpha plane of a backend as an 8-bit surface of its own (the plane stays the backend's).
TempBackend AlphaSurface(cSurfaceImplementation* b) {
  return TempBackend(new (std::nothrow) cAlphaBufferSurface(b->alphaFirstRow, b->width, b->height, b->alphaPitch));
}

// The plane's rows as the 8-bit stretch kernels see them.
SurfaceDesc AlphaDesc(const SurfaceDesc& d) {
  SurfaceDesc a = d;
  a.depth = 8;
  a.depthClass = DC_8;
  a.bytesPerPixel = 1;
  a.palette = nullptr;
  a.buffer = d.alphaBuffer;
  a.firstRow = d.alphaFirstRow;
  a.stride = d.alphaStride;
  a.pitch = d.alphaPitch;
  a.bottomUp = d.alphaPitch < 0;
  a.alphaBuffer = a.alphaFirstRow = nullptr;
  return a;
}

int32_t CarryFlag(int32_t flags) { return (flags & SF_CARRY_ALPHA) ? BF_CARRY_ALPHA : 0; }

}  // namespace

int32_t MemoryStretch(cSurfaceImplementation* src, cSurfaceImplementation* dst, int32_t dx, int32_t dy, int32_t dw,
                      int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t mode, int32_t ink,
                      uintptr_t param, int32_t flags) {
  if (dw == sw && dh == sh) return src->Blit(dst, dx, dy, sx, sy, sw, sh, mode, ink, param, CarryFlag(flags));
  if ((mode != BLIT_OPAQUE && mode != BLIT_TRANSPARENT) || (ink & INK_CODE_MASK) >= 14 || dst == nullptr ||
      dst->IsDeviceOnly())
    return 0;
  if (sx < 0 || sy < 0 || sw < 1 || sh < 1 || int64_t{sx} + sw > src->width || int64_t{sy} + sh > src->height)
    return 0;

  // The visible part of the destination rectangle; the source rectangle stays whole.
  const int64_t left = std::max<int64_t>(dx, dst->clipLeft), top = std::max<int64_t>(dy, dst->clipTop);
  const int64_t right = std::min<int64_t>(int64_t{dx} + dw, dst->clipRight);
  const int64_t bottom = std::min<int64_t>(int64_t{dy} + dh, dst->clipBottom);
  if (right - left < 1 || bottom - top < 1) return 0;
  const int32_t vx = static_cast<int32_t>(left), vy = static_cast<int32_t>(top);
  const int32_t vw = static_cast<int32_t>(right - left), vh = static_cast<int32_t>(bottom - top);
  const bool clipped = vx != dx || vy != dy || vw != dw || vh != dh;

  if (dst->AcceptsStretch()) return dst->StretchFrom(src, dx, dy, dw, dh, sx, sy, sw, sh, mode, ink, param, flags);
  const KernelInk k = TranslateInk(ink, param);
  if (!k.draw) return 1;

  if (src->IsEncoded()) {
    // Encoded pixels cannot be stretched in place: decode the rectangle first.
    TempBackend plain(src->CreateSimilar(sw, sh));
    if (plain.b == nullptr) return 0;
    if (src->Blit(plain.b, 0, 0, sx, sy, sw, sh, BLIT_OPAQUE, 0, 0, BF_CARRY_ALPHA) == 0) return 0;
    return plain.b->Stretch(dst, dx, dy, dw, dh, 0, 0, sw, sh, mode, ink, param, flags);
  }
  if (src->kernels == nullptr || src->firstRow == nullptr) return 0;
  const bool srcAlpha = src->alphaFirstRow != nullptr;

  if (flags & (SF_SMOOTH | SF_SMOOTH_TRANSPARENT)) {
    BackendLock srcLock(src);
    BackendLock dstLock(dst);
    if (!srcLock.locked() || !dstLock.locked()) return 0;
    const int32_t tw = std::max(dw, 1), th = std::max(dh, 1);
    TempBackend temp(src->CreateSimilar(tw, th));
    if (temp.b == nullptr) return 1;  // nothing drawn, as documented for smoothing
    const int32_t smoothFlags = flags | (srcAlpha ? SF_SMOOTH_TRANSPARENT : 0);
    ResampleSurface(src, sx, sy, sw, sh, temp.b, tw, th, (smoothFlags & SF_SMOOTH_TRANSPARENT) ? 1 : 0,
                    static_cast<RGBColour>(src->transparentColour));
    if (srcAlpha && (mode == BLIT_TRANSPARENT || (flags & SF_CARRY_ALPHA))) {
      temp.b->CreateAlphaPlane();
      if (temp.b->alphaFirstRow != nullptr) {
        TempBackend from = AlphaSurface(src), to = AlphaSurface(temp.b);
        if (from.b != nullptr && to.b != nullptr)
          from.b->Stretch(to.b, 0, 0, tw, th, sx, sy, sw, sh, BLIT_OPAQUE, 0, 0, SF_SMOOTH);
      }
    }
    temp.b->Blit(dst, dx, dy, 0, 0, tw, th, mode, k.code, k.param, CarryFlag(flags));
    return 1;
  }

  if (src->depth == dst->depth && mode == BLIT_OPAQUE && k.code == 0) {
    BackendLock srcLock(src);
    if (!srcLock.locked()) return 0;
    BackendLock dstLock(dst);
    if (!dstLock.locked() || dst->firstRow == nullptr) return 0;
    const auto copy = clipped ? pixel::StretchRectClipped : pixel::StretchRect;
    copy(dst, dx, dy, src, sx, sy, dw, dh, sw, sh);
    if ((flags & SF_CARRY_ALPHA) && srcAlpha) {
      if (dst->alphaFirstRow == nullptr) dst->CreateAlphaPlane();
      if (dst->alphaFirstRow != nullptr) {
        const SurfaceDesc from = AlphaDesc(*src), to = AlphaDesc(*dst);
        copy(&to, dx, dy, &from, sx, sy, dw, dh, sw, sh);
      }
    }
    return 1;
  }

  // Transparency, inks and depth changes: stretch the visible part into a surface of the
  // source's format, then blit that with the requested effect.
  TempBackend temp(src->CreateSimilar(vw, vh));
  if (temp.b == nullptr) return 0;
  temp.b->FillRect(0, 0, vw, vh, static_cast<RGBColour>(src->transparentColour));
  const int32_t innerFlags = (mode == BLIT_TRANSPARENT || (flags & SF_CARRY_ALPHA)) ? SF_CARRY_ALPHA : 0;
  src->Stretch(temp.b, dx - vx, dy - vy, dw, dh, sx, sy, sw, sh, BLIT_OPAQUE, 0, 0, innerFlags);
  temp.b->Blit(dst, vx, vy, 0, 0, vw, vh, mode, k.code, k.param, CarryFlag(flags));
  return 1;
}

}  // namespace korvo
