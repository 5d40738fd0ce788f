// Smooth resampling: contribution tables, the horizontal and vertical passes over 24-bit
// lines, and the driver that runs one or both. The passes lock their surfaces and convert
// other depths to and from 24 bits with the depth conversions, line by line; 32-bit pixels,
// whose conversion to 24 bits only drops the fourth byte, are read and written in place
// instead, and both passes between 32-bit surfaces share a ring of rows.
#include "korvos/pixel/resample.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

#include "korvos/pixel/kernels.h"
#include "korvos/surfaces/blit.h"
#include "korvos/surfaces/format.h"
#include "pixel/pixel_format.h"
#include "pixel/resample_lines.h"
#include "platform/system/cpu.h"

namespace korvo {
namespace {

using pixel::ResampleLineContext;

bool g_reference = false;
// The AVX2 forms, when the processor has them; tests may turn them off.
bool g_wide = platform::ReadProcessor().avx2;

double Kernel(double h) { return h < 1.0 ? (2.0 * (1.0 - h) * (1.0 - h) + (1.0 - h)) / 3.0 : 0.0; }

template <class T>
std::unique_ptr<T[]> Allocate(size_t n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[n == 0 ? 1 : n]);
}

// A 24-bit line the passes compute on, seen as a one-row surface so that the depth
// conversions can fill and read it. Spare bytes at the end let whole-register reads of the
// last pixels stay inside the allocation.
struct Line24 {
  // bytesPerPixel 4 makes a 32-bit line instead, whose fourth bytes conversions store as 0.
  bool Make(int32_t pixels, int32_t bytesPerPixel = 3) {
    const size_t size = static_cast<size_t>(pixels) * bytesPerPixel + 32;
    bytes = Allocate<uint8_t>(size);
    if (!bytes) return false;
    std::memset(bytes.get(), 0, size);
    desc = SurfaceDesc{};
    desc.width = pixels;
    desc.height = 1;
    desc.clipRight = pixels;
    desc.clipBottom = 1;
    desc.depth = bytesPerPixel * 8;
    desc.depthClass = bytesPerPixel == 4 ? DC_32 : DC_24;
    desc.buffer = desc.firstRow = bytes.get();
    desc.stride = desc.pitch = pixels * bytesPerPixel;
    desc.bytesPerPixel = bytesPerPixel;
    return true;
  }
  uint8_t* data() const { return bytes.get(); }
  std::unique_ptr<uint8_t[]> bytes;
  SurfaceDesc desc{};
};

class Locked {
 public:
  explicit Locked(cSurfaceImplementation* b) : b_(b), ok_(b->Lock() != 0) {}
  ~Locked() {
    if (ok_) b_->Unlock();
  }
  bool ok() const { return ok_; }

