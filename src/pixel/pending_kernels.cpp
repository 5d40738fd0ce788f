// Kernel slots whose real routines belong to later work: the ink-effect blits (slots 4 and 6)
// and the alpha-plane path of the transparent blit. No
// slot is left empty: each points here, and each of these stops a debug build with a message
// naming the routine, so a caller that reaches one is found at once. Release builds take the
// nearest defined behaviour instead of crashing: the ink blits draw without their effect (as
// ink code 0 does).
#include <cstdio>
#include <cstdlib>

#include "pixel/kernel_sets.h"
#include "pixel/pending_kernels.h"

namespace korvo::pixel {

void ReportPendingKernel([[maybe_unused]] const char* name) {
#ifndef NDEBUG
  std::fprintf(stderr, "KorvoS: kernel %s is not built yet\n", name);
  std::abort();
#endif
}

namespace {

template <int Class>
void BlitTransparentInkPending(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                               int32_t sy, int32_t width, int32_t height, int32_t, uint32_t) {
  ReportPendingKernel("BlitTransparentInk");
  GetKernelTable(Class)->BlitTransparent(dst, dx, dy, src, sx, sy, width, height);
}

template <int Class>
void BlitOpaqueInkPending(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                          int32_t sy, int32_t width, int32_t height, int32_t, uint32_t) {
  ReportPendingKernel("BlitOpaqueInk");
  GetKernelTable(Class)->BlitOpaque(dst, dx, dy, src, sx, sy, width, height);
}

template <int Class>
void InstallOne(PixelKernelTable& t) {
  t.BlitTransparentInk = BlitTransparentInkPending<Class>;
  t.BlitOpaqueInk = BlitOpaqueInkPending<Class>;
}

}  // namespace

void InstallPending(PixelKernelTable* tables) {
  InstallOne<0>(tables[0]);
  InstallOne<1>(tables[1]);
  InstallOne<2>(tables[2]);
  InstallOne<3>(tables[3]);
  InstallOne<4>(tables[4]);
}

}  // namespace korvo::pixel
