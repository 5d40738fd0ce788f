/*
 * Answers 0 at once, without reading or changing the surface.
 */
#include "surfaces/pending.h"

namespace korvo {

int32_t MemoryText(cSurfaceImplementation*) { return 0; }

}  // namespace korvo
