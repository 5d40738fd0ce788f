/*
 * Implements surfaces whose pixels live in heap blocks, and 8-bit surfaces that can wrap an alpha
 * plane owned by someone else. New surfaces copy their format from an existing one, then get a
 * block with slack for aligning the first row to 8 bytes. The buffer field keeps the address to
 * free, while firstRow points at row 0 and pitch steps to the next row, negative when the rows are
 * stored bottom-up.
 */
#include "korvos/surfaces/memory.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include "korvos/errors.h"
#include "korvos/files/file_handles.h"
#include "korvos/files/memory.h"
#include "korvos/surfaces/format.h"
#include "surfaces/library_state.h"

namespace korvo {
namespace {

// Moves up by at most 7 bytes, which is why callers ask for at least that much slack.
uint8_t* AlignUp8(uint8_t* p) {
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 7) & ~uintptr_t{7});
}

// stride * height + slack as a block size, or 0 when it would not fit one.
uint32_t BufferSize(int32_t stride, int32_t height, uint32_t slack) {
  // DibRowBytes reports overflow as 0, so this test also catches a row that was too wide.
  if (stride <= 0 || height <= 0) return 0;
  const uint64_t size = uint64_t(stride) * uint64_t(height) + slack;
  return size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
}

uint8_t* NewBuffer(uint32_t size) {
  uint8_t* block = nullptr;
  return MemAlloc(size, &block) ? block : nullptr;
}

}  // namespace

void InitFromPrototype(cSurfaceImplementation* b, const cSurfaceImplementation* p, int32_t width, int32_t height,
                       int32_t stride) {
  b->width = width;
  b->height = height;
  b->clipLeft = b->clipTop = 0;
  b->clipRight = width;
  b->clipBottom = height;
  b->depth = p->depth;
  b->depthClass = p->depthClass;
  b->transparentColour = p->transparentColour;
  b->transparentNative = p->transparentNative;
  b->bytesPerPixel = p->bytesPerPixel;
  b->bottomUp = p->bottomUp;
  b->kernels = p->kernels;
  // The new surface takes its own reference to the shared palette.
  b->palette = PaletteAddRef(p->palette);
  b->stride = stride;
  b->pitch = p->bottomUp ? -stride : stride;
  // The pointers start null so that Destroy can run on a surface whose buffer allocation failed.
  b->buffer = b->firstRow = nullptr;
  b->alphaBuffer = b->alphaFirstRow = nullptr;
  b->alphaStride = b->alphaPitch = 0;
}

// cBufferSurface

cSurfaceImplementation* cBufferSurface::Destroy(int32_t destroyFlags) {
  // The block address is freed, not firstRow, which may be aligned or point to the last stored
  // row.
  MemFreeBlock(buffer);
  buffer = firstRow = nullptr;
  BaseCleanup();
  // Bit 0 asks for the object itself to be freed as well; without it only the contents go.
  if (destroyFlags & 1) delete this;
  return this;
}

cSurfaceImplementation* cBufferSurface::CreateSimilar(int32_t w, int32_t h) {
  if (w <= 0 || h <= 0 || depth == 0) return nullptr;
  const int32_t stride = DibRowBytes(w, depth);
  const uint32_t size = BufferSize(stride, h, 7);
  if (size == 0) return nullptr;
  auto* surface = new (std::nothrow) cBufferSurface();
  if (surface == nullptr) return nullptr;
  InitFromPrototype(surface, this, w, h, stride);
  surface->buffer = NewBuffer(size);
  if (surface->buffer == nullptr) {
    // Destroy is used instead of a plain delete so that BaseCleanup runs on the fields already
    // filled in, the palette among them.
    surface->Destroy(1);
    return nullptr;
  }
  surface->firstRow = AlignUp8(surface->buffer);
  // Row 0 is stored last. For 10 x 3 at 24 bits the stride is 32 and the block 32 * 3 + 7 = 103
  // bytes; firstRow lies 64 bytes past the aligned start and pitch is -32.
  if (surface->bottomUp) surface->firstRow += static_cast<ptrdiff_t>(h - 1) * stride;
  return surface;
}

