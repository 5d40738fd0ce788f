#pragma once
// The nearest-colour search behind every RGB-to-index conversion.
#include <cstdint>

#include "korvos/surfaces/palette.h"
#include "korvos/types.h"

namespace korvo {

// Index (counted from `entries`) of the entry nearest to the colour in squared RGB distance.
// The first exact match wins; among equal non-zero distances the last entry wins. With
// exactly 256 entries black gives 0 and other colours are searched in 1..255 only.
int32_t NearestPaletteIndex(const PaletteEntry* entries, int32_t count, RGBColour colour);

}  // namespace korvo
