// Blit operations of the surface object: logical coordinates in, each object's origin applied
// to its own coordinates, the source backend's front-end does the work.
#include "korvos/surfaces/surface.h"

namespace korvo {

// Each corner is reduced by the origin of the surface it belongs to: with a destination origin of
// (10, 5), a dx, dy of 12, 5 reaches the backend as 2, 0. The size is passed on unchanged, and
// nothing is clipped here.
int32_t cGfxSurface::Blit(cGfxSurface* destination, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w,
                          int32_t h, int32_t mode, int32_t ink, uintptr_t param, int32_t flags) {
  // The test must come first, because the destination's backend and origin are read in the call
  // below.
  if (destination == nullptr) return 0;
  return implementation->Blit(destination->implementation, dx - destination->originX, dy - destination->originY,
                              sx - originX, sy - originY, w, h, mode, ink, param, flags);
}

int32_t cGfxSurface::BlitAll(cGfxSurface* destination, int32_t dx, int32_t dy, int32_t mode, int32_t ink,
                             uintptr_t param, int32_t flags) {
  // The extent is that of the source, whatever the size of the destination. Blit makes the null
  // test on the destination.
  return Blit(destination, dx, dy, 0, 0, implementation->width, implementation->height, mode, ink, param, flags);
}

int32_t cGfxSurface::CopyTo(cGfxSurface* destination) {
  if (destination == nullptr) return 0;
  const int32_t type = destination->GetSurfaceType();
  // For these two surface types the roles turn round: the destination's backend is called and
  // pulls the pixels from the source, where the other blits call the source's backend.
  if (type == ST_DRIVER6 || type == ST_DRIVER7) return destination->implementation->UploadFrom(implementation);
  return Blit(destination, 0, 0, 0, 0, implementation->width, implementation->height, 0, 0, 0, 2);
}

int32_t cGfxSurface::BlitBlend(cGfxSurface* destination, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w,
                               int32_t h, int32_t mode, BlendFunction blend, uintptr_t user) {
  if (destination == nullptr) return 0;
  // Origins are applied as in Blit. The blend function and its user value are handed to the
  // backend without being looked at.
  return implementation->BlitBlend(destination->implementation, dx - destination->originX,
                                   dy - destination->originY, sx - originX, sy - originY, w, h, mode, blend, user);
}

int32_t cGfxSurface::BlitBlendAll(cGfxSurface* destination, BlendFunction blend, uintptr_t user, int32_t mode) {
  if (destination == nullptr) return 0;
  // These are backend coordinates, starting at 0, 0 on both sides, so neither origin plays a part.
  // Note that mode is the last parameter here but comes before blend in the backend call.
  return implementation->BlitBlend(destination->implementation, 0, 0, 0, 0, implementation->width,
                                   implementation->height, mode, blend, user);
}

int32_t cGfxSurface::FilterBlit(cGfxSurface* destination, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w,
                                int32_t h, int32_t kw, int32_t kh, int32_t ax, int32_t ay, FilterFunction filter,
                                uintptr_t user) {
  if (destination == nullptr) return 0;
  // The backend takes two ax, ay pairs, and this wrapper fills both with the same values.
  return implementation->FilterBlit(destination->implementation, dx - destination->originX,
                                    dy - destination->originY, sx - originX, sy - originY, w, h, kw, kh, ax, ay, ax,
                                    ay, filter, user);
}

int32_t cGfxSurface::BlitEx(cGfxSurface* destination, float x, float y, float scaleX, float scaleY, int32_t sx,
                            int32_t sy, int32_t w, int32_t h, const Point* hotSpot, float angle, int32_t mode,
                            int32_t ink, uintptr_t param, int32_t flags) {
  if (destination == nullptr) return 0;
  // The destination position is fractional, so the origin is converted to float and the fraction
  // survives: x 10.5 with origin 4 gives 6.5. The source rectangle stays in whole pixels, and the
  // hot spot is passed on without an origin shift.
  return implementation->BlitEx(destination->implementation, x - static_cast<float>(destination->originX),
                                y - static_cast<float>(destination->originY), scaleX, scaleY, sx - originX,
                                sy - originY, w, h, hotSpot, angle, mode, ink, param, flags);
}

int32_t cGfxSurface::MoveRect(int32_t sx, int32_t sy, int32_t dx, int32_t dy, int32_t w, int32_t h) {
  return implementation->MoveRect(sx, sy, dx, dy, w, h);
}

int32_t cGfxSurface::FillRaw(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t value) {
  // The value goes to the backend without a colour conversion here, unlike the RGBColour of
  // FillRect.
  return implementation->FillRaw(x - originX, y - originY, w, h, value);
}
int32_t cGfxSurface::FillAllRaw(uint32_t value) {
  // The whole backend area is filled from its own 0, 0, so the origin must not be subtracted.
  return implementation->FillRaw(0, 0, implementation->width, implementation->height, value);
}
int32_t cGfxSurface::FillRect(int32_t x, int32_t y, int32_t w, int32_t h, RGBColour colour) {
  return implementation->FillRect(x - originX, y - originY, w, h, colour);
}
int32_t cGfxSurface::FillRGB(int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b) {
  // FillRect subtracts the origin, so doing it here too would shift the area twice. The casts do
  // not limit the components: an r of -1 reaches MakeRGB as 0xFFFFFFFF.
  return FillRect(x, y, w, h, MakeRGB(uint32_t(r), uint32_t(g), uint32_t(b)));
}
int32_t cGfxSurface::FillAll(RGBColour colour) {
  return implementation->FillRect(0, 0, implementation->width, implementation->height, colour);
}
int32_t cGfxSurface::FillAllRGB(int32_t r, int32_t g, int32_t b) {
  return FillAll(MakeRGB(uint32_t(r), uint32_t(g), uint32_t(b)));
}

int32_t cGfxSurface::FlipHorizontal(int32_t x, int32_t y, int32_t w, int32_t h) {
  // Only the corner is moved by the origin; the area keeps its size.
  return implementation->FlipHorizontal(x - originX, y - originY, w, h);
}
int32_t cGfxSurface::FlipHorizontalAll() {
  // The area is given in backend coordinates, so the result does not depend on the origin.
  return implementation->FlipHorizontal(0, 0, implementation->width, implementation->height);
}
int32_t cGfxSurface::FlipVertical(int32_t x, int32_t y, int32_t w, int32_t h) {
  return implementation->FlipVertical(x - originX, y - originY, w, h);
}
int32_t cGfxSurface::FlipVerticalAll() {
  return implementation->FlipVertical(0, 0, implementation->width, implementation->height);
}
int32_t cGfxSurface::GetContentBounds(Rect* bounds) { return implementation->GetContentBounds(bounds); }

}  // namespace korvo
