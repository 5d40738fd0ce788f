// The SSE2 instantiation of the optimized kernels.
#include "pixel/simd_kernels.h"
#include "pixel/vec_sse2.h"

namespace korvo::pixel {

void InstallBaseline(PixelKernelTable* tables, DirectRoutines* sets) { InstallSimd<Sse2>(tables, sets); }

}  // namespace korvo::pixel
