// ConvertRows (slot 11): a 5 x 5 matrix of row routines, picked once per call by the source's
// table (its template argument) and the destination's depth class. The pairs that sit on
// hot paths (to and from 32 bits, 15 <-> 16) convert whole registers; the others work one
// pixel at a time through the same per-pixel rule as their tails.
#include <emmintrin.h>

#include <cstring>

#include "korvos/pixel/conversions.h"
#include "pixel/convert_rows.h"
#include "pixel/kernel_sets.h"
#include "pixel/pixel_format.h"

namespace korvo::pixel {

// Source palette colours in the destination's native form, built once per call.
void BuildPaletteLut(ConvertContext& c, int32_t dstClass) {
  const PaletteEntry* entries = PaletteEntriesOf(c.src->palette);
  for (int i = 0; i < 256; ++i) {
    const RGBColour colour = EntryColour(entries[i]);
    switch (dstClass) {
      case 1: c.lut[i] = Depth15::PackConverted(colour); break;
      case 2: c.lut[i] = Depth16::PackConverted(colour); break;
      default: c.lut[i] = Depth32::PackConverted(colour); break;  // 24 and 32 bits alike
    }
  }
}

namespace {

// Scalar rows of any pair (the rule of every pair in one place).
template <class S, class T>
void ScalarRow(uint8_t* out, const uint8_t* in, size_t n, ConvertContext& c) {
  for (size_t i = 0; i < n; ++i)
    T::IO::Store(out + i * T::kBytes, ConvertPixel<S, T>(c, S::IO::Load(in + i * S::kBytes)));
}

template <class S, class T>
void CopyRow(uint8_t* out, const uint8_t* in, size_t n, ConvertContext&) {
  std::memcpy(out, in, n * S::kBytes);
}

// 32 -> 15/16: truncate each channel, zero rule for visible colours that pack to 0.
template <class T>
void Row32To16(uint8_t* out, const uint8_t* in, size_t n, ConvertContext& c) {
  constexpr bool k15 = T::kClass == 1;
  const __m128i mr = _mm_set1_epi32(k15 ? 0x7C00 : 0xF800), mg = _mm_set1_epi32(k15 ? 0x03E0 : 0x07E0),
                mb = _mm_set1_epi32(0x1F), rgb = _mm_set1_epi32(0xFFFFFF), one = _mm_set1_epi32(1),
                zero = _mm_setzero_si128();
  auto four = [&](__m128i p) {
    __m128i v = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, k15 ? 9 : 8), mr), _mm_and_si128(_mm_srli_epi32(p, k15 ? 6 : 5), mg)),
        _mm_and_si128(_mm_srli_epi32(p, 3), mb));
    const __m128i black = _mm_cmpeq_epi32(_mm_and_si128(p, rgb), zero);
    const __m128i packedZero = _mm_cmpeq_epi32(v, zero);
    v = _mm_or_si128(v, _mm_and_si128(_mm_andnot_si128(black, packedZero), one));
    return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);  // exact for the signed pack below
  };
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i a = four(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i)));
    const __m128i b = four(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i + 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_packs_epi32(a, b));
  }
  ScalarRow<Depth32, T>(out + 2 * i, in + 4 * i, n - i, c);
}

// 15/16 -> 32: unpack with the low bits zero, fourth byte 0.
template <class S>
void Row16To32(uint8_t* out, const uint8_t* in, size_t n, ConvertContext& c) {
  constexpr bool k15 = S::kClass == 1;
  const __m128i mr = _mm_set1_epi32(k15 ? 0x7C00 : 0xF800), mg = _mm_set1_epi32(k15 ? 0x03E0 : 0x07E0),
                mb = _mm_set1_epi32(0x1F), zero = _mm_setzero_si128();
  auto four = [&](__m128i p) {
    return _mm_or_si128(
        _mm_or_si128(_mm_slli_epi32(_mm_and_si128(p, mr), k15 ? 9 : 8), _mm_slli_epi32(_mm_and_si128(p, mg), k15 ? 6 : 5)),
        _mm_slli_epi32(_mm_and_si128(p, mb), 3));
  };
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), four(_mm_unpacklo_epi16(p, zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i + 16), four(_mm_unpackhi_epi16(p, zero)));
  }
  ScalarRow<S, Depth32>(out + 4 * i, in + 2 * i, n - i, c);
}

