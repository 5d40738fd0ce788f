#pragma once
// The surface object hosts hold: one backend, a logical origin and a last-error word. Every
// coordinate given to it is logical; the backend receives x - originX and y - originY.
#include <cstdint>

#include "korvos/errors.h"
#include "korvos/surfaces/backend.h"
#include "korvos/surfaces/format.h"

namespace korvo {

class KORVO_API cGfxSurface {
 public:
  cGfxSurface();
  ~cGfxSurface();
  cGfxSurface(const cGfxSurface&) = delete;
  cGfxSurface& operator=(const cGfxSurface&) = delete;

  // Life.
  static cGfxSurface* NewSurface();            // null when out of memory
  static void DeleteSurface(cGfxSurface* surface);
  void DeleteOtherSurface(cGfxSurface* other);
  // Replaces the backend by a clone of the prototype's kind of width x height (below 1 -> 1).
  cSurfaceImplementation* Create(int32_t width, int32_t height, cGfxSurface* prototype);
  // A copy of source's pixels (and alpha plane); width or height -1 means the source's size.
  int32_t CreateCopy(cGfxSurface* source, int32_t width, int32_t height);
  int32_t CreateExactCopy(cGfxSurface* source);
  int32_t ReleaseImplementation();
  int32_t Clear();
  static void SetImplementation(cGfxSurface* surface, cSurfaceImplementation* implementation);
  static cSurfaceImplementation* GetImplementation(const cGfxSurface* surface);
  int32_t IsValid() const;
  cGfxSurface* GetRealSurface();
  int32_t GetLastError() const { return lastError; }
  void SetLastError(int32_t code) { lastError = code; }

  // Size.
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  int32_t GetDepth() const;
  int32_t GetInfo(int32_t* width, int32_t* height, int32_t* depth) const;
  int32_t IsPaletted() const;
  int32_t GetPitch() const;
  uint8_t* LockBits();
  void UnlockBits();
  int32_t GetDibSize() const;

  // Kind.
  int32_t GetSurfaceType() const;
  int32_t GetDriverKind() const;
  void CopyDisplayState(cGfxSurface* other);

  // Origin.
  void SetOrigin(int32_t x, int32_t y);
  void SetOrigin(const Point& point);
  int32_t OffsetOrigin(int32_t dx, int32_t dy);
  int32_t OffsetOrigin(const Point& delta);
  void GetOrigin(int32_t* x, int32_t* y) const;
  void GetOrigin(int32_t* xy) const;

  // Clip (logical).
  void GetClipRect(int32_t* x, int32_t* y, int32_t* width, int32_t* height) const;
  void SetClipRect(int32_t x, int32_t y, int32_t width, int32_t height);
  void ResetClipRect();

  // Pixels (logical coordinates).
  int32_t GetPixel(int32_t x, int32_t y, RGBColour* colour) const;
  int32_t GetPixelRGB(int32_t x, int32_t y, int32_t* red, int32_t* green, int32_t* blue) const;
  int32_t GetPixelRaw(int32_t x, int32_t y, uint32_t* value) const;
  void SetPixel(int32_t x, int32_t y, RGBColour colour);
  void SetPixelRGB(int32_t x, int32_t y, int32_t red, int32_t green, int32_t blue);
  void SetPixelRaw(int32_t x, int32_t y, uint32_t value);
  // Pixel coordinates, no clipping or locking: the caller keeps them inside the surface.
  RGBColour GetPixelFast(int32_t x, int32_t y) const;
  void SetPixelFast(int32_t x, int32_t y, RGBColour colour);
  uint32_t GetIndexFast(int32_t x, int32_t y) const;
  void SetIndexFast(int32_t x, int32_t y, uint32_t index);

  // Transparent colour; -1 means none.
  void SetTransparent(int32_t colour);
  RGBColour GetTransparentColour() const;
  uint32_t GetTransparentNative() const;

  // Palette (8-bit surfaces).
  int32_t SetPalette(SharedPalette* palette, int32_t remap);
  int32_t SetPaletteFrom(cGfxSurface* other, int32_t remap);
  int32_t SetPaletteEntries(const LogPalette* palette, int32_t remap);
  int32_t SetPaletteFromGdi(PaletteHandle palette, int32_t remap);
  SharedPalette* GetPalette() const;
  int32_t GetPaletteEntries(PaletteEntry* destination, int32_t first, int32_t count) const;
  int32_t PaletteIndexOf(RGBColour colour) const;
  RGBColour IndexToColour(int32_t index) const;
  int32_t GetDarkestIndex() const;
  int32_t RemapFromPaletteOf(cGfxSurface* other);
  void ApplyRemapTable(const uint8_t* table);

  // Alpha plane.
  int32_t HasAlpha() const;
  uint8_t* GetAlphaBits() const;
  int32_t GetAlphaPitch() const;
  void ReleaseAlphaBits() const {}
  void CreateAlpha();
  void AttachAlpha(uint8_t* pointer, int32_t pitch);
  uint8_t* DetachAlpha(int32_t* pitch);
  void SetAlphaFromBuffer(const uint8_t* source, int32_t sourcePitch);
  // A new surface object viewing the alpha plane as an 8-bit grey surface; null without one.
  cGfxSurface* GetAlphaSurface();

