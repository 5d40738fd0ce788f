#pragma once
// Bit rows in the mask layout (pixel i is bit i & 7 of byte i >> 3) worked 64 pixels at a
// time. Rows are addressed as a pointer and a byte count; nothing here touches a byte outside
// [row, row + rowBytes), so rows of any length (masks of 2-byte multiples, planes) can be
// given directly.
#include <cstdint>
#include <cstring>

namespace korvo::collision {

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// The low n bits set, n in 0..64.
inline uint64_t LowBits(int64_t n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

// Up to 8 bytes from p (fewer when the row ends), the missing ones 0.
inline uint64_t LoadPartial(const uint8_t* p, int64_t available) {
  if (available >= 8) return Load64(p);
  uint64_t v = 0;
  if (available > 0) std::memcpy(&v, p, static_cast<size_t>(available));
  return v;
}
inline void StorePartial(uint8_t* p, int64_t available, uint64_t v) {
  if (available >= 8) {
    Store64(p, v);
  } else if (available > 0) {
    std::memcpy(p, &v, static_cast<size_t>(available));
  }
}

// The 64 bits of a row starting at bit `bit` (bit >= 0); bits past the row read as 0.
inline uint64_t LoadBits(const uint8_t* row, int64_t rowBytes, int64_t bit) {
  const int64_t byte = bit >> 3;
  const unsigned shift = static_cast<unsigned>(bit & 7);
  if (byte + 9 <= rowBytes) {
    uint64_t v = Load64(row + byte) >> shift;
    if (shift) v |= static_cast<uint64_t>(row[byte + 8]) << (64 - shift);
    return v;
  }
  uint64_t v = LoadPartial(row + byte, rowBytes - byte) >> shift;
  if (shift && byte + 8 < rowBytes) v |= static_cast<uint64_t>(row[byte + 8]) << (64 - shift);
  return v;
}

// For the 64 bits starting at byte `byte`: bits in sel take their value from val. Every set
// bit of sel must lie inside the row.
inline void MergeAligned(uint8_t* row, int64_t rowBytes, int64_t byte, uint64_t sel, uint64_t val) {
  if (sel == 0) return;
  const int64_t available = rowBytes - byte;
  const uint64_t old = LoadPartial(row + byte, available);
  StorePartial(row + byte, available, (old & ~sel) | (val & sel));
}

// Row operations: what a run of count source bits does to the destination.
enum class BitOp { Or, AndNot };

// Applies count bits of src (from bit srcBit) to dst (from bit dstBit): Or sets the
// destination where the source is set, AndNot clears it there. Both ranges must lie inside
// their rows. The destination is reached in byte-aligned 64-bit steps.
inline void ApplyBits(uint8_t* dst, int64_t dstBytes, int64_t dstBit, const uint8_t* src, int64_t srcBytes,
                      int64_t srcBit, int64_t count, BitOp op) {
  if (count <= 0) return;
  // Head: up to 7 bits that bring the destination to a byte boundary.
  const int64_t head = (8 - (dstBit & 7)) & 7;
  if (head != 0) {
    const int64_t n = head < count ? head : count;
    const uint64_t bits = LoadBits(src, srcBytes, srcBit) & LowBits(n);
    const unsigned shift = static_cast<unsigned>(dstBit & 7);
    uint8_t& d = dst[dstBit >> 3];
    const uint8_t b = static_cast<uint8_t>(bits << shift);
    d = op == BitOp::Or ? static_cast<uint8_t>(d | b) : static_cast<uint8_t>(d & ~b);
    dstBit += n;
    srcBit += n;
    count -= n;
  }
  int64_t byte = dstBit >> 3;
  while (count >= 64 && byte + 8 <= dstBytes) {
    const uint64_t bits = LoadBits(src, srcBytes, srcBit);
    const uint64_t old = Load64(dst + byte);
    Store64(dst + byte, op == BitOp::Or ? old | bits : old & ~bits);
    byte += 8;
    srcBit += 64;
    count -= 64;
  }
  while (count > 0) {
    const int64_t n = count < 64 ? count : 64;
    const uint64_t bits = LoadBits(src, srcBytes, srcBit) & LowBits(n);
    MergeAligned(dst, dstBytes, byte, bits, op == BitOp::Or ? bits : 0);
    byte += 8;
    srcBit += 64;
    count -= n;
  }
}

// Sets (or clears) count bits of a row from bit `first`; the range must lie inside the row.
inline void FillBits(uint8_t* row, int64_t first, int64_t count, bool set) {
  if (count <= 0) return;
  int64_t byte = first >> 3;
  const unsigned shift = static_cast<unsigned>(first & 7);
  if (shift + count <= 8) {
    const uint8_t m = static_cast<uint8_t>(((1u << count) - 1) << shift);
    row[byte] = set ? static_cast<uint8_t>(row[byte] | m) : static_cast<uint8_t>(row[byte] & ~m);
    return;
  }
  if (shift != 0) {
    const uint8_t m = static_cast<uint8_t>(0xFFu << shift);
    row[byte] = set ? static_cast<uint8_t>(row[byte] | m) : static_cast<uint8_t>(row[byte] & ~m);
    count -= 8 - shift;
    ++byte;
  }
  const int64_t whole = count >> 3;
  std::memset(row + byte, set ? 0xFF : 0x00, static_cast<size_t>(whole));
  byte += whole;
  const int64_t rest = count & 7;
  if (rest != 0) {
    const uint8_t m = static_cast<uint8_t>((1u << rest) - 1);
    row[byte] = set ? static_cast<uint8_t>(row[byte] | m) : static_cast<uint8_t>(row[byte] & ~m);
  }
}

inline bool GetBit(const uint8_t* row, int64_t i) { return (row[i >> 3] >> (i & 7)) & 1; }
inline void PutBit(uint8_t* row, int64_t i, bool set) {
  const uint8_t m = static_cast<uint8_t>(1u << (i & 7));
  row[i >> 3] = set ? static_cast<uint8_t>(row[i >> 3] | m) : static_cast<uint8_t>(row[i >> 3] & ~m);
}

}  // namespace korvo::collision
