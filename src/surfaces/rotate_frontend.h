#pragma once
// Rotation operations of memory backends: the source backend rotates itself into another
// backend of the same depth, alpha plane included.
#include "korvos/surfaces/backend.h"

namespace korvo {

int32_t MemoryRotate(cSurfaceImplementation* source, cSurfaceImplementation* destination, float angle,
                     int32_t smooth, RGBColour background, int32_t transparency);
int32_t MemoryRotateQuarter(cSurfaceImplementation* source, cSurfaceImplementation* destination,
                            int32_t direction);

}  // namespace korvo