int32_t cBufferSurface::Allocate(int32_t w, int32_t h) {
  if (w <= 0 || h <= 0 || depth == 0) return 0;
  const int32_t rowBytes = DibRowBytes(w, depth);
  const uint32_t size = BufferSize(rowBytes, h, 7);
  if (size == 0) return 0;
  // The new block is obtained before any field changes, so a failure leaves the surface and its
  // old pixels intact.
  auto* fresh = NewBuffer(size);
  if (fresh == nullptr) return 0;
  stride = rowBytes;
  pitch = bottomUp ? -rowBytes : rowBytes;
  width = w;
  height = h;
  clipLeft = clipTop = 0;
  clipRight = w;
  clipBottom = h;
  MemFreeBlock(buffer);
  buffer = fresh;
  firstRow = AlignUp8(buffer);
  if (bottomUp) firstRow += static_cast<ptrdiff_t>(h - 1) * rowBytes;
  // The old alpha plane was sized for the former dimensions.
  FreeAlphaPlane();
  return 1;
}

int32_t cBufferSurface::ReadPixels(FileHandle file) {
  // No slack here: only the rows themselves, padding included, are transferred. The single block
  // read needs rows ascending from firstRow, hence the refusal of bottom-up surfaces.
  const uint32_t size = BufferSize(stride, height, 0);
  if (firstRow == nullptr || bottomUp || size == 0) return 0;
  return FileRead(file, firstRow, size) == KS_OK ? 1 : 0;
}

int32_t cBufferSurface::WritePixels(FileHandle file) {
  const uint32_t size = BufferSize(stride, height, 0);
  if (firstRow == nullptr || bottomUp || size == 0) return 0;
  return FileWrite(file, firstRow, size) == KS_OK ? 1 : 0;
}

// cAlphaBufferSurface

cAlphaBufferSurface::cAlphaBufferSurface(uint8_t* pixels, int32_t w, int32_t h, int32_t rowPitch) {
  SetDepth(8);
  width = w;
  height = h;
  clipRight = w;
  clipBottom = h;
  // Stride is the positive row size; the sign of the pitch carries the row direction.
  stride = rowPitch < 0 ? -rowPitch : rowPitch;
  pitch = rowPitch;
  bottomUp = rowPitch < 0;
  // The pixels are borrowed. With a negative pitch the pointer must already be that of row 0, as
  // nothing is added to it here.
  buffer = firstRow = pixels;
  palette = PaletteAddRef(GreyPalette());
}

cSurfaceImplementation* cAlphaBufferSurface::Destroy(int32_t destroyFlags) {
  // A wrapped plane belongs to its surface and must survive this view.
  if (ownsBuffer) MemFreeBlock(buffer);
  buffer = firstRow = nullptr;
  ownsBuffer = 0;
  BaseCleanup();
  if (destroyFlags & 1) delete this;
  return this;
}

cSurfaceImplementation* cAlphaBufferSurface::CreateSimilar(int32_t w, int32_t h) {
  if (w <= 0 || h <= 0 || depth == 0) return nullptr;
  const int32_t stride8 = DibRowBytes(w, 8);
  const uint32_t size = BufferSize(stride8, h, 8);
  if (size == 0) return nullptr;
  auto* surface = new (std::nothrow) cAlphaBufferSurface();
  if (surface == nullptr) return nullptr;
  InitFromPrototype(surface, this, w, h, stride8);
  surface->buffer = NewBuffer(size);
  if (surface->buffer == nullptr) {
    surface->Destroy(1);
    return nullptr;
  }
  // Set only once the block exists, so that Destroy frees it from now on.
  surface->ownsBuffer = 1;
  surface->firstRow = AlignUp8(surface->buffer);
  if (surface->bottomUp) surface->firstRow += static_cast<ptrdiff_t>(h - 1) * stride8;
  return surface;
}

}  // namespace korvo
