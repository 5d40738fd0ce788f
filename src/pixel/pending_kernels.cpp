// Kernel slots and entry points whose real routines belong to later work: the alpha-plane path
// of the ink blit and the run encoders (slots 12 and 13). No slot is left empty: each points
// here, and each of these stops a debug build with a message naming the routine, so a caller
// that reaches one is found at once. Release builds take the nearest defined behaviour instead
// of crashing: the ink blit draws as if the source had no alpha plane, and the run encoders
// report a size of 0, which no real block has (a block holds at least its 4-byte header).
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

namespace {

uint32_t MeasureRunsPending(RunSizes* sizes, const uint8_t*, int32_t, int32_t, int32_t, uint32_t) {
  ReportPendingKernel("MeasureRuns");
  if (sizes != nullptr) *sizes = RunSizes{0, 0, 0};
  return 0;
}

void EncodeRunsPending(uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, uint32_t) {
  ReportPendingKernel("EncodeRuns");
}

}  // namespace

void InstallPending(PixelKernelTable* tables) {
  for (int i = 0; i < 5; ++i) {
    tables[i].MeasureRuns = MeasureRunsPending;
    tables[i].EncodeRuns = EncodeRunsPending;
  }
}

}  // namespace korvo::pixel
