// The AVX2 instantiation of the optimized kernels, used only on processors that have it.
//
// Every header with external-linkage code is included before the target switch below, so
// that nothing compiled here for AVX2 can be picked by the linker for the baseline paths;
// what follows the switch has internal linkage only (simd_kernels.h is built for that).
#include <immintrin.h>

#include <cstring>

#include "korvos/pixel/conversions.h"
#include "korvos/pixel/kernels.h"
#include "pixel/convert_rows.h"
#include "pixel/kernel_sets.h"
#include "pixel/pixel_format.h"

#include "pixel/wide_target.h"

KORVO_WIDE_BEGIN

#include "pixel/simd_kernels.h"
#include "pixel/vec_avx2.h"

namespace korvo::pixel {
namespace {

// 32 -> 15/16, eight pixels per register.
template <class T>
void WideRow32To16(uint8_t* out, const uint8_t* in, size_t n, ConvertContext& c) {
  constexpr bool k15 = T::kClass == 1;
  const __m256i mr = _mm256_set1_epi32(k15 ? 0x7C00 : 0xF800), mg = _mm256_set1_epi32(k15 ? 0x03E0 : 0x07E0),
                mb = _mm256_set1_epi32(0x1F), rgb = _mm256_set1_epi32(0xFFFFFF), one = _mm256_set1_epi32(1);
  auto eight = [&](__m256i p) {
    __m256i v = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(p, k15 ? 9 : 8), mr),
                                                _mm256_and_si256(_mm256_srli_epi32(p, k15 ? 6 : 5), mg)),
                                _mm256_and_si256(_mm256_srli_epi32(p, 3), mb));
    // Zero rule: max(v, min(colour, 1)) is v, or 1 for a visible colour that packed to 0.
    return _mm256_max_epu32(v, _mm256_min_epu32(_mm256_and_si256(p, rgb), one));
  };
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i a = eight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * i)));
    const __m256i b = eight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * i + 32)));
    // Values fit in 16 unsigned bits; the per-lane pack is put back in pixel order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i), packed);
  }
  for (; i < n; ++i) PixelIO<2>::Store(out + 2 * i, ConvertPixel<Depth32, T>(c, PixelIO<4>::Load(in + 4 * i)));
}

// 15/16 -> 32, sixteen pixels per step.
template <class S>
void WideRow16To32(uint8_t* out, const uint8_t* in, size_t n, ConvertContext& c) {
  constexpr bool k15 = S::kClass == 1;
  const __m256i mr = _mm256_set1_epi32(k15 ? 0x7C00 : 0xF800), mg = _mm256_set1_epi32(k15 ? 0x03E0 : 0x07E0),
                mb = _mm256_set1_epi32(0x1F);
  auto eight = [&](__m128i p16) {
    const __m256i p = _mm256_cvtepu16_epi32(p16);
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(p, mr), k15 ? 9 : 8),
                                           _mm256_slli_epi32(_mm256_and_si256(p, mg), k15 ? 6 : 5)),
                           _mm256_slli_epi32(_mm256_and_si256(p, mb), 3));
  };
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i + 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), eight(lo));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i + 32), eight(hi));
  }
  for (; i < n; ++i) PixelIO<4>::Store(out + 4 * i, ConvertPixel<S, Depth32>(c, PixelIO<2>::Load(in + 2 * i)));
}

// 24 -> 32: each 128-bit half gathers four pixels from twelve bytes with a byte shuffle.
// The loads cover 16 bytes from the start of each group of four pixels, so the loop stops
// while at least 4 bytes of the row remain past the 24 bytes it converts.
void WideRow24To32(uint8_t* out, const uint8_t* in, size_t n, ConvertContext& c) {
  const __m256i shuffle = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                           0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  size_t i = 0;
  for (; i + 8 <= n && 3 * i + 28 <= 3 * n; i += 8) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * i));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * i + 12));
    const __m256i p = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), _mm256_shuffle_epi8(p, shuffle));
  }
  for (; i + 4 <= n; i += 4) {
    uint32_t p[4];
    Unpack4x24(in + 3 * i, p);
    std::memcpy(out + 4 * i, p, 16);
  }
  for (; i < n; ++i) PixelIO<4>::Store(out + 4 * i, ConvertPixel<Depth24, Depth32>(c, PixelIO<3>::Load(in + 3 * i)));
}

// 8 -> 32 through the palette table, eight pixels per gather.
void WideRowIndexTo32(uint8_t* out, const uint8_t* in, size_t n, ConvertContext& c) {
  const int* lut = reinterpret_cast<const int*>(c.lut);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i idx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m256i a = _mm256_i32gather_epi32(lut, _mm256_cvtepu8_epi32(idx), 4);
    const __m256i b = _mm256_i32gather_epi32(lut, _mm256_cvtepu8_epi32(_mm_srli_si128(idx, 8)), 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i + 32), b);
  }
  for (; i < n; ++i) PixelIO<4>::Store(out + 4 * i, c.lut[in[i]]);
}

}  // namespace

void InstallWide(PixelKernelTable* tables, DirectRoutines* sets) {
  InstallSimd<Avx2>(tables, sets);
  for (int i = 0; i < 5; ++i) tables[i].BlitOpaque = BlitOpaqueRegisters<Avx2>;
  static const RowFn rows[5][5] = {
      {nullptr, nullptr, nullptr, nullptr, WideRowIndexTo32},
      {nullptr, nullptr, nullptr, nullptr, WideRow16To32<Depth15>},
      {nullptr, nullptr, nullptr, nullptr, WideRow16To32<Depth16>},
      {nullptr, nullptr, nullptr, nullptr, WideRow24To32},
      {nullptr, WideRow32To16<Depth15>, WideRow32To16<Depth16>, nullptr, nullptr},
  };
  InstallWideConvert(tables, rows);
}

}  // namespace korvo::pixel

KORVO_WIDE_END
