/*
 * Defines the interface through which surfaces are allocated, drawn on, copied, recoloured and
 * destroyed, and a null implementation that stands in for an empty surface. Operations are
 * dispatched through a table of virtual functions, while the state they share lies in the fields
 * inherited from SurfaceDesc: pixel and alpha addresses, pitches, clip edges, palette and flags.
 * The inline helpers read those fields directly, and Desc() hands the same block to code that
 * works on plain descriptors. A backend needs a format before it can have pixels, because the row
 * size and the kernel table both follow from the depth. It ends through Destroy or Delete, and the
 * palette reference and an owned alpha plane have to be given up on the way, which is the job of
 * BaseCleanup.
 */
#pragma once
// The abstract surface backend. Display-driver plug-ins derive from it across the library
// boundary, so the order of the virtual operations below is fixed: each one keeps its slot.
// Slot 0 is an ordinary virtual Destroy(flags); there is deliberately no virtual destructor,
// which would take two slots.
#include <cstdint>

#include "korvos/pixel/kernels.h"
#include "korvos/surfaces/backend_fields.h"
#include "korvos/surfaces/palette.h"
#include "korvos/types.h"

namespace korvo {

class cGfxSurface;
class CEffectEx;
// The class and struct keywords of these declarations must match the definitions. The Microsoft
// C++ ABI encodes the keyword in the names of exported functions, so a mismatch can make a plug-in
// fail to link.
struct CollisionMask;

// Display mode as given to an EnumDisplayModes callback; a zero result stops the enumeration.
struct DisplayModeInfo {
  int32_t width, height, bitsPerPixel;
};
using DisplayModeCallback = int32_t (*)(const DisplayModeInfo* mode, uintptr_t user);
// 3x3-style neighbourhood filter: row-major destination and source colours of the kernel
// block; returns the destination colour at the anchor.
using FilterFunction = RGBColour (*)(const RGBColour* destination, const RGBColour* source, uintptr_t user);
using NotifyCallback = void (*)(int32_t flag, uintptr_t user);

// Backend type codes (GetBackendType).
enum BackendType : int32_t {
  // These codes are not SurfaceType values, although the names look alike: memory is 1 here and 0
  // there, a DIB section 3 here and 1 there. The value 2 means BT_DC here but ST_DIBDC there, so a
  // code must not be passed where a type is expected.
  BT_MEMORY = 1,
  BT_DC = 2,
  BT_DIBSECTION = 3,
  BT_DIBDC = 4,
  BT_DIBSECTION_LIKE = 5,
  // The code is the first one of the driver plus the distance of the type from 4. Type 6 of the
  // first driver is 9 + (6 - 4) = 11.
  BT_DRIVER1_FIRST = 9,   // 9..12: first driver, its types 4..7
  BT_DRIVER2_FIRST = 13,  // 13..16: second driver
};

// No operation is pure virtual, so a plug-in overrides what it supports and inherits the base
// version of the rest. A compiled plug-in calls by position: Lock in slot 20 is read 160 bytes
// into the table when pointers have 8 bytes. Inserting, removing or reordering an operation
// therefore sends existing plug-ins to the wrong function without any error. Adding an overload of
// an existing name is just as harmful, because the Microsoft ABI places overloads next to each
// other in the table.
class KORVO_API cSurfaceImplementation : public SurfaceDesc {
 public:
  // Clears every field and copies the processor feature bits into flags.
  cSurfaceImplementation();