 private:
  cSurfaceImplementation* b_;
  bool ok_;
};

bool Drawable(cSurfaceImplementation* s) {
  return s != nullptr && s->kernels != nullptr && s->depth != 0 && s->bytesPerPixel >= 1 &&
         s->bytesPerPixel <= 4 && !s->IsEncoded();
}

bool Inside(const SurfaceDesc& d, int64_t x, int64_t y, int64_t w, int64_t h) {
  return x >= 0 && y >= 0 && w >= 1 && h >= 1 && x + w <= d.width && y + h <= d.height;
}

ResampleLineContext Context(bool aware, RGBColour transparent) {
  ResampleLineContext c{};
  c.aware = aware;
  c.clear[0] = static_cast<uint8_t>(RGBBlue(transparent));
  c.clear[1] = static_cast<uint8_t>(RGBGreen(transparent));
  c.clear[2] = static_cast<uint8_t>(RGBRed(transparent));
  return c;
}

// Marks which of count pixels, step bytes apart, have the transparent colour's three bytes.
void MarkByColour(const uint8_t* p, int32_t step, int32_t count, uint8_t* transparent,
                  const ResampleLineContext& context) {
  for (int32_t i = 0; i < count; ++i, p += step)
    transparent[i] = p[0] == context.clear[0] && p[1] == context.clear[1] && p[2] == context.clear[2];
}

// In aware mode, marks which of count source pixels of row y from column x are transparent:
// by the alpha plane when there is one, else by the colour's bytes in `pixels` (the row as the
// pass reads it, step bytes a pixel).
void MarkRow(cSurfaceImplementation* src, int32_t x, int32_t y, int32_t count, const uint8_t* pixels, int32_t step,
             uint8_t* transparent, const ResampleLineContext& context) {
  if (!context.aware) return;
  if (src->alphaFirstRow != nullptr) {
    const uint8_t* cover = src->AlphaAddress(x, y);
    for (int32_t i = 0; i < count; ++i) transparent[i] = cover[i] == 0;
    return;
  }
  MarkByColour(pixels, step, count, transparent, context);
}

// Converts count source pixels of row y from column x into the line and marks them.
void ReadRow(cSurfaceImplementation* src, int32_t x, int32_t y, int32_t count, Line24& line, uint8_t* transparent,
             const ResampleLineContext& context) {
  src->kernels->ConvertRows(&line.desc, 0, 0, count * line.desc.bytesPerPixel, src, x, y, count, 1);
  MarkRow(src, x, y, count, line.data(), line.desc.bytesPerPixel, transparent, context);
}

// 32-bit rows are read where they are, four bytes a pixel; only the transparency is marked.
void MarkRow32(cSurfaceImplementation* src, int32_t x, int32_t y, int32_t count, uint8_t* transparent,
               const ResampleLineContext& context) {
  MarkRow(src, x, y, count, src->PixelAddress(x, y), 4, transparent, context);
}

void WriteRow(cSurfaceImplementation* dst, int32_t y, int32_t count, const Line24& line) {
  GetKernelTable(DC_24)->ConvertRows(dst, 0, y, count * dst->bytesPerPixel, &line.desc, 0, 0, count, 1);
}

pixel::ResampleRowFn RowRoutine() {
  return g_reference ? pixel::ReferenceResampleRow : g_wide ? pixel::WideResampleRow : pixel::SimdResampleRow;
}
pixel::ResampleAcrossFn AcrossRoutine() {
  return g_reference ? pixel::ReferenceResampleAcross : pixel::SimdResampleAcross;
}

// Conversions into an 8-bit destination go through its colour cache when it can be had.
void PrepareDestination(cSurfaceImplementation* dst) {
  if (dst->depthClass == DC_8) PaletteBuildCache(dst->palette);
}

// What every pass needs before it touches pixels: drawable surfaces, the source rectangle and
// the destination's w x h inside them, an 8-bit destination's colour cache, and both surfaces
// locked with their pixels at hand. The locks are released in reverse order.
class LockedPass {
 public:
  LockedPass(cSurfaceImplementation* src, int64_t sx, int64_t sy, int64_t sw, int64_t sh, cSurfaceImplementation* dst,
             int64_t w, int64_t h) {
    if (!Drawable(src) || !Drawable(dst) || !Inside(*src, sx, sy, sw, sh) || !Inside(*dst, 0, 0, w, h)) return;
    PrepareDestination(dst);
    srcLock_.emplace(src);
    if (!srcLock_->ok()) return;
    dstLock_.emplace(dst);
    ok_ = dstLock_->ok() && src->firstRow != nullptr && dst->firstRow != nullptr;
  }
  bool ok() const { return ok_; }

 private:
  std::optional<Locked> srcLock_, dstLock_;
  bool ok_ = false;
};

}  // namespace

