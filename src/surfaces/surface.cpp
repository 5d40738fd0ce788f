#include "korvos/surfaces/surface.h"

#include <new>

#include "korvos/pixel/conversions.h"
#include "korvos/surfaces/memory.h"
#include "platform/gdi/palette.h"
#include "surfaces/prototypes.h"

namespace korvo {

cGfxSurface::cGfxSurface() : implementation(ErrorSurface()), originX(0), originY(0), lastError(0) {}

cGfxSurface::~cGfxSurface() { ReleaseImpl(); }

void cGfxSurface::ReleaseImpl() {
  cSurfaceImplementation* old = implementation;
  implementation = ErrorSurface();
  if (old == nullptr || old == ErrorSurface()) return;
  old->OnRelease(0, this, 0);
  old->Delete();
}

cGfxSurface* cGfxSurface::NewSurface() { return new (std::nothrow) cGfxSurface(); }

void cGfxSurface::DeleteSurface(cGfxSurface* surface) { delete surface; }

void cGfxSurface::DeleteOtherSurface(cGfxSurface* other) {
  if (other != nullptr && other != this) DeleteSurface(other);
}

cSurfaceImplementation* cGfxSurface::Create(int32_t width, int32_t height, cGfxSurface* prototype) {
  ReleaseImpl();
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  cSurfaceImplementation* proto = prototype != nullptr ? prototype->implementation : ErrorSurface();
  if (width <= 8 && height <= 8) {
    // Small surfaces are never made on a driver's type-4 kind, nor on its type-5 kind unless
    // asked through that driver's own type-5 prototype.
    const int32_t type = proto->GetBackendType();
    PrototypeTables& t = Prototypes();
    const bool type4 = type == BT_DRIVER1_FIRST || type == BT_DRIVER2_FIRST;
    const bool type5 = type == BT_DRIVER1_FIRST + 1 || type == BT_DRIVER2_FIRST + 1;
    const cGfxSurface* ownType5 = &t.driver[type == BT_DRIVER2_FIRST + 1 ? 1 : 0][1];
    if (type4 || (type5 && prototype != ownType5))
      proto = t.dibSection[DepthClassOf(proto->depth)].implementation;
  }
  cSurfaceImplementation* created = proto->CreateSimilar(width, height);
  lastError = KS_OK;
  if (created == nullptr) {
    lastError = KS_OUT_OF_MEMORY;
    return nullptr;
  }
  implementation = created;
  return created;
}

int32_t cGfxSurface::CreateCopy(cGfxSurface* source, int32_t width, int32_t height) {
  if (source == nullptr || !source->IsValid()) {
    lastError = KS_OUT_OF_MEMORY;
    ReleaseImpl();
    return 0;
  }
  cSurfaceImplementation* from = source->implementation;
  const bool exact = width == -1 || height == -1;
  if (exact) {
    width = from->width;
    height = from->height;
  }
  cSurfaceImplementation* copy = from->CreateSimilar(width, height);
  bool ok = copy != nullptr;
  if (ok) {
    ok = exact ? from->Blit(copy, 0, 0, 0, 0, width, height, 0, 0, 0, 2) != 0
               : from->Stretch(copy, 0, 0, width, height, 0, 0, from->width, from->height, 0, 0, 0, 4) != 0;
    if (!ok) copy->Delete();
  }
  if (!ok) {
    // A copy whose pixels could not be drawn is not a copy: report it like a failed creation.
    lastError = KS_OUT_OF_MEMORY;
    ReleaseImpl();
    return 0;
  }
  ReleaseImpl();
  implementation = copy;
  return 1;
}

int32_t cGfxSurface::CreateExactCopy(cGfxSurface* source) { return CreateCopy(source, -1, -1); }

int32_t cGfxSurface::ReleaseImplementation() {
  if (implementation == ErrorSurface()) return 0;
  ReleaseImpl();
  return 1;
}

int32_t cGfxSurface::Clear() {
  ReleaseImpl();
  lastError = KS_OK;
  return 0;
}

void cGfxSurface::SetImplementation(cGfxSurface* surface, cSurfaceImplementation* impl) {
  if (surface == nullptr) return;
  if (impl != surface->implementation) surface->ReleaseImpl();
  if (impl != nullptr) surface->implementation = impl;
}

cSurfaceImplementation* cGfxSurface::GetImplementation(const cGfxSurface* surface) {
  return surface != nullptr ? surface->implementation : nullptr;
}

int32_t cGfxSurface::IsValid() const { return implementation != ErrorSurface() ? 1 : 0; }

cGfxSurface* cGfxSurface::GetRealSurface() {
  cSurfaceImplementation* real = implementation->GetRealBackend();
  if (real == nullptr || real == implementation) return this;
  cGfxSurface* wrapper = NewSurface();
  if (wrapper != nullptr) wrapper->implementation = real;
  return wrapper;
}

int32_t cGfxSurface::GetWidth() const { return implementation->width; }
int32_t cGfxSurface::GetHeight() const { return implementation->height; }
int32_t cGfxSurface::GetDepth() const { return implementation->depth; }
int32_t cGfxSurface::GetInfo(int32_t* w, int32_t* h, int32_t* d) const {
  implementation->GetSizeAndDepth(w, h, d);
  return IsValid();
}
int32_t cGfxSurface::IsPaletted() const { return implementation->depth <= 8 ? 1 : 0; }
int32_t cGfxSurface::GetPitch() const { return implementation->pitch; }
uint8_t* cGfxSurface::LockBits() { return implementation->Lock() ? implementation->firstRow : nullptr; }
void cGfxSurface::UnlockBits() { implementation->Unlock(); }
int32_t cGfxSurface::GetDibSize() const {
  return DibImageSize(implementation->width, implementation->height, implementation->depth);
}

int32_t cGfxSurface::GetSurfaceType() const {
  switch (implementation->GetBackendType()) {
    case 3:
    case 5: return ST_DIBSECTION;
    case 4: return ST_DIBDC;
    case 9:
    case 13: return ST_DRIVER4;
    case 10:
    case 14: return ST_DRIVER5;
    case 11:
    case 15: return ST_DRIVER6;
    case 12:
    case 16: return ST_DRIVER7;
    default: return ST_MEMORY;
  }
}

int32_t cGfxSurface::GetDriverKind() const {
  const int32_t type = implementation->GetBackendType();
  if (type >= 9 && type <= 12) return DK_FIRST;
  if (type >= 13 && type <= 16) return DK_SECOND;
  return DK_NONE;
}

void cGfxSurface::CopyDisplayState(cGfxSurface* other) {
  if (other == nullptr || other->GetSurfaceType() != GetSurfaceType() ||
      other->implementation->GetBackendType() != implementation->GetBackendType())
    return;
  implementation->CopyDisplayModeState(other->implementation);
}

void cGfxSurface::SetOrigin(int32_t x, int32_t y) {
  originX = x;
  originY = y;
  if (implementation->HasDeviceOrigin()) implementation->SetDeviceOrigin(x, y);
}
void cGfxSurface::SetOrigin(const Point& p) { SetOrigin(p.x, p.y); }

int32_t cGfxSurface::OffsetOrigin(int32_t dx, int32_t dy) {
  originX += dx;
  originY += dy;
  if (!implementation->HasDeviceOrigin()) return 0;
  implementation->SetDeviceOrigin(originX, originY);
  return 1;
}
int32_t cGfxSurface::OffsetOrigin(const Point& d) { return OffsetOrigin(d.x, d.y); }

void cGfxSurface::GetOrigin(int32_t* x, int32_t* y) const {
  if (x) *x = originX;
  if (y) *y = originY;
}
void cGfxSurface::GetOrigin(int32_t* xy) const {
  if (xy) {
    xy[0] = originX;
    xy[1] = originY;
  }
}

void cGfxSurface::GetClipRect(int32_t* x, int32_t* y, int32_t* w, int32_t* h) const {
  int32_t cx = 0, cy = 0, cw = 0, ch = 0;
  implementation->GetClipRect(&cx, &cy, &cw, &ch);
  if (x) *x = cx + originX;
  if (y) *y = cy + originY;
  if (w) *w = cw;
  if (h) *h = ch;
}
void cGfxSurface::SetClipRect(int32_t x, int32_t y, int32_t w, int32_t h) {
  implementation->SetClipRect(x - originX, y - originY, w, h);
}
void cGfxSurface::ResetClipRect() { implementation->ResetClipRect(); }

int32_t cGfxSurface::GetPixel(int32_t x, int32_t y, RGBColour* colour) const {
  return implementation->GetPixel(x - originX, y - originY, colour);
}
int32_t cGfxSurface::GetPixelRGB(int32_t x, int32_t y, int32_t* r, int32_t* g, int32_t* b) const {
  RGBColour c = 0;
  if (!implementation->GetPixel(x - originX, y - originY, &c)) return 0;
  if (r) *r = static_cast<int32_t>(RGBRed(c));
  if (g) *g = static_cast<int32_t>(RGBGreen(c));
  if (b) *b = static_cast<int32_t>(RGBBlue(c));
  return 1;
}
int32_t cGfxSurface::GetPixelRaw(int32_t x, int32_t y, uint32_t* value) const {
  return implementation->GetPixelRaw(x - originX, y - originY, value);
}
void cGfxSurface::SetPixel(int32_t x, int32_t y, RGBColour colour) {
  implementation->SetPixel(x - originX, y - originY, colour);
}
void cGfxSurface::SetPixelRGB(int32_t x, int32_t y, int32_t r, int32_t g, int32_t b) {
  implementation->SetPixel(x - originX, y - originY, MakeRGB(uint32_t(r), uint32_t(g), uint32_t(b)));
}
void cGfxSurface::SetPixelRaw(int32_t x, int32_t y, uint32_t value) {
  implementation->SetPixelRaw(x - originX, y - originY, value);
}

RGBColour cGfxSurface::GetPixelFast(int32_t x, int32_t y) const {
  cSurfaceImplementation* d = implementation;
  if (d->buffer == nullptr || d->IsEncoded()) {
    // Backends without addressable pixels (and encoded ones) answer through their own pixel
    // read, with the same pixel coordinates as the direct path.
    RGBColour c = 0;
    d->GetPixel(x, y, &c);
    return c;
  }
  const uint8_t* p = d->PixelAddress(x, y);
  switch (d->depth) {
    case 8: return d->IndexToColour(*p);
    case 15: {
      const uint32_t v = p[0] | (p[1] << 8);
      return ((v & 0x7C00) >> 7) | ((v & 0x3E0) << 6) | ((v & 0x1F) << 19);
    }
    case 16: {
      const uint32_t v = p[0] | (p[1] << 8);
      return ((v & 0xF800) >> 8) | ((v & 0x7E0) << 5) | ((v & 0x1F) << 19);
    }
    case 24:
    case 32: return MakeRGB(p[2], p[1], p[0]);
    default: return 0;
  }
}

void cGfxSurface::SetPixelFast(int32_t x, int32_t y, RGBColour c) {
  cSurfaceImplementation* d = implementation;
  if (d->buffer == nullptr || d->IsEncoded()) return;
  uint8_t* p = d->PixelAddress(x, y);
  uint32_t v;
  switch (d->depth) {
    case 8: *p = static_cast<uint8_t>(ColourToIndex(d->palette, c)); break;
    case 15:
      v = ((c & 0xF8) << 7) | ((c & 0xF800) >> 6) | ((c & 0xF80000) >> 19);
      p[0] = uint8_t(v);
      p[1] = uint8_t(v >> 8);
      break;
    case 16:
      v = ((c & 0xF8) << 8) | ((c & 0xFC00) >> 5) | ((c & 0xF80000) >> 19);
      p[0] = uint8_t(v);
      p[1] = uint8_t(v >> 8);
      break;
    case 24:
    case 32:
      p[0] = uint8_t(RGBBlue(c));
      p[1] = uint8_t(RGBGreen(c));
      p[2] = uint8_t(RGBRed(c));
      break;
    default: break;
  }
}

uint32_t cGfxSurface::GetIndexFast(int32_t x, int32_t y) const {
  cSurfaceImplementation* d = implementation;
  if (d->depth != 8 || d->buffer == nullptr || d->IsEncoded()) return 0;
  return d->firstRow[static_cast<ptrdiff_t>(y) * d->pitch + x];
}

void cGfxSurface::SetIndexFast(int32_t x, int32_t y, uint32_t index) {
  cSurfaceImplementation* d = implementation;
  if (d->depth != 8 || d->buffer == nullptr || d->IsEncoded()) return;
  d->firstRow[static_cast<ptrdiff_t>(y) * d->pitch + x] = static_cast<uint8_t>(index);
}

void cGfxSurface::SetTransparent(int32_t colour) {
  if (colour == -1) {
    implementation->SetNoTransparentColour(1);
    return;
  }
  implementation->SetNoTransparentColour(0);
  implementation->SetTransparentColour(static_cast<RGBColour>(colour));
}
RGBColour cGfxSurface::GetTransparentColour() const { return implementation->GetTransparentColour(); }
uint32_t cGfxSurface::GetTransparentNative() const { return implementation->GetTransparentNative(); }

int32_t cGfxSurface::SetPalette(SharedPalette* palette, int32_t remap) {
  if (implementation->depth > 8 || !implementation->SetPalette(palette, remap)) {
    lastError = KS_NOT_POSSIBLE;
    return 0;
  }
  return 1;
}

int32_t cGfxSurface::SetPaletteFrom(cGfxSurface* other, int32_t remap) {
  if (other == nullptr) {
    lastError = KS_NOT_POSSIBLE;
    return 0;
  }
  return SetPalette(other->implementation->GetPalette(), remap);
}

int32_t cGfxSurface::SetPaletteEntries(const LogPalette* palette, int32_t remap) {
  if (!implementation->SetPaletteEntries(palette, remap)) {
    lastError = KS_NOT_POSSIBLE;
    return 0;
  }
  return 1;
}

int32_t cGfxSurface::SetPaletteFromGdi(PaletteHandle gdi, int32_t remap) {
  if (implementation->depth > 8) {
    lastError = KS_NOT_POSSIBLE;
    return 0;
  }
  LogPalette entries{};
  entries.version = kPaletteVersion;
  entries.count = 256;
  platform::GetPaletteEntries(gdi, 0, 256, entries.entries);
  if (!implementation->SetPaletteEntries(&entries, remap)) {
    lastError = KS_OUT_OF_MEMORY;
    return 0;
  }
  return 1;
}

SharedPalette* cGfxSurface::GetPalette() const { return implementation->GetPalette(); }
int32_t cGfxSurface::GetPaletteEntries(PaletteEntry* destination, int32_t first, int32_t count) const {
  return implementation->GetPaletteEntries(destination, first, count);
}
int32_t cGfxSurface::PaletteIndexOf(RGBColour colour) const { return implementation->PaletteIndexOf(colour); }
RGBColour cGfxSurface::IndexToColour(int32_t index) const { return implementation->IndexToColour(index); }
int32_t cGfxSurface::GetDarkestIndex() const { return implementation->GetDarkestIndex(); }

int32_t cGfxSurface::RemapFromPaletteOf(cGfxSurface* other) {
  if (other == nullptr) return 0;
  cSurfaceImplementation* a = implementation;
  cSurfaceImplementation* b = other->implementation;
  if (a->depth != 8 || b->depth != 8 || a->palette == nullptr || b->palette == nullptr) return 0;
  uint8_t table[256];
  if (BuildRemapTable(table, a->palette, b->palette, 1)) a->ApplyRemapTable(table);
  return 1;
}

void cGfxSurface::ApplyRemapTable(const uint8_t* table) {
  if (implementation->depth == 8) implementation->ApplyRemapTable(table);
}

int32_t cGfxSurface::HasAlpha() const { return implementation->HasAlphaPlane(); }
uint8_t* cGfxSurface::GetAlphaBits() const { return implementation->GetAlphaFirstRow(); }
int32_t cGfxSurface::GetAlphaPitch() const { return implementation->GetAlphaPitchRaw(); }
// The shared null backend must never gain an alpha plane.
void cGfxSurface::CreateAlpha() {
  if (IsValid()) implementation->CreateAlphaPlane();
}
void cGfxSurface::AttachAlpha(uint8_t* pointer, int32_t pitch) {
  if (IsValid()) implementation->AttachAlphaPlane(pointer, pitch);
}
uint8_t* cGfxSurface::DetachAlpha(int32_t* pitch) {
  if (!IsValid()) {
    if (pitch) *pitch = 0;
    return nullptr;
  }
  return implementation->DetachAlphaPlane(pitch);
}
void cGfxSurface::SetAlphaFromBuffer(const uint8_t* source, int32_t sourcePitch) {
  if (IsValid()) implementation->SetAlphaFromBuffer(source, sourcePitch);
}

cGfxSurface* cGfxSurface::GetAlphaSurface() {
  cSurfaceImplementation* d = implementation;
  if (d->alphaFirstRow == nullptr) return nullptr;
  auto* view = new (std::nothrow) cAlphaBufferSurface(d->alphaFirstRow, d->width, d->height, d->alphaPitch);
  if (view == nullptr) return nullptr;
  cGfxSurface* surface = NewSurface();
  if (surface == nullptr) {
    view->Delete();
    return nullptr;
  }
  surface->implementation = view;
  return surface;
}

DCHandle cGfxSurface::GetDC() { return implementation->GetDC(); }
void cGfxSurface::ReleaseDC(DCHandle dc) { implementation->ReleaseDC(dc); }
int32_t cGfxSurface::SetWindow(WindowHandle window) { return implementation->SetWindow(window); }
void cGfxSurface::EnumDisplayModes(DisplayModeCallback callback, uintptr_t user) {
  implementation->EnumDisplayModes(callback, user);
}
int32_t cGfxSurface::SetDisplayMode(WindowHandle window, int32_t w, int32_t h, int32_t bpp) {
  return implementation->SetDisplayMode(window, w, h, bpp);
}
void cGfxSurface::RestoreDisplayMode(WindowHandle window) { implementation->RestoreDisplayMode(window); }

int32_t cGfxSurface::IsFullyTransparent() { return implementation->IsFullyTransparent(); }
int32_t cGfxSurface::ReplaceColour(RGBColour newColour, RGBColour oldColour) {
  return implementation->ReplaceColour(newColour, oldColour);
}
int32_t cGfxSurface::CreateMask(CollisionMask* mask, int32_t flags) { return implementation->CreateMask(mask, flags); }

int32_t cGfxSurface::Extension4() { return implementation->Extension4(); }
int32_t cGfxSurface::Extension9() { return implementation->Extension9(); }
int32_t cGfxSurface::Extension11(uintptr_t v) { return implementation->Extension11(v); }
int32_t cGfxSurface::Extension16(uintptr_t v) { return implementation->Extension16(v); }
void cGfxSurface::Extension75() { implementation->Extension75(); }
int32_t cGfxSurface::Extension76(uintptr_t a, uintptr_t b) { return implementation->Extension76(a, b); }
int32_t cGfxSurface::Extension77() { return implementation->Extension77(); }
int32_t cGfxSurface::Extension78() { return implementation->Extension78(); }
void cGfxSurface::Extension83() { implementation->Extension83(); }
void cGfxSurface::Extension85(uintptr_t v) { implementation->Extension85(v); }
void cGfxSurface::Extension86(uintptr_t v) { implementation->Extension86(v); }
void cGfxSurface::SetNotify(NotifyCallback callback, uintptr_t value, uintptr_t user) {
  implementation->SetNotify(callback, value, user);
}
void cGfxSurface::OnRelease(uintptr_t value, cGfxSurface* surface, uintptr_t value2) {
  implementation->OnRelease(value, surface, value2);
}

}  // namespace korvo
