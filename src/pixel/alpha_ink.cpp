// BlitTransparentInk's alpha path: the effect's state is prepared once per call, as the ink
// blits do, then every pixel's ink result is faded by the source's coverage.
#include "pixel/alpha.h"
#include "pixel/alpha_ink.h"
#include "pixel/alpha_mix.h"
#include "pixel/ink.h"

namespace korvo::pixel {

void BlitTransparentInkAlpha(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                             int32_t sy, int32_t width, int32_t height, int32_t ink, uint32_t param) {
  const InkRoutines* routines = GetInkRoutines(src->depthClass, ink, PackedArithmetic(dst));
  if (routines == nullptr || routines->Pixel == nullptr) return;
  InkState state{};
  InkStateSetup(&state, dst, src, param);
  if (routines->Init != nullptr) routines->Init(&state);
  BlitTransparentInkAlphaWith(dst, dx, dy, src, sx, sy, width, height, routines->Pixel, &state);
}

}  // namespace korvo::pixel