// 15 -> 16: green gains a zero low bit; nothing becomes 0 that was not.
void Row15To16(uint8_t* out, const uint8_t* in, size_t n, ConvertContext& c) {
  const __m128i mrg = _mm_set1_epi16(0x7FE0), mb = _mm_set1_epi16(0x1F);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
    const __m128i v = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(p, mrg), 1), _mm_and_si128(p, mb));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), v);
  }
  ScalarRow<Depth15, Depth16>(out + 2 * i, in + 2 * i, n - i, c);
}

// 16 -> 15: green loses its low bit; a pixel left with nothing but that bit becomes 1.
void Row16To15(uint8_t* out, const uint8_t* in, size_t n, ConvertContext& c) {
  const __m128i mrg = _mm_set1_epi16(0x7FE0), mb = _mm_set1_epi16(0x1F), one = _mm_set1_epi16(1),
                zero = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
    __m128i v = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(p, 1), mrg), _mm_and_si128(p, mb));
    const __m128i fix = _mm_andnot_si128(_mm_cmpeq_epi16(p, zero), _mm_cmpeq_epi16(v, zero));
    v = _mm_or_si128(v, _mm_and_si128(fix, one));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), v);
  }
  ScalarRow<Depth16, Depth15>(out + 2 * i, in + 2 * i, n - i, c);
}

// 24 -> 32 in groups of four pixels (three words read, never past the row's last pixel).
void Row24To32(uint8_t* out, const uint8_t* in, size_t n, ConvertContext& c) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint32_t p[4];
    Unpack4x24(in + 3 * i, p);
    std::memcpy(out + 4 * i, p, 16);
  }
  ScalarRow<Depth24, Depth32>(out + 4 * i, in + 3 * i, n - i, c);
}

// 32 -> 24: four pixels become three words.
void Row32To24(uint8_t* out, const uint8_t* in, size_t n, ConvertContext& c) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint32_t p[4];
    std::memcpy(p, in + 4 * i, 16);
    const uint32_t w[3] = {(p[0] & 0xFFFFFF) | (p[1] << 24), ((p[1] >> 8) & 0xFFFF) | (p[2] << 16),
                           ((p[2] >> 16) & 0xFF) | (p[3] << 8)};
    std::memcpy(out + 3 * i, w, 12);
  }
  ScalarRow<Depth32, Depth24>(out + 3 * i, in + 4 * i, n - i, c);
}

// 8 -> 15/16/32 through the palette table, four indices per step.
template <class T>
void RowFromIndex(uint8_t* out, const uint8_t* in, size_t n, ConvertContext& c) {
  size_t i = 0;
  if constexpr (T::kBytes == 4) {
    for (; i + 4 <= n; i += 4) {
      uint32_t idx;
      std::memcpy(&idx, in + i, 4);
      const uint32_t v[4] = {c.lut[idx & 0xFF], c.lut[(idx >> 8) & 0xFF], c.lut[(idx >> 16) & 0xFF], c.lut[idx >> 24]};
      std::memcpy(out + 4 * i, v, 16);
    }
  } else if constexpr (T::kBytes == 2) {
    for (; i + 4 <= n; i += 4) {
      uint32_t idx;
      std::memcpy(&idx, in + i, 4);
      const uint64_t v = static_cast<uint64_t>(c.lut[idx & 0xFF]) | (static_cast<uint64_t>(c.lut[(idx >> 8) & 0xFF]) << 16) |
                         (static_cast<uint64_t>(c.lut[(idx >> 16) & 0xFF]) << 32) |
                         (static_cast<uint64_t>(c.lut[idx >> 24]) << 48);
      std::memcpy(out + 2 * i, &v, 8);
    }
  }
  ScalarRow<Depth8, T>(out + i * T::kBytes, in + i, n - i, c);
}

