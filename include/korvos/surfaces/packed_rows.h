#pragma once
// Byte-oriented run-length packing of pixel rows, used wherever image bytes are stored or
// exchanged with a host. The unit is one element of 1, 2 or 3 bytes chosen by a flags word
// (PACK_3BYTE first, then PACK_2BYTE, then PACK_1BYTE; none of them packs nothing). A packed
// stream is a list of packets ended by a zero byte: a control byte c of 1..127 repeats the
// element that follows c times; c of 129..255 is followed by c - 128 literal elements.
#include <cstddef>
#include <cstdint>

#include "korvos/export.h"

namespace korvo {

constexpr int32_t PACK_1BYTE = 1;
constexpr int32_t PACK_2BYTE = 2;
constexpr int32_t PACK_3BYTE = 4;

// Bytes per element for a flags word; 0 when no element flag is set.
KORVO_API int32_t PackElementSize(int32_t flags);

// Packs length / element-size whole elements of source (trailing bytes are not packed) into
// destination, which must hold PackedSize(source, length, flags) bytes. Returns the bytes
// written, the terminating zero included (1 when nothing is packed).
KORVO_API size_t PackRows(uint8_t* destination, const uint8_t* source, size_t length, int32_t flags);
// The number of bytes PackRows writes for the same arguments.
KORVO_API size_t PackedSize(const uint8_t* source, size_t length, int32_t flags);

// Unpacks a packed stream into destination and returns the bytes written (0 without an
// element flag). Every packet is bounded by both buffers: reading stops at the terminating
// zero, at the end of the packedLength bytes given, or at a packet whose element bytes are
// not all inside them; a packet that would write past capacity writes the whole elements
// that still fit and ends the unpacking. Damaged data therefore gives a short result, never
// an access outside either buffer.
KORVO_API size_t UnpackRows(uint8_t* destination, size_t capacity, const uint8_t* packed, size_t packedLength,
                            int32_t flags);

// 16-bit checksum (in the low half of the result): for each byte, add it modulo 65536 and
// rotate the sum left by one bit within 16 bits.
KORVO_API uint32_t Checksum16(const void* bytes, size_t length);
// 0 when the two blocks hold the same length bytes, 1 otherwise.
KORVO_API int32_t BlocksDiffer(const void* first, const void* second, size_t length);

}  // namespace korvo
