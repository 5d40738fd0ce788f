// Run-length packing of pixel rows, and the checksum and comparison used beside it.
#include "korvos/surfaces/packed_rows.h"

#include <cstring>

namespace korvo {
namespace {

constexpr size_t kMaxCount = 127;

bool SameElement(const uint8_t* a, const uint8_t* b, size_t size) { return std::memcmp(a, b, size) == 0; }

// Walks the packing decisions over n elements of `size` bytes; emit(kind, first, count) is
// called per packet (kind 0 repeat, 1 literal). Writer and size computation share it, so
// PackedSize can never disagree with PackRows.
template <class Emit>
void WalkPackets(const uint8_t* src, size_t n, size_t size, Emit emit) {
  auto at = [&](size_t i) { return src + i * size; };
  // Whether element i starts a run that ends a literal: for bytes, equal to each of the two
  // that follow (two equal bytes alone pack no smaller); for wider elements, equal to the next.
  auto startsRun = [&](size_t i) {
    if (size == 1) return i + 2 < n && *at(i) == *at(i + 1) && *at(i) == *at(i + 2);
    return i + 1 < n && SameElement(at(i), at(i + 1), size);
  };
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < kMaxCount && SameElement(at(i), at(i + run), size)) ++run;
    if (run >= 2) {
      emit(0, i, run);
      i += run;
      continue;
    }
    size_t count = 1;
    while (i + count < n && count < kMaxCount && !startsRun(i + count)) ++count;
    emit(1, i, count);
    i += count;
  }
}

}  // namespace

int32_t PackElementSize(int32_t flags) {
  if (flags & PACK_3BYTE) return 3;
  if (flags & PACK_2BYTE) return 2;
  if (flags & PACK_1BYTE) return 1;
  return 0;
}

size_t PackRows(uint8_t* destination, const uint8_t* source, size_t length, int32_t flags) {
  const size_t size = static_cast<size_t>(PackElementSize(flags));
  size_t out = 0;
  if (size != 0 && source != nullptr) {
    WalkPackets(source, length / size, size, [&](int kind, size_t first, size_t count) {
      if (kind == 0) {
        destination[out++] = static_cast<uint8_t>(count);
        std::memcpy(destination + out, source + first * size, size);
        out += size;
      } else {
        destination[out++] = static_cast<uint8_t>(0x80 + count);
        std::memcpy(destination + out, source + first * size, count * size);
        out += count * size;
      }
    });
  }
  destination[out++] = 0;
  return out;
}

size_t PackedSize(const uint8_t* source, size_t length, int32_t flags) {
  const size_t size = static_cast<size_t>(PackElementSize(flags));
  size_t total = 1;
  if (size == 0 || source == nullptr) return total;
  WalkPackets(source, length / size, size,
              [&](int kind, size_t, size_t count) { total += 1 + (kind == 0 ? size : count * size); });
  return total;
}

size_t UnpackRows(uint8_t* destination, size_t capacity, const uint8_t* packed, size_t packedLength,
                  int32_t flags) {
  const size_t size = static_cast<size_t>(PackElementSize(flags));
  if (size == 0 || packed == nullptr || (destination == nullptr && capacity != 0)) return 0;
  size_t in = 0, out = 0;
  while (in < packedLength) {
    const uint8_t c = packed[in++];
    if (c == 0) break;
    const size_t count = c & 0x7F;
    const bool literal = (c & 0x80) != 0;
    const size_t needs = literal ? count * size : size;
    if (needs > packedLength - in) break;
    const size_t room = (capacity - out) / size;
    const size_t fits = count < room ? count : room;
    if (literal) {
      std::memcpy(destination + out, packed + in, fits * size);
    } else {
      for (size_t k = 0; k < fits; ++k) std::memcpy(destination + out + k * size, packed + in, size);
    }
    out += fits * size;
    in += needs;
    if (fits < count) break;
  }
  return out;
}

uint32_t Checksum16(const void* bytes, size_t length) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  uint32_t v = 0;
  for (size_t i = 0; i < length; ++i) {
    v = (v + p[i]) & 0xFFFF;
    v = ((v << 1) | (v >> 15)) & 0xFFFF;
  }
  return v;
}

int32_t BlocksDiffer(const void* first, const void* second, size_t length) {
  const auto* a = static_cast<const uint8_t*>(first);
  const auto* b = static_cast<const uint8_t*>(second);
  size_t i = 0;
  for (; i + 4 <= length; i += 4) {
    uint32_t x, y;
    std::memcpy(&x, a + i, 4);
    std::memcpy(&y, b + i, 4);
    if (x != y) return 1;
  }
  for (; i < length; ++i)
    if (a[i] != b[i]) return 1;
  return 0;
}

}  // namespace korvo
