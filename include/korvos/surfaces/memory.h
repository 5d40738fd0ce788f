#pragma once
// Backends that keep their pixels in ordinary memory and draw with the pixel kernels.
#include <cstdint>

#include "korvos/surfaces/backend.h"
#include "korvos/surfaces/format.h"

namespace korvo {

// Sets a new backend up as a clone of a prototype's format at width x height: the prototype's
// depth, transparent colour, row order and kernel table, a new reference to its palette, the
// given stride (the pitch negative for bottom-up rows), no buffer and no alpha plane.
KORVO_API void InitFromPrototype(cSurfaceImplementation* backend, const cSurfaceImplementation* prototype,
                                 int32_t width, int32_t height, int32_t stride);

// The general-purpose memory surface: top-down rows of DibRowBytes(width, depth) bytes
// starting on an 8-byte boundary.
class KORVO_API cBufferSurface final : public cSurfaceImplementation {
 public:
  cBufferSurface() = default;  // no format: a prototype until SetFormat
  cSurfaceImplementation* Destroy(int32_t flags) override;
  cSurfaceImplementation* CreateSimilar(int32_t width, int32_t height) override;
  int32_t Allocate(int32_t width, int32_t height) override;
  int32_t ReadPixels(FileHandle file) override;
  int32_t WritePixels(FileHandle file) override;

 private:
  ~cBufferSurface() = default;
};

// An 8-bit surface, created or viewing caller memory, used to treat alpha planes as
// surfaces. Its palette is the library's grey palette (entry i = (i, i, i)).
class KORVO_API cAlphaBufferSurface final : public cSurfaceImplementation {
 public:
  cAlphaBufferSurface() = default;  // no format: the alpha prototype until SetFormat
  cAlphaBufferSurface(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch);
  cSurfaceImplementation* Destroy(int32_t flags) override;
  cSurfaceImplementation* CreateSimilar(int32_t width, int32_t height) override;

  int32_t ownsBuffer = 0;

 private:
  ~cAlphaBufferSurface() = default;
};

// A view over a packed device-independent bitmap (information header, colour table or masks,
// pixel rows). The pixels stay the caller's. Accepted: compression 0 at 8, 16 (taken as 15),
// 24 and 32 bits; compression 3 at 16 bits with 5-5-5 or 5-6-5 masks and at 32 bits with
// 8-8-8 masks. Anything else gives an empty view (depth 0).
class KORVO_API cDIBSurface final : public cSurfaceImplementation {
 public:
  // pixels null: they follow the colour table or masks. withPalette: make the palette of
  // an 8-bit view from the colour table.
  cDIBSurface(const BitmapInfoHeader* header, uint8_t* pixels, int32_t withPalette);
  cSurfaceImplementation* Destroy(int32_t flags) override;
  cSurfaceImplementation* CreateSimilar(int32_t width, int32_t height) override;
  int32_t SetFormat(int32_t bpp) override;

 private:
  ~cDIBSurface() = default;
};

struct AppContext;
struct ImageEntry;

// A view over an image of an application's bank, in the application's format; the pixels may
// be run-encoded (then its kernel table is the run table of its depth).
class KORVO_API cImageSurface final : public cSurfaceImplementation {
 public:
  cImageSurface(const AppContext* app, const ImageEntry* image);
  // A view over caller memory in the application's format: rows as the bank stores them;
  // alpha (or null) has rows of the width rounded up to 4. Null pixels give an empty view.
  cImageSurface(const AppContext* app, int32_t width, int32_t height, RGBColour transparent, uint8_t* pixels,
                uint8_t* alpha);
  cSurfaceImplementation* Destroy(int32_t flags) override;
  cSurfaceImplementation* CreateSimilar(int32_t width, int32_t height) override;
  int32_t SetFormat(int32_t bpp) override;
  int32_t IsEncoded() override;

  // Shows another image of the bank; depth and palette stay. Nothing for null.
  void SetImage(const ImageEntry* image);
  // Reads the same bytes at another depth; the palette (one reference) only for depths <= 8.
  void SetViewDepth(int32_t bits, SharedPalette* palette);

  int32_t ownsBuffer = 0;

 private:
  cImageSurface() = default;
  ~cImageSurface() = default;
  void ShowImage(const ImageEntry* image);
};

}  // namespace korvo
