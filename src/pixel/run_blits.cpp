// The kernel tables of run-encoded sources. Slots 3 to 6 blit straight from the block,
// skipping or filling whole transparent runs and moving visible runs at once; a reference
// set decodes one pixel at a time. The other slots never change the block: pixel writes,
// fills, mirroring and colour replacement do nothing on an encoded image, pixel reads decode
// the pixel, and the blend blits and row conversion decode the rows in short pieces and hand
// them to the plain kernels of the depth. The encoders stay usable from this table too.
#include <algorithm>

#include "korvos/surfaces/blit.h"
#include "korvos/surfaces/format.h"
#include "pixel/ink.h"
#include "pixel/run_block.h"
#include "pixel/simd_kernels.h"
#include "pixel/vec_sse2.h"
#include "surfaces/run_tables.h"

namespace korvo::pixel {
namespace {

InkLookupFn g_inkLookup = GetInkRoutines;

struct RowRuns {
  const uint8_t* counts;
  const uint8_t* pixels;
};

inline RowRuns RowOf(const SurfaceDesc* src, int32_t y) {
  const uint8_t* base = src->firstRow + 4;
  const uint8_t* entry = base + 8 * static_cast<size_t>(y);
  return {base + LoadLE32(entry), base + LoadLE32(entry + 4)};
}

// Calls op.Skip(x, n) and op.Copy(x, pixels, n) for the parts of source row runs that fall
// inside [sx, sx + w), x counted from sx. Whole rows go through the pairs without clipping.
template <int Bytes, class Op>
inline void WalkRow(RowRuns r, int32_t sx, int32_t w, int32_t width, Op& op) {
  const uint8_t* c = r.counts;
  const uint8_t* p = r.pixels;
  if (sx == 0 && w == width) {
    int32_t x = 0;
    while (x < width) {
      const int32_t skip = c[0], copy = c[1];
      c += 2;
      if (skip != 0) {
        op.Skip(x, skip);
        x += skip;
      }
      if (copy != 0) {
        op.Copy(x, p, copy);
        p += static_cast<size_t>(copy) * Bytes;
        x += copy;
      }
    }
    return;
  }
  const int32_t end = sx + w;
  int32_t x = 0;
  while (x < end) {
    const int32_t skip = c[0], copy = c[1];
    c += 2;
    int32_t a = std::max(x, sx), b = std::min(x + skip, end);
    if (a < b) op.Skip(a - sx, b - a);
    x += skip;
    a = std::max(x, sx);
    b = std::min(x + copy, end);
    if (a < b) op.Copy(a - sx, p + static_cast<size_t>(a - x) * Bytes, b - a);
    p += static_cast<size_t>(copy) * Bytes;
    x += copy;
  }
}

template <int Bytes>
inline void FillPixels(uint8_t* out, int32_t n, uint32_t key) {
  const size_t bytes = static_cast<size_t>(n) * Bytes;
  if constexpr (Bytes == 1) {
    std::memset(out, static_cast<int>(key), bytes);
  } else if constexpr (Bytes == 3) {
    FillRow3<Sse2>(out, bytes, key);
  } else {
    FillRow4<Sse2>(out, bytes, Bytes == 2 ? key * 0x00010001u : key);
  }
}

// Moves a visible run: whole registers for long runs, two overlapping word moves for short
// ones; never a byte outside the run on either side.
inline void CopyPixelBytes(uint8_t* out, const uint8_t* in, size_t n) {
  if (n >= Sse2::kBytes) return CopyRow<Sse2>(out, in, n);
  if (n >= 8) {
    uint64_t a, b;
    std::memcpy(&a, in, 8);
    std::memcpy(&b, in + n - 8, 8);
    std::memcpy(out, &a, 8);
    std::memcpy(out + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, in, 4);
    std::memcpy(&b, in + n - 4, 4);
    std::memcpy(out, &a, 4);
    std::memcpy(out + n - 4, &b, 4);
  } else if (n >= 2) {
    uint16_t a, b;
    std::memcpy(&a, in, 2);
    std::memcpy(&b, in + n - 2, 2);
    std::memcpy(out, &a, 2);
    std::memcpy(out + n - 2, &b, 2);
  } else if (n == 1) {
    *out = *in;
  }
}

template <int Bytes>
struct CopyOp {
  uint8_t* out;
  void Skip(int32_t, int32_t) {}
  void Copy(int32_t x, const uint8_t* p, int32_t n) {
    CopyPixelBytes(out + static_cast<size_t>(x) * Bytes, p, static_cast<size_t>(n) * Bytes);
  }
};

template <int Bytes>
struct FillCopyOp : CopyOp<Bytes> {
  uint32_t key;
  void Skip(int32_t x, int32_t n) { FillPixels<Bytes>(this->out + static_cast<size_t>(x) * Bytes, n, key); }
};

// The ink of a blit, or null routines when no ink set is available for it (then the blit
// draws without its effect, as ink code 0 does).
struct Ink {
  InkState state{};
  const InkRoutines* routines = nullptr;
  // Opaque blits leave transparent runs alone for the inks that give the destination back
  // for a zero source, when the transparent colour is 0.
  bool untouchedUnderTransparent = false;
};

template <int Bytes>
void PrepareInk(Ink& ink, const SurfaceDesc* dst, const SurfaceDesc* src, int32_t code, uint32_t param) {
  ink.routines = g_inkLookup(dst->depthClass, code, (dst->flags & SFLAG_MMX) != 0);
  if (ink.routines == nullptr) return;
  InkStateSetup(&ink.state, dst, src, param);
  if (ink.routines->Init != nullptr) ink.routines->Init(&ink.state);
  const bool zeroKey = TransparentOf<Bytes>(src) == 0;
  ink.untouchedUnderTransparent =
      zeroKey && (code == InkXor || code == InkOr || code == InkAndNot || code == InkAdd || code == InkSubtract);
}

template <int Bytes>
struct InkOp {
  uint8_t* out;
  Ink* ink;
  void Skip(int32_t, int32_t) {}
  void Copy(int32_t x, const uint8_t* p, int32_t n) {
    ink->routines->Row(&ink->state, p, out + static_cast<size_t>(x) * Bytes, n);
  }
};

template <int Bytes>
struct InkRunOp : InkOp<Bytes> {
  void Skip(int32_t x, int32_t n) {
    if (!this->ink->untouchedUnderTransparent)
      this->ink->routines->Run(&this->ink->state, this->out + static_cast<size_t>(x) * Bytes, n);
  }
};

// --- optimized blits (slots 3 to 6) ---

template <int Bytes>
void RunBlitTransparent(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                        int32_t sy, int32_t width, int32_t height) {
  CopyOp<Bytes> op{};
  for (int32_t j = 0; j < height; ++j) {
    op.out = dst->PixelAddress(dx, dy + j);
    WalkRow<Bytes>(RowOf(src, sy + j), sx, width, src->width, op);
  }
}

template <int Bytes>
void RunBlitOpaque(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx, int32_t sy,
                   int32_t width, int32_t height) {
  FillCopyOp<Bytes> op{};
  op.key = TransparentOf<Bytes>(src);
  for (int32_t j = 0; j < height; ++j) {
    op.out = dst->PixelAddress(dx, dy + j);
    WalkRow<Bytes>(RowOf(src, sy + j), sx, width, src->width, op);
  }
}

template <int Bytes>
void RunBlitTransparentInk(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                           int32_t sy, int32_t width, int32_t height, int32_t code, uint32_t param) {
  Ink ink;
  PrepareInk<Bytes>(ink, dst, src, code, param);
  if (ink.routines == nullptr) return RunBlitTransparent<Bytes>(dst, dx, dy, src, sx, sy, width, height);
  InkOp<Bytes> op{nullptr, &ink};
  for (int32_t j = 0; j < height; ++j) {
    op.out = dst->PixelAddress(dx, dy + j);
    WalkRow<Bytes>(RowOf(src, sy + j), sx, width, src->width, op);
  }
}

template <int Bytes>
void RunBlitOpaqueInk(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx,
                      int32_t sy, int32_t width, int32_t height, int32_t code, uint32_t param) {
  Ink ink;
  PrepareInk<Bytes>(ink, dst, src, code, param);
  if (ink.routines == nullptr) return RunBlitOpaque<Bytes>(dst, dx, dy, src, sx, sy, width, height);
  InkRunOp<Bytes> op{};
  op.ink = &ink;
  for (int32_t j = 0; j < height; ++j) {
    op.out = dst->PixelAddress(dx, dy + j);
    WalkRow<Bytes>(RowOf(src, sy + j), sx, width, src->width, op);
  }
}

// --- reference blits: every pixel found by walking its row from the start ---

template <int Bytes>
bool RefPixel(const SurfaceDesc* src, int32_t x, int32_t y, uint32_t* value) {
  const RowRuns r = RowOf(src, y);
  const uint8_t* c = r.counts;
  const uint8_t* p = r.pixels;
  int32_t start = 0;
  for (;;) {
    const int32_t skip = c[0], copy = c[1];
    c += 2;
    if (x < start + skip) {
      *value = TransparentOf<Bytes>(src);
      return false;
    }
    start += skip;
    if (x < start + copy) {
      *value = PixelIO<Bytes>::Load(p + static_cast<size_t>(x - start) * Bytes);
      return true;
    }
    start += copy;
    p += static_cast<size_t>(copy) * Bytes;
  }
}

template <int Bytes, bool kOpaque>
void RefRunBlit(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx, int32_t sy,
                int32_t width, int32_t height) {
  for (int32_t j = 0; j < height; ++j)
    for (int32_t i = 0; i < width; ++i) {
      uint32_t v;
      if (RefPixel<Bytes>(src, sx + i, sy + j, &v) || kOpaque) PixelIO<Bytes>::Store(dst->PixelAddress(dx + i, dy + j), v);
    }
}

template <int Bytes, bool kOpaque>
void RefRunBlitInk(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx, int32_t sy,
                   int32_t width, int32_t height, int32_t code, uint32_t param) {
  Ink ink;
  PrepareInk<Bytes>(ink, dst, src, code, param);
  if (ink.routines == nullptr) return RefRunBlit<Bytes, kOpaque>(dst, dx, dy, src, sx, sy, width, height);
  for (int32_t j = 0; j < height; ++j)
    for (int32_t i = 0; i < width; ++i) {
      uint8_t pixel[4];
      uint32_t v;
      uint8_t* out = dst->PixelAddress(dx + i, dy + j);
      if (RefPixel<Bytes>(src, sx + i, sy + j, &v)) {
        PixelIO<Bytes>::Store(pixel, v);
        ink.routines->Row(&ink.state, pixel, out, 1);
      } else if (kOpaque && !ink.untouchedUnderTransparent) {
        ink.routines->Run(&ink.state, out, 1);
      }
    }
}

// --- the slots that do not draw from the runs ---

void IgnoreWrite(const SurfaceDesc*, int32_t, int32_t, RGBColour) {}
void IgnoreFill(const SurfaceDesc*, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) {}
void IgnoreMirror(const SurfaceDesc*, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void IgnoreReplace(const SurfaceDesc*, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t) {}

template <class D>
uint32_t RunReadPixel(const SurfaceDesc* d, int32_t x, int32_t y) {
  uint32_t v;
  RefPixel<D::kBytes>(d, x, y, &v);
  if constexpr (D::kClass == 0) {
    return v;
  } else {
    return D::Unpack(v);
  }
}

// Source rows are decoded this many pixels at a time into a plain one-row surface.
constexpr int32_t kPiece = 256;

template <int Bytes, class Body>
void InPieces(const SurfaceDesc* src, int32_t sx, int32_t sy, int32_t width, int32_t height, Body body) {
  alignas(16) uint8_t buffer[kPiece * 4];
  SurfaceDesc piece = *src;
  piece.height = 1;
  piece.clipLeft = piece.clipTop = 0;
  piece.clipBottom = 1;
  piece.buffer = piece.firstRow = buffer;
  piece.bottomUp = 0;
  piece.alphaBuffer = piece.alphaFirstRow = nullptr;
  piece.alphaStride = piece.alphaPitch = 0;
  FillCopyOp<Bytes> op{};
  op.out = buffer;
  op.key = TransparentOf<Bytes>(src);
  for (int32_t j = 0; j < height; ++j) {
    for (int32_t i = 0; i < width; i += kPiece) {
      const int32_t n = std::min(kPiece, width - i);
      WalkRow<Bytes>(RowOf(src, sy + j), sx + i, n, src->width, op);
      piece.width = piece.clipRight = n;
      piece.stride = piece.pitch = n * Bytes;
      body(piece, i, j, n);
    }
  }
}

template <class D, bool kTransparent>
void PieceBlend(const SurfaceDesc* dst, int32_t dx, int32_t dy, const SurfaceDesc* src, int32_t sx, int32_t sy,
                int32_t width, int32_t height, BlendFunction blend, uintptr_t user) {
  const PixelKernelTable* plain = GetKernelTable(D::kClass);
  InPieces<D::kBytes>(src, sx, sy, width, height, [&](const SurfaceDesc& piece, int32_t i, int32_t j, int32_t n) {
    if (kTransparent)
      plain->BlitTransparentBlend(dst, dx + i, dy + j, &piece, 0, 0, n, 1, blend, user);
    else
      plain->BlitOpaqueBlend(dst, dx + i, dy + j, &piece, 0, 0, n, 1, blend, user);
  });
}

template <class D>
void PieceConvert(const SurfaceDesc* dst, int32_t dx, int32_t dy, int32_t, const SurfaceDesc* src, int32_t sx,
                  int32_t sy, int32_t width, int32_t height) {
  const PixelKernelTable* plain = GetKernelTable(D::kClass);
  InPieces<D::kBytes>(src, sx, sy, width, height, [&](const SurfaceDesc& piece, int32_t i, int32_t j, int32_t n) {
    plain->ConvertRows(dst, dx + i, dy + j, n * dst->bytesPerPixel, &piece, 0, 0, n, 1);
  });
}

template <class D, bool kReference>
void InstallOne(PixelKernelTable& t) {
  constexpr int B = D::kBytes;
  t.WritePixel = IgnoreWrite;
  t.ReadPixel = RunReadPixel<D>;
  t.FillBlock = IgnoreFill;
  if constexpr (kReference) {
    t.BlitTransparent = RefRunBlit<B, false>;
    t.BlitTransparentInk = RefRunBlitInk<B, false>;
    t.BlitOpaque = RefRunBlit<B, true>;
    t.BlitOpaqueInk = RefRunBlitInk<B, true>;
  } else {
    t.BlitTransparent = RunBlitTransparent<B>;
    t.BlitTransparentInk = RunBlitTransparentInk<B>;
    t.BlitOpaque = RunBlitOpaque<B>;
    t.BlitOpaqueInk = RunBlitOpaqueInk<B>;
  }
  t.BlitTransparentBlend = PieceBlend<D, true>;
  t.BlitOpaqueBlend = PieceBlend<D, false>;
  t.MirrorRows = IgnoreMirror;
  t.ReplaceColourPixels = IgnoreReplace;
  t.ConvertRows = PieceConvert<D>;
}

template <bool kReference>
struct RunTableSet {
  PixelKernelTable tables[5]{};
  RunTableSet() {
    InstallOne<Depth8, kReference>(tables[0]);
    InstallOne<Depth15, kReference>(tables[1]);
    InstallOne<Depth16, kReference>(tables[2]);
    InstallOne<Depth24, kReference>(tables[3]);
    InstallOne<Depth32, kReference>(tables[4]);
    InstallRunEncoders(tables, kReference);
  }
};

}  // namespace

const PixelKernelTable* RunTables(KernelPath path) {
  static const RunTableSet<false> optimized;
  static const RunTableSet<true> reference;
  return path == KernelPath::Reference ? reference.tables : optimized.tables;
}

InkLookupFn SetRunInkLookup(InkLookupFn lookup) {
  const InkLookupFn old = g_inkLookup;
  g_inkLookup = lookup != nullptr ? lookup : GetInkRoutines;
  return old;
}

}  // namespace korvo::pixel

namespace korvo {

// Views made while the references are selected blit with the reference run kernels.
const PixelKernelTable* GetRunKernelTable(int32_t depthClass) {
  depthClass = std::clamp(depthClass, 0, 4);
  return &pixel::RunTables(pixel::ActiveKernelPath())[depthClass];
}

}  // namespace korvo
