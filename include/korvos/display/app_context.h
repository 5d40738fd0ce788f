#pragma once
// The per-application record. Its fields keep their documented order; later subsystems add
// theirs after the ones below.
#include <cstdint>

#include "korvos/surfaces/format.h"
#include "korvos/surfaces/palette.h"

namespace korvo {

class cSurfaceImplementation;
struct BankTable;

// Display mode word bits.
constexpr uint16_t APP_FORMAT_MASK = 0x000F;  // the application's DisplayFormat
constexpr uint16_t APP_DRIVER = 0x0010;       // a hardware display driver is in use
constexpr uint16_t APP_SECOND_DRIVER = 0x0080;

struct AppContext {
  void* instance;
  uint16_t displayMode;  // initially 3 (8 bits)
  uint16_t appFlags;
  uint32_t darkestIndex;
  SharedPalette* palette;
  BankTable* bank[6];    // images, sounds, masks, top-edge masks, driver textures, fonts
  cSurfaceImplementation* prototype;  // memory backend of the current format
};

// Bits per pixel of the application's display format.
inline int32_t AppDepth(const AppContext* app) { return DisplayFormatBits(app->displayMode & APP_FORMAT_MASK); }

}  // namespace korvo
