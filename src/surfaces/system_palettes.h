/*
 * Declares two read-only palette tables, of 256 and 16 entries.
 */
#pragma once
#include "korvos/surfaces/palette.h"

namespace korvo {

extern const PaletteEntry kDefaultPaletteEntries[256];
extern const PaletteEntry kStandard16Entries[16];

}  // namespace korvo
