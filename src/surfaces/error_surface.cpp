// The null backend. Every empty surface object points to the one static instance, so every
// operation on it must be harmless: nothing is drawn, nothing is allocated, results are 0.
#include "korvos/surfaces/backend.h"

namespace korvo {

// Gives each backend operation a body that ignores its arguments and returns a fixed result, so a
// caller can use an empty surface without testing for it first. Zero doubles as the refusal code:
// callers that check for success, as MemoryFlip does with Lock, stop there. Output parameters are
// left unwritten, so a caller must preset them or look at the result before reading them. No
// method changes a field after construction, so the surfaces sharing the instance from
// ErrorSurface cannot affect one another through it.
cErrorSurface::cErrorSurface() { flags = 0; }

// The static instance is never freed through Destroy.
cSurfaceImplementation* cErrorSurface::Destroy(int32_t) { return this; }
// Null is also what the buffer backends return when they cannot make a surface, so callers need
// one check for both cases.
cSurfaceImplementation* cErrorSurface::CreateSimilar(int32_t, int32_t) { return nullptr; }
int32_t cErrorSurface::GetReserved() { return 0; }
// Reports the same 0 as a failed cBufferSurface::Allocate; the instance can never gain pixels.
int32_t cErrorSurface::Allocate(int32_t, int32_t) { return 0; }
void cErrorSurface::SetDepth(int32_t) {}
int32_t cErrorSurface::SetFormat(int32_t) { return 0; }
// The 0 means not locked, so a caller must neither touch pixels nor call Unlock afterwards.
int32_t cErrorSurface::Lock() { return 0; }
// The four outputs keep whatever the caller had in them, and with no result to test they must be
// initialised before the call.
void cErrorSurface::GetClipRect(int32_t*, int32_t*, int32_t*, int32_t*) {}
void cErrorSurface::SetClipRect(int32_t, int32_t, int32_t, int32_t) {}
void cErrorSurface::ResetClipRect() {}
void cErrorSurface::SetPixelRaw(int32_t, int32_t, uint32_t) {}
void cErrorSurface::SetPixel(int32_t, int32_t, RGBColour) {}
// A 0 result means the output was not written; it is not a pixel value.
int32_t cErrorSurface::GetPixelRaw(int32_t, int32_t, uint32_t*) { return 0; }
int32_t cErrorSurface::GetPixel(int32_t, int32_t, RGBColour*) { return 0; }
// HalfTurn shows how this 0 is read: the copy was refused and the operation ends.
int32_t cErrorSurface::Blit(cSurfaceImplementation*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                            int32_t, uintptr_t, int32_t) {
  return 0;
}
int32_t cErrorSurface::BlitEx(cSurfaceImplementation*, float, float, float, float, int32_t, int32_t, int32_t,
                              int32_t, const Point*, float, int32_t, int32_t, uintptr_t, int32_t) {
  return 0;
}
int32_t cErrorSurface::MoveRect(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t cErrorSurface::BlitBlend(cSurfaceImplementation*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                 int32_t, BlendFunction, uintptr_t) {
  return 0;
}
// The filter callback is never invoked, so side effects expected from it do not happen.
int32_t cErrorSurface::FilterBlit(cSurfaceImplementation*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                  int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, FilterFunction, uintptr_t) {
  return 0;
}
int32_t cErrorSurface::Stretch(cSurfaceImplementation*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                               int32_t, int32_t, int32_t, int32_t, uintptr_t, int32_t) {
  return 0;
}
int32_t cErrorSurface::FlipHorizontal(int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t cErrorSurface::FlipVertical(int32_t, int32_t, int32_t, int32_t) { return 0; }
// The rectangle is not cleared, so it must not be read after this 0.
int32_t cErrorSurface::GetContentBounds(Rect*) { return 0; }
int32_t cErrorSurface::FillRaw(int32_t, int32_t, int32_t, int32_t, uint32_t) { return 0; }
int32_t cErrorSurface::FillRect(int32_t, int32_t, int32_t, int32_t, RGBColour) { return 0; }
int32_t cErrorSurface::RotateSurface(cSurfaceImplementation*, float, int32_t, RGBColour, int32_t) { return 0; }
int32_t cErrorSurface::RotateQuarter(cSurfaceImplementation*, int32_t) { return 0; }
// The string is never read, so its pointer and length do not matter here.
int32_t cErrorSurface::TextOutW(const char16_t*, int32_t, int32_t, int32_t, uint32_t, const Rect*, RGBColour,
                                FontHandle, uintptr_t, int32_t, uintptr_t, int32_t) {
  return 0;
}
int32_t cErrorSurface::TextOutA(const char*, int32_t, int32_t, int32_t, uint32_t, const Rect*, RGBColour,
                                FontHandle, uintptr_t, int32_t, uintptr_t, int32_t) {
  return 0;
}
// The rectangle is not updated, so a caller measuring text gets its own values back.
int32_t cErrorSurface::DrawTextW(const char16_t*, int32_t, Rect*, uint32_t, RGBColour, FontHandle, uintptr_t,
                                 int32_t, uintptr_t, int32_t, uintptr_t, uintptr_t, uintptr_t) {
  return 0;
}
int32_t cErrorSurface::DrawTextA(const char*, int32_t, Rect*, uint32_t, RGBColour, FontHandle, uintptr_t, int32_t,
                                 uintptr_t, int32_t, uintptr_t, uintptr_t, uintptr_t) {
  return 0;
}
// This and IsFullyOpaque both answer 0, so neither answer may be derived by negating the other.
int32_t cErrorSurface::IsFullyTransparent() { return 0; }
int32_t cErrorSurface::IsFullyOpaque() { return 0; }
int32_t cErrorSurface::ReplaceColour(RGBColour, RGBColour) { return 0; }
void cErrorSurface::RemapFromPalette(SharedPalette*) {}
void cErrorSurface::ApplyRemapTable(const uint8_t*) {}
// No reference is taken, so the caller still holds the count it came with.
int32_t cErrorSurface::SetPalette(SharedPalette*, int32_t) { return 0; }
int32_t cErrorSurface::SetPaletteEntries(const LogPalette*, int32_t) { return 0; }
int32_t cErrorSurface::SetPaletteFrom(cSurfaceImplementation*, int32_t) { return 0; }
int32_t cErrorSurface::GetPaletteEntries(PaletteEntry*, int32_t, int32_t) { return 0; }
// PaletteAddRef and PaletteRelease both accept this null.
SharedPalette* cErrorSurface::GetPalette() { return nullptr; }
int32_t cErrorSurface::GetPaletteCopy(LogPalette*) { return 0; }
// Index 0 is also a valid palette index, so the result alone does not reveal an empty surface.
int32_t cErrorSurface::PaletteIndexOf(RGBColour) { return 0; }
RGBColour cErrorSurface::IndexToColour(int32_t) { return 0; }
int32_t cErrorSurface::GetDarkestIndex() { return 0; }
int32_t cErrorSurface::SetWindow(WindowHandle) { return 0; }
void cErrorSurface::SetTransparentColour(RGBColour) {}
int32_t cErrorSurface::CreateMask(CollisionMask*, int32_t) { return 0; }

// The instance is built on the first call, which the language makes safe across threads, and the
// same address is returned from then on.
cSurfaceImplementation* ErrorSurface() {
  static cErrorSurface instance;
  return &instance;
}

}  // namespace korvo
