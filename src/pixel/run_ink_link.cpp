// Link-time stand-ins for the ink engine's two entry points, so that the run ink blits link
// before the ink routines are part of the library. Both are weak: the ink engine's own
// definitions replace them wherever it is linked in. With these, GetInkRoutines offers no
// routines and the run ink blits draw without their effect, as ink code 0 does.
#include "pixel/ink.h"

namespace korvo::pixel {

__attribute__((weak)) void InkStateSetup(InkState* state, const SurfaceDesc* destination, const SurfaceDesc* source,
                                         uint32_t param) {
  *state = InkState{};
  state->palette = destination->palette;
  state->parameter = param;
  state->transparentRGB = static_cast<uint32_t>(source->transparentColour);
  state->transparentNative = static_cast<uint32_t>(source->transparentNative);
}

__attribute__((weak)) const InkRoutines* GetInkRoutines(int32_t, int32_t, bool) { return nullptr; }

}  // namespace korvo::pixel
