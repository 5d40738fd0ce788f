#pragma once
// The alpha-plane paths of the transparent blits. BlitTransparent and BlitTransparentInk hand
// a source that has an alpha plane to these, deciding once per call: the plane's coverage
// (0 transparent .. 255 opaque) weighs each source pixel, or its ink result, against the
// destination.
#include <cstdint>

#include "korvos/surfaces/backend_fields.h"

namespace korvo::pixel {

void BlitTransparentAlpha(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                          int32_t sy, int32_t width, int32_t height);
void BlitTransparentInkAlpha(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                             int32_t sy, int32_t width, int32_t height, int32_t ink, uint32_t param);

}  // namespace korvo::pixel
