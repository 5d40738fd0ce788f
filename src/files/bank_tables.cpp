// The bank's tables: identifiers, entries, reference counts, duplicates and table life.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "files/bank_index.h"
#include "files/bank_text.h"
#include "korvos/files/bank.h"
#include "korvos/surfaces/packed_rows.h"

namespace korvo {
namespace {

// Counts lock calls across all applications and tables, not the tables that are locked.
std::atomic<int32_t> g_lockCount{0};

constexpr uint64_t kMaxEntryBytes = 0x7FFFFFFF;

BankTable* TableOf(AppContext* app, int32_t table) {
  if (app == nullptr || table < 0 || table >= kBankTables) return nullptr;
  return app->bank[table];
}

// The entry pointers are followed by one more pointer: the table's content index.
BankTable* NewTable(uint32_t capacity) {
  // Zeroed memory makes the entry pointers and the index slot null and the count 0.
  const size_t bytes = sizeof(BankTable) + sizeof(BankEntryHeader*) * (size_t{capacity} + 1);
  auto* t = static_cast<BankTable*>(std::calloc(1, bytes));
  if (t != nullptr) t->capacity = capacity;
  return t;
}

// Makes room for identifier id (growing to the next multiple of 256); false when out of
// memory, the old table then staying as it was.
bool Reserve(AppContext* app, int32_t table, uint32_t id) {
  BankTable* t = app->bank[table];
  if (t != nullptr && id <= t->capacity) return true;
  // With a step of 256, identifier 1 gives 256 and 257 gives 512. The sum is done in 64 bits so
  // that it cannot wrap.
  const uint64_t wanted = (uint64_t{id} + kBankTableStep - 1) / kBankTableStep * kBankTableStep;
  if (wanted > 0xFFFFFFFFull) return false;
  BankTable* grown = NewTable(static_cast<uint32_t>(wanted));
  if (grown == nullptr) return false;
  if (t != nullptr) {
    grown->count = t->count;
    grown->flags = t->flags;
    // Pointers past the old capacity stay null from the allocation. The index slot moves with the
    // capacity, so it is carried over by itself; freeing the old block then leaves the entries and
    // the index to the grown table.
    std::memcpy(grown->Entries(), t->Entries(), sizeof(BankEntryHeader*) * size_t{t->capacity});
    BankIndexSlot(grown) = BankIndexSlot(t);
    std::free(t);
  }
  app->bank[table] = grown;
  return true;
}

// A new entry block; its header states the real sizes and one reference.
BankEntryHeader* MakeEntry(AppContext* app, int32_t table, uint32_t headerSize, uint32_t dataSize, int32_t option,
                           const void* source) {
  // Code that hashes or compares entries subtracts the common header from headerSize, which would
  // wrap for a smaller value.
  if (headerSize < sizeof(BankEntryHeader)) return nullptr;
  const uint64_t used = uint64_t{headerSize} + dataSize;
  // Adds 8 spare bytes and rounds up to a multiple of 8: 50 used bytes need 58 and get 64.
  const uint64_t bytes = (used + 8 + 7) & ~uint64_t{7};
  if (bytes > kMaxEntryBytes) return nullptr;
  const bool zero = (option & BANK_ZERO) != 0;
  auto* e = static_cast<BankEntryHeader*>(zero ? std::calloc(1, bytes) : std::malloc(bytes));
  if (e == nullptr) return nullptr;
  if (source != nullptr) {
    // The source starts with a header of its own, whose sizes and reference count are overwritten
    // below.
    std::memcpy(e, source, used);
  } else if (!zero) {
    // Without BANK_ZERO the data part stays uninitialised, and the caller has to fill it.
    std::memset(e, 0, headerSize);
  }
  e->headerSize = headerSize;
  e->dataSize = dataSize;
  e->references = 1;
  // The check needs the sizes set above. An image made without a source has no content to check
  // yet.
  if (source != nullptr && table == BANK_IMAGES && !ImageEntryValid(app, e)) {
    std::free(e);
    return nullptr;
  }
  return e;
}

void FreeEntry(int32_t table, BankEntryHeader* e) {
  if (e == nullptr) return;
  // A shorter header has no texture field to read.
  if (table == BANK_TEXTURES && e->headerSize >= sizeof(TextureEntry)) {
    auto* tex = reinterpret_cast<TextureEntry*>(e);
    if (tex->texture != nullptr) tex->texture->Delete();
  }
  std::free(e);
}

}  // namespace

BankEntryHeader* BankGetEntry(AppContext* app, int32_t table, int32_t id) {
  BankTable* t = TableOf(app, table);
  // Identifiers start at 1, and count is the highest one used so far, not the number of live
  // entries. A released slot below it gives null.
  if (t == nullptr || id <= 0 || static_cast<uint32_t>(id) > t->count) return nullptr;
  return t->Entries()[id - 1];
}

int32_t BankGetCount(AppContext* app, int32_t table) {
  BankTable* t = TableOf(app, table);
  return t != nullptr ? static_cast<int32_t>(t->count) : 0;
}

int32_t BankFreeTable(AppContext* app, int32_t table) {
  if (app == nullptr || table < 0 || table >= kBankTables) return 0;
  // The mask and texture tables go along with the images, even when the image table itself does
  // not exist.
  if (table == BANK_IMAGES) {
    BankFreeTable(app, BANK_MASKS);
    BankFreeTable(app, BANK_TOP_MASKS);
    BankFreeTable(app, BANK_TEXTURES);
  }
  BankTable* t = app->bank[table];
  if (t == nullptr) return 0;
  for (uint32_t i = 0; i < t->capacity; ++i) FreeEntry(table, t->Entries()[i]);
  BankIndexFree(t);
  std::free(t);
  app->bank[table] = nullptr;
  BankCompact();
  return 0;
}

int32_t BankLockTable(AppContext* app, int32_t table) {
  // The flag is a single bit, so one unlock clears it however many locks came before. The counter
  // moves even when there is no table.
  if (BankTable* t = TableOf(app, table)) t->flags |= BANK_TABLE_LOCKED;
  g_lockCount.fetch_add(1);
  return 0;
}

int32_t BankUnlockTable(AppContext* app, int32_t table) {
  if (BankTable* t = TableOf(app, table)) t->flags &= ~BANK_TABLE_LOCKED;
  g_lockCount.fetch_sub(1);
  return 0;
}

int32_t BankLockCount() { return g_lockCount.load(); }

// Entries are C-heap blocks: there is nothing to compact.
int32_t BankCompact() { return 0; }

int32_t BankAddEntry(AppContext* app, int32_t table, uint32_t headerSize, uint32_t dataSize, int32_t option,
                     const void* source) {
  if (app == nullptr || table < 0 || table >= kBankTables) return 0;
  BankTable* t = app->bank[table];
  uint32_t id = 0;
  if (t != nullptr) {
    BankEntryHeader** entries = t->Entries();
    uint32_t i = 0;
    while (i < t->capacity && entries[i] != nullptr) ++i;
    // The lowest free slot is reused. With all 256 slots taken this gives 257, and Reserve then
    // grows the table.
    id = i + 1;
  } else {
    id = 1;
  }
  if (id > 0x7FFFFFFF) return 0;
  // The entry is built before the table is touched, so a failure leaves the table as it was.
  BankEntryHeader* e = MakeEntry(app, table, headerSize, dataSize, option, source);
  if (e == nullptr) return 0;
  if (!Reserve(app, table, id)) {
    std::free(e);
    return 0;
  }
  // Reserve may have replaced the table, which makes the earlier pointer stale.
  t = app->bank[table];
  t->Entries()[id - 1] = e;
  if (id > t->count) t->count = id;
  return static_cast<int32_t>(id);
}

int32_t BankSetEntry(AppContext* app, int32_t table, int32_t id, uint32_t headerSize, uint32_t dataSize,
                     int32_t option, const void* source) {
  if (app == nullptr || table < 0 || table >= kBankTables || id <= 0) return 0;
  // The new block is complete before the old entry is freed, so a failure keeps the old entry, and
  // source may even point into it.
  BankEntryHeader* e = MakeEntry(app, table, headerSize, dataSize, option, source);
  if (e == nullptr) return 0;
  if (!Reserve(app, table, static_cast<uint32_t>(id))) {
    std::free(e);
    return 0;
  }
  BankTable* t = app->bank[table];
  BankEntryHeader*& slot = t->Entries()[id - 1];
  // A replaced entry hands on its reference count. A slot that was empty starts at 0, unlike the 1
  // of BankAddEntry, and the caller adds the reference.
  e->references = slot != nullptr ? slot->references : 0;
  // The recorded hash belongs to the old bytes. The new content is not recorded here.
  BankIndexForget(t, id);
  FreeEntry(table, slot);
  slot = e;
  if (static_cast<uint32_t>(id) > t->count) t->count = static_cast<uint32_t>(id);
  return id;
}

int32_t BankAddRef(AppContext* app, int32_t table, int32_t id) {
  BankEntryHeader* e = BankGetEntry(app, table, id);
  if (e == nullptr) return 0;
  return static_cast<int32_t>(++e->references);
}

int32_t BankRelease(AppContext* app, int32_t table, int32_t id) {
  BankTable* t = TableOf(app, table);
  if (t == nullptr || id <= 0 || static_cast<uint32_t>(id) > t->count) return -1;
  BankEntryHeader*& slot = t->Entries()[id - 1];
  if (slot == nullptr) return 0;
  // An entry set into an empty slot may still have 0 references; the test keeps the count from
  // wrapping, and the entry is freed by this call.
  if (slot->references > 0) --slot->references;
  const uint32_t left = slot->references;
  if (left == 0) {
    BankIndexForget(t, id);
    FreeEntry(table, slot);
    slot = nullptr;
  }
  // The result is the number of references left; 0 also stands for an empty slot and -1 for an
  // identifier out of range.
  return static_cast<int32_t>(left);
}

int32_t BankFindDuplicate(AppContext* app, int32_t table, const BankEntryHeader* entry) {
  BankTable* t = TableOf(app, table);
  if (t == nullptr || entry == nullptr) return 0;
  // Covers the rest of the header and the data. The common header is left out because its
  // reference count differs between equal entries.
  const size_t compared = size_t{entry->headerSize} + entry->dataSize - sizeof(BankEntryHeader);
  for (uint32_t i = 0; i < t->count; ++i) {
    const BankEntryHeader* other = t->Entries()[i];
    if (other == nullptr || other == entry) continue;
    // These cheap tests come before the byte comparison, so a twin is found only if both stored
    // checksums are up to date.
    if (other->checksum != entry->checksum || other->dataSize != entry->dataSize ||
        other->headerSize != entry->headerSize)
      continue;
    if (BlocksDiffer(other + 1, entry + 1, compared) == 0) return static_cast<int32_t>(i + 1);
  }
  return 0;
}

uint32_t BankChecksum(const BankEntryHeader* entry, int32_t table) {
  if (entry == nullptr) return 0;
  const auto* after = reinterpret_cast<const uint8_t*>(entry + 1);
  if (table == BANK_FONTS) {
    // The font's zero word and the face record in its ANSI form.
    const auto* font = reinterpret_cast<const FontEntry*>(entry);
    uint8_t bytes[4 + sizeof(LogFontA)] = {};
    LogFontA ansi;
    LogFontToAnsi(font->font, ansi);
    std::memcpy(bytes, &font->zero, 4);
    std::memcpy(bytes + 4, &ansi, sizeof ansi);
    return Checksum16(bytes, sizeof bytes);
  }
  return Checksum16(after, size_t{entry->headerSize} + entry->dataSize - sizeof(BankEntryHeader));
}

}  // namespace korvo