bool BuildContributions(int32_t n, int32_t m, double x, ContributionTable* table) {
  if (table == nullptr || n < 1 || m < 1 || !(x > 0.0) || !std::isfinite(x)) return false;
  const double b = x < 1.0 ? 1.0 / x : 1.0;
  const double a = x < 1.0 ? x : 1.0;
  // No entry can hold more than the m source pixels, so a strong reduction's tap count is
  // capped there; the one-tap correction below then never applies, as it would not uncapped.
  const double taps = 2.0 * std::ceil(b) + 1.0;
  const int32_t c = static_cast<int32_t>(std::min<double>(taps, static_cast<double>(m) + 3.0));
  table->count = n;
  table->maxTaps = c;
  table->entries = Allocate<ContributionEntry>(static_cast<size_t>(n));
  table->weights = Allocate<int32_t>(static_cast<size_t>(n) * static_cast<size_t>(c));
  auto raw = Allocate<double>(static_cast<size_t>(c) + 2);
  if (!table->entries || !table->weights || !raw) return false;
  for (int32_t j = 0; j < n; ++j) {
    const double d = j / x;
    // Clamped in floating point first: extreme scales give values no integer holds.
    const double low = std::floor(d - b), high = std::ceil(d + b);
    int64_t first = low <= 0.0 ? 0 : low >= static_cast<double>(m) ? m : static_cast<int64_t>(low);
    int64_t last = high >= static_cast<double>(m - 1) ? m - 1 : high < 0.0 ? -1 : static_cast<int64_t>(high);
    if (last - first + 1 > c) {
      if (first < m) ++first;
      else --last;
    }
    // Never more taps than the entry has room for.
    if (last - first + 1 > c) last = first + c - 1;
    int32_t* weights = table->weights.get() + static_cast<size_t>(j) * c;
    double sum = 0.0;
    const int64_t from = first, to = last;
    for (int64_t k = from; k <= to; ++k) {
      const double w = Kernel(std::fabs(d - static_cast<double>(k)) * a) * a;
      raw[k - from] = w;
      if (w == 0.0) {
        if (k == first) ++first;
        else if (k == last) --last;
      } else {
        sum += w;
      }
    }
    for (int64_t k = first; k <= last; ++k) {
      const double w = sum > 0.0 ? raw[k - from] / sum : raw[k - from];
      weights[k - first] = static_cast<int32_t>(w * 65536.0);
    }
    table->entries[j] = ContributionEntry{static_cast<int32_t>(first), static_cast<int32_t>(last), weights};
  }
  return true;
}

