#pragma once
// The geometry of a window's collision planes, shared by the operations that write them
// (stamps, fills, scrolls) and those that test against them, and plain per-pixel references
// of the writing operations that the randomized tests compare with.
#include <cstdint>

#include "korvos/display/collision.h"
#include "korvos/display/window_context.h"

namespace korvo::collision {

// A window's planes as validated from its fields: the buffer exists and the fields agree
// with each other (plane width = lineBytes x 8, planeBytes = lineBytes x rows, offsets 0,
// planeBytes or -1), so rows and offsets can be used to address the buffer.
struct Planes {
  uint8_t* fullBits = nullptr;  // null when absent
  uint8_t* topBits = nullptr;   // may be the same memory as fullBits
  int64_t lineBytes = 0;
  int64_t rows = 0;
  int64_t left = 0, top = 0, right = 0, bottom = 0;  // the extent, plane coordinates, inclusive
};
bool GetPlanes(const WindowContext* window, Planes* planes);

// The writable box in plane indices (column and row from the plane's first), inclusive: the
// clip intersected with the extent. Empty when c0 > c1 or r0 > r1.
struct Box {
  int64_t c0, r0, c1, r1;
  bool Empty() const { return c0 > c1 || r0 > r1; }
};
Box WritableBox(const WindowContext* window, const Planes& planes);

// The planes a values / plane-select pair writes, each once: when the top plane is the same
// memory as the full plane and both are selected, the full plane's value is written.
struct PlaneWrite {
  uint8_t* bits;
  bool solid;
};
int PlaneWrites(const Planes& planes, int32_t select, int32_t values, PlaneWrite out[2]);

// References: the same contracts as StampMask, StampMaskTopEdge and FillCollisionRect,
// pixel by pixel.
void StampMaskReference(WindowContext* window, const CollisionMask* mask, int32_t x, int32_t y, int32_t select,
                        int32_t values);
void StampMaskTopEdgeReference(WindowContext* window, const CollisionMask* mask, int32_t x, int32_t y);
int32_t FillCollisionRectReference(WindowContext* window, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                   int32_t values);

}  // namespace korvo::collision
