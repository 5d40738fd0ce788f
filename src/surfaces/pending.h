#pragma once
// Memory-backend operations whose engines are not part of this build yet. Each fails (returns
// 0 or does nothing), so callers see a refused operation, never a false success.
#include "korvos/surfaces/backend.h"

namespace korvo {

int32_t MemoryText(cSurfaceImplementation* surface);

}  // namespace korvo
