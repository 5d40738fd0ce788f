// The shared parts of the ink routines: the per-call state, the derived fields every path's
// Init computes, and the choice of routines by path.
#include <algorithm>

#include "pixel/ink.h"
#include "pixel/ink_sets.h"
#include "pixel/pixel_format.h"

namespace korvo::pixel {

namespace {

uint32_t NativeMask(int32_t bytesPerPixel) {
  switch (bytesPerPixel) {
    case 1: return 0xFF;
    case 2: return 0xFFFF;
    case 3: return 0xFFFFFF;
    default: return 0xFFFFFFFF;
  }
}

// The protected colour of code 12 in the destination's native form (8 bits keep RGB: the test
// is made on palette colours).
uint32_t KeepColour(int32_t depthClass, RGBColour p) {
  switch (depthClass) {
    case 1: return Pack15(p);
    case 2: return Pack16(p);
    case 3:
    case 4: return SwapRedBlue(p);
    default: return p;
  }
}

}  // namespace

void InkStateSetup(InkState* state, const SurfaceDesc* destination, const SurfaceDesc* source, uint32_t param) {
  *state = InkState{};
  state->palette = destination->palette;
  state->parameter = param;
  state->transparentRGB = static_cast<uint32_t>(source->transparentColour);
  // Cut to the pixel's width, so that it compares equal to a pixel read with its own size.
  state->transparentNative = static_cast<uint32_t>(source->transparentNative) & NativeMask(source->bytesPerPixel);
}

void InkInitFields(InkState* state, int32_t depthClass, int32_t code, bool packed) {
  if (depthClass == 0) {
    state->entries = PaletteEntriesOf(state->palette);
    state->cache = state->palette != nullptr ? state->palette->colourCache : nullptr;
  }
  uint32_t k = 0;
  switch (code) {
    case 1:
      k = std::min(state->parameter, kInkMaxWeight);
      // The packed routines keep the weight in three 8-bit lanes, one per channel.
      state->weight = packed ? k * 0x010101u : k;
      state->weightComplement = kInkMaxWeight - k;
      return;
    case 6:
    case 12: {
      k = std::min(state->parameter >> 24, kInkMaxWeight);
      state->weight = k;
      state->weightComplement = kInkMaxWeight - k;
      const RGBColour c = state->parameter & 0xFFFFFF;
      if (code == 12) {
        state->derivedColour = KeepColour(depthClass, c);
      } else {
        // The background colour in the channel order the blend works in: RGB for palette and
        // 15/16-bit colours (full 8-bit precision), the native byte order for 24 and 32 bits.
        state->derivedColour = depthClass >= 3 ? SwapRedBlue(c) : c;
      }
      return;
    }
    default:
      return;
  }
}

const InkRoutines* PathInkRoutines(KernelPath path, int32_t depthClass, int32_t code, bool packed) {
  if (depthClass < 0 || depthClass > 4 || !InkHasRoutines(code)) return nullptr;
  switch (path) {
    case KernelPath::Reference: return ReferenceInkRoutines(depthClass, code, packed);
    case KernelPath::Baseline: return BaselineInkRoutines(depthClass, code, packed);
    case KernelPath::Wide: return WidePathAvailable() ? WideInkRoutines(depthClass, code, packed) : nullptr;
  }
  return nullptr;
}

const InkRoutines* GetInkRoutines(int32_t depthClass, int32_t code, bool packed) {
  return PathInkRoutines(ActiveKernelPath(), depthClass, code, packed);
}

void InstallInk(PixelKernelTable* tables, KernelPath path) {
  switch (path) {
    case KernelPath::Reference: return InstallInkReference(tables);
    case KernelPath::Baseline: return InstallInkBaseline(tables);
    case KernelPath::Wide: return InstallInkWide(tables);
  }
}

}  // namespace korvo::pixel
