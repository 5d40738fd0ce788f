#pragma once
// The per-effect routines behind the ink blits. A blit fills an InkState once, runs the
// effect's Init, then calls Pixel (transparent blits, alpha paths), Row (opaque blits, run
// blits) or Run (transparent runs of opaque run blits) for its pixels. Native values in and
// out: palette indices, 16-bit words, or 24/32-bit pixels as little-endian words.
#include <cstdint>

#include "korvos/surfaces/backend_fields.h"
#include "korvos/surfaces/palette.h"
#include "pixel/kernel_sets.h"

namespace korvo::pixel {

struct InkState {
  SharedPalette* palette;        // destination palette (8-bit)
  uint32_t parameter;            // the kernel ink parameter as passed
  uint32_t transparentRGB;       // the source's transparent colour
  uint32_t transparentNative;
  uint32_t weight;               // k: the destination's weight out of 128
  uint32_t weightComplement;     // 128 - k
  const PaletteEntry* entries;   // destination palette entries and cache (8-bit)
  uint8_t* cache;
  uint32_t scratch[4];
  uint32_t derivedColour;        // codes 6 and 12: the parameter's colour, per depth
};

using InkInitFn = void (*)(InkState* state);
using InkPixelFn = uint32_t (*)(InkState* state, uint32_t source, uint32_t destination);
using InkRowFn = void (*)(InkState* state, const uint8_t* source, uint8_t* destination, int32_t count);
using InkRunFn = void (*)(InkState* state, uint8_t* destination, int32_t count);

struct InkRoutines {
  InkInitFn Init;
  InkPixelFn Pixel;
  InkRowFn Row;
  InkRunFn Run;
};

// Prepares the common fields from the destination and source descriptions.
void InkStateSetup(InkState* state, const SurfaceDesc* destination, const SurfaceDesc* source, uint32_t param);
// The routines of an effect (codes 1..12 except 7) at a depth class, in the set chosen by the
// destination's packed-arithmetic bit; null for code 7 and codes outside 1..12.
const InkRoutines* GetInkRoutines(int32_t depthClass, int32_t code, bool packed);

// The same, for the routines behind the tables of one kernel path (GetInkRoutines follows the
// path the tables currently use); null also for the wide path on a processor without AVX2.
const InkRoutines* PathInkRoutines(KernelPath path, int32_t depthClass, int32_t code, bool packed);

// The routine set a blit onto this destination uses.
inline bool InkPacked(const SurfaceDesc* destination) { return (destination->flags & SFLAG_MMX) != 0; }

// The highest weight: the destination alone. Init clamps larger weights to it, so that an
// out-of-range parameter can never produce a channel outside 0..255.
constexpr uint32_t kInkMaxWeight = 128;

// Fills the derived fields of a state already prepared by InkStateSetup for an effect at a
// depth class. Every path's Init routines are this function.
void InkInitFields(InkState* state, int32_t depthClass, int32_t code, bool packed);

}  // namespace korvo::pixel
