/*
 * Declares the copy, blend and neighbourhood-filter operations on memory surfaces, which cut the
 * requested rectangle to the surfaces before handling pixels and return 0 or 1.
 */
#pragma once
// The blit front-end of memory backends; the source backend runs it.
#include "korvos/surfaces/backend.h"

namespace korvo {

int32_t MemoryBlit(cSurfaceImplementation* source, cSurfaceImplementation* destination, int32_t dx, int32_t dy,
                   int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t mode, int32_t ink,
                   uintptr_t param, int32_t flags);
int32_t MemoryBlitBlend(cSurfaceImplementation* source, cSurfaceImplementation* destination, int32_t dx,
                        int32_t dy, int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t mode,
                        BlendFunction blend, uintptr_t user);
// The filter runs once per position of the clipped rectangle widened by the margins. Kernel sizes
// must be 1 to 64 and margins 0 to 64, otherwise it returns 0.
int32_t MemoryFilterBlit(cSurfaceImplementation* source, cSurfaceImplementation* destination, int32_t dx,
                         int32_t dy, int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t kernelWidth,
                         int32_t kernelHeight, int32_t anchorX, int32_t anchorY, int32_t marginX,
                         int32_t marginY, FilterFunction filter, uintptr_t user);

}  // namespace korvo