namespace {

// A contribution table with what the lines prepare from it once: the weight pairs, the
// padded plan and the factored weights of every entry (each optional, where memory ran out
// or the table does not allow it).
struct Axis {
  int32_t n = 0, m = 0;  // 0 while it holds nothing
  ContributionTable table;
  std::unique_ptr<uint32_t[]> pairs;
  int32_t pairsPerEntry = 0;
  pixel::PaddedRowPlan plan;
  bool planned = false;
  std::unique_ptr<pixel::FactoredWeights[]> factored;
};

bool MakeAxis(int32_t n, int32_t m, Axis* a) {
  a->n = a->m = 0;
  a->planned = false;
  if (!BuildContributions(n, m, static_cast<double>(n) / m, &a->table)) return false;
  a->pairsPerEntry = (a->table.maxTaps + 1) / 2;
  a->pairs = Allocate<uint32_t>(static_cast<size_t>(n) * a->pairsPerEntry * 2);
  if (a->pairs) pixel::PackWeightPairs(a->table, a->pairs.get(), a->pairsPerEntry);
  a->plan = pixel::PaddedRowPlan{};
  a->planned = pixel::PlanPaddedRows(a->table, m, &a->plan);
  a->factored = Allocate<pixel::FactoredWeights>(static_cast<size_t>(n));
  if (a->factored)
    for (int32_t j = 0; j < n; ++j) {
      const ContributionEntry& e = a->table.entries[j];
      // Neighbours mostly share their weights, and factoring checks every sum they allow.
      if (j > 0 && pixel::SameWeights(e, a->table.entries[j - 1]))
        a->factored[j] = a->factored[j - 1];
      else
        pixel::FactorWeights(e.weights, e.last >= e.first ? e.last - e.first + 1 : 0, &a->factored[j]);
    }
  a->n = n;
  a->m = m;
  return true;
}

// The axes of the last few sizes resampled on this thread: scaling by the same sizes again
// (a sprite drawn every frame) skips building them. Only moderate tables are kept, so that
// what a thread holds stays small.
constexpr int kKeptAxes = 4;
thread_local Axis t_axes[kKeptAxes];
thread_local int t_nextAxis = 0;

// The axis for n destination pixels from m source pixels: a kept one, or one made in a free
// slot or, when it is too large to keep, in *local; never in `keep`, an axis the caller
// still uses. Null when memory runs out.
const Axis* AxisFor(int32_t n, int32_t m, Axis* local, const Axis* keep = nullptr) {
  for (Axis& a : t_axes)
    if (a.n == n && a.m == m) return &a;
  // The tap count BuildContributions gives these sizes.
  const int64_t taps = n < m ? std::min<int64_t>(2 * ((static_cast<int64_t>(m) + n - 1) / n) + 1, int64_t(m) + 3) : 3;
  Axis* a = local;
  if (static_cast<int64_t>(n) * taps <= 16384) {
    if (&t_axes[t_nextAxis] == keep) t_nextAxis = (t_nextAxis + 1) % kKeptAxes;
    a = &t_axes[t_nextAxis];
    t_nextAxis = (t_nextAxis + 1) % kKeptAxes;
  }
  return MakeAxis(n, m, a) ? a : nullptr;
}

// Points a horizontal context at the axis's prepared weights.
void UseAxis(const Axis& a, ResampleLineContext* context) {
  if (a.pairs) {
    context->pairs = a.pairs.get();
    context->pairsPerEntry = a.pairsPerEntry;
  }
  if (a.planned && !g_reference) {
    context->padStart = a.plan.start.get();
    context->padWeights = a.plan.weights.get();
    context->padKind = a.plan.kind.get();
    context->padPaired = a.plan.paired.get();
    context->padTaps = a.plan.taps;
    context->run = &a.plan.run;
  }
  context->inPixels = a.m;
}

}  // namespace

int32_t ResampleRows(cSurfaceImplementation* src, int32_t sx, int32_t sy, int32_t sw, int32_t,
                     cSurfaceImplementation* dst, int32_t dw, int32_t rows, int32_t transparency,
                     RGBColour transparent) {
  dw = std::max(dw, 1);
  const LockedPass pass(src, sx, sy, sw, rows, dst, dw, rows);
  if (!pass.ok()) return 0;
  Axis localAxis;
  const Axis* axis = AxisFor(dw, sw, &localAxis);
  Line24 in, out;
  auto clear = Allocate<uint8_t>(static_cast<size_t>(sw));
  if (axis == nullptr || !in.Make(sw) || !out.Make(dw) || !clear) return 0;
  const ContributionTable& table = axis->table;
  ResampleLineContext context = Context(transparency != 0, transparent);
  const pixel::ResampleRowFn line = RowRoutine();
  UseAxis(*axis, &context);
  const bool direct = src->depthClass == DC_32;
  if (direct) context.inBytes = 4;
  // 32-bit to 32-bit: the results go straight into the destination row, fourth byte 0, as
  // the conversion from the 24-bit line would store them.
  const bool directOut = direct && dst->depthClass == DC_32 && !g_reference;
  if (directOut) context.outBytes = 4;
  for (int32_t r = 0; r < rows; ++r) {
    if (directOut) {
      MarkRow32(src, sx, sy + r, sw, clear.get(), context);
      line(src->PixelAddress(sx, sy + r), clear.get(), dst->PixelAddress(0, r), table, context);
      continue;
    }
    if (direct) {
      MarkRow32(src, sx, sy + r, sw, clear.get(), context);
      line(src->PixelAddress(sx, sy + r), clear.get(), out.data(), table, context);
    } else {
      ReadRow(src, sx, sy + r, sw, in, clear.get(), context);
      line(in.data(), clear.get(), out.data(), table, context);
    }
    WriteRow(dst, r, dw, out);
  }
  return 1;
}

