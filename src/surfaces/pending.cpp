#include "surfaces/pending.h"

namespace korvo {

int32_t MemoryFlip(cSurfaceImplementation*, bool, int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t MemoryContentBounds(cSurfaceImplementation*, Rect*) { return 0; }
int32_t MemoryText(cSurfaceImplementation*) { return 0; }
int32_t MemoryCreateMask(cSurfaceImplementation*, CollisionMask*, int32_t) { return 0; }

}  // namespace korvo

#include "surfaces/run_tables.h"

namespace korvo {

// Run-encoded sources have no kernels in this build: blits from them are refused.
const PixelKernelTable* GetRunKernelTable(int32_t) { return nullptr; }

}  // namespace korvo
