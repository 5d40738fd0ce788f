#pragma once
// Memory-backend operations whose engines are not part of this build yet. Each fails (returns
// 0 or does nothing), so callers see a refused operation, never a false success.
#include "korvos/surfaces/backend.h"

namespace korvo {

int32_t MemoryFlip(cSurfaceImplementation* surface, bool vertical, int32_t x, int32_t y, int32_t width,
                   int32_t height);
int32_t MemoryContentBounds(cSurfaceImplementation* surface, Rect* bounds);
int32_t MemoryText(cSurfaceImplementation* surface);
int32_t MemoryCreateMask(cSurfaceImplementation* surface, CollisionMask* mask, int32_t flags);

}  // namespace korvo
