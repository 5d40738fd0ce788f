#pragma once
#include "korvos/pixel/kernels.h"

namespace korvo {

// The table of a depth class for run-encoded sources: only the blit slots 3 to 6 are used.
const PixelKernelTable* GetRunKernelTable(int32_t depthClass);

}  // namespace korvo