int32_t ResampleColumns(cSurfaceImplementation* src, int32_t sx, int32_t sy, int32_t, int32_t sh,
                        cSurfaceImplementation* dst, int32_t columns, int32_t dh, int32_t transparency,
                        RGBColour transparent) {
  dh = std::max(dh, 1);
  const LockedPass pass(src, sx, sy, columns, sh, dst, columns, dh);
  if (!pass.ok()) return 0;
  Axis localAxis;
  const Axis* axis = AxisFor(dh, sh, &localAxis);
  if (axis == nullptr) return 0;
  const ContributionTable& table = axis->table;
  // The columns are computed a whole destination row at a time: each destination row needs at
  // most maxTaps consecutive source rows, kept converted in a ring. Between 32-bit surfaces
  // the source rows are read where they are and the results stored in place instead.
  const bool inPlace = src->depthClass == DC_32 && dst->depthClass == DC_32 && !g_reference;
  const int32_t ring = table.maxTaps;
  auto lines = Allocate<Line24>(inPlace ? 0 : static_cast<size_t>(ring));
  auto clear = Allocate<uint8_t>(static_cast<size_t>(ring) * columns);
  auto held = Allocate<int32_t>(static_cast<size_t>(ring));
  auto rowPointers = Allocate<const uint8_t*>(static_cast<size_t>(ring));
  auto clearPointers = Allocate<const uint8_t*>(static_cast<size_t>(ring));
  Line24 out;
  if (!lines || !clear || !held || !rowPointers || !clearPointers || (!inPlace && !out.Make(columns))) return 0;
  for (int32_t i = 0; i < ring; ++i) {
    if (!inPlace && !lines[i].Make(columns)) return 0;
    held[i] = -1;
  }
  ResampleLineContext context = Context(transparency != 0, transparent);
  context.wide = g_wide;
  if (inPlace) context.outBytes = 4;
  const pixel::ResampleAcrossFn across = AcrossRoutine();
  for (int32_t j = 0; j < dh; ++j) {
    const ContributionEntry& e = table.entries[j];
    const int32_t taps = e.last >= e.first ? e.last - e.first + 1 : 0;
    for (int32_t t = 0; t < taps; ++t) {
      const int32_t k = e.first + t, slot = k % ring;
      uint8_t* slotClear = clear.get() + static_cast<size_t>(slot) * columns;
      if (held[slot] != k) {
        if (inPlace) MarkRow32(src, sx, sy + k, columns, slotClear, context);
        else ReadRow(src, sx, sy + k, columns, lines[slot], slotClear, context);
        held[slot] = k;
      }
      rowPointers[t] = inPlace ? src->PixelAddress(sx, sy + k) : lines[slot].data();
      clearPointers[t] = slotClear;
    }
    context.factored = axis->factored ? &axis->factored[j] : nullptr;
    across(rowPointers.get(), clearPointers.get(), e.weights, taps, columns,
           inPlace ? dst->PixelAddress(0, j) : out.data(), context);
    if (!inPlace) WriteRow(dst, j, columns, out);
  }
  return 1;
}

