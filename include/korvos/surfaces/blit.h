#pragma once
// Blit parameters shared by the blit, stretch and text front-ends.
#include <cstdint>

#include "korvos/types.h"

namespace korvo {

// Transparency modes.
constexpr int32_t BLIT_OPAQUE = 0;
constexpr int32_t BLIT_TRANSPARENT = 1;

// The ink argument: effect code in bits 0-11; bit 12 takes the alpha from the top byte of the
// parameter.
constexpr int32_t INK_CODE_MASK = 0xFFF;
constexpr int32_t INK_ALPHA_FROM_PARAM = 0x1000;

enum InkEffect : int32_t {
  InkNone = 0,
  InkSemiTransparent = 1,
  InkInvert = 2,
  InkXor = 3,
  InkAnd = 4,
  InkOr = 5,
  InkBlendBackground = 6,
  InkReserved7 = 7,
  InkAndNot = 8,
  InkAdd = 9,
  InkMono = 10,
  InkSubtract = 11,
  InkSemiTransparentKeep = 12,
  InkAlphaFromObject = 13,
};

// Blit flags.
constexpr int32_t BF_SMOOTH_EDGES = 0x1;
constexpr int32_t BF_CARRY_ALPHA = 0x2;
// Stretch flags.
constexpr int32_t SF_SMOOTH = 0x1;
constexpr int32_t SF_SMOOTH_TRANSPARENT = 0x2;
constexpr int32_t SF_CARRY_ALPHA = 0x4;

// What the ink translation decided: draw with kernel code k and parameter q, or nothing.
struct KernelInk {
  bool draw;
  int32_t code;    // 0: plain copy; 1..12: an ink kernel
  uint32_t param;
};

// Turns a blit's ink argument and parameter into the kernel's ink code and parameter.
// For code 13 the parameter addresses the effect colour, an RGBA word with alpha in bits 24-31.
KORVO_API KernelInk TranslateInk(int32_t ink, uintptr_t param);

// Edge-smoothing filters for 3 x 3 blocks (row-major, 4 the centre): pixels of the
// destination next to transparent source pixels are averaged with their neighbours.
KORVO_API RGBColour SmoothEdges(const RGBColour* destination, const RGBColour* source, uintptr_t transparent);
// As SmoothEdges over a background colour: destination entries equal to 0 count as the colour,
// and source entries are compared with 0.
KORVO_API RGBColour SmoothEdgesOver(const RGBColour* destination, const RGBColour* source, uintptr_t background);

}  // namespace korvo
