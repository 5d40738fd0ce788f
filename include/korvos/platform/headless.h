#pragma once
// The headless platform backend: a screen that lives in memory, configured by the host (or a
// test) instead of being read from a display.
#include <cstdint>

#include "korvos/surfaces/palette.h"
#include "korvos/types.h"

namespace korvo::platform {

struct HeadlessScreenConfig {
  bool present = true;         // false: there is no screen device context at all
  int32_t bitsPerPixel = 32;   // 8, 16, 24 or 32 (times planes gives the screen's bits)
  int32_t planes = 1;
  bool paletteBased = false;   // the screen has a hardware palette (8 bits or fewer)
  // What the operating system answers for the current display mode's bits per pixel;
  // 0 means it gives no answer (then the green-4 pixel probe decides 15 against 16 bits).
  int32_t displayModeBits = 0;
  // On a 16-bit screen: whether the screen's pixels keep only 5 bits of green, so that
  // green 4 reads back as 0.
  bool pixelsAre15Bit = false;
  PaletteEntry palette[256] = {};  // the hardware palette of a palette-based screen
};

// Installs a headless screen. Call QueryScreenFormat() afterwards to have the library read it.
KORVO_API void SetHeadlessScreen(const HeadlessScreenConfig& config);
KORVO_API HeadlessScreenConfig GetHeadlessScreen();

}  // namespace korvo::platform
