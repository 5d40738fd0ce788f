#pragma once
#include "korvos/surfaces/backend.h"

namespace korvo {

// Mirrors (horizontal) or turns upside down (vertical) the clipped rectangle, alpha plane included.
int32_t MemoryFlip(cSurfaceImplementation* surface, bool vertical, int32_t x, int32_t y, int32_t width,
                   int32_t height);
// The smallest rectangle of non-transparent pixels (of the alpha plane when there is one).
int32_t MemoryContentBounds(cSurfaceImplementation* surface, Rect* bounds);

}  // namespace korvo
