#pragma once
// 1-bit collision masks, and the background collision planes of a window that hosts stamp
// scenery masks into, fill, scroll and test sprites against.
#include <cstddef>
#include <cstdint>

#include "korvos/display/window_context.h"
#include "korvos/export.h"
#include "korvos/types.h"

namespace korvo {

class cSurfaceImplementation;

constexpr int32_t kMaskHeaderBytes = 44;

// CreateMask flags.
constexpr int32_t MASK_TOP_EDGE = 0x1;  // keep only the first 6 solid pixels of each column
constexpr int32_t kTopEdgeRows = 6;

// A self-describing mask block; it crosses the library interface as bytes. Pixel x of row y
// is bit (x & 7) of byte y * lineBytes + (x >> 3) after the header (the least significant bit
// is the leftmost pixel); a set bit is solid; padding bits after the last pixel are 0.
struct CollisionMask {
  int32_t dataOffset;  // always 44: the rows follow the header
  int32_t width;
  int32_t height;
  int32_t lineBytes;   // ((width + 15) >> 4) * 2: rows are whole 16-bit words
  int32_t hotSpotX;    // the image's hot spot for bank images, else 0
  int32_t hotSpotY;
  int32_t reserved[5];

  uint8_t* Rows() { return reinterpret_cast<uint8_t*>(this) + kMaskHeaderBytes; }
  const uint8_t* Rows() const { return reinterpret_cast<const uint8_t*>(this) + kMaskHeaderBytes; }
};
static_assert(sizeof(CollisionMask) == 44);
static_assert(offsetof(CollisionMask, lineBytes) == 12);
static_assert(offsetof(CollisionMask, hotSpotX) == 16);
static_assert(offsetof(CollisionMask, reserved) == 24);

// Bytes per mask row of a width: ((width + 15) >> 4) * 2; 0 for a negative width.
KORVO_API int32_t MaskLineBytes(int32_t width);
// The size of a mask block, 44 + height * lineBytes; 0 when a dimension is negative or the
// size does not fit in 31 bits.
KORVO_API int32_t CollisionMaskBytes(int32_t width, int32_t height);
// What an image-bank entry allocates for a mask: the header and the rows rounded up to a
// multiple of 8 bytes (0 as above).
KORVO_API int32_t CollisionMaskStorageBytes(int32_t width, int32_t height);

// 1 when a mask block is sound: its header says dataOffset 44, a width and height of 0 or
// more, the line size its width needs, and a block that fits in 31 bits and in heldBytes
// (pass SIZE_MAX when the holder does not know the size). Every operation that reads a mask
// it did not build checks it with this first and ignores a mask that fails.
KORVO_API int32_t CheckCollisionMask(const CollisionMask* mask, size_t heldBytes);

// Builds the mask of a backend through its CreateMask operation and gives it a hot spot: the
// building block of the image bank's masks. Returns CreateMask's result (the mask size, 0 on
// failure); the hot spot is written only on success.
KORVO_API int32_t CreateSurfaceMask(cSurfaceImplementation* surface, CollisionMask* mask, int32_t flags,
                                    int32_t hotSpotX, int32_t hotSpotY);

// Collision planes. Every operation ignores a null window; the writing ones do nothing while
// the window has no plane buffer. Every write is limited to the planes' extent and to the
// collision clip, whatever the arguments. A values argument holds one bit per plane
// (PLANE_FULL, PLANE_TOP): set writes solid, clear writes empty; a plane-select argument
// chooses the planes with the same bits. Absent planes are skipped. When the window has only
// the full plane, the top plane is the same memory: an operation that writes both then writes
// it once, with the full plane's value.

// Planes over the display size plus margins: columns from -((mx + 15) & ~15) to
// ((width + mx + 31) & ~15) - 1, rows -my to height + my - 1. Any previous buffer is freed
// first. Returns 1, or 0 when the buffer cannot be allocated or the extent is empty or too
// large (the window then has no planes). Without plane flags nothing is allocated; result 1.
KORVO_API int32_t CreateCollisionPlanes(WindowContext* window, int32_t marginX, int32_t marginY, int32_t planeFlags);
// Planes over a rectangle (right and bottom exclusive) widened to the display size. The left
// edge becomes a multiple of 16: l rounded up when l >= 0, l - 15 rounded down when l is
// negative (-1 -> -16, -16 -> -32, 1 -> 16); the right edge is rounded up to one.
KORVO_API int32_t CreateCollisionPlanesRect(WindowContext* window, int32_t left, int32_t top, int32_t right,
                                            int32_t bottom, int32_t planeFlags);
KORVO_API void FreeCollisionPlanes(WindowContext* window);
KORVO_API void ClearCollisionPlanes(WindowContext* window, int32_t values);
// Writes the rectangle x1..x2 by y1..y2 (inclusive, caller coordinates) in every present
// plane; 1 when anything was written, else 0.
KORVO_API int32_t FillCollisionRect(WindowContext* window, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                    int32_t values);
// ORs the mask into the selected planes (value bit set) or clears its solid pixels from them
// (value bit clear), its top-left corner at (x, y).
KORVO_API void StampMask(WindowContext* window, const CollisionMask* mask, int32_t x, int32_t y,
                         int32_t planeSelect, int32_t values);
// Copies into the top plane, for each mask column, the 6 rows from the column's first solid
// pixel down (solid stays solid, clear becomes empty); rows above the clip count against the
// 6. Nothing happens without a top plane.
KORVO_API void StampMaskTopEdge(WindowContext* window, const CollisionMask* mask, int32_t x, int32_t y);
// Moves the plane contents by (dx, dy) in whole bytes and rows, keeping the remainder of the
// horizontal move (0..7) in maskOriginX. The two strips (right and bottom inclusive, plane
// coordinates) receive the columns and rows whose contents are now stale. With both strip
// pointers null the call only stores dx and dy as the origins. Returns 1 when the planes
// moved, else 0.
KORVO_API int32_t ScrollCollisionPlanes(WindowContext* window, int32_t dx, int32_t dy, Rect* columnStrip,
                                        Rect* rowStrip);
// The clip (right and bottom inclusive, plane coordinates); null resets it to the extent.
KORVO_API void SetCollisionClip(WindowContext* window, const Rect* clip);
KORVO_API void SetCollisionOrigin(WindowContext* window, int32_t originX, int32_t originY);

// Masks of bank images. BuildImageMask builds the full mask (flags bit 0: the top-edge mask)
// into table 2 (3) under the image's identifier, with the image's hot spot; null for
// identifier 0, a missing image or when the entry cannot be allocated. GetImageMask returns
// the stored mask, building it when there is none.
KORVO_API CollisionMask* BuildImageMask(AppContext* app, int32_t id, int32_t flags);
KORVO_API CollisionMask* GetImageMask(AppContext* app, int32_t id, int32_t flags);
// Stamp the image's full mask (both planes, the values given) or its top edge into the planes;
// nothing while the window has no planes or the image has no mask.
KORVO_API void StampImageMask(WindowContext* window, int32_t id, int32_t x, int32_t y, int32_t values);
KORVO_API void StampImageTopEdge(WindowContext* window, int32_t id, int32_t x, int32_t y);

}  // namespace korvo
