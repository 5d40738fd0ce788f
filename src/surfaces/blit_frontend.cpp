// The blit front-end of memory surfaces: argument checks, clipping, ink translation, the
// cross-depth paths through temporary surfaces, alpha-plane carrying, edge smoothing, the
// blend blit and the neighbourhood filter. The backend whose pixels are read runs it.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "korvos/surfaces/backend.h"
#include "korvos/surfaces/blit.h"
#include "korvos/surfaces/format.h"
#include "surfaces/blit_frontend.h"
#include "surfaces/scoped.h"

namespace korvo {
namespace {

struct BlitRect {
  int32_t dx, dy, sx, sy, w, h;
};

// Clips the source rectangle to the source surface and then the destination rectangle to the
// destination's clip rectangle, moving the other corner by what is cut. False when nothing
// remains.
bool ClipBlit(const SurfaceDesc& src, const SurfaceDesc& dst, BlitRect& r) {
  // The sums run in 64 bits because corners and sizes near the int32 limits would overflow. After
  // clipping the values lie inside the surfaces, so narrowing them back loses nothing.
  int64_t dx = r.dx, dy = r.dy, sx = r.sx, sy = r.sy, w = r.w, h = r.h;
  // With dx = 10, sx = -3 and w = 8 this gives dx = 13, sx = 0 and w = 5: the three missing source
  // columns are skipped in the destination too.
  if (sx < 0) { dx -= sx; w += sx; sx = 0; }
  if (sy < 0) { dy -= sy; h += sy; sy = 0; }
  w = std::min<int64_t>(w, src.width - sx);
  h = std::min<int64_t>(h, src.height - sy);
  // Continuing with clipLeft = 20, dx = 13 and w = 5, sx becomes 7 and w becomes -2. A negative
  // size is allowed to pass through here and is caught by the test below.
  if (dx < dst.clipLeft) { sx += dst.clipLeft - dx; w -= dst.clipLeft - dx; dx = dst.clipLeft; }
  if (dy < dst.clipTop) { sy += dst.clipTop - dy; h -= dst.clipTop - dy; dy = dst.clipTop; }
  w = std::min<int64_t>(w, dst.clipRight - dx);
  h = std::min<int64_t>(h, dst.clipBottom - dy);
  // The caller's rectangle is written only on success, so after false it still holds the unclipped
  // values.
  if (w <= 0 || h <= 0) return false;
  r = {int32_t(dx), int32_t(dy), int32_t(sx), int32_t(sy), int32_t(w), int32_t(h)};
  return true;
}

// Copies the source's alpha plane over the rectangle into the destination's, creating that
// plane when it is missing. Both planes cover their whole surfaces, so the clipped rectangle
// lies inside both.
void CarryAlpha(cSurfaceImplementation* src, cSurfaceImplementation* dst, const BlitRect& r) {
  if (src->alphaFirstRow == nullptr) return;
  if (dst->alphaFirstRow == nullptr) dst->CreateAlphaPlane();
  // Creating the plane can fail, so the pointer is tested again. The pixels are already copied by
  // then, and the blit still counts as done without alpha.
  if (dst->alphaFirstRow == nullptr) return;
  for (int32_t y = 0; y < r.h; ++y)
    std::memcpy(dst->AlphaAddress(r.dx, r.dy + y), src->AlphaAddress(r.sx, r.sy + y), static_cast<size_t>(r.w));
}

// True when the surface can take part in a depth conversion: depths other than 8 bits pass at
// once, while an 8-bit one passes only if its palette's cache can be built.
bool NeedsCache(cSurfaceImplementation* b) {
  return b->depthClass != DC_8 || PaletteBuildCache(b->palette) != 0;
}

int32_t CrossDepthBlit(cSurfaceImplementation* src, cSurfaceImplementation* dst, const BlitRect& r, int32_t mode,
                       const KernelInk& ink, int32_t flags);

void SmoothAfterBlit(cSurfaceImplementation* src, cSurfaceImplementation* dst, int32_t dx, int32_t dy, int32_t ink,
                     uintptr_t param);

}  // namespace

// Reduces an ink and its parameter to what the kernels need. A false draw means the result would
// be invisible, which MemoryBlit reports as success, and code 0 selects the kernels without ink.
KernelInk TranslateInk(int32_t ink, uintptr_t param) {
  const int32_t code = ink & INK_CODE_MASK;
  const uint32_t p = static_cast<uint32_t>(param);
  switch (code) {
    case InkNone: {
      if (!(ink & INK_ALPHA_FROM_PARAM)) return {true, 0, 0};
      const uint32_t alpha = p >> 24;
      if (alpha == 0) return {false, 0, 0};
      // Turns alpha, where 255 is opaque, into the semi-transparency scale, where 0 is opaque and
      // 128 invisible. Alpha 128 gives 127 >> 1 = 63. Alpha 1 gives 127, so the invisible end is
      // not reached by the formula and alpha 0 has its own test above.
      return {true, InkSemiTransparent, (255 - alpha) >> 1};
    }
    case InkSemiTransparent:
      if (p == 0) return {true, 0, 0};
      if (p == 128) return {false, 0, 0};
      return {true, InkSemiTransparent, p};
    case InkReserved7:
      // No kernel has this effect: it draws as a plain blit.
      return {true, 0, 0};
    case InkAlphaFromObject: {
      // Here the parameter is the address of a 32-bit colour whose top byte is the alpha; a null
      // address draws plainly. Copying the bytes out avoids any demand on the address's alignment.
      if (param == 0) return {true, 0, 0};
      uint32_t rgba;
      std::memcpy(&rgba, reinterpret_cast<const void*>(param), sizeof rgba);
      const uint32_t alpha = rgba >> 24;
      if (alpha == 0) return {false, 0, 0};
      if (alpha == 255) return {true, 0, 0};
      return {true, InkSemiTransparent, (255 - alpha) >> 1};
    }
    default:
      return {true, code, p};
  }
}

// Works on 3x3 blocks stored row by row, with index 4 the pixel being replaced. Only a transparent
// source pixel can change, and only if it has an opaque neighbour above or below and another to
// the left or right, so straight edges stay sharp and stair corners are filled.
RGBColour SmoothEdges(const RGBColour* d, const RGBColour* s, uintptr_t transparentValue) {
  const RGBColour t = static_cast<RGBColour>(transparentValue);
  if (s[4] != t) return d[4];
  if (s[1] == t && s[7] == t) return d[4];
  if (s[3] == t && s[5] == t) return d[4];
  static constexpr uint32_t kWeight[9] = {1, 2, 1, 2, 0, 2, 1, 2, 1};
  RGBColour result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t centre = (d[4] >> shift) & 0xFF;
    // The centre weighs 12 and the eight neighbours 12 together, hence the division by 24, which
    // keeps each channel within 255. A transparent neighbour counts as the centre's own value.
    // With a centre of 0 and only the upper and left neighbours opaque at 240, the result is (480
    // + 480) / 24 = 40.
    uint32_t sum = 12 * centre;
    for (int k = 0; k < 9; ++k) {
      if (k == 4) continue;
      const uint32_t c = s[k] != t ? (d[k] >> shift) & 0xFF : centre;
      sum += kWeight[k] * c;
    }
    result |= (sum / 24) << shift;
  }
  return result;
}

