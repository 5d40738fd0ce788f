// Entry points whose real routines belong to later work: the alpha-plane path of the ink blit.
// Each stops a debug build with a message naming the routine, so a caller that reaches one is
// found at once. Release builds take the nearest defined behaviour instead of crashing: the
// ink blit draws as if the source had no alpha plane.
#include <cstdio>
#include <cstdlib>

#include "pixel/alpha.h"
#include "pixel/kernel_sets.h"
#include "pixel/pending_kernels.h"

namespace korvo::pixel {

void ReportPendingKernel([[maybe_unused]] const char* name) {
#ifndef NDEBUG
  std::fprintf(stderr, "KorvoS: kernel %s is not built yet\n", name);
  std::abort();
#endif
}

void BlitTransparentInkAlpha(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                             int32_t sy, int32_t width, int32_t height, int32_t ink, uint32_t param) {
  ReportPendingKernel("BlitTransparentInk (alpha plane)");
  SurfaceDesc plain = *src;
  plain.alphaBuffer = nullptr;
  plain.alphaFirstRow = nullptr;
  GetKernelTable(src->depthClass)->BlitTransparentInk(dst, dx, dy, &plain, sx, sy, width, height, ink, param);
}

}  // namespace korvo::pixel