  // Returns a backend pointer instead of void, so a caller has to go by the result and not keep
  // using the old pointer.
  virtual cSurfaceImplementation* Destroy(int32_t flags);                                     // 0
  virtual void Delete();                                                                       // 1
  // The result is a separate backend with its own lifetime. InitFromPrototype shows what a clone
  // takes over: depth, transparent colour, row order, kernel table and a new palette reference,
  // but neither the pixels nor the alpha plane.
  virtual cSurfaceImplementation* CreateSimilar(int32_t width, int32_t height);               // 2
  // The number in an ExtensionN name is its slot. These entries have to stay even if nothing seems
  // to call them, since dropping one would move each later operation down by one.
  virtual int32_t Extension3();                                                                // 3
  virtual int32_t Extension4();                                                                // 4
  virtual void EnumDisplayModes(DisplayModeCallback callback, uintptr_t user);                 // 5
  virtual int32_t SetDisplayMode(WindowHandle window, int32_t width, int32_t height, int32_t bpp);  // 6
  virtual void RestoreDisplayMode(WindowHandle window);                                        // 7
  virtual void CopyDisplayModeState(cSurfaceImplementation* other);                            // 8
  virtual int32_t Extension9();                                                                // 9
  virtual int32_t GetReserved();                                                               // 10
  virtual int32_t Extension11(uintptr_t value);                                                // 11
  // Takes no depth, so the format has to be set first. For the memory surface a row is
  // DibRowBytes(width, depth) bytes: 3 pixels of 24 bits need 9 bytes, padded to 12.
  virtual int32_t Allocate(int32_t width, int32_t height);                                     // 12
  // Depth, depth class, bytes per pixel and the kernel table belong together. A request for 12
  // bits falls in class 1, whose depth is 15, and (15 + 7) / 8 gives 2 bytes per pixel. An
  // override that changes one of them without the others would make the kernels step through the
  // rows with the wrong pixel size.
  virtual void SetDepth(int32_t bpp);                                                          // 13
  virtual int32_t SetFormat(int32_t bpp);                                                      // 14
  virtual int32_t GetBackendType();                                                            // 15
  virtual int32_t Extension16(uintptr_t value);                                                // 16
  virtual void SetDeviceOrigin(int32_t x, int32_t y);                                          // 17
  virtual int32_t GetDeviceOrigin();                                                           // 18
  virtual int32_t HasDeviceOrigin();                                                           // 19
  // Pair it with Unlock on the same backend, and look at the result before touching pixels, since
  // a lock can be refused.
  virtual int32_t Lock();                                                                      // 20
  virtual void Unlock();                                                                       // 21
  virtual int32_t IsDeviceOnly();                                                              // 22
  virtual DCHandle GetDC();                                                                    // 23
  virtual void ReleaseDC(DCHandle dc);                                                         // 24
  virtual void GetClipRect(int32_t* x, int32_t* y, int32_t* width, int32_t* height);           // 25
  // Takes a size, while the descriptor stores exclusive edges: x = 10 with width = 20 corresponds
  // to clipLeft 10 and clipRight 30.
  virtual void SetClipRect(int32_t x, int32_t y, int32_t width, int32_t height);               // 26
  virtual void ResetClipRect();                                                                // 27
  // The value is a native pixel in the format of this depth, whereas SetPixel takes an RGB colour.
  // Both are plain integers to a careless caller, so mixing them up gives wrong colours rather
  // than an error. FillRaw and FillRect differ in the same way.
  virtual void SetPixelRaw(int32_t x, int32_t y, uint32_t value);                              // 28
  virtual void SetPixel(int32_t x, int32_t y, RGBColour colour);                               // 29
  virtual int32_t GetPixelRaw(int32_t x, int32_t y, uint32_t* value);                          // 30
  virtual int32_t GetPixel(int32_t x, int32_t y, RGBColour* colour);                           // 31
  // The unused arguments are part of the signature that plug-ins were built against, so they have
  // to remain.
  virtual int32_t BlitFromDC(int32_t x, int32_t y, DCHandle source, int32_t sx, int32_t sy,    // 32
                             int32_t width, int32_t height, uintptr_t unused1, uintptr_t unused2,
                             uintptr_t unused3);
  // This backend is the source; the destination is the argument. The mode is BLIT_OPAQUE or
  // BLIT_TRANSPARENT. The ink holds the effect code in bits 0-11, and bit 12 takes the alpha from
  // the top byte of param, so 0x1001 is effect 1 with such an alpha. For effect 13 param is the
  // address of a colour word, which must stay valid during the call.
  virtual int32_t Blit(cSurfaceImplementation* destination, int32_t dx, int32_t dy, int32_t sx,  // 33
                       int32_t sy, int32_t width, int32_t height, int32_t mode, int32_t ink,
                       uintptr_t param, int32_t flags);
  virtual int32_t BlitEx(cSurfaceImplementation* destination, float x, float y, float scaleX,  // 34
                         float scaleY, int32_t sx, int32_t sy, int32_t width, int32_t height,
                         const Point* hotSpot, float angle, int32_t mode, int32_t ink, uintptr_t param,
                         int32_t flags);
  // The source position comes first here, the reverse of Blit and Stretch, where the destination
  // position leads. Swapped pairs compile and move the wrong area.
  virtual int32_t MoveRect(int32_t sx, int32_t sy, int32_t dx, int32_t dy, int32_t width,      // 35
                           int32_t height);
  // There is no ink or param: the blend callback takes their place, and user is the caller's own
  // value for it.
  virtual int32_t BlitBlend(cSurfaceImplementation* destination, int32_t dx, int32_t dy,       // 36
                            int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t mode,
                            BlendFunction blend, uintptr_t user);
  // The filter is not told the block size, so kernelWidth and kernelHeight must be what the
  // function expects. SmoothEdges, for example, reads 3 x 3 blocks. Entry (cx, cy) of a block lies
  // at cy * kernelWidth + cx, so an anchor of (1, 1) in a 3 x 3 block is entry 4, the centre. For
  // SmoothEdges user carries the transparent colour.
  virtual int32_t FilterBlit(cSurfaceImplementation* destination, int32_t dx, int32_t dy,      // 37
                             int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t kernelWidth,
                             int32_t kernelHeight, int32_t anchorX, int32_t anchorY, int32_t marginX,
                             int32_t marginY, FilterFunction filter, uintptr_t user);
  virtual int32_t StretchFromDC(int32_t dx, int32_t dy, int32_t dw, int32_t dh, DCHandle source,  // 38
                                int32_t sx, int32_t sy, int32_t sw, int32_t sh, uintptr_t unused1,
                                uintptr_t unused2, uintptr_t unused3);
  // The flags are the SF_ values, not the BF_ values of Blit. The bit 0x2 carries the alpha in a
  // blit but selects SF_SMOOTH_TRANSPARENT here, where carrying the alpha is 0x4. A wrapper that
  // forwards flags from one to the other has to translate them.
  virtual int32_t Stretch(cSurfaceImplementation* destination, int32_t dx, int32_t dy, int32_t dw,  // 39
                          int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t mode,
                          int32_t ink, uintptr_t param, int32_t flags);
  virtual int32_t FlipHorizontal(int32_t x, int32_t y, int32_t width, int32_t height);         // 40
  virtual int32_t FlipVertical(int32_t x, int32_t y, int32_t width, int32_t height);           // 41
  virtual int32_t GetContentBounds(Rect* bounds);                                              // 42
  virtual int32_t Extension43(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t e,  // 43
                              uintptr_t f);
  virtual int32_t FillRaw(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t value);  // 44
  virtual int32_t FillRect(int32_t x, int32_t y, int32_t width, int32_t height, RGBColour colour);  // 45
  virtual int32_t RotateSurface(cSurfaceImplementation* destination, float angle, int32_t smooth,  // 46
                                RGBColour background, int32_t transparency);
  virtual int32_t RotateQuarter(cSurfaceImplementation* destination, int32_t direction);       // 47
  virtual int32_t TextOutW(const char16_t* text, int32_t length, int32_t x, int32_t y,         // 48
                           uint32_t align, const Rect* clip, RGBColour colour, FontHandle font,
                           uintptr_t unused, int32_t ink, uintptr_t param, int32_t flags);
  virtual int32_t TextOutA(const char* text, int32_t length, int32_t x, int32_t y,             // 49
                           uint32_t align, const Rect* clip, RGBColour colour, FontHandle font,
                           uintptr_t unused, int32_t ink, uintptr_t param, int32_t flags);
  // The rectangle is not const, unlike the clip of TextOutW, so a caller that needs the original
  // afterwards should pass a copy.
  virtual int32_t DrawTextW(const char16_t* text, int32_t length, Rect* rect, uint32_t format,  // 50
                            RGBColour colour, FontHandle font, uintptr_t unused, int32_t ink,
                            uintptr_t param, int32_t flags, uintptr_t extra1, uintptr_t extra2,
                            uintptr_t extra3);
  virtual int32_t DrawTextA(const char* text, int32_t length, Rect* rect, uint32_t format,      // 51
                            RGBColour colour, FontHandle font, uintptr_t unused, int32_t ink,
                            uintptr_t param, int32_t flags, uintptr_t extra1, uintptr_t extra2,
                            uintptr_t extra3);
  virtual int32_t IsFullyTransparent();                                                        // 52
  virtual int32_t IsFullyOpaque();                                                             // 53
  // The new colour comes first. Both arguments have the same type, so the compiler does not notice
  // an exchange.
  virtual int32_t ReplaceColour(RGBColour newColour, RGBColour oldColour);                     // 54
  virtual void RemapFromPalette(SharedPalette* palette);                                       // 55
  virtual void ApplyRemapTable(const uint8_t* table);                                          // 56
  // The descriptor holds one reference to its palette, and only 8-bit surfaces have one. An
  // override that replaces the palette has to release the old reference and take one on the new,
  // or the count no longer matches what BaseCleanup releases.
  virtual int32_t SetPalette(SharedPalette* palette, int32_t remap);                           // 57
  virtual int32_t SetPaletteEntries(const LogPalette* palette, int32_t remap);                 // 58
  virtual int32_t SetPaletteFrom(cSurfaceImplementation* other, int32_t remap);                // 59
  // The destination needs room for count entries; first = 240 with count = 16 covers indices 240
  // to 255.
  virtual int32_t GetPaletteEntries(PaletteEntry* destination, int32_t first, int32_t count);  // 60
  virtual SharedPalette* GetPalette();                                                         // 61
  virtual int32_t GetPaletteCopy(LogPalette* destination);                                     // 62
  virtual int32_t PaletteIndexOf(RGBColour colour);                                            // 63
  virtual RGBColour IndexToColour(int32_t index);                                              // 64
  virtual int32_t GetDarkestIndex();                                                           // 65
  virtual int32_t SetWindow(WindowHandle window);                                              // 66
  // PlainPixels relies on this answer. A backend whose firstRow points at run-encoded data must
  // return nonzero, otherwise code that steps by pitch and bytesPerPixel would take run data for
  // pixels.
  virtual int32_t IsEncoded();                                                                 // 67
  virtual int32_t ReadPixels(FileHandle file);                                                 // 68
  virtual int32_t WritePixels(FileHandle file);                                                // 69
  // The descriptor keeps the colour as this depth can represent it, together with its native
  // value, so the colour read back may differ from the one given. With 5 bits of green, a green of
  // 4 becomes 0. Both fields must change together, as they describe the same colour.
  virtual void SetTransparentColour(RGBColour colour);                                         // 70
  virtual RGBColour GetTransparentColour();                                                    // 71
  virtual uint32_t GetTransparentNative();                                                     // 72
  virtual void SetNoTransparentColour(int32_t flag);                                           // 73
  virtual int32_t CreateMask(CollisionMask* mask, int32_t flags);                              // 74
  virtual void Extension75();                                                                  // 75
  virtual int32_t Extension76(uintptr_t a, uintptr_t b);                                       // 76
  virtual int32_t Extension77();                                                               // 77
  virtual int32_t Extension78();                                                               // 78
  virtual int32_t Extension79();                                                               // 79
  virtual void Extension80();                                                                  // 80
  virtual void Extension81();                                                                  // 81
  virtual void Extension82();                                                                  // 82
  virtual void Extension83();                                                                  // 83
  virtual cSurfaceImplementation* GetRealBackend();                                            // 84
  virtual void Extension85(uintptr_t value);                                                   // 85
  virtual void Extension86(uintptr_t value);                                                   // 86
  virtual int32_t CanDrawLines();                                                              // 87
  virtual int32_t DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t thickness,  // 88
                           RGBColour colour);
  virtual int32_t AcceptsBlit();                                                               // 89
  // The blit seen from the other end: this backend is the destination and the argument is the
  // source. The remaining arguments keep the order of Blit.
  virtual int32_t BlitFrom(cSurfaceImplementation* source, int32_t dx, int32_t dy, int32_t sx,  // 90
                           int32_t sy, int32_t width, int32_t height, int32_t mode, int32_t ink,
                           uintptr_t param, int32_t flags);
  virtual int32_t AcceptsStretch();                                                            // 91
  virtual int32_t StretchFrom(cSurfaceImplementation* source, int32_t dx, int32_t dy,          // 92
                              int32_t dw, int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                              int32_t mode, int32_t ink, uintptr_t param, int32_t flags);
  virtual int32_t BlitExFrom(cSurfaceImplementation* source, float x, float y, float scaleX,   // 93
                             float scaleY, int32_t sx, int32_t sy, int32_t width, int32_t height,
                             const Point* hotSpot, float angle, int32_t mode, int32_t ink,
                             uintptr_t param, int32_t flags);
  virtual int32_t UploadFrom(cSurfaceImplementation* source);                                  // 94
  virtual void AttachEffect(CEffectEx* effect);                                                // 95
  virtual void DetachEffect(CEffectEx* effect);                                                // 96
  virtual int32_t Extension97(uintptr_t a, uintptr_t b, uintptr_t c);                          // 97
  virtual void Extension98(uintptr_t a, uintptr_t b);                                          // 98
  virtual void SetNotify(NotifyCallback callback, uintptr_t value, uintptr_t user);            // 99
  virtual void OnRelease(uintptr_t value, cGfxSurface* surface, uintptr_t value2);             // 100