// The user value carries the background here, so the transparent colour is fixed at 0. Destination
// pixels of 0 are read as background, and a centre of 0 comes back as background even where no
// smoothing applies.
RGBColour SmoothEdgesOver(const RGBColour* d, const RGBColour* s, uintptr_t background) {
  RGBColour filled[9];
  for (int k = 0; k < 9; ++k) filled[k] = d[k] == 0 ? static_cast<RGBColour>(background) : d[k];
  return SmoothEdges(filled, s, 0);
}

int32_t MemoryBlit(cSurfaceImplementation* src, cSurfaceImplementation* dst, int32_t dx, int32_t dy, int32_t sx,
                   int32_t sy, int32_t w, int32_t h, int32_t mode, int32_t ink, uintptr_t param, int32_t flags) {
  if ((mode != BLIT_OPAQUE && mode != BLIT_TRANSPARENT) || (ink & INK_CODE_MASK) >= 14 || dst == nullptr ||
      dst->IsDeviceOnly())
    return 0;
  const int32_t callerDx = dx, callerDy = dy;
  BlitRect r{dx, dy, sx, sy, w, h};
  if (!ClipBlit(*src, *dst, r)) return 0;
  // The destination receives the clipped rectangle but the original ink and parameter, so this
  // must come before TranslateInk.
  if (dst->AcceptsBlit()) return dst->BlitFrom(src, r.dx, r.dy, r.sx, r.sy, r.w, r.h, mode, ink, param, flags);
  const KernelInk k = TranslateInk(ink, param);
  if (!k.draw) return 1;
  if (src->depth != dst->depth) return CrossDepthBlit(src, dst, r, mode, k, flags);
  if (src->kernels == nullptr) return 0;
  // An 8-bit destination needs its palette cache only when an ink is applied or the source has an
  // alpha plane; a plain copy works without it.
  if (dst->depthClass == DC_8 && (k.code != 0 || src->alphaFirstRow != nullptr) &&
      PaletteBuildCache(dst->palette) == 0)
    return 0;
  BackendLock srcLock(src);
  if (!srcLock.locked()) return 0;
  BackendLock dstLock(dst);
  if (!dstLock.locked() || src->firstRow == nullptr || dst->firstRow == nullptr) return 0;
  const PixelKernelTable& kt = *src->kernels;
  if (mode == BLIT_TRANSPARENT) {
    if (k.code == 0)
      kt.BlitTransparent(dst, r.dx, r.dy, src, r.sx, r.sy, r.w, r.h);
    else
      kt.BlitTransparentInk(dst, r.dx, r.dy, src, r.sx, r.sy, r.w, r.h, k.code, k.param);
  } else {
    if (k.code == 0)
      kt.BlitOpaque(dst, r.dx, r.dy, src, r.sx, r.sy, r.w, r.h);
    else
      kt.BlitOpaqueInk(dst, r.dx, r.dy, src, r.sx, r.sy, r.w, r.h, k.code, k.param);
    // Alpha is carried for opaque blits only. Copying the whole plane after a transparent blit
    // would also replace the alpha of pixels that the blit left alone.
    if (flags & BF_CARRY_ALPHA) CarryAlpha(src, dst, r);
  }
  // Both lock guards are still in scope, so locks taken on these surfaces during smoothing are
  // nested inside them.
  if (flags & BF_SMOOTH_EDGES) SmoothAfterBlit(src, dst, callerDx, callerDy, ink, param);
  return 1;
}

