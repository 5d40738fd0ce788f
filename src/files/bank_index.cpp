/*
 * Ties a lookup by content hash to a bank table through two maps that mirror each other, hash to
 * identifiers and identifier to hash. Recording an entry first drops the pair stored for its
 * identifier, then hashes the bytes and enters the new pair in both maps. The index is created by
 * the first record and lives in the pointer slot behind the table's entry pointers, so it shares
 * the table's life.
 */
#include "files/bank_index.h"

#include <cstring>
#include <new>

namespace korvo {


namespace {

constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull, kP2 = 0xC2B2AE3D27D4EB4Full, kP3 = 0x165667B19E3779F9ull;

uint64_t Rotl(uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }
uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Four independent lanes over 32-byte steps, then the tail: fast, and good enough to narrow
// a search whose hits are always confirmed byte for byte.
uint64_t Hash(const uint8_t* p, size_t n, uint64_t seed) {
  uint64_t a = seed + kP1 + kP2, b = seed + kP2, c = seed, d = seed - kP1;
  size_t i = 0;
  // 45 bytes take one 32-byte step, one 8-byte step and five single bytes.
  for (; i + 32 <= n; i += 32) {
    a = Rotl(a + Load64(p + i) * kP2, 31) * kP1;
    b = Rotl(b + Load64(p + i + 8) * kP2, 31) * kP1;
    c = Rotl(c + Load64(p + i + 16) * kP2, 31) * kP1;
    d = Rotl(d + Load64(p + i + 24) * kP2, 31) * kP1;
  }
  uint64_t h = Rotl(a, 1) + Rotl(b, 7) + Rotl(c, 12) + Rotl(d, 18) + n;
  for (; i + 8 <= n; i += 8) h = Rotl(h ^ (Load64(p + i) * kP2), 27) * kP1 + kP3;
  for (; i < n; ++i) h = Rotl(h ^ (p[i] * kP3), 11) * kP1;
  h ^= h >> 33;
  h *= kP2;
  h ^= h >> 29;
  return h;
}

}  // namespace

uint64_t BankContentHash(const void* head, size_t headBytes, const void* data, size_t dataBytes) {
  const uint64_t h = Hash(static_cast<const uint8_t*>(head), headBytes, 0);
  // The header's hash seeds the data's, which makes the result depend on where the header ends.
  return Hash(static_cast<const uint8_t*>(data), dataBytes, h);
}

BankIndex*& BankIndexSlot(BankTable* table) {
  return *reinterpret_cast<BankIndex**>(table->Entries() + table->capacity);
}

void BankIndexForget(BankTable* table, int32_t id) {
  if (table == nullptr) return;
  BankIndex* index = BankIndexSlot(table);
  if (index == nullptr) return;
  auto known = index->hashOf.find(id);
  if (known == index->hashOf.end()) return;
  // Several identifiers may share one hash, so the pair to erase is picked by identifier.
  auto [first, last] = index->ids.equal_range(known->second);
  for (auto it = first; it != last; ++it) {
    if (it->second == id) {
      index->ids.erase(it);
      break;
    }
  }
  index->hashOf.erase(known);
}

void BankIndexRecord(AppContext* app, int32_t table, int32_t id) {
  BankEntryHeader* e = BankGetEntry(app, table, id);
  if (e == nullptr) return;
  BankTable* t = app->bank[table];
  BankIndexForget(t, id);
  BankIndex*& index = BankIndexSlot(t);
  if (index == nullptr) index = new (std::nothrow) BankIndex();
  if (index == nullptr) return;
  const uint64_t hash = BankContentHash(e + 1, e->headerSize - sizeof(BankEntryHeader),
                                        reinterpret_cast<const uint8_t*>(e) + e->headerSize, e->dataSize);
  try {
    index->hashOf.emplace(id, hash);
  } catch (...) {
    return;
  }
  try {
    index->ids.emplace(hash, id);
  } catch (...) {
    // Undoing the first insert keeps the two maps in agreement.
    index->hashOf.erase(id);
  }
}

void BankIndexFree(BankTable* table) {
  if (table == nullptr) return;
  delete BankIndexSlot(table);
  BankIndexSlot(table) = nullptr;
}

}  // namespace korvo
