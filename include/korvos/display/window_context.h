#pragma once
// The per-window record. Hosts receive pointers to it and later subsystems fill more of it,
// so its fields keep their documented order; pointers and handles are native width and every
// field sits at its natural alignment. Fields of subsystems that are not built yet are typed
// as pointers to opaque records.
#include <cstddef>
#include <cstdint>

#include "korvos/types.h"

namespace korvo {

struct AppContext;
class cGfxSurface;
class cSurfaceImplementation;
struct UpdateList;
struct SpritePool;
struct LayerRecord;

struct PlatformPen;
struct PlatformCursor;
struct PlatformMenu;
using PenHandle = PlatformPen*;
using CursorHandle = PlatformCursor*;
using MenuHandle = PlatformMenu*;

// Plane flags of CreateCollisionPlanes, and the bits of a values or plane-select argument.
constexpr int32_t PLANE_FULL = 0x1;
constexpr int32_t PLANE_TOP = 0x2;

struct WindowContext {
  AppContext* application;
  WindowHandle window;
  WindowHandle parent;
  WindowHandle mdiClient;
  DCHandle windowDC;
  PaletteHandle realisedPalette;
  PaletteHandle previousPalette;
  uint16_t windowFlags;
  uint16_t windowOptions;
  uint16_t displayMode;
  DCHandle legacyDC;
  int32_t displayMarker;        // -1 while a display surface is attached
  PaletteHandle legacyPalette;
  cGfxSurface* displaySurface;
  cSurfaceImplementation* displayBackend;
  cGfxSurface* backgroundCopy;
  cSurfaceImplementation* backgroundCopyBackend;

  // Collision planes. Plane coordinates are caller coordinates plus the origin; the extent
  // (maskLeft..maskRight, maskTop..maskBottom, inclusive) and the clip are in plane
  // coordinates. maskLeft and the plane width are multiples of 16.
  uint16_t collisionFlags;      // the fine-collision word: non-zero lets the tests use masks
  uint16_t maskLineBytes;       // bytes per plane row
  int32_t maskOriginX;          // 0..7 after a scroll
  int32_t maskLeft, maskRight;
  int32_t maskTop, maskBottom;
  uint8_t* maskBuffer;          // both planes and 4 spare bytes, or null
  int32_t planeFullOffset;      // offset of the full plane in maskBuffer, -1 when absent
  int32_t planeTopOffset;       // offset of the top plane, -1 when absent; may equal the full one
  int32_t planeBytes;           // maskLineBytes x rows

  UpdateList* updateList;       // sprite windows only
  int32_t displayWidth, displayHeight;
  int32_t extraWidth, extraHeight;
  uint32_t background;
  uint32_t backgroundColour;    // RGB, initially 0xFFFFFF
  uint32_t penColour;           // RGB, initially 0
  int16_t backgroundIndex, penIndex;
  int32_t penWidth;             // width - 1, initially 1
  int32_t backgroundMode;       // initially 2 (opaque)
  int32_t rasterOperation;      // initially 13 (copy pen)
  PenHandle pen;
  CursorHandle cursor;
  CursorHandle savedCursor;
  int32_t waitCount;
  MenuHandle menu;
  int32_t menuValue;
  Rect maskClip;                // limits every plane write; right and bottom inclusive here
  int32_t maskOriginY;
  SpritePool* spritePool;
  uint32_t lastPresentation;    // milliseconds
  int32_t layerCount;
  LayerRecord* layers;
  cGfxSurface* layerSurface;
};

// The documented order, pinned where it is easiest to break.
static_assert(offsetof(WindowContext, backgroundCopyBackend) < offsetof(WindowContext, collisionFlags));
static_assert(offsetof(WindowContext, collisionFlags) + 2 == offsetof(WindowContext, maskLineBytes));
static_assert(offsetof(WindowContext, planeBytes) < offsetof(WindowContext, updateList));
static_assert(offsetof(WindowContext, menuValue) < offsetof(WindowContext, maskClip));
static_assert(offsetof(WindowContext, maskClip) + sizeof(Rect) == offsetof(WindowContext, maskOriginY));
static_assert(offsetof(WindowContext, maskOriginY) < offsetof(WindowContext, spritePool));

}  // namespace korvo
