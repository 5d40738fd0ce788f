// BlitTransparentInk's alpha path: the effect's state is prepared once per call, as the ink
// blits do, then every pixel's ink result is faded by the source's coverage.
#include "pixel/alpha.h"
#include "pixel/alpha_ink.h"
#include "pixel/alpha_mix.h"
#include "pixel/ink.h"

namespace korvo::pixel {

// The ink engine is a separate part of the library; the references are weak so that a build
// without it still links, and this path then draws nothing rather than a wrong effect.
__attribute__((weak)) void InkStateSetup(InkState* state, const SurfaceDesc* destination, const SurfaceDesc* source,
                                         uint32_t param);
__attribute__((weak)) const InkRoutines* GetInkRoutines(int32_t depthClass, int32_t code, bool packed);

void BlitTransparentInkAlpha(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                             int32_t sy, int32_t width, int32_t height, int32_t ink, uint32_t param) {
  if (GetInkRoutines == nullptr || InkStateSetup == nullptr) return;
  const InkRoutines* routines = GetInkRoutines(src->depthClass, ink, PackedArithmetic(dst));
  if (routines == nullptr || routines->Pixel == nullptr) return;
  InkState state{};
  InkStateSetup(&state, dst, src, param);
  if (routines->Init != nullptr) routines->Init(&state);
  BlitTransparentInkAlphaWith(dst, dx, dy, src, sx, sy, width, height, routines->Pixel, &state);
}

}  // namespace korvo::pixel
