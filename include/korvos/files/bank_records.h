#pragma once
// The byte layout of image-bank entries. Entries are stored and exchanged as bytes, so every
// field keeps its offset.
#include <cstddef>
#include <cstdint>

namespace korvo {

// Begins every bank entry.
struct BankEntryHeader {
  uint32_t headerSize;  // bytes before the data, this header included
  uint32_t dataSize;
  uint32_t references;
  uint32_t checksum;    // a 16-bit value
};
static_assert(sizeof(BankEntryHeader) == 16);

// Image entry flags.
constexpr int32_t IMAGE_HAS_ALPHA = 0x10;  // an alpha plane follows the pixels
constexpr int32_t IMAGE_RUNS = 0x40;       // the pixels are a run-encoded block

struct ImageHeader {
  int32_t width;
  int32_t height;
  int32_t displayFormat;  // always the application's format
  int32_t flags;
  int32_t hotSpotX, hotSpotY;
  int32_t actionX, actionY;
  uint32_t transparentColour;  // RGB
  uint32_t zero;
};
static_assert(sizeof(ImageHeader) == 40);

// An image entry of table 0: the headers, then dataSize bytes of pixels and alpha plane.
struct ImageEntry {
  BankEntryHeader entry;
  ImageHeader image;

  uint8_t* Data() { return reinterpret_cast<uint8_t*>(this) + entry.headerSize; }
  const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(this) + entry.headerSize; }
};
static_assert(sizeof(ImageEntry) == 56);
static_assert(offsetof(ImageEntry, image) == 16);

// Bytes per stored pixel row of an image at a depth: 8 bits: width rounded up to even; 15 and
// 16 bits: 2 x width; 24 bits: 6 x ((width + 1) / 2); 32 bits: 4 x width. 0 for other depths
// or a negative width.
constexpr int64_t ImageRowBytes(int32_t width, int32_t depth) {
  if (width < 0) return 0;
  switch (depth) {
    case 8: return (int64_t{width} + 1) & ~int64_t{1};
    case 15:
    case 16: return int64_t{width} * 2;
    case 24: return (int64_t{width} + 1) / 2 * 6;
    case 32: return int64_t{width} * 4;
    default: return 0;
  }
}
// Bytes per alpha row: the width rounded up to a multiple of 4.
constexpr int64_t AlphaRowBytes(int32_t width) { return width < 0 ? 0 : (int64_t{width} + 3) & ~int64_t{3}; }

}  // namespace korvo