  // Device.
  DCHandle GetDC();
  void ReleaseDC(DCHandle dc);
  int32_t SetWindow(WindowHandle window);
  void EnumDisplayModes(DisplayModeCallback callback, uintptr_t user);
  int32_t SetDisplayMode(WindowHandle window, int32_t width, int32_t height, int32_t bpp);
  void RestoreDisplayMode(WindowHandle window);

  // Blits; this object is the source. Coordinates are logical, each object's origin applied
  // to its own. Results: 1 drawn (or nothing to draw), 0 refused or failed.
  int32_t Blit(cGfxSurface* destination, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t width,
               int32_t height, int32_t mode, int32_t ink, uintptr_t param, int32_t flags);
  int32_t BlitAll(cGfxSurface* destination, int32_t dx, int32_t dy, int32_t mode, int32_t ink, uintptr_t param,
                  int32_t flags);
  int32_t CopyTo(cGfxSurface* destination);
  int32_t BlitBlend(cGfxSurface* destination, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t width,
                    int32_t height, int32_t mode, BlendFunction blend, uintptr_t user);
  int32_t BlitBlendAll(cGfxSurface* destination, BlendFunction blend, uintptr_t user, int32_t mode);
  int32_t FilterBlit(cGfxSurface* destination, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t width,
                     int32_t height, int32_t kernelWidth, int32_t kernelHeight, int32_t anchorX, int32_t anchorY,
                     FilterFunction filter, uintptr_t user);
  int32_t BlitEx(cGfxSurface* destination, float x, float y, float scaleX, float scaleY, int32_t sx, int32_t sy,
                 int32_t width, int32_t height, const Point* hotSpot, float angle, int32_t mode, int32_t ink,
                 uintptr_t param, int32_t flags);
  // Stretches; this object is the source. Coordinates are logical, each object's origin applied
  // to its own. Stretch flags: 1 smooth, 2 smooth without transparent pixels, 4 alpha plane.
  int32_t Stretch(cGfxSurface* destination, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy,
                  int32_t sw, int32_t sh, int32_t mode, int32_t ink, uintptr_t param, int32_t flags);
  // The whole source (its pixels 0, 0 to width, height) onto a logical destination rectangle.
  int32_t StretchAll(cGfxSurface* destination, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t mode,
                     int32_t ink, uintptr_t param, int32_t flags);
  // The whole source onto the whole destination, opaque, no ink.
  int32_t StretchToFit(cGfxSurface* destination, int32_t flags);
  // Rotated copies into another surface of the same depth. direction 1: a clockwise quarter
  // turn (270 degrees), 0: counter-clockwise (90). Angles are reduced to 0..360; 90 and 270
  // are exact quarter turns, 180 a copy reversed both ways, others a free rotation whose
  // uncovered pixels get the background.
  int32_t RotateQuarterTo(cGfxSurface* destination, int32_t direction);
  int32_t RotateTo(cGfxSurface* destination, int32_t angle, int32_t smooth, RGBColour background,
                   int32_t transparent);
  int32_t RotateToF(cGfxSurface* destination, double angle, int32_t smooth, RGBColour background,
                    int32_t transparent);
  // Pixel coordinates; overlapping rectangles are copied correctly.
  int32_t MoveRect(int32_t sx, int32_t sy, int32_t dx, int32_t dy, int32_t width, int32_t height);

  // Fills (logical coordinates; clipped). 1 when something was filled.
  int32_t FillRaw(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t value);
  int32_t FillAllRaw(uint32_t value);
  int32_t FillRect(int32_t x, int32_t y, int32_t width, int32_t height, RGBColour colour);
  int32_t FillRGB(int32_t x, int32_t y, int32_t width, int32_t height, int32_t red, int32_t green, int32_t blue);
  int32_t FillAll(RGBColour colour);
  int32_t FillAllRGB(int32_t red, int32_t green, int32_t blue);

  // Flips in place (logical coordinates) and content bounds (pixel coordinates).
  int32_t FlipHorizontal(int32_t x, int32_t y, int32_t width, int32_t height);
  int32_t FlipHorizontalAll();
  int32_t FlipVertical(int32_t x, int32_t y, int32_t width, int32_t height);
  int32_t FlipVerticalAll();
  int32_t GetContentBounds(Rect* bounds);

  // Content.
  int32_t IsFullyTransparent();
  int32_t ReplaceColour(RGBColour newColour, RGBColour oldColour);
  int32_t CreateMask(CollisionMask* mask, int32_t flags);

  // Extension forwarders: the arguments pass through to the backend slot of the same name.
  int32_t Extension4();
  int32_t Extension9();
  int32_t Extension11(uintptr_t value);
  int32_t Extension16(uintptr_t value);
  void Extension75();
  int32_t Extension76(uintptr_t a, uintptr_t b);
  int32_t Extension77();
  int32_t Extension78();
  void Extension83();
  void Extension85(uintptr_t value);
  void Extension86(uintptr_t value);
  void SetNotify(NotifyCallback callback, uintptr_t value, uintptr_t user);
  void OnRelease(uintptr_t value, cGfxSurface* surface, uintptr_t value2);

  cSurfaceImplementation* implementation;
  int32_t originX;
  int32_t originY;
  int32_t lastError;

 private:
  void ReleaseImpl();
};

}  // namespace korvo
