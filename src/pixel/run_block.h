#pragma once
// Transparent-run encoded images. A block holds, little-endian:
//   0               total size of the block in bytes
//   4               per row: offset of its first count byte, offset of its first pixel byte,
//                   both counted from byte 4
//   4 + 8 x height  the count bytes of every row: pairs (transparent run, visible run) whose
//                   sum is the width; a run of 256 or more is written as 255, 0 (an empty run
//                   of the other kind), repeated while 256 or more remain, then the rest
//   after them      the visible pixels of every row, in the depth's native format
// The encoders are slots 12 and 13 of every PixelKernelTable; the tables of run-encoded
// sources blit straight from the block.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "korvos/pixel/kernels.h"
#include "pixel/ink.h"
#include "pixel/kernel_sets.h"

namespace korvo::pixel {

inline uint32_t LoadLE32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void StoreLE32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The count bytes a run of n pixels takes.
constexpr uint32_t RunCountBytes(uint32_t n) { return 1 + (n > 255 ? 2 * ((n - 1) / 255) : 0); }

// Blocks are limited to what their 32-bit size word can describe; MeasureRuns gives 0 (no
// encoding) for images whose block would be larger.
constexpr uint64_t kMaxRunBlockSize = 0x7FFFFFFF;

// Whether size bytes at block form a run-encoded image of the given width, height and bytes
// per pixel that the run blits can walk without leaving the block: the header fits, the size
// word is at most size, every row's counts and pixels lie inside the block, no pair is empty
// and every row's runs add up to exactly the width. On success *used receives the size word.
bool RunBlockValid(const uint8_t* block, size_t size, int32_t width, int32_t height, int32_t bytesPerPixel,
                   uint32_t* used = nullptr);

// The encoders of slots 12 and 13 (optimized or reference).
void InstallRunEncoders(PixelKernelTable* tables, bool reference);

// The run-source tables of a path: the reference blits for KernelPath::Reference, the
// optimized ones otherwise.
const PixelKernelTable* RunTables(KernelPath path);

// Test-only: the run ink blits take their routines from lookup (null restores the ink
// engine's GetInkRoutines); returns the previous lookup. Not thread-safe.
using InkLookupFn = const InkRoutines* (*)(int32_t depthClass, int32_t code, bool packed);
InkLookupFn SetRunInkLookup(InkLookupFn lookup);

}  // namespace korvo::pixel
