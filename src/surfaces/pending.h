#pragma once
// Memory-backend operations whose engines are not part of this build yet. Each fails (returns
// 0 or does nothing), so callers see a refused operation, never a false success.
#include "korvos/surfaces/backend.h"

namespace korvo {


int32_t MemoryStretch(cSurfaceImplementation* source, cSurfaceImplementation* destination, int32_t dx,
                      int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                      int32_t mode, int32_t ink, uintptr_t param, int32_t flags);


int32_t MemoryRotate(cSurfaceImplementation* source, cSurfaceImplementation* destination, float angle,
                     int32_t smooth, RGBColour background, int32_t transparency);
int32_t MemoryRotateQuarter(cSurfaceImplementation* source, cSurfaceImplementation* destination,
                            int32_t direction);
int32_t MemoryText(cSurfaceImplementation* surface);

}  // namespace korvo
