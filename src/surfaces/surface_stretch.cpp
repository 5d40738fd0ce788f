// Stretch and rotation operations of the surface object: logical coordinates in, the source
// backend's front-end does the work.
#include <cmath>

#include "korvos/surfaces/surface.h"

namespace korvo {

int32_t cGfxSurface::Stretch(cGfxSurface* destination, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                             int32_t sy, int32_t sw, int32_t sh, int32_t mode, int32_t ink, uintptr_t param,
                             int32_t flags) {
  if (destination == nullptr) return 0;
  // An origin shifts positions but does not scale, so only the two corners are adjusted and the
  // four sizes pass through.
  return implementation->Stretch(destination->implementation, dx - destination->originX, dy - destination->originY,
                                 dw, dh, sx - originX, sy - originY, sw, sh, mode, ink, param, flags);
}

int32_t cGfxSurface::StretchAll(cGfxSurface* destination, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                                int32_t mode, int32_t ink, uintptr_t param, int32_t flags) {
  if (destination == nullptr) return 0;
  // The destination corner is logical and loses its origin, while the source rectangle is already
  // in backend coordinates and covers the whole source.
  return implementation->Stretch(destination->implementation, dx - destination->originX, dy - destination->originY,
                                 dw, dh, 0, 0, implementation->width, implementation->height, mode, ink, param, flags);
}

int32_t cGfxSurface::StretchToFit(cGfxSurface* destination, int32_t flags) {
  if (destination == nullptr) return 0;
  cSurfaceImplementation* to = destination->implementation;
  // Both rectangles cover their whole surface in backend coordinates. Proportions are not kept: a
  // 100 x 50 source in a 50 x 50 destination is halved in width only.
  return implementation->Stretch(to, 0, 0, to->width, to->height, 0, 0, implementation->width,
                                 implementation->height, 0, 0, 0, flags);
}

int32_t cGfxSurface::RotateQuarterTo(cGfxSurface* destination, int32_t direction) {
  if (destination == nullptr) return 0;
  return implementation->RotateQuarter(destination->implementation, direction);
}

namespace {

// The reduced angle's three exact cases, then the free rotation.
int32_t RotateReduced(cGfxSurface* source, cGfxSurface* destination, double reduced, int32_t smooth,
                      RGBColour background, int32_t transparent) {
  if (destination == nullptr) return 0;
  cSurfaceImplementation* to = destination->implementation;
  // Exact comparison is intended: whole degrees convert to double without loss, while 90.0001
  // takes the free rotation, as does 0. The quarter turns ignore smooth, background and
  // transparent.
  if (reduced == 90.0) return source->implementation->RotateQuarter(to, 0);
  if (reduced == 270.0) return source->implementation->RotateQuarter(to, 1);
  if (reduced == 180.0) {
    // A half turn is a copy followed by both flips, which takes pixel (x, y) to (width - 1 - x,
    // height - 1 - y) of the destination. If the copy fails, nothing is flipped.
    if (source->CopyTo(destination) == 0) return 0;
    const int32_t h = to->FlipHorizontal(0, 0, to->width, to->height);
    const int32_t v = to->FlipVertical(0, 0, to->width, to->height);
    // Both flips have run by now, even if the first one failed, and success needs both.
    return h != 0 && v != 0 ? 1 : 0;
  }
  return source->implementation->RotateSurface(to, static_cast<float>(reduced), smooth, background, transparent);
}

}  // namespace

int32_t cGfxSurface::RotateTo(cGfxSurface* destination, int32_t angle, int32_t smooth, RGBColour background,
                              int32_t transparent) {
  int32_t reduced = angle % 360;
  // The remainder keeps the sign of the angle, so -90 stays -90 and becomes 270 here, which then
  // matches the exact case.
  if (reduced < 0) reduced += 360;
  return RotateReduced(this, destination, reduced, smooth, background, transparent);
}

int32_t cGfxSurface::RotateToF(cGfxSurface* destination, double angle, int32_t smooth, RGBColour background,
                               int32_t transparent) {
  // For an infinity or a NaN, fmod yields NaN, which would fail each comparison and reach the free
  // rotation.
  if (!std::isfinite(angle)) return 0;
  double reduced = std::fmod(angle, 360.0);
  // An angle of -450 leaves -90 after fmod and ends as 270.
  if (reduced < 0) reduced += 360.0;
  // fmod of a tiny negative angle plus 360 can round to 360 itself.
  if (reduced >= 360.0) reduced = 0.0;
  return RotateReduced(this, destination, reduced, smooth, background, transparent);
}

}  // namespace korvo
