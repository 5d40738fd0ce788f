/*
 * Keeps reference-counted palettes in one list per thread, so that equal colours requested on a
 * thread share one record. AttachThreadPalettes must give the thread an owner before PaletteCreate
 * can succeed; the first palette it makes is the thread's default. When a thread detaches, its
 * list is dissolved, but palettes still referenced live on without an owner until PaletteRelease
 * frees them. Colour caches and GDI handles are built on demand and freed with the record. The
 * list of owners is guarded by a lock; the palettes inside each owner are not.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "korvos/surfaces/palette.h"
#include "pixel/palette_match.h"
#include "platform/gdi/palette.h"
#include "platform/system/threads.h"
#include "surfaces/library_state.h"
#include "surfaces/system_palettes.h"

namespace korvo {
namespace {

struct OwnerRecord;

// The shared record comes first so that a SharedPalette pointer is a PaletteRecord pointer.
struct PaletteRecord {
  SharedPalette shared;
  OwnerRecord* owner;  // null once the owning thread has gone
};
static_assert(offsetof(PaletteRecord, shared) == 0);

struct OwnerRecord {
  uint32_t processId;
  uint32_t threadId;
  // Counts nested attaches; the list is dissolved when it falls to zero.
  int32_t count;
  std::vector<PaletteRecord*> palettes;  // the first one is the thread's default palette
};

std::mutex& OwnersLock() {
  static std::mutex lock;
  return lock;
}
std::vector<OwnerRecord*>& Owners() {
  static std::vector<OwnerRecord*> owners;
  return owners;
}
// Null means the calling thread has no palette list, and PaletteCreate then fails.
thread_local OwnerRecord* t_owner = nullptr;

// Valid only for palettes made by PaletteCreate, since it relies on the surrounding record.
PaletteRecord* RecordOf(SharedPalette* palette) { return reinterpret_cast<PaletteRecord*>(palette); }

void FreeRecord(PaletteRecord* record) {
  std::free(record->shared.colourCache);
  platform::DeletePalette(record->shared.gdiPalette);
  delete record;
}

bool SameColours(const SharedPalette& a, const PaletteEntry* b) {
  auto same = [](const PaletteEntry& x, const PaletteEntry& y) {
    return x.red == y.red && x.green == y.green && x.blue == y.blue;
  };
  // An early way out on a mismatch; the loop below would reach the same answer. Flags are not
  // compared.
  if (!same(a.entries[10], b[10])) return false;
  for (int i = 0; i < 256; ++i)
    if (!same(a.entries[i], b[i])) return false;
  return true;
}

// Entries as stored: flags 0, and black outside entry 0 held as (8,0,0).
void Normalise(PaletteEntry* entries) {
  for (int i = 0; i < 256; ++i) {
    entries[i].flags = 0;
    if (i > 0 && entries[i].red == 0 && entries[i].green == 0 && entries[i].blue == 0) entries[i].red = 8;
  }
}

// Forgets the owner's list. Palettes that surfaces still hold stay alive until their last
// release; only the list's own reference (on the default palette) is dropped here.
void DissolveOwner(OwnerRecord* owner) {
  for (size_t i = 0; i < owner->palettes.size(); ++i) {
    PaletteRecord* record = owner->palettes[i];
    // Cleared for every palette, because a later PaletteRelease would otherwise follow a pointer
    // to the deleted owner.
    record->owner = nullptr;
    if (i == 0 && --record->shared.references <= 0) FreeRecord(record);
  }
  owner->palettes.clear();
  std::lock_guard lock(OwnersLock());
  auto& owners = Owners();
  owners.erase(std::remove(owners.begin(), owners.end(), owner), owners.end());
  // Swapping with an empty vector gives back the capacity, which clear would keep.
  if (owners.empty()) std::vector<OwnerRecord*>().swap(owners);
  delete owner;
}

}  // namespace

bool ThreadOwnsPalettes() { return t_owner != nullptr; }

void AttachThreadPalettes() {
  if (t_owner != nullptr) {
    ++t_owner->count;
    return;
  }
  auto* owner = new (std::nothrow) OwnerRecord{platform::CurrentProcessId(), platform::CurrentThreadId(), 1, {}};
  if (owner == nullptr) return;
  try {
    std::lock_guard lock(OwnersLock());
    Owners().push_back(owner);
  } catch (...) {
    delete owner;
    return;
  }
  // This must precede the PaletteCreate call below, which finds its list through t_owner.
  t_owner = owner;
  LogPalette system;
  {
    // The colours are copied out so that the lock is not held while the palette is created.
    std::lock_guard lock(SystemPaletteLock());
    system = State().systemPalette256;
  }
  // The list holds the reference PaletteCreate returns.
  PaletteCreate(&system);
}

void DetachThreadPalettes() {
  OwnerRecord* owner = t_owner;
  // Only the detach that balances the first attach goes further.
  if (owner == nullptr || --owner->count > 0) return;
  t_owner = nullptr;
  DissolveOwner(owner);
}

void FreeAllPaletteOwners() {
  std::vector<OwnerRecord*> owners;
  {
    std::lock_guard lock(OwnersLock());
    // A copy is walked because DissolveOwner takes the same lock and erases from the original
    // list.
    owners = Owners();
  }
  for (OwnerRecord* owner : owners) DissolveOwner(owner);
  t_owner = nullptr;
}

SharedPalette* PaletteCreate(const LogPalette* palette) {
  if (palette == nullptr) return nullptr;
  EnsureThreadAttached();
  OwnerRecord* owner = t_owner;
  if (owner == nullptr) return nullptr;

  PaletteEntry entries[256];
  std::memcpy(entries, palette->entries, sizeof entries);
  // Normalising comes before the search because stored entries are normalised; raw black at entry
  // 5, for instance, would never match the stored (8,0,0).
  Normalise(entries);
  for (PaletteRecord* record : owner->palettes) {
    if (SameColours(record->shared, entries)) {
      // A match returns the existing record with one more reference, so each successful call needs
      // its own PaletteRelease. Its stored count stays, even if the request had another.
      ++record->shared.references;
      return &record->shared;
    }
  }

  auto* record = new (std::nothrow) PaletteRecord{};
  if (record == nullptr) return nullptr;
  SharedPalette& shared = record->shared;
  shared.version = kPaletteVersion;
  shared.count = std::min<uint16_t>(palette->count, 256);
  std::memcpy(shared.entries, entries, sizeof entries);
  shared.colourCache = nullptr;
  shared.gdiPalette = nullptr;
  shared.references = 1;
  // The search for black skips entry 0, so the result is shifted back by one: a hit at position 4
  // of the shortened table is index 5.
  shared.darkestIndex = 1 + NearestPaletteIndex(shared.entries + 1, shared.count - 1, 0);
  record->owner = owner;
  try {
    if (owner->palettes.size() == owner->palettes.capacity()) owner->palettes.reserve(owner->palettes.size() + 8);
    owner->palettes.push_back(record);
  } catch (...) {
    // The record has no cache or GDI handle yet, so a plain delete is enough.
    delete record;
    return nullptr;
  }
  return &shared;
}

SharedPalette* GreyPalette() {
  static SharedPalette* grey = nullptr;
  // A failed attempt leaves null behind, so the next call tries again.
  if (grey == nullptr) {
    LogPalette ramp{};
    ramp.version = kPaletteVersion;
    ramp.count = 256;
    for (int i = 0; i < 256; ++i) ramp.entries[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    // Normalising leaves the ramp's colours as they are, since only entry 0 is black. The
    // reference is kept in the static and never released here.
    grey = PaletteCreate(&ramp);
    PaletteBuildCache(grey);
  }
  return grey;
}

SharedPalette* PaletteGetDefault() {
  EnsureThreadAttached();
  if (t_owner == nullptr || t_owner->palettes.empty()) return nullptr;
  // The caller receives a reference of its own and must release it.
  return PaletteAddRef(&t_owner->palettes.front()->shared);
}

SharedPalette* PaletteAddRef(SharedPalette* palette) {
  if (palette != nullptr) ++palette->references;
  return palette;
}

void PaletteRelease(SharedPalette* palette) {
  if (palette == nullptr || --palette->references > 0) return;
  PaletteRecord* record = RecordOf(palette);
  if (OwnerRecord* owner = record->owner) {
    auto& list = owner->palettes;
    // The record leaves the owner's list before it is freed, so PaletteCreate cannot find it
    // again.
    list.erase(std::remove(list.begin(), list.end(), record), list.end());
  }
  FreeRecord(record);
}

int32_t PaletteBuildCache(SharedPalette* palette) {
  if (palette == nullptr) return 0;
  if (palette->colourCache != nullptr) return 1;
  auto* cache = static_cast<uint8_t*>(std::calloc(kPaletteCacheSize, 1));
  if (cache == nullptr) return 0;
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry& e = palette->entries[i];
    // When several entries fall in one cell the highest index wins. Entry 0 writes the same 0 that
    // marks an empty cell.
    cache[PaletteCacheCell(e.red, e.green, e.blue)] = static_cast<uint8_t>(i);
  }
  palette->colourCache = cache;
  return 1;
}

int32_t PaletteLookup(SharedPalette* palette, RGBColour colour) {
  if (palette == nullptr) return 0;
  uint8_t* cell = palette->colourCache != nullptr
                      ? &palette->colourCache[PaletteCacheCell(RGBRed(colour), RGBGreen(colour), RGBBlue(colour))]
                      : nullptr;
  // Zero means not yet known, so colours that resolve to index 0 are searched for again each time.
  if (cell != nullptr && *cell != 0) return *cell;
  int32_t index = NearestPaletteIndex(palette->entries, palette->count, colour);
  // Later lookups that fall in this cell reuse the index without a search.
  if (cell != nullptr) *cell = static_cast<uint8_t>(index);
  return index;
}

PaletteHandle PaletteGetHandle(SharedPalette* palette) {
  if (palette == nullptr) return nullptr;
  if (palette->gdiPalette != nullptr) return palette->gdiPalette;
  LogPalette copy{};
  copy.version = kPaletteVersion;
  copy.count = palette->count;
  std::memcpy(copy.entries, palette->entries, sizeof copy.entries);
  // The flags are set on the copy only; the shared entries keep flags 0.
  for (int i = 10; i <= 245; ++i) copy.entries[i].flags = 4;
  // The handle is kept for later calls, and FreeRecord deletes it. If creation yields null, the
  // next call tries again.
  palette->gdiPalette = platform::CreatePalette(&copy);
  return palette->gdiPalette;
}

// Points at the live state, not a copy; AttachThreadPalettes holds SystemPaletteLock while reading
// the 256-colour one.
const LogPalette* SystemPalette16() { return &State().systemPalette16; }
const LogPalette* SystemPalette256() { return &State().systemPalette256; }
const PaletteEntry* DefaultPaletteEntries() { return kDefaultPaletteEntries; }

}  // namespace korvo
