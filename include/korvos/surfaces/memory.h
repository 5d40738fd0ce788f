#pragma once
// Backends that keep their pixels in ordinary memory and draw with the pixel kernels.
#include <cstdint>

#include "korvos/surfaces/backend.h"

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

}  // namespace korvo