namespace {

// Both passes between 32-bit surfaces (not aware, AVX2) with the ring rows held as 16-bit
// values (see WideRunRow16): the run of the row pass goes straight into them, its other
// entries through the byte line and widened; vertical entries the 16-bit sums cannot take
// are computed from the rows packed back to bytes.
constexpr int64_t kWide16RingBytes = 32 * 1024;

int32_t ResampleBothWide16(cSurfaceImplementation* src, int32_t sx, int32_t sy,
                           cSurfaceImplementation* dst, int32_t dh, const Axis& acrossAxis, const Axis& downAxis,
                           const ResampleLineContext& rowContext) {
  const ContributionTable& across = acrossAxis.table;
  const ContributionTable& down = downAxis.table;
  const int32_t dw = across.count;
  // A power of two at least maxTaps rows, so that a row's slot is a mask of its number.
  const int32_t ring = static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(down.maxTaps)));
  const size_t rowValues = static_cast<size_t>(dw) * 4;
  // Rows start on cache lines (their stride is a multiple of 32 values), so that no
  // whole-register store or load of them is split between two lines.
  const size_t rowStride = (rowValues + 31) & ~size_t{31};
  auto space = Allocate<uint16_t>(static_cast<size_t>(ring) * rowStride + 32);
  auto held = Allocate<int32_t>(static_cast<size_t>(ring));
  auto rowPointers = Allocate<const uint16_t*>(static_cast<size_t>(ring));
  Line24 scratch;
  if (!space || !held || !rowPointers || !scratch.Make(dw, 4)) return 0;
  uint16_t* const rows = reinterpret_cast<uint16_t*>((reinterpret_cast<uintptr_t>(space.get()) + 63) & ~uintptr_t{63});
  for (int32_t i = 0; i < ring; ++i) held[i] = -1;
  const pixel::RowRun& run = acrossAxis.plan.run;
  uint8_t* bytes = scratch.data();
  // Entries [from, to) through the byte line, widened into the 16-bit row.
  auto edge = [&](const uint8_t* in, uint16_t* row, int32_t from, int32_t to) {
    if (from >= to) return;
    if (to - from <= 4) {  // the few ends of a run: the plain sums cost less than a line call
      for (int32_t j = from; j < to; ++j) {
        const ContributionEntry& e = across.entries[j];
        uint32_t sum[3] = {32768, 32768, 32768};
        for (int32_t k = e.first; k <= e.last; ++k) {
          const uint32_t w = static_cast<uint32_t>(e.weights[k - e.first]);
          for (int c = 0; c < 3; ++c) sum[c] += w * in[4 * static_cast<size_t>(k) + c];
        }
        uint16_t* o = row + 4 * static_cast<size_t>(j);
        for (int c = 0; c < 3; ++c) o[c] = static_cast<uint16_t>((sum[c] < 0xFF0000u ? sum[c] : 0xFF0000u) >> 16);
        o[3] = 0;
      }
      return;
    }
    pixel::SimdResampleRange(in, nullptr, bytes, across, from, to, rowContext);
    for (int32_t i = 0; i < 4 * (to - from); ++i) row[4 * static_cast<size_t>(from) + i] = bytes[i];
  };
  std::unique_ptr<Line24[]> packed;  // byte rows for the entries the 16-bit sums cannot take
  ResampleLineContext downContext = Context(false, 0);
  downContext.outBytes = 4;
  downContext.wide = true;
  for (int32_t j = 0; j < dh; ++j) {
    const ContributionEntry& e = down.entries[j];
    const int32_t taps = e.last >= e.first ? e.last - e.first + 1 : 0;
    for (int32_t t = 0; t < taps; ++t) {
      const int32_t k = e.first + t, slot = k & (ring - 1);
      uint16_t* row = rows + static_cast<size_t>(slot) * rowStride;
      if (held[slot] != k) {
        const uint8_t* in = src->PixelAddress(sx, sy + k);
        edge(in, row, 0, run.from);
        const int32_t end = pixel::WideRunRow16(in, row, across, rowContext);
        edge(in, row, end, dw);
        held[slot] = k;
      }
      rowPointers[t] = row;
    }
    const pixel::FactoredWeights* factored = downAxis.factored ? &downAxis.factored[j] : nullptr;
    uint8_t* out = dst->PixelAddress(0, j);
    if (pixel::WideAcross16(rowPointers.get(), e.weights, taps, factored, dw, out)) continue;
    if (!packed) {
      packed = Allocate<Line24>(static_cast<size_t>(ring));
      if (!packed) return 0;
      for (int32_t i = 0; i < ring; ++i)
        if (!packed[i].Make(dw, 4)) return 0;
    }
    const uint8_t* bytePointers[64];
    std::unique_ptr<const uint8_t*[]> many;
    const uint8_t** pointers = bytePointers;
    if (taps > 64) {
      many = Allocate<const uint8_t*>(static_cast<size_t>(taps));
      if (!many) return 0;
      pointers = many.get();
    }
    for (int32_t t = 0; t < taps; ++t) {
      uint8_t* p = packed[t].data();
      for (size_t i = 0; i < rowValues; ++i) p[i] = static_cast<uint8_t>(rowPointers[t][i]);
      pointers[t] = p;
    }
    downContext.factored = factored;
    pixel::SimdResampleAcross(pointers, nullptr, e.weights, taps, dw, out, downContext);
  }
  return 1;
}

