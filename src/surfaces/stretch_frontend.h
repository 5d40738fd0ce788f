#pragma once
// The stretch front-end of memory backends; the source backend runs it.
#include "korvos/surfaces/backend.h"

namespace korvo {

int32_t MemoryStretch(cSurfaceImplementation* source, cSurfaceImplementation* destination, int32_t dx,
                      int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                      int32_t mode, int32_t ink, uintptr_t param, int32_t flags);

}  // namespace korvo
