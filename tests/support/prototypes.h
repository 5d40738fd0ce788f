#pragma once
// The memory prototype of a depth, from which tests create their surfaces.
#include "korvos/surfaces/startup.h"

namespace korvo::test {

inline cGfxSurface* Proto(int32_t depth) {
  cGfxSurface* p = nullptr;
  GetPrototype(&p, depth, ST_MEMORY, DK_NONE);
  return p;
}

}  // namespace korvo::test
