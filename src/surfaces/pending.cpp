#include "surfaces/pending.h"

namespace korvo {

int32_t MemoryStretch(cSurfaceImplementation*, cSurfaceImplementation*, int32_t, int32_t, int32_t, int32_t, int32_t,
                      int32_t, int32_t, int32_t, int32_t, int32_t, uintptr_t, int32_t) {
  return 0;
}
int32_t MemoryRotate(cSurfaceImplementation*, cSurfaceImplementation*, float, int32_t, RGBColour, int32_t) {
  return 0;
}
int32_t MemoryRotateQuarter(cSurfaceImplementation*, cSurfaceImplementation*, int32_t) { return 0; }
int32_t MemoryText(cSurfaceImplementation*) { return 0; }

}  // namespace korvo
