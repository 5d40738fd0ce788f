#pragma once
// Building collision masks from the pixels of a locked surface. The optimized builder packs
// 64 pixels into one word per step; the reference walks pixel by pixel and is what the
// randomized tests hold the builder to.
#include <cstddef>
#include <cstdint>

#include "korvos/display/collision.h"
#include "korvos/surfaces/backend.h"

namespace korvo::collision {

// Where the solid pixels of a surface come from, in the order they are chosen.
enum class MaskSource {
  Runs,    // firstRow points at a transparent-run block: pixels inside copy runs are solid
  Alpha,   // the alpha plane: a byte other than 0 is solid
  Pixels,  // the pixels: any value other than the transparent colour is solid
};

MaskSource SourceOf(cSurfaceImplementation* surface);

// Whether the run block at `block` describes a width x height image whose every row table
// entry and count pair lies inside the block: the block's own size word bounds it, and
// heldBytes as well (SIZE_MAX when the holder does not know its size).
bool RunBlockValid(const uint8_t* block, int32_t width, int32_t height, size_t heldBytes);

// Fills mask (header and rows) from the surface described by d; flags bit 0 keeps the top
// edge only. Returns false, leaving the mask untouched, when d has no pixels, an unknown
// depth, a size whose mask does not fit in 31 bits, or a malformed run block.
bool BuildMask(const SurfaceDesc& d, MaskSource source, CollisionMask* mask, int32_t flags);
bool BuildMaskReference(const SurfaceDesc& d, MaskSource source, CollisionMask* mask, int32_t flags);

// Keeps, in rows already built, only the first kTopEdgeRows solid pixels of each column.
void KeepTopEdge(uint8_t* rows, int32_t lineBytes, int32_t width, int32_t height);

}  // namespace korvo::collision

namespace korvo {

// The collision-mask operation of memory backends (backend slot 74): the size in bytes the
// mask needs; with a mask, fills it. 0 when the surface cannot be locked or has no usable pixels.
int32_t MemoryCreateMask(cSurfaceImplementation* surface, CollisionMask* mask, int32_t flags);

}  // namespace korvo
