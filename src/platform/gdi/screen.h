#pragma once
// The screen device as the library sees it at start-up.
#include <cstdint>

#include "korvos/surfaces/palette.h"
#include "korvos/types.h"

namespace korvo::platform {

class Screen {
 public:
  virtual ~Screen() = default;
  // False when no screen device context can be had.
  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual int32_t BitsPerPixel() = 0;
  virtual int32_t Planes() = 0;
  virtual bool IsPaletteBased() = 0;
  // Copies count hardware palette entries starting at first.
  virtual void GetPaletteEntries(int32_t first, int32_t count, PaletteEntry* out) = 0;
  // The current display mode's bits per pixel, or 0 when the system gives no answer.
  virtual int32_t DisplayModeBits() = 0;
  virtual RGBColour GetPixel(int32_t x, int32_t y) = 0;
  virtual void SetPixel(int32_t x, int32_t y, RGBColour colour) = 0;
};

// The screen of the selected backend.
Screen& CurrentScreen();

}  // namespace korvo::platform