// Both passes without the intermediate surface, between 32-bit surfaces or between 15- or
// 16-bit surfaces of the same depth: the rows of the horizontal pass are made as the
// vertical pass first needs them and kept in a ring of 32-bit rows. They hold what the
// intermediate surface would give back: 32-bit, the bytes with fourth byte 0; 15 and 16 bits,
// the bytes packed into the depth and unpacked again. The vertical pass marks their
// transparency by colour as it would there, so the bytes are the same. 15- and 16-bit
// source rows are unpacked into a 32-bit line first, the results packed on the way out.
int32_t ResampleBothFused(cSurfaceImplementation* src, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                          cSurfaceImplementation* dst, int32_t dw, int32_t dh, int32_t transparency,
                          RGBColour transparent) {
  const LockedPass pass(src, sx, sy, sw, sh, dst, dw, dh);
  if (!pass.ok()) return 0;
  Axis localAcross, localDown;
  const Axis* acrossAxis = AxisFor(dw, sw, &localAcross);
  const Axis* downAxis = acrossAxis != nullptr ? AxisFor(dh, sh, &localDown, acrossAxis) : nullptr;
  if (downAxis == nullptr) return 0;
  const ContributionTable& across = acrossAxis->table;
  const ContributionTable& down = downAxis->table;
  const bool inPlace = src->depthClass == DC_32;
  // The bytes a 15- or 16-bit pixel keeps of each channel.
  const uint32_t kept = src->depthClass == DC_16 ? 0x00F8FCF8u : 0x00F8F8F8u;
  ResampleLineContext rowContext = Context(transparency != 0, transparent);
  rowContext.inBytes = rowContext.outBytes = 4;
  UseAxis(*acrossAxis, &rowContext);
  ResampleLineContext downContext = Context(transparency != 0, transparent);
  downContext.outBytes = 4;

  const int32_t ring = down.maxTaps;
  // The 16-bit rows pay only while the ring of them stays in the first-level cache: they hold
  // twice the bytes, and wide rows would push the source lines out.
  if (inPlace && g_wide && !rowContext.aware && acrossAxis->planned && pixel::WideRunRow16Fits(acrossAxis->plan.run) &&
      static_cast<int64_t>(std::bit_ceil(static_cast<uint32_t>(ring))) * dw * 8 <= kWide16RingBytes)
    return ResampleBothWide16(src, sx, sy, dst, dh, *acrossAxis, *downAxis, rowContext);
  const size_t rowBytes = static_cast<size_t>(dw) * 4;
  auto rows = Allocate<uint8_t>(static_cast<size_t>(ring) * rowBytes);
  auto rowClear = Allocate<uint8_t>(static_cast<size_t>(ring) * dw);
  auto sourceClear = Allocate<uint8_t>(static_cast<size_t>(sw));
  auto held = Allocate<int32_t>(static_cast<size_t>(ring));
  auto rowPointers = Allocate<const uint8_t*>(static_cast<size_t>(ring));
  auto clearPointers = Allocate<const uint8_t*>(static_cast<size_t>(ring));
  Line24 in, out;
  if (!rows || !rowClear || !sourceClear || !held || !rowPointers || !clearPointers) return 0;
  if (!inPlace && (!in.Make(sw, 4) || !out.Make(dw, 4))) return 0;
  for (int32_t i = 0; i < ring; ++i) held[i] = -1;
  downContext.wide = g_wide;
  const pixel::ResampleRowFn line = g_wide ? pixel::WideResampleRow : pixel::SimdResampleRow;
  const pixel::ResampleAcrossFn vertical = pixel::SimdResampleAcross;
  for (int32_t j = 0; j < dh; ++j) {
    const ContributionEntry& e = down.entries[j];
    const int32_t taps = e.last >= e.first ? e.last - e.first + 1 : 0;
    for (int32_t t = 0; t < taps; ++t) {
      const int32_t k = e.first + t, slot = k % ring;
      uint8_t* row = rows.get() + static_cast<size_t>(slot) * rowBytes;
      uint8_t* clear = rowClear.get() + static_cast<size_t>(slot) * dw;
      if (held[slot] != k) {
        if (inPlace) {
          MarkRow32(src, sx, sy + k, sw, sourceClear.get(), rowContext);
          line(src->PixelAddress(sx, sy + k), sourceClear.get(), row, across, rowContext);
        } else {
          ReadRow(src, sx, sy + k, sw, in, sourceClear.get(), rowContext);
          line(in.data(), sourceClear.get(), row, across, rowContext);
          pixel::KeepChannelBits(row, dw, kept);
        }
        if (downContext.aware) MarkByColour(row, 4, dw, clear, downContext);
        held[slot] = k;
      }
      rowPointers[t] = row;
      clearPointers[t] = clear;
    }
    downContext.factored = downAxis->factored ? &downAxis->factored[j] : nullptr;
    if (inPlace) {
      vertical(rowPointers.get(), clearPointers.get(), e.weights, taps, dw, dst->PixelAddress(0, j), downContext);
    } else {
      vertical(rowPointers.get(), clearPointers.get(), e.weights, taps, dw, out.data(), downContext);
      GetKernelTable(DC_32)->ConvertRows(dst, 0, j, dw * dst->bytesPerPixel, &out.desc, 0, 0, dw, 1);
    }
  }
  return 1;
}

}  // namespace

