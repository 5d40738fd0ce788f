#pragma once
// Pixel depths, display format ids, surface kinds and the arithmetic of packed
// device-independent bitmaps.
#include <cstdint>

#include "korvos/types.h"

namespace korvo {

// Depth classes index every per-depth table: 0..4 for 8, 15, 16, 24 and 32 bits per pixel.
enum DepthClass : int32_t { DC_8 = 0, DC_15 = 1, DC_16 = 2, DC_24 = 3, DC_32 = 4 };
constexpr int kDepthClassCount = 5;
constexpr int32_t kClassDepths[kDepthClassCount] = {8, 15, 16, 24, 32};

// Normalises a requested depth: 0-8 -> 0, 9-15 -> 1, 16 -> 2, 17-24 -> 3, 25 and above -> 4.
// Negative depths are treated as 0 bits.
constexpr int32_t DepthClassOf(int32_t bits) {
  return bits <= 8 ? 0 : bits <= 15 ? 1 : bits == 16 ? 2 : bits <= 24 ? 3 : 4;
}
constexpr int32_t BytesPerPixelOf(int32_t bits) { return (bits + 7) / 8; }

enum DisplayFormat : uint16_t {
  DF_DEFAULT = 0,
  DF_1BIT = 1,
  DF_4BIT = 2,
  DF_8BIT = 3,
  DF_24BIT = 4,
  DF_4BIT_B = 5,
  DF_15BIT = 6,
  DF_16BIT = 7,
  DF_32BIT = 8,
};
constexpr int kDisplayFormatCount = 9;

// Bits per pixel of a display format id; 0 for DF_DEFAULT and for ids outside 0..8.
KORVO_API int32_t DisplayFormatBits(int32_t format);
// The display format id of a surface depth: 0-8 -> 3, 9-15 -> 6, 16 -> 7, 17-24 -> 4, more -> 8.
KORVO_API int32_t DisplayFormatOfDepth(int32_t bits);

enum SurfaceType : int32_t {
  ST_MEMORY = 0,
  ST_DIBSECTION = 1,
  ST_DIBDC = 2,
  ST_DEFAULT = 3,
  ST_DRIVER4 = 4,
  ST_DRIVER5 = 5,
  ST_DRIVER6 = 6,
  ST_DRIVER7 = 7,
};

enum DriverKind : int32_t {
  DK_NONE = 0,
  DK_FIRST = 5,
  DK_SECOND = 6,
};

// The 40-byte information header of a packed device-independent bitmap.
#pragma pack(push, 1)
struct BitmapInfoHeader {
  uint32_t size;
  int32_t width;
  int32_t height;
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t sizeImage;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t clrUsed;
  uint32_t clrImportant;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40);

// Header, colour table or masks of a packed bitmap of b bits per pixel: 40 + 4 * 2^b for
// b <= 8, 52 for 16 bits (three colour masks), 40 otherwise. Negative b counts as 0.
KORVO_API int32_t DibHeaderSize(int32_t bits);
// Bytes of one pixel row, padded to 32 bits; 15 bits count as 16. Widths below 0 give 0, and
// so does a row whose size would not fit in 31 bits.
KORVO_API int32_t DibRowBytes(int32_t width, int32_t bits);
// Header plus all rows; 0 when a dimension is negative or the size does not fit in 31 bits.
KORVO_API int32_t DibImageSize(int32_t width, int32_t height, int32_t bits);
// The first pixel byte of a packed bitmap whose information header is given; null for null.
KORVO_API uint8_t* DibBits(const BitmapInfoHeader* header);

}  // namespace korvo