namespace {

// Peels off one difficulty per call: an encoded source is decoded, then transparency, ink or
// smoothing is postponed by converting into a temporary, and what remains is a plain row
// conversion. The inner conversion is opaque, without ink or smoothing, which ends the recursion.
int32_t CrossDepthBlit(cSurfaceImplementation* src, cSurfaceImplementation* dst, const BlitRect& r, int32_t mode,
                       const KernelInk& ink, int32_t flags) {
  // Intermediate copies must keep the alpha plane for the final step, and must not be smoothed,
  // since smoothing belongs to the blit onto the real destination.
  const int32_t tempFlags = (flags & ~BF_SMOOTH_EDGES) | BF_CARRY_ALPHA;
  if (src->IsEncoded()) {
    // Decode the rectangle into a plain surface of the source's depth first.
    TempBackend plain(src->CreateSimilar(r.w, r.h));
    if (plain.b == nullptr) return 0;
    src->Blit(plain.b, 0, 0, r.sx, r.sy, r.w, r.h, BLIT_OPAQUE, 0, 0, tempFlags);
    // The temporary holds only the clipped rectangle, so its source corner is 0, 0.
    BlitRect inner{r.dx, r.dy, 0, 0, r.w, r.h};
    CrossDepthBlit(plain.b, dst, inner, mode, ink, flags);
    return 1;
  }
  if (mode == BLIT_TRANSPARENT || ink.code != 0 || (flags & BF_SMOOTH_EDGES)) {
    // Convert into the destination's depth, keeping the source's transparent colour, then
    // blit with the transparency and ink at one depth.
    TempBackend temp(dst->CreateSimilar(r.w, r.h));
    if (temp.b == nullptr) return 0;
    temp.b->SetTransparentColour(static_cast<RGBColour>(src->transparentColour));
    BlitRect into{0, 0, r.sx, r.sy, r.w, r.h};
    CrossDepthBlit(src, temp.b, into, BLIT_OPAQUE, KernelInk{true, 0, 0}, tempFlags);
    // The ink is already translated, and translating it again is harmless: code 0 no longer has
    // the alpha flag, and semi-transparent 63 maps to itself.
    temp.b->Blit(dst, r.dx, r.dy, 0, 0, r.w, r.h, mode, ink.code, ink.param, flags);
    return 1;
  }
  if (src->kernels == nullptr || !NeedsCache(src) || !NeedsCache(dst)) return 0;
  BackendLock srcLock(src);
  if (!srcLock.locked()) return 0;
  BackendLock dstLock(dst);
  if (!dstLock.locked() || src->firstRow == nullptr || dst->firstRow == nullptr) return 0;
  // The row length is in destination bytes, so 10 pixels going to a 3-byte depth pass 30 whatever
  // the source depth is.
  src->kernels->ConvertRows(dst, r.dx, r.dy, r.w * dst->bytesPerPixel, src, r.sx, r.sy, r.w, r.h);
  if (flags & BF_CARRY_ALPHA) CarryAlpha(src, dst, r);
  return 1;
}

void SmoothAfterBlit(cSurfaceImplementation* src, cSurfaceImplementation* dst, int32_t dx, int32_t dy, int32_t ink,
                     uintptr_t param) {
  cSurfaceImplementation* from = src;
  // Declared outside the if so that the decoded surface lives until FilterBlit has finished
  // reading it.
  TempBackend plain(nullptr);
  if (src->IsEncoded()) {
    plain.b = src->CreateSimilar(src->width, src->height);
    if (plain.b == nullptr) return;
    src->Blit(plain.b, 0, 0, 0, 0, src->width, src->height, BLIT_OPAQUE, 0, 0, 0);
    from = plain.b;
  }
  // Uses the caller's untranslated ink. A background of 0 needs no substitution, so it takes the
  // ordinary smoothing.
  const bool over = (ink & INK_CODE_MASK) == InkBlendBackground && (param & 0xFFFFFF) != 0;
  // A 3x3 block anchored at its middle puts the treated pixel at index 4, as SmoothEdges expects.
  // The margin of 1 also visits the ring around the image, so a 10x10 source is filtered at 12x12
  // positions.
  from->FilterBlit(dst, dx, dy, 0, 0, from->width, from->height, 3, 3, 1, 1, 1, 1,
                   over ? SmoothEdgesOver : SmoothEdges,
                   over ? (param & 0xFFFFFF) : static_cast<uint32_t>(src->transparentColour));
}

// Does no bounds check. MemoryFilterBlit clamps snapshot positions and tests source positions
// against the clip before calling it.
RGBColour ReadRGB(cSurfaceImplementation* b, int32_t x, int32_t y) { return b->ReadPixelUnchecked(x, y); }

}  // namespace