  // Non-virtual backend functions, exported for driver backends.
  void BaseCleanup();  // releases the palette and an owned alpha plane
  // Alpha lies in a plane of its own with one byte per pixel, apart from the colour pixels.
  // SFLAG_OWNS_ALPHA records whether that memory belongs to the backend; a wrong flag leads to a
  // leak or to freeing memory that someone else holds.
  void CreateAlphaPlane();
  void AttachAlphaPlane(uint8_t* pointer, int32_t pitch);
  // The pitch is returned along with the address because the rows cannot be walked without it, and
  // it may be negative.
  uint8_t* DetachAlphaPlane(int32_t* pitch);
  void FreeAlphaPlane();
  void SetAlphaFromBuffer(const uint8_t* source, int32_t sourcePitch);
  int32_t GetSizeAndDepth(int32_t* width, int32_t* height, int32_t* depth);
  // The caller must have checked the coordinates. The address arithmetic of the descriptor tests
  // nothing: at 32 bits, x = -1 in row 0 lands 4 bytes before the row.
  RGBColour ReadPixelUnchecked(int32_t x, int32_t y);
  // Meaningful for 8-bit surfaces, where a pixel is one byte holding a palette index.
  uint8_t ReadIndexUnchecked(int32_t x, int32_t y);
  void WriteIndexUnchecked(int32_t x, int32_t y, uint8_t index);
  void WritePixelUnchecked(int32_t x, int32_t y, RGBColour colour);
  int32_t HasAlphaPlane() const { return alphaFirstRow != nullptr; }
  // Row 0 is the top row, not necessarily the start of the memory. With 3 rows and a pitch of -8,
  // it lies 16 bytes after alphaBuffer, so freeing this address instead of alphaBuffer would be
  // wrong.
  uint8_t* GetAlphaFirstRow() const { return alphaFirstRow; }
  int32_t GetAlphaPitchRaw() const { return alphaPitch; }
  // Go from row to row with pitch, which is signed, and not with stride, which is always positive;
  // on a bottom-up surface stride would run off the end of the buffer. Pair the call with
  // UnlockFirstRow.
  uint8_t* LockFirstRow();
  void UnlockFirstRow();
  // Whether firstRow addresses plain pixel rows: false without pixels and for run-encoded
  // pixels, which only the blit kernels of the run tables may read.
  bool PlainPixels() { return firstRow != nullptr && !IsEncoded(); }
  // Left and top are inside, right and bottom outside. With clipLeft 0 and clipRight 10, x = 9
  // passes and x = 10 does not; an empty clip rectangle accepts no point.
  bool InsideClip(int32_t x, int32_t y) const {
    return x >= clipLeft && y >= clipTop && x < clipRight && y < clipBottom;
  }