int32_t ResampleSurface(cSurfaceImplementation* src, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                        cSurfaceImplementation* dst, int32_t dw, int32_t dh, int32_t transparency,
                        RGBColour transparent) {
  if (src == nullptr || dst == nullptr) return 0;
  if (sw == dw && sh == dh) return src->Blit(dst, 0, 0, sx, sy, sw, sh, BLIT_OPAQUE, 0, 0, 0);
  if (sw == dw) return ResampleColumns(src, sx, sy, sw, sh, dst, sw, dh, transparency, transparent);
  if (sh == dh) return ResampleRows(src, sx, sy, sw, sh, dst, dw, sh, transparency, transparent);
  dw = std::max(dw, 1);
  dh = std::max(dh, 1);
  const bool fused = src->depthClass == dst->depthClass &&
                     (src->depthClass == DC_32 || src->depthClass == DC_16 || src->depthClass == DC_15);
  if (fused && !g_reference) return ResampleBothFused(src, sx, sy, sw, sh, dst, dw, dh, transparency, transparent);
  cSurfaceImplementation* between = src->CreateSimilar(dw, sh);
  if (between == nullptr) return 0;
  int32_t done = ResampleRows(src, sx, sy, sw, sh, between, dw, sh, transparency, transparent);
  if (done) done = ResampleColumns(between, 0, 0, dw, sh, dst, dw, dh, transparency, transparent);
  between->Delete();
  return done;
}

namespace pixel {
void UseReferenceResampling(bool on) { g_reference = on; }
bool WideResampling() { return g_wide; }
void UseWideResampling(bool on) { g_wide = on && platform::ReadProcessor().avx2; }
}  // namespace pixel

}  // namespace korvo