int32_t MemoryFilterBlit(cSurfaceImplementation* src, cSurfaceImplementation* dst, int32_t dx, int32_t dy,
                         int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t kw, int32_t kh, int32_t ax, int32_t ay,
                         int32_t mx, int32_t my, FilterFunction filter, uintptr_t user) {
  if (dst == nullptr || dst->IsDeviceOnly() || src->depth != dst->depth || filter == nullptr) return 0;
  if (dst->depthClass == DC_8 && (src->palette == nullptr || dst->palette == nullptr ||
                                  PaletteBuildCache(dst->palette) == 0))
    return 0;
  BlitRect r{dx, dy, sx, sy, w, h};
  if (!ClipBlit(*src, *dst, r) || kw < 1 || kh < 1 || mx < 0 || my < 0) return 0;
  // Bound the neighbourhood so the working blocks stay small whatever the caller passes.
  if (kw > 64 || kh > 64 || mx > 64 || my > 64) return 0;
  BackendLock srcLock(src);
  if (!srcLock.locked()) return 0;
  BackendLock dstLock(dst);
  if (!dstLock.locked() || src->firstRow == nullptr || dst->firstRow == nullptr) return 0;

  // A snapshot of the destination as it was, so the filter never reads its own output. Its
  // clip is the part that was copied: block positions outside it read the nearest copied
  // pixel rather than memory the snapshot never received.
  const int32_t snapW = r.w + kw + 2 * mx, snapH = r.h + kh + 2 * my;
  // The destination position of the snapshot's pixel 0, 0. With r.dx = 0 and an anchor and margin
  // of 1 it is -2, so copyLeft becomes 2 and the first two columns stay unfilled.
  const int32_t originX = r.dx - ax - mx, originY = r.dy - ay - my;
  TempBackend snap(dst->CreateSimilar(snapW, snapH));
  if (snap.b == nullptr) return 0;
  const int32_t copyLeft = std::max(0, -originX), copyTop = std::max(0, -originY);
  const int32_t copyRight = std::min(snapW, dst->width - originX);
  const int32_t copyBottom = std::min(snapH, dst->height - originY);
  if (copyRight <= copyLeft || copyBottom <= copyTop) return 0;
  dst->Blit(snap.b, copyLeft, copyTop, originX + copyLeft, originY + copyTop, copyRight - copyLeft,
            copyBottom - copyTop, BLIT_OPAQUE, 0, 0, 0);

  std::vector<RGBColour> dblock, sblock;
  // An allocation failure becomes the ordinary 0 result instead of an exception leaving the blit;
  // the destination is still untouched.
  try {
    dblock.resize(static_cast<size_t>(kw) * kh);
    sblock.resize(static_cast<size_t>(kw) * kh);
  } catch (...) {
    return 0;
  }
  const RGBColour srcTransparent = static_cast<RGBColour>(src->transparentColour);
  for (int32_t j = -my; j < r.h + my; ++j) {
    for (int32_t i = -mx; i < r.w + mx; ++i) {
      for (int32_t bj = 0; bj < kh; ++bj) {
        for (int32_t bi = 0; bi < kw; ++bi) {
          const int32_t px = std::clamp(i + mx + bi, copyLeft, copyRight - 1);
          const int32_t py = std::clamp(j + my + bj, copyTop, copyBottom - 1);
          dblock[size_t(bj) * kw + bi] = ReadRGB(snap.b, px, py);
          const int32_t qx = r.sx + i - ax + bi, qy = r.sy + j - ay + bj;
          // Source positions outside the clip read as the transparent colour, so the filter sees
          // the image as surrounded by transparency.
          const bool inside = qx >= src->clipLeft && qx < src->clipRight && qy >= src->clipTop && qy < src->clipBottom;
          sblock[size_t(bj) * kw + bi] = inside ? ReadRGB(src, qx, qy) : srcTransparent;
        }
      }
      // Margin positions lie outside the clipped rectangle, and r.dx + i can be negative; bounding
      // them is left to SetPixel.
      dst->SetPixel(r.dx + i, r.dy + j, filter(dblock.data(), sblock.data(), user));
    }
  }
  return 1;
}

