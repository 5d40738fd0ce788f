// Base behaviours of the surface backend. Memory backends inherit most of them; driver
// backends override what they implement and rely on these for the rest.
#include "korvos/surfaces/backend.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "korvos/pixel/conversions.h"
#include "korvos/surfaces/format.h"
#include "surfaces/library_state.h"
#include "surfaces/blit_frontend.h"
#include "display/collision_build.h"
#include "surfaces/flips.h"
#include "surfaces/pending.h"
#include "surfaces/rotate_frontend.h"
#include "surfaces/stretch_frontend.h"
#include "pixel/direct.h"

namespace korvo {

// There is no kernel table until SetDepth chooses one, which is why the pixel functions below test
// kernels before they use it.
cSurfaceImplementation::cSurfaceImplementation() : SurfaceDesc{}, kernels(nullptr) {
  flags = static_cast<int32_t>(State().cpuFeatures & SFLAG_CPU_MASK);
}

// Gives up the palette reference and the alpha plane, and clears both so that a repeated call
// finds nothing left to release. The pixel buffer is not touched here.
void cSurfaceImplementation::BaseCleanup() {
  if (palette != nullptr) {
    PaletteRelease(palette);
    palette = nullptr;
  }
  FreeAlphaPlane();
}

// Bit 0 of destroyFlags decides whether the storage goes too. With it set, the returned pointer is
// only an address and must not be dereferenced; with it clear, the object's memory remains with
// the caller.
cSurfaceImplementation* cSurfaceImplementation::Destroy(int32_t destroyFlags) {
  BaseCleanup();
  // Backends are allocated with operator new; without a virtual destructor the storage is
  // released here for classes that do not override Destroy.
  if (destroyFlags & 1) ::operator delete(static_cast<void*>(this));
  return this;
}

// Goes through Destroy, so a class that overrides Destroy has its own cleanup and release run.
void cSurfaceImplementation::Delete() { Destroy(1); }

// Without an override, CreateSimilar gives null and Allocate gives 0, so a caller has to test the
// result before using the surface.
cSurfaceImplementation* cSurfaceImplementation::CreateSimilar(int32_t, int32_t) { return nullptr; }
int32_t cSurfaceImplementation::Extension3() { return 0; }
int32_t cSurfaceImplementation::Extension4() { return 0; }
void cSurfaceImplementation::EnumDisplayModes(DisplayModeCallback, uintptr_t) {}
int32_t cSurfaceImplementation::SetDisplayMode(WindowHandle, int32_t, int32_t, int32_t) { return 0; }
void cSurfaceImplementation::RestoreDisplayMode(WindowHandle) {}
void cSurfaceImplementation::CopyDisplayModeState(cSurfaceImplementation*) {}
int32_t cSurfaceImplementation::Extension9() { return 0; }
int32_t cSurfaceImplementation::GetReserved() { return -1; }
int32_t cSurfaceImplementation::Extension11(uintptr_t) { return 0; }
int32_t cSurfaceImplementation::Allocate(int32_t, int32_t) { return 0; }

// Sets the four values that depend on the depth together; changing one of them alone would let the
// kernels read pixels with the wrong layout. Size, pitch and buffer stay as they are, so existing
// pixels are not converted.
void cSurfaceImplementation::SetDepth(int32_t bpp) {
  depth = bpp;
  depthClass = DepthClassOf(bpp);
  bytesPerPixel = BytesPerPixelOf(bpp);
  kernels = GetKernelTable(depthClass);
}

// Switches the surface to a new depth with top-down rows and, for 8-bit, a fresh palette made from
// the system palette. Returns 0 only when an 8-bit surface got no palette; the new depth is in
// force even then.
int32_t cSurfaceImplementation::SetFormat(int32_t bpp) {
  SetDepth(bpp);
  // Only the addressing changes: the first row becomes the start of the buffer and the pitch the
  // plain stride. No rows are moved, so content drawn earlier would appear upside down.
  if (bottomUp) {
    bottomUp = 0;
    pitch = stride;
    firstRow = buffer;
  }
  SharedPalette* old = palette;
  palette = nullptr;
  if (depthClass == DC_8) {
    LogPalette system;
    {
      // The lock covers only the copy, so the palette is created from a consistent snapshot
      // without holding up other users of the system palette.
      std::lock_guard lock(SystemPaletteLock());
      system = State().systemPalette256;
    }
    palette = PaletteCreate(&system);
  }
  // The old reference is dropped at every depth, since a surface deeper than 8 bits ends up with
  // no palette here.
  PaletteRelease(old);
  return depthClass != DC_8 || palette != nullptr ? 1 : 0;
}

int32_t cSurfaceImplementation::GetBackendType() { return BT_MEMORY; }
int32_t cSurfaceImplementation::Extension16(uintptr_t) { return 0; }
void cSurfaceImplementation::SetDeviceOrigin(int32_t, int32_t) {}
int32_t cSurfaceImplementation::GetDeviceOrigin() { return 0; }
int32_t cSurfaceImplementation::HasDeviceOrigin() { return 0; }
// Keeps no count and maps nothing; it only reports whether there is a buffer. Callers still pair
// it with Unlock, because an overriding backend may have real work to do in both.
int32_t cSurfaceImplementation::Lock() { return buffer != nullptr ? 1 : 0; }
void cSurfaceImplementation::Unlock() {}
int32_t cSurfaceImplementation::IsDeviceOnly() { return 0; }
DCHandle cSurfaceImplementation::GetDC() { return nullptr; }
void cSurfaceImplementation::ReleaseDC(DCHandle) {}

// The clip rectangle is stored as edges, with right and bottom exclusive, and converted to a size
// here. A null pointer skips that value.
void cSurfaceImplementation::GetClipRect(int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
  if (x) *x = clipLeft;
  if (y) *y = clipTop;
  if (w) *w = clipRight - clipLeft;
  if (h) *h = clipBottom - clipTop;
}

// Intersects the request with the surface. On a surface 100 wide, x = -10 and w = 30 give the
// edges 0 and 20, and x = 90 and w = 30 give 90 and 100. With x = 120 both edges are 100, so
// nothing can be drawn.
void cSurfaceImplementation::SetClipRect(int32_t x, int32_t y, int32_t w, int32_t h) {
  // The sums are made in 64 bits, so a huge width or height cannot wrap to a negative edge.
  const int64_t right = std::min<int64_t>(int64_t{x} + w, width);
  const int64_t bottom = std::min<int64_t>(int64_t{y} + h, height);
  clipLeft = std::clamp(x, 0, width);
  clipTop = std::clamp(y, 0, height);
  // An empty intersection keeps right >= left and bottom >= top.
  clipRight = static_cast<int32_t>(std::max<int64_t>(right, clipLeft));
  clipBottom = static_cast<int32_t>(std::max<int64_t>(bottom, clipTop));
}

void cSurfaceImplementation::ResetClipRect() { SetClipRect(0, 0, width, height); }

void cSurfaceImplementation::SetPixelRaw(int32_t x, int32_t y, uint32_t value) {
  if (!PlainPixels() || !InsideClip(x, y)) return;
  firstRow[static_cast<ptrdiff_t>(y) * pitch + x] = static_cast<uint8_t>(value);
}

// Does not call Lock itself, so firstRow must already be valid. A point outside the clip rectangle
// is dropped without a sign to the caller.
void cSurfaceImplementation::SetPixel(int32_t x, int32_t y, RGBColour colour) {
  if (firstRow == nullptr || kernels == nullptr || !InsideClip(x, y)) return;
  kernels->WritePixel(this, x, y, colour);
}

// Reads the stored value: a palette index at 8 bits, whatever the kernel returns at other depths.
// The clip rectangle limits reading as well as writing. A null value pointer turns the call into a
// plain test of whether the pixel can be read.
int32_t cSurfaceImplementation::GetPixelRaw(int32_t x, int32_t y, uint32_t* value) {
  if (kernels == nullptr || !InsideClip(x, y) || !Lock()) return 0;
  int32_t ok = 0;
  // Tested after Lock, because a backend may set the row pointer only while it is locked. Both
  // outcomes pass through the Unlock below.
  if (firstRow != nullptr) {
    uint32_t v = kernels->ReadPixel(this, x, y);
    if (value) *value = v;
    ok = 1;
  }
  Unlock();
  return ok;
}

int32_t cSurfaceImplementation::GetPixel(int32_t x, int32_t y, RGBColour* colour) {
  uint32_t value = 0;
  // The qualified name calls the base version directly, so a class's own GetPixelRaw is not used
  // here. A backend that stores pixels differently has to override GetPixel too.
  if (!cSurfaceImplementation::GetPixelRaw(x, y, &value)) return 0;
  if (depthClass == DC_8) value = IndexToColour(static_cast<int32_t>(value));
  if (colour) *colour = value;
  return 1;
}

int32_t cSurfaceImplementation::BlitFromDC(int32_t, int32_t, DCHandle, int32_t, int32_t, int32_t, int32_t,
                                           uintptr_t, uintptr_t, uintptr_t) {
  return 0;
}

// This surface is the source. The work is done by the shared memory routine, which receives both
// surfaces and the unclipped rectangle.
int32_t cSurfaceImplementation::Blit(cSurfaceImplementation* destination, int32_t dx, int32_t dy, int32_t sx,
                                     int32_t sy, int32_t w, int32_t h, int32_t mode, int32_t ink, uintptr_t param,
                                     int32_t blitFlags) {
  return MemoryBlit(this, destination, dx, dy, sx, sy, w, h, mode, ink, param, blitFlags);
}

// Here the destination does the drawing: the call is turned round to its BlitExFrom. The base
// version of that returns 0, so the blit works only onto a backend that overrides it.
int32_t cSurfaceImplementation::BlitEx(cSurfaceImplementation* destination, float x, float y, float scaleX,
                                       float scaleY, int32_t sx, int32_t sy, int32_t w, int32_t h,
                                       const Point* hotSpot, float angle, int32_t mode, int32_t ink,
                                       uintptr_t param, int32_t blitFlags) {
  if (destination == nullptr) return 0;
  return destination->BlitExFrom(this, x, y, scaleX, scaleY, sx, sy, w, h, hotSpot, angle, mode, ink, param,
                                 blitFlags);
}

// Moves a block within the surface. Nothing is clipped: both rectangles must lie wholly inside, or
// nothing moves. On a surface 100 wide, sx = 90 and w = 20 reach 110 and give 0. The clip
// rectangle is not consulted.
int32_t cSurfaceImplementation::MoveRect(int32_t sx, int32_t sy, int32_t dx, int32_t dy, int32_t w, int32_t h) {
  auto inside = [this](int64_t x, int64_t y, int64_t rw, int64_t rh) {
    return x >= 0 && y >= 0 && rw >= 0 && rh >= 0 && x + rw <= width && y + rh <= height;
  };
  if (!inside(sx, sy, w, h) || !inside(dx, dy, w, h)) return 0;
  if (!PlainPixels()) return 0;
  // An empty move counts as success, but only after the checks above, so a bad position still
  // gives 0.
  if (w == 0 || h == 0) return 1;
  MoveBlock(this, dx, dy, sx, sy, w, h);
  return 1;
}

int32_t cSurfaceImplementation::BlitBlend(cSurfaceImplementation* destination, int32_t dx, int32_t dy,
                                          int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t mode,
                                          BlendFunction blend, uintptr_t user) {
  return MemoryBlitBlend(this, destination, dx, dy, sx, sy, w, h, mode, blend, user);
}

int32_t cSurfaceImplementation::FilterBlit(cSurfaceImplementation* destination, int32_t dx, int32_t dy,
                                           int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t kw, int32_t kh,
                                           int32_t ax, int32_t ay, int32_t mx, int32_t my, FilterFunction filter,
                                           uintptr_t user) {
  return MemoryFilterBlit(this, destination, dx, dy, sx, sy, w, h, kw, kh, ax, ay, mx, my, filter, user);
}

int32_t cSurfaceImplementation::StretchFromDC(int32_t, int32_t, int32_t, int32_t, DCHandle, int32_t, int32_t,
                                              int32_t, int32_t, uintptr_t, uintptr_t, uintptr_t) {
  return 0;
}

int32_t cSurfaceImplementation::Stretch(cSurfaceImplementation* destination, int32_t dx, int32_t dy, int32_t dw,
                                        int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t mode,
                                        int32_t ink, uintptr_t param, int32_t stretchFlags) {
  return MemoryStretch(this, destination, dx, dy, dw, dh, sx, sy, sw, sh, mode, ink, param, stretchFlags);
}

// The second argument of MemoryFlip picks the direction: false here, true in FlipVertical.
int32_t cSurfaceImplementation::FlipHorizontal(int32_t x, int32_t y, int32_t w, int32_t h) {
  return MemoryFlip(this, false, x, y, w, h);
}
int32_t cSurfaceImplementation::FlipVertical(int32_t x, int32_t y, int32_t w, int32_t h) {
  return MemoryFlip(this, true, x, y, w, h);
}
int32_t cSurfaceImplementation::GetContentBounds(Rect* bounds) { return MemoryContentBounds(this, bounds); }
int32_t cSurfaceImplementation::Extension43(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  return 0;
}

namespace {
// Clips a rectangle to the clip rectangle; false when nothing remains.
bool ClipToClipRect(const SurfaceDesc& d, int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
  // Sums are in 64 bits against overflow. With clip edges 0 and 100, x = -5 and w = 20 become x =
  // 0 and w = 15. The arguments are written only after the emptiness test, so a false result
  // leaves them unchanged.
  int64_t left = std::max<int64_t>(x, d.clipLeft), top = std::max<int64_t>(y, d.clipTop);
  int64_t right = std::min<int64_t>(int64_t{x} + w, d.clipRight);
  int64_t bottom = std::min<int64_t>(int64_t{y} + h, d.clipBottom);
  if (right <= left || bottom <= top) return false;
  x = static_cast<int32_t>(left);
  y = static_cast<int32_t>(top);
  w = static_cast<int32_t>(right - left);
  h = static_cast<int32_t>(bottom - top);
  return true;
}
}  // namespace

// With two bytes per pixel, a value of 0x1234 and a width of 10 fill 20 bytes per row with 0x34.
// Returns 0 when the clipped rectangle is empty, which is decided before Lock so that nothing is
// left locked.
int32_t cSurfaceImplementation::FillRaw(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t value) {
  if (!ClipToClipRect(*this, x, y, w, h) || !Lock()) return 0;
  // Checked under the lock, since the pixels may be reachable only then; this exit therefore needs
  // its own Unlock.
  if (!PlainPixels()) {
    Unlock();
    return 0;
  }
  // The low byte of the value fills every byte of the rectangle's pixels, whatever the depth.
  const size_t rowBytes = static_cast<size_t>(w) * bytesPerPixel;
  for (int32_t row = 0; row < h; ++row) std::memset(PixelAddress(x, y + row), static_cast<uint8_t>(value), rowBytes);
  Unlock();
  return 1;
}

// Also returns 0 when the rectangle lies wholly outside the clip rectangle, so 0 does not have to
// mean that something went wrong.
int32_t cSurfaceImplementation::FillRect(int32_t x, int32_t y, int32_t w, int32_t h, RGBColour colour) {
  if (kernels == nullptr || !ClipToClipRect(*this, x, y, w, h) || !Lock()) return 0;
  if (!PlainPixels()) {
    Unlock();
    return 0;
  }
  // An 8-bit surface stores indices, so the colour is looked up once here and the kernel fills
  // with the index. At other depths the kernel is given the colour itself.
  uint32_t value = depthClass == DC_8 ? static_cast<uint32_t>(ColourToIndex(palette, colour)) : colour;
  kernels->FillBlock(this, x, y, pitch, w, h, value);
  Unlock();
  return 1;
}

int32_t cSurfaceImplementation::RotateSurface(cSurfaceImplementation* destination, float angle, int32_t smooth,
                                              RGBColour background, int32_t transparency) {
  return MemoryRotate(this, destination, angle, smooth, background, transparency);
}
int32_t cSurfaceImplementation::RotateQuarter(cSurfaceImplementation* destination, int32_t direction) {
  return MemoryRotateQuarter(this, destination, direction);
}

// This and the three text functions after it pass only the surface on. The string, position, font
// and colours are not used here, so a backend that draws text must override all four.
int32_t cSurfaceImplementation::TextOutW(const char16_t*, int32_t, int32_t, int32_t, uint32_t, const Rect*,
                                         RGBColour, FontHandle, uintptr_t, int32_t, uintptr_t, int32_t) {
  return MemoryText(this);
}
int32_t cSurfaceImplementation::TextOutA(const char*, int32_t, int32_t, int32_t, uint32_t, const Rect*, RGBColour,
                                         FontHandle, uintptr_t, int32_t, uintptr_t, int32_t) {
  return MemoryText(this);
}
int32_t cSurfaceImplementation::DrawTextW(const char16_t*, int32_t, Rect*, uint32_t, RGBColour, FontHandle,
                                          uintptr_t, int32_t, uintptr_t, int32_t, uintptr_t, uintptr_t,
                                          uintptr_t) {
  return MemoryText(this);
}
int32_t cSurfaceImplementation::DrawTextA(const char*, int32_t, Rect*, uint32_t, RGBColour, FontHandle, uintptr_t,
                                          int32_t, uintptr_t, int32_t, uintptr_t, uintptr_t, uintptr_t) {
  return MemoryText(this);
}


// When there is an alpha plane it decides alone, and the colour pixels are not examined. Without
// one, an empty surface or one without plain pixels gives 0 here and in IsFullyOpaque, so a 0 from
// one does not imply a 1 from the other.
int32_t cSurfaceImplementation::IsFullyTransparent() {
  if (alphaFirstRow != nullptr) {
    // AlphaPlane returns a separate surface description of the plane, so the same scan serves both
    // the alpha bytes and ordinary pixels.
    SurfaceDesc alpha = AlphaPlane();
    return AllPixelsTransparent(&alpha);
  }
  if (!PlainPixels() || width <= 0 || height <= 0) return 0;
  return AllPixelsTransparent(this);
}

int32_t cSurfaceImplementation::IsFullyOpaque() {
  if (alphaFirstRow != nullptr) {
    SurfaceDesc alpha = AlphaPlane();
    return NoPixelTransparent(&alpha);
  }
  if (!PlainPixels() || width <= 0 || height <= 0) return 0;
  return NoPixelTransparent(this);
}

// Works on the whole surface and ignores the clip rectangle.
int32_t cSurfaceImplementation::ReplaceColour(RGBColour newColour, RGBColour oldColour) {
  if (kernels == nullptr || width <= 0 || height <= 0 || !Lock()) return 0;
  if (!PlainPixels()) {
    Unlock();
    return 0;
  }
  // At 8 bits the pixels are compared as indices, so both colours must be translated first. The
  // palette entries stay as they are; only pixels change. If both colours map to the same index,
  // the picture stays the same.
  if (depthClass == DC_8) {
    newColour = static_cast<uint32_t>(ColourToIndex(palette, newColour));
    oldColour = static_cast<uint32_t>(ColourToIndex(palette, oldColour));
  }
  kernels->ReplaceColourPixels(this, 0, 0, width, height, width * bytesPerPixel, newColour, oldColour);
  Unlock();
  return 1;
}

// For pixels whose indices were written for another palette: each index is translated from that
// palette to this surface's own. Neither palette changes, and without a usable table the pixels
// are left alone.
void cSurfaceImplementation::RemapFromPalette(SharedPalette* from) {
  if (depthClass != DC_8 || from == nullptr || palette == nullptr || !PlainPixels()) return;
  uint8_t table[256];
  if (BuildRemapTable(table, palette, from, 0)) RemapIndices(this, pitch, width, height, table);
}

// The pixels may hold any byte value, so the table needs all 256 entries.
void cSurfaceImplementation::ApplyRemapTable(const uint8_t* table) {
  if (depthClass != DC_8 || table == nullptr || !PlainPixels()) return;
  RemapIndices(this, pitch, width, height, table);
}

// Shares newPalette by taking a reference of its own; the caller keeps the one it has. With remap
// equal to 1 the indices are rewritten to suit the new palette. With other values they stay, and
// so the colours shown change. Setting the current palette again succeeds at once.
int32_t cSurfaceImplementation::SetPalette(SharedPalette* newPalette, int32_t remap) {
  if (newPalette == palette) return 1;
  if (depthClass != DC_8 || depth == 0) return 0;
  if (remap == 1 && palette != nullptr && newPalette != nullptr && PlainPixels() && width > 0 &&
      height > 0) {
    // Needs both palettes, so it must run before the old one is released below. If no table
    // results, the pixels keep their indices and the palette is still exchanged.
    uint8_t table[256];
    if (BuildRemapTable(table, newPalette, palette, 1)) RemapIndices(this, pitch, width, height, table);
  }
  PaletteAddRef(newPalette);
  PaletteRelease(palette);
  palette = newPalette;
  return 1;
}

int32_t cSurfaceImplementation::SetPaletteEntries(const LogPalette* entries, int32_t remap) {
  SharedPalette* created = PaletteCreate(entries);
  if (created == nullptr) return 0;
  int32_t result = SetPalette(created, remap);
  // Drops the reference from PaletteCreate. After a successful SetPalette the surface's own
  // reference keeps the palette alive; after a refusal this release is what keeps it from leaking.
  PaletteRelease(created);
  return result;
}

int32_t cSurfaceImplementation::SetPaletteFrom(cSurfaceImplementation* other, int32_t remap) {
  if (other == nullptr || other->depth == 0 || other->depthClass != DC_8) return 0;
  // The two surfaces then share one palette object rather than having equal copies, so a change
  // made inside it reaches both.
  return SetPalette(other->GetPalette(), remap);
}

int32_t cSurfaceImplementation::GetPaletteEntries(PaletteEntry* destination, int32_t first, int32_t count) {
  if (depthClass != DC_8 || depth == 0 || palette == nullptr) return 0;
  // A null destination asks for the number of entries instead of copying them.
  if (destination == nullptr) return palette->count;
  if (first < 0 || count <= 0 || first >= 256) return 0;
  // The range ends at entry 256: first = 250 and count = 20 copy 6 entries and return 6.
  count = std::min(count, 256 - first);
  CopyPaletteEntries(palette, destination, first, count);
  return count;
}

SharedPalette* cSurfaceImplementation::GetPalette() { return palette; }

int32_t cSurfaceImplementation::GetPaletteCopy(LogPalette* destination) {
  if (depthClass != DC_8 || depth == 0 || palette == nullptr || destination == nullptr) return 0;
  destination->version = palette->version;
  destination->count = palette->count;
  // Copies the whole entry array, not just the first count entries, so destination must be a full
  // LogPalette.
  std::memcpy(destination->entries, palette->entries, sizeof destination->entries);
  return palette->count;
}

// Without a palette the answer is 0, which cannot be told from a real match at index 0.
int32_t cSurfaceImplementation::PaletteIndexOf(RGBColour colour) {
  return palette != nullptr ? ColourToIndex(palette, colour) : 0;
}

RGBColour cSurfaceImplementation::IndexToColour(int32_t index) {
  // The limit is the palette's own count, not 256. An index outside it gives 0, the same value as
  // black.
  if (palette == nullptr || index < 0 || index >= palette->count) return 0;
  const PaletteEntry& e = palette->entries[index];
  return MakeRGB(e.red, e.green, e.blue);
}

int32_t cSurfaceImplementation::GetDarkestIndex() { return palette != nullptr ? palette->darkestIndex : 4; }
int32_t cSurfaceImplementation::SetWindow(WindowHandle) { return 1; }
int32_t cSurfaceImplementation::IsEncoded() { return 0; }
int32_t cSurfaceImplementation::ReadPixels(FileHandle) { return 0; }
int32_t cSurfaceImplementation::WritePixels(FileHandle) { return 0; }

// Keeps the colour in two forms: transparentNative as a pixel of this depth stores it, and
// transparentColour as the RGB value that remains after that reduction. Both depend on the depth
// and palette at the time of the call, so a later change of either needs a new call.
void cSurfaceImplementation::SetTransparentColour(RGBColour c) {
  // Zero is stored as zero in both forms at every depth; at 8 bits no palette lookup takes place.
  if (c == 0) {
    transparentColour = 0;
    transparentNative = 0;
    return;
  }
  switch (depthClass) {
    case DC_8: {
      int32_t index = PaletteIndexOf(c);
      transparentNative = index;
      // The palette's colour for the index is kept, which may differ from the one asked for.
      // Without a palette the requested colour is kept as it is.
      transparentColour = static_cast<int32_t>(palette != nullptr ? IndexToColour(index) : c);
      break;
    }
    case DC_15:
      // Each channel keeps its top 5 bits, and the low byte of the colour moves to the top of the
      // pixel: 0x0000FF gives 0x7C00, and transparentColour becomes 0x0000F8.
      transparentNative = static_cast<int32_t>(((c & 0xF8) << 7) | ((c & 0xF800) >> 6) | ((c & 0xF80000) >> 19));
      transparentColour = static_cast<int32_t>(c & 0xF8F8F8);
      break;
    case DC_16:
      // The middle channel keeps 6 bits here: 0x00FF00 gives 0x07E0, and transparentColour becomes
      // 0x00FC00.
      transparentNative = static_cast<int32_t>(((c & 0xF8) << 8) | ((c & 0xFC00) >> 5) | ((c & 0xF80000) >> 19));
      transparentColour = static_cast<int32_t>(c & 0xF8FCF8);
      break;
    default:
      // No bits are lost, but the outer bytes change places: 0x123456 gives 0x563412.
      transparentNative = static_cast<int32_t>(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
      transparentColour = static_cast<int32_t>(c);
      break;
  }
}

RGBColour cSurfaceImplementation::GetTransparentColour() { return static_cast<RGBColour>(transparentColour); }
uint32_t cSurfaceImplementation::GetTransparentNative() { return static_cast<uint32_t>(transparentNative); }
void cSurfaceImplementation::SetNoTransparentColour(int32_t) {}
int32_t cSurfaceImplementation::CreateMask(CollisionMask* mask, int32_t maskFlags) {
  return MemoryCreateMask(this, mask, maskFlags);
}
void cSurfaceImplementation::Extension75() {}
int32_t cSurfaceImplementation::Extension76(uintptr_t, uintptr_t) { return 0; }
int32_t cSurfaceImplementation::Extension77() { return 0; }
int32_t cSurfaceImplementation::Extension78() { return 0; }
int32_t cSurfaceImplementation::Extension79() { return 0; }
void cSurfaceImplementation::Extension80() {}
void cSurfaceImplementation::Extension81() {}
void cSurfaceImplementation::Extension82() {}
void cSurfaceImplementation::Extension83() {}
cSurfaceImplementation* cSurfaceImplementation::GetRealBackend() { return this; }
void cSurfaceImplementation::Extension85(uintptr_t) {}
void cSurfaceImplementation::Extension86(uintptr_t) {}
int32_t cSurfaceImplementation::CanDrawLines() { return 0; }
int32_t cSurfaceImplementation::DrawLine(int32_t, int32_t, int32_t, int32_t, int32_t, RGBColour) { return 0; }
// The base refuses here and in AcceptsStretch, and BlitFrom and StretchFrom draw nothing and
// return 0. A backend that starts to accept must override the matching drawing function as well.
int32_t cSurfaceImplementation::AcceptsBlit() { return 0; }
int32_t cSurfaceImplementation::BlitFrom(cSurfaceImplementation*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                         int32_t, int32_t, int32_t, uintptr_t, int32_t) {
  return 0;
}
int32_t cSurfaceImplementation::AcceptsStretch() { return 0; }
int32_t cSurfaceImplementation::StretchFrom(cSurfaceImplementation*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                            int32_t, int32_t, int32_t, int32_t, int32_t, uintptr_t, int32_t) {
  return 0;
}
// This is where BlitEx on a source surface arrives; the 0 goes back to its caller unchanged.
int32_t cSurfaceImplementation::BlitExFrom(cSurfaceImplementation*, float, float, float, float, int32_t, int32_t,
                                           int32_t, int32_t, const Point*, float, int32_t, int32_t, uintptr_t,
                                           int32_t) {
  return 0;
}
int32_t cSurfaceImplementation::UploadFrom(cSurfaceImplementation*) { return 0; }
void cSurfaceImplementation::AttachEffect(CEffectEx*) {}
void cSurfaceImplementation::DetachEffect(CEffectEx*) {}
int32_t cSurfaceImplementation::Extension97(uintptr_t, uintptr_t, uintptr_t) { return 0; }
void cSurfaceImplementation::Extension98(uintptr_t, uintptr_t) {}
void cSurfaceImplementation::SetNotify(NotifyCallback, uintptr_t, uintptr_t) {}
void cSurfaceImplementation::OnRelease(uintptr_t, cGfxSurface*, uintptr_t) {}

// Non-virtual functions.

void cSurfaceImplementation::CreateAlphaPlane() {
  // The old plane goes first, so with an empty size or a failed allocation the surface has no
  // alpha plane at all. Nothing is returned; a caller tests alphaFirstRow, as SetAlphaFromBuffer
  // does.
  FreeAlphaPlane();
  if (width <= 0 || height <= 0) return;
  // Rows are rounded up to a multiple of 4 bytes: a width of 5 takes 8 bytes, a width of 8 stays
  // at 8.
  const size_t rowBytes = (static_cast<size_t>(width) + 3) & ~size_t{3};
  // The plane starts out all zero. It has to come from the C heap, because FreeAlphaPlane gives it
  // back with std::free.
  auto* plane = static_cast<uint8_t*>(std::calloc(rowBytes * static_cast<size_t>(height), 1));
  if (plane == nullptr) return;
  alphaBuffer = alphaFirstRow = plane;
  alphaStride = alphaPitch = static_cast<int32_t>(rowBytes);
  flags |= SFLAG_OWNS_ALPHA;
}

// Borrows the caller's memory, which must outlive its use here and is not freed by this surface.
// The height must already be set, as a negative pitch needs it. FreeAlphaPlane runs first, so the
// pointer must not be a plane this surface owns; detach that one beforehand.
void cSurfaceImplementation::AttachAlphaPlane(uint8_t* pointer, int32_t alphaRowPitch) {
  FreeAlphaPlane();
  const int32_t rowBytes = alphaRowPitch < 0 ? -alphaRowPitch : alphaRowPitch;
  alphaStride = rowBytes;
  alphaPitch = alphaRowPitch;
  alphaFirstRow = pointer;
  // With a negative pitch the first row lies last in memory, and alphaBuffer must be the lowest
  // address. A pitch of -16 and a height of 10 put it 144 bytes before pointer.
  alphaBuffer = (pointer != nullptr && alphaRowPitch < 0 && height > 0)
                    ? pointer - static_cast<ptrdiff_t>(rowBytes) * (height - 1)
                    : pointer;
  flags &= ~SFLAG_OWNS_ALPHA;
}

// Hands the plane over and forgets it. If the surface owned it, the caller must now release it
// with std::free; a borrowed plane still belongs to its lender. The result does not tell which
// case applies, so the caller has to know.
uint8_t* cSurfaceImplementation::DetachAlphaPlane(int32_t* outPitch) {
  uint8_t* plane = alphaFirstRow;
  if (outPitch) *outPitch = alphaPitch;
  flags &= ~SFLAG_OWNS_ALPHA;
  alphaBuffer = alphaFirstRow = nullptr;
  alphaStride = alphaPitch = 0;
  return plane;
}

// Releases the memory only if the surface owns it, and merely forgets a borrowed plane. Clearing
// the fields also makes a second call harmless.
void cSurfaceImplementation::FreeAlphaPlane() {
  if ((flags & SFLAG_OWNS_ALPHA) && alphaBuffer != nullptr) std::free(alphaBuffer);
  flags &= ~SFLAG_OWNS_ALPHA;
  alphaBuffer = alphaFirstRow = nullptr;
  alphaStride = alphaPitch = 0;
}

// Copies alpha rows in, making a plane first if there is none. The source pointer is the top row,
// and a negative sourcePitch walks towards lower addresses. A null source or a failed allocation
// leaves everything unchanged.
void cSurfaceImplementation::SetAlphaFromBuffer(const uint8_t* source, int32_t sourcePitch) {
  if (source == nullptr) return;
  if (alphaFirstRow == nullptr) CreateAlphaPlane();
  if (alphaFirstRow == nullptr) return;
  // A pitch of 0 means the source is laid out like the plane itself.
  if (sourcePitch == 0) sourcePitch = alphaPitch;
  // The shorter row decides. With an alphaStride of 8 and a sourcePitch of 5, 5 bytes are copied
  // and the last 3 keep their values. Padding is copied too, so the source must be readable for
  // rowBytes in its last row as well.
  const size_t rowBytes =
      std::min<size_t>(static_cast<size_t>(sourcePitch < 0 ? -int64_t{sourcePitch} : sourcePitch), alphaStride);
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(AlphaAddress(0, y), source + static_cast<ptrdiff_t>(y) * sourcePitch, rowBytes);
}

int32_t cSurfaceImplementation::GetSizeAndDepth(int32_t* w, int32_t* h, int32_t* d) {
  if (w) *w = width;
  if (h) *h = height;
  if (d) *d = depth;
  return 1;
}

// Checks neither the clip rectangle nor the surface bounds and does not lock, so the caller must
// have done both. Only a missing kernel table or row pointer is caught.
RGBColour cSurfaceImplementation::ReadPixelUnchecked(int32_t x, int32_t y) {
  if (kernels == nullptr || firstRow == nullptr) return 0;
  uint32_t value = kernels->ReadPixel(this, x, y);
  return depthClass == DC_8 ? IndexToColour(static_cast<int32_t>(value)) : value;
}

// Treats a pixel as one byte, so it fits 8-bit surfaces only. Unlike ReadPixelUnchecked it does
// not test firstRow, which must be valid here and in WriteIndexUnchecked.
uint8_t cSurfaceImplementation::ReadIndexUnchecked(int32_t x, int32_t y) {
  return firstRow[static_cast<ptrdiff_t>(y) * pitch + x];
}

void cSurfaceImplementation::WriteIndexUnchecked(int32_t x, int32_t y, uint8_t index) {
  firstRow[static_cast<ptrdiff_t>(y) * pitch + x] = index;
}

void cSurfaceImplementation::WritePixelUnchecked(int32_t x, int32_t y, RGBColour colour) {
  if (kernels != nullptr && firstRow != nullptr) kernels->WritePixel(this, x, y, colour);
}

// The row pointer is read only after Lock, since a backend may set it there. A caller that gets a
// pointer must finish with UnlockFirstRow and not use the pointer afterwards.
uint8_t* cSurfaceImplementation::LockFirstRow() { return Lock() ? firstRow : nullptr; }
void cSurfaceImplementation::UnlockFirstRow() { Unlock(); }

}  // namespace korvo
