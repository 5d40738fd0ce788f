#pragma once
// The alpha path of BlitTransparentInk with the effect's routine given: the kernel prepares
// the InkState (InkStateSetup, then the effect's Init) and passes its Pixel routine; each
// pixel's ink result is then faded into the destination by the source's coverage.
#include <cstdint>

#include "korvos/surfaces/backend_fields.h"
#include "pixel/ink.h"

namespace korvo::pixel {

void BlitTransparentInkAlphaWith(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src,
                                 int32_t sx, int32_t sy, int32_t width, int32_t height, InkPixelFn pixel,
                                 InkState* state);

}  // namespace korvo::pixel