int32_t MemoryBlitBlend(cSurfaceImplementation* src, cSurfaceImplementation* dst, int32_t dx, int32_t dy, int32_t sx,
                        int32_t sy, int32_t w, int32_t h, int32_t mode, BlendFunction blend, uintptr_t user) {
  if (blend == nullptr) return 0;
  if (src->IsEncoded()) {
    BlitRect r{0, 0, sx, sy, w, h};
    // A copy of the descriptor, so changing its clip leaves the source's own clip alone.
    SurfaceDesc whole = *src;
    whole.clipLeft = whole.clipTop = 0;
    whole.clipRight = whole.width;
    whole.clipBottom = whole.height;
    if (!ClipBlit(*src, whole, r)) return 0;
    TempBackend plain(src->CreateSimilar(r.w, r.h));
    if (plain.b == nullptr) return 0;
    src->Blit(plain.b, 0, 0, r.sx, r.sy, r.w, r.h, BLIT_OPAQUE, 0, 0, 0);
    // The destination corner moves by as much as clipping moved the source corner: sx = -3 becomes
    // 0, so dx = 10 becomes 13.
    plain.b->BlitBlend(dst, dx + (r.sx - sx), dy + (r.sy - sy), 0, 0, r.w, r.h, mode, blend, user);
    return 1;
  }
  if (dst == nullptr || dst->IsDeviceOnly() || src->depth != dst->depth || src->kernels == nullptr) return 0;
  if (dst->depthClass == DC_8 && PaletteBuildCache(dst->palette) == 0) return 0;
  BlitRect r{dx, dy, sx, sy, w, h};
  if (!ClipBlit(*src, *dst, r)) return 0;
  BackendLock srcLock(src);
  if (!srcLock.locked()) return 1;
  BackendLock dstLock(dst);
  if (!dstLock.locked() || src->firstRow == nullptr || dst->firstRow == nullptr) return 0;
  // Any mode other than BLIT_TRANSPARENT takes the opaque kernel, whereas MemoryBlit rejects modes
  // it does not know.
  if (mode == BLIT_TRANSPARENT)
    src->kernels->BlitTransparentBlend(dst, r.dx, r.dy, src, r.sx, r.sy, r.w, r.h, blend, user);
  else
    src->kernels->BlitOpaqueBlend(dst, r.dx, r.dy, src, r.sx, r.sy, r.w, r.h, blend, user);
  return 1;
}

}  // namespace korvo
