#pragma once
// A content index beside each bank table: identifiers by a fast 64-bit hash of what an
// entry's checksum covers. It lets an add that shares duplicates find its twin without
// building a new entry first. The index only narrows the search: every hit is confirmed by
// comparing the bytes, and an entry changed in place after it was recorded is simply not
// found through the index.
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "korvos/files/bank.h"

namespace korvo {

struct BankIndex {
  std::unordered_multimap<uint64_t, int32_t> ids;  // content hash -> identifier
  std::unordered_map<int32_t, uint64_t> hashOf;    // identifier -> the hash recorded for it
};

// The hash of a header part followed by a data part.
uint64_t BankContentHash(const void* head, size_t headBytes, const void* data, size_t dataBytes);

// Records (or re-records) the identifier's current content; out of memory records nothing.
void BankIndexRecord(AppContext* app, int32_t table, int32_t id);
// Forgets an identifier whose entry goes or is replaced.
void BankIndexForget(BankTable* table, int32_t id);
// Frees a table's index.
void BankIndexFree(BankTable* table);
// The table's index slot, stored after its entry pointers.
BankIndex*& BankIndexSlot(BankTable* table);

// Calls match(id) for every identifier recorded with this hash until it returns true;
// returns that identifier, or 0. match must not change the table.
template <class Match>
int32_t BankIndexFind(AppContext* app, int32_t table, uint64_t hash, Match match) {
  if (app == nullptr || table < 0 || table >= kBankTables || app->bank[table] == nullptr) return 0;
  BankIndex* index = BankIndexSlot(app->bank[table]);
  if (index == nullptr) return 0;
  auto [first, last] = index->ids.equal_range(hash);
  for (auto it = first; it != last; ++it)
    if (match(it->second)) return it->second;
  return 0;
}

}  // namespace korvo