  // Use this or an ordinary conversion, never a reinterpret_cast. The class has virtual functions
  // and SurfaceDesc has none, so in the usual ABIs the table pointer comes first and the
  // descriptor starts after it.
  SurfaceDesc* Desc() { return this; }
  const SurfaceDesc* Desc() const { return this; }

  // The kernel table of the depth class, set with the depth.
  const PixelKernelTable* kernels;

 protected:
  // Backends are destroyed through Destroy/Delete only.
  ~cSurfaceImplementation() = default;
};

// The null backend: every operation on an empty surface object lands here and does nothing.
class KORVO_API cErrorSurface : public cSurfaceImplementation {
 public:
  // The base destructor is protected, but the implicit one of this class is public, which is what
  // lets a static object of it exist.
  cErrorSurface();
  // Many empty surfaces share the one static object, so freeing it here would leave the others
  // with a dangling backend.
  cSurfaceImplementation* Destroy(int32_t flags) override;
  cSurfaceImplementation* CreateSimilar(int32_t width, int32_t height) override;
  int32_t GetReserved() override;
  int32_t Allocate(int32_t width, int32_t height) override;
  // Anything stored in the shared object would show up in every empty surface, which is why
  // operations that change state matter here as much as those that draw.
  void SetDepth(int32_t bpp) override;
  int32_t SetFormat(int32_t bpp) override;
  // Unlock, GetDC, ReleaseDC and the display mode operations are not overridden, so those calls
  // reach the base versions. A change to a base body can therefore change how an empty surface
  // behaves.
  int32_t Lock() override;
  void GetClipRect(int32_t* x, int32_t* y, int32_t* width, int32_t* height) override;
  void SetClipRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void ResetClipRect() override;
  void SetPixelRaw(int32_t x, int32_t y, uint32_t value) override;
  void SetPixel(int32_t x, int32_t y, RGBColour colour) override;
  int32_t GetPixelRaw(int32_t x, int32_t y, uint32_t* value) override;
  int32_t GetPixel(int32_t x, int32_t y, RGBColour* colour) override;
  // The override keyword guards the slot: if the base signature changes and this one does not, the
  // build fails instead of quietly adding a new slot and leaving the base version in place.
  int32_t Blit(cSurfaceImplementation* destination, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
               int32_t width, int32_t height, int32_t mode, int32_t ink, uintptr_t param,
               int32_t flags) override;
  int32_t BlitEx(cSurfaceImplementation* destination, float x, float y, float scaleX, float scaleY,
                 int32_t sx, int32_t sy, int32_t width, int32_t height, const Point* hotSpot, float angle,
                 int32_t mode, int32_t ink, uintptr_t param, int32_t flags) override;
  int32_t MoveRect(int32_t sx, int32_t sy, int32_t dx, int32_t dy, int32_t width, int32_t height) override;
  int32_t BlitBlend(cSurfaceImplementation* destination, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
                    int32_t width, int32_t height, int32_t mode, BlendFunction blend,
                    uintptr_t user) override;
  int32_t FilterBlit(cSurfaceImplementation* destination, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
                     int32_t width, int32_t height, int32_t kernelWidth, int32_t kernelHeight,
                     int32_t anchorX, int32_t anchorY, int32_t marginX, int32_t marginY,
                     FilterFunction filter, uintptr_t user) override;
  int32_t Stretch(cSurfaceImplementation* destination, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                  int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t mode, int32_t ink, uintptr_t param,
                  int32_t flags) override;
  int32_t FlipHorizontal(int32_t x, int32_t y, int32_t width, int32_t height) override;
  int32_t FlipVertical(int32_t x, int32_t y, int32_t width, int32_t height) override;
  int32_t GetContentBounds(Rect* bounds) override;
  int32_t FillRaw(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t value) override;
  int32_t FillRect(int32_t x, int32_t y, int32_t width, int32_t height, RGBColour colour) override;
  int32_t RotateSurface(cSurfaceImplementation* destination, float angle, int32_t smooth,
                        RGBColour background, int32_t transparency) override;
  int32_t RotateQuarter(cSurfaceImplementation* destination, int32_t direction) override;
  int32_t TextOutW(const char16_t* text, int32_t length, int32_t x, int32_t y, uint32_t align,
                   const Rect* clip, RGBColour colour, FontHandle font, uintptr_t unused, int32_t ink,
                   uintptr_t param, int32_t flags) override;
  int32_t TextOutA(const char* text, int32_t length, int32_t x, int32_t y, uint32_t align, const Rect* clip,
                   RGBColour colour, FontHandle font, uintptr_t unused, int32_t ink, uintptr_t param,
                   int32_t flags) override;
  int32_t DrawTextW(const char16_t* text, int32_t length, Rect* rect, uint32_t format, RGBColour colour,
                    FontHandle font, uintptr_t unused, int32_t ink, uintptr_t param, int32_t flags,
                    uintptr_t extra1, uintptr_t extra2, uintptr_t extra3) override;
  int32_t DrawTextA(const char* text, int32_t length, Rect* rect, uint32_t format, RGBColour colour,
                    FontHandle font, uintptr_t unused, int32_t ink, uintptr_t param, int32_t flags,
                    uintptr_t extra1, uintptr_t extra2, uintptr_t extra3) override;
  int32_t IsFullyTransparent() override;
  int32_t IsFullyOpaque() override;
  int32_t ReplaceColour(RGBColour newColour, RGBColour oldColour) override;
  void RemapFromPalette(SharedPalette* palette) override;
  void ApplyRemapTable(const uint8_t* table) override;
  int32_t SetPalette(SharedPalette* palette, int32_t remap) override;
  int32_t SetPaletteEntries(const LogPalette* palette, int32_t remap) override;
  int32_t SetPaletteFrom(cSurfaceImplementation* other, int32_t remap) override;
  int32_t GetPaletteEntries(PaletteEntry* destination, int32_t first, int32_t count) override;
  SharedPalette* GetPalette() override;
  int32_t GetPaletteCopy(LogPalette* destination) override;
  int32_t PaletteIndexOf(RGBColour colour) override;
  RGBColour IndexToColour(int32_t index) override;
  int32_t GetDarkestIndex() override;
  int32_t SetWindow(WindowHandle window) override;
  // The matching getters and SetNoTransparentColour are not overridden and run the base code on
  // the shared object.
  void SetTransparentColour(RGBColour colour) override;
  int32_t CreateMask(CollisionMask* mask, int32_t flags) override;
};

// The one static null backend that every empty surface object points to.
KORVO_API cSurfaceImplementation* ErrorSurface();

}  // namespace korvo
