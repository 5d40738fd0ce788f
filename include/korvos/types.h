#pragma once
#include <cstdint>

#include "korvos/export.h"

namespace korvo {

// An RGB colour word: red in bits 0-7, green 8-15, blue 16-23 (0x00BBGGRR). Bits 24-31 carry
// no colour unless an operation gives them a meaning (palette-index flag, alpha, weight).
using RGBColour = uint32_t;

constexpr uint32_t RGBRed(RGBColour c) { return c & 0xFF; }
constexpr uint32_t RGBGreen(RGBColour c) { return (c >> 8) & 0xFF; }
constexpr uint32_t RGBBlue(RGBColour c) { return (c >> 16) & 0xFF; }
constexpr RGBColour MakeRGB(uint32_t r, uint32_t g, uint32_t b) {
  return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

// Rectangles are left, top, right, bottom; right and bottom exclusive.
struct Rect {
  int32_t left, top, right, bottom;
};
static_assert(sizeof(Rect) == 16);

struct Point {
  int32_t x, y;
};

// A native open-file handle (a POSIX descriptor on Linux); -1 when there is none.
using FileHandle = intptr_t;
constexpr FileHandle INVALID_FILE_HANDLE = -1;

// Opaque handles of the platform layer's drawing and window services.
struct PlatformDC;
struct PlatformWindow;
struct PlatformFont;
struct PlatformPalette;
using DCHandle = PlatformDC*;
using WindowHandle = PlatformWindow*;
using FontHandle = PlatformFont*;
using PaletteHandle = PlatformPalette*;

}  // namespace korvo
