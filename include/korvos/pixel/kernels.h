#pragma once
// The per-depth kernel tables. A surface holds a pointer to the table of its depth class and
// calls the slot it needs; kernels never clip, allocate, lock or report errors, and touch
// nothing outside the rectangles they are given (widths and heights at least 1).
#include <cstdint>

#include "korvos/surfaces/backend_fields.h"
#include "korvos/types.h"

namespace korvo {

// Combines a destination and a source colour (RGB) for the blend blits; must not touch
// the surfaces.
using BlendFunction = RGBColour (*)(RGBColour destination, RGBColour source, uintptr_t user);

using WritePixelFn = void (*)(const SurfaceDesc* d, int32_t x, int32_t y, RGBColour colour);
// 8-bit: the palette index; other depths: the unpacked RGB colour.
using ReadPixelFn = uint32_t (*)(const SurfaceDesc* d, int32_t x, int32_t y);
// colour: a palette index for 8-bit surfaces, an RGB colour otherwise.
using FillBlockFn = void (*)(const SurfaceDesc* d, int32_t x, int32_t y, int32_t pitch, int32_t width,
                             int32_t height, uint32_t colour);
using BlitFn = void (*)(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                        int32_t sy, int32_t width, int32_t height);
// ink: 1..12; param: the kernel ink parameter.
using BlitInkFn = void (*)(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                           int32_t sy, int32_t width, int32_t height, int32_t ink, uint32_t param);
using BlitBlendFn = void (*)(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src,
                             int32_t sx, int32_t sy, int32_t width, int32_t height, BlendFunction blend,
                             uintptr_t user);
// width at least 2.
using MirrorRowsFn = void (*)(const SurfaceDesc* d, int32_t x, int32_t y, int32_t pitch, int32_t width,
                              int32_t height);
// 15-32 bits: newValue and oldValue are RGB colours and rowBytes is width * bytes per pixel;
// 8 bits: they are palette indices and rowBytes is not used.
using ReplaceColourFn = void (*)(const SurfaceDesc* d, int32_t x, int32_t y, int32_t width, int32_t height,
                                 int32_t rowBytes, uint32_t newValue, uint32_t oldValue);
// Taken from the source's table; dstRowBytes is width * destination bytes per pixel.
using ConvertRowsFn = void (*)(const SurfaceDesc* dst, int32_t dx, int32_t dy, int32_t dstRowBytes,
                               const SurfaceDesc* src, int32_t sx, int32_t sy, int32_t width, int32_t height);

// The first three words of a run-encoded block: total size, count-area offset and pixel-area
// offset (both counted from byte 4).
struct RunSizes {
  uint32_t totalSize;
  uint32_t countOffset;
  uint32_t pixelOffset;
};
static_assert(sizeof(RunSizes) == 12);

using MeasureRunsFn = uint32_t (*)(RunSizes* sizes, const uint8_t* row0, int32_t width, int32_t height,
                                   int32_t rowStep, uint32_t transparentNative);
using EncodeRunsFn = void (*)(uint8_t* block, const uint8_t* row0, int32_t width, int32_t height,
                              int32_t rowStep, uint32_t transparentNative);

// Fourteen slots in this fixed order; front-ends select some of them by slot number.
struct PixelKernelTable {
  WritePixelFn WritePixel;                  // 0
  ReadPixelFn ReadPixel;                    // 1
  FillBlockFn FillBlock;                    // 2
  BlitFn BlitTransparent;                   // 3
  BlitInkFn BlitTransparentInk;             // 4
  BlitFn BlitOpaque;                        // 5
  BlitInkFn BlitOpaqueInk;                  // 6
  BlitBlendFn BlitTransparentBlend;         // 7
  BlitBlendFn BlitOpaqueBlend;              // 8
  MirrorRowsFn MirrorRows;                  // 9
  ReplaceColourFn ReplaceColourPixels;      // 10
  ConvertRowsFn ConvertRows;                // 11
  MeasureRunsFn MeasureRuns;                // 12
  EncodeRunsFn EncodeRuns;                  // 13
};
static_assert(sizeof(PixelKernelTable) == 14 * sizeof(void*));

// The table of a depth class (0..4); the pointer stays valid for the life of the process.
KORVO_API const PixelKernelTable* GetKernelTable(int32_t depthClass);

}  // namespace korvo