template <class S>
RowFn PickRow(int32_t dstClass) {
  if constexpr (S::kClass == 0) {
    switch (dstClass) {
      case 0: return CopyRow<S, Depth8>;
      case 1: return RowFromIndex<Depth15>;
      case 2: return RowFromIndex<Depth16>;
      case 3: return ScalarRow<S, Depth24>;
      default: return RowFromIndex<Depth32>;
    }
  } else if constexpr (S::kClass == 1) {
    switch (dstClass) {
      case 0: return ScalarRow<S, Depth8>;
      case 1: return CopyRow<S, S>;
      case 2: return Row15To16;
      case 3: return ScalarRow<S, Depth24>;
      default: return Row16To32<S>;
    }
  } else if constexpr (S::kClass == 2) {
    switch (dstClass) {
      case 0: return ScalarRow<S, Depth8>;
      case 1: return Row16To15;
      case 2: return CopyRow<S, S>;
      case 3: return ScalarRow<S, Depth24>;
      default: return Row16To32<S>;
    }
  } else if constexpr (S::kClass == 3) {
    switch (dstClass) {
      case 0: return ScalarRow<S, Depth8>;
      case 1: return ScalarRow<S, Depth15>;
      case 2: return ScalarRow<S, Depth16>;
      case 3: return CopyRow<S, S>;
      default: return Row24To32;
    }
  } else {
    switch (dstClass) {
      case 0: return ScalarRow<S, Depth8>;
      case 1: return Row32To16<Depth15>;
      case 2: return Row32To16<Depth16>;
      case 3: return Row32To24;
      default: return CopyRow<S, S>;
    }
  }
}

}  // namespace

RowFn gWideRows[5][5] = {};

template <class S, bool kWide>
void ConvertRowsT(const SurfaceDesc* dst, int32_t dx, int32_t dy, int32_t, const SurfaceDesc* src, int32_t sx,
                  int32_t sy, int32_t width, int32_t height) {
  const int32_t dstClass = dst->depthClass;
  if (dstClass < 0 || dstClass > 4) return;
  ConvertContext c;
  c.dst = dst;
  c.src = src;
  if constexpr (S::kClass == 0) {
    if (dstClass != 0) BuildPaletteLut(c, dstClass);
  }
  const RowFn wide = kWide ? gWideRows[S::kClass][dstClass] : nullptr;
  const RowFn pick = wide != nullptr ? wide : PickRow<S>(dstClass);
  uint8_t* out = dst->PixelAddress(dx, dy);
  const uint8_t* in = src->PixelAddress(sx, sy);
  size_t count = static_cast<size_t>(width);
  // Gapless rows running the same way in both surfaces convert as one long row. Bottom-up
  // rows then run from the last row up, so conversions into 8 bits, whose cache cells keep
  // the index of the first colour looked up, keep the row order instead.
  const ptrdiff_t srcRow = static_cast<ptrdiff_t>(count) * S::kBytes;
  const ptrdiff_t dstRow = static_cast<ptrdiff_t>(count) * dst->bytesPerPixel;
  if (height > 1 && ((src->pitch == srcRow && dst->pitch == dstRow) ||
                     (src->pitch == -srcRow && dst->pitch == -dstRow && dstClass != 0))) {
    if (src->pitch < 0) {
      out += static_cast<ptrdiff_t>(dst->pitch) * (height - 1);
      in += static_cast<ptrdiff_t>(src->pitch) * (height - 1);
    }
    count *= static_cast<size_t>(height);
    height = 1;
  }
  for (int32_t j = 0; j < height; ++j, out += dst->pitch, in += src->pitch) pick(out, in, count, c);
}

void InstallConvert(PixelKernelTable* tables) {
  tables[0].ConvertRows = ConvertRowsT<Depth8, false>;
  tables[1].ConvertRows = ConvertRowsT<Depth15, false>;
  tables[2].ConvertRows = ConvertRowsT<Depth16, false>;
  tables[3].ConvertRows = ConvertRowsT<Depth24, false>;
  tables[4].ConvertRows = ConvertRowsT<Depth32, false>;
}

void InstallWideConvert(PixelKernelTable* tables, RowFn const (*rows)[5]) {
  for (int s = 0; s < 5; ++s)
    for (int t = 0; t < 5; ++t) gWideRows[s][t] = rows[s][t];
  tables[0].ConvertRows = ConvertRowsT<Depth8, true>;
  tables[1].ConvertRows = ConvertRowsT<Depth15, true>;
  tables[2].ConvertRows = ConvertRowsT<Depth16, true>;
  tables[3].ConvertRows = ConvertRowsT<Depth24, true>;
  tables[4].ConvertRows = ConvertRowsT<Depth32, true>;
}

}  // namespace korvo::pixel
