/*
 * Stores pointers under stable integer handles, in growable arrays and in plain lists whose
 * pointer and capacity the caller owns. A handle is an index into the slot array, and the same
 * slots carry two lists: free ones in a queue and used ones in a doubly linked order, with 0
 * ending both. Adding takes a slot from the free queue, growing the table if the queue is empty,
 * then links it into the used order; removing does the reverse. Growth stores the new pointer and
 * capacity only after the allocation succeeds, so a failed call leaves the fields as they were.
 */
#include "korvos/display/containers.h"

#include <string.h>

#include "korvos/files/memory.h"

namespace korvo {
namespace {

// 16 stays 16 and 17 becomes 32. The sum overflows above INT32_MAX - 15, so callers must bound n
// first.
constexpr int32_t RoundUp16(int32_t n) { return (n + 15) & ~15; }

// Bytes for `count` elements of `size` bytes, or false when that does not fit the allocator.
bool ByteCount(int64_t count, size_t size, uint32_t* bytes) {
  if (count < 0) return false;
  uint64_t total = static_cast<uint64_t>(count) * size;
  if (total > UINT32_MAX) return false;
  *bytes = static_cast<uint32_t>(total);
  return true;
}

}  // namespace

// ---- HandleTable -----------------------------------------------------------------------

HandleTable* HandleTable::HandleTableInit() {
  // Frees nothing, so it is for a table that holds no slots.
  freeHead = usedHead = freeTail = usedTail = 0;
  capacity = freeCount = 0;
  growBy = 32;
  slots = nullptr;
  return this;
}

int32_t HandleTable::HandleTableSetGrowBy(int32_t n) {
  growBy = n;
  return n;
}

bool HandleTable::IsUsed(int32_t handle) const {
  return handle > 0 && handle < capacity && slots != nullptr && slots[handle].inUse != 0;
}

int32_t HandleTable::HandleTableReserve() {
  if (freeHead != 0) return 1;
  // A table must gain at least one usable slot per growth, whatever growBy says; the first
  // allocation also holds slot 0, which is never handed out.
  int32_t step = growBy > 0 ? growBy : 1;
  if (slots == nullptr) {
    int32_t newCapacity = step < 2 ? 2 : step;
    uint32_t bytes;
    if (!ByteCount(newCapacity, sizeof(HandleSlot), &bytes)) return 0;
    HandleSlot* fresh = nullptr;
    if (!MemAllocZero(bytes, &fresh)) return 0;
    // Slots 1 to the end form a chain closed by 0. A growBy of 32 gives 31 usable handles; a
    // growBy of 1 is raised to 2 slots and gives one.
    for (int32_t i = 1; i < newCapacity; ++i) fresh[i].next = i + 1 < newCapacity ? i + 1 : 0;
    slots = fresh;
    capacity = newCapacity;
    freeHead = 1;
    freeTail = newCapacity - 1;
    freeCount = newCapacity - 1;
    usedHead = usedTail = 0;
    return 1;
  }
  if (capacity > INT32_MAX - step) return 0;
  int32_t newCapacity = capacity + step;
  uint32_t bytes;
  if (!ByteCount(newCapacity, sizeof(HandleSlot), &bytes)) return 0;
  HandleSlot* grown = slots;
  if (!MemRealloc(bytes, &grown)) return 0;
  // The added slots must read as unused, whatever the reallocation left in them.
  memset(grown + capacity, 0, sizeof(HandleSlot) * static_cast<size_t>(step));
  for (int32_t i = capacity; i < newCapacity; ++i) grown[i].next = i + 1 < newCapacity ? i + 1 : 0;
  slots = grown;
  // The free list is empty here (freeHead is 0), so the new slots form the whole of it.
  freeHead = capacity;
  freeTail = newCapacity - 1;
  freeCount += step;
  capacity = newCapacity;
  return 1;
}

// The slot comes back marked used but in neither list, so each caller must link it with
// LinkUsedAfter. The reference is taken after the reserve because growth can move the array.
int32_t HandleTable::TakeFreeSlot(void* value) {
  if (!HandleTableReserve()) return 0;
  int32_t slot = freeHead;
  HandleSlot& s = slots[slot];
  freeHead = s.next;
  if (freeHead == 0) freeTail = 0;
  --freeCount;
  s.value = value;
  s.inUse = 1;
  s.previous = s.next = 0;
  return slot;
}

// An after of 0 means the front, which also covers an empty list. With the order 3, 5, linking 7
// after 3 gives 3, 7, 5.
void HandleTable::LinkUsedAfter(int32_t slot, int32_t after) {
  HandleSlot& s = slots[slot];
  if (after == 0) {
    s.previous = 0;
    s.next = usedHead;
    if (usedHead != 0) slots[usedHead].previous = slot;
    usedHead = slot;
    if (usedTail == 0) usedTail = slot;
    return;
  }
  HandleSlot& a = slots[after];
  s.previous = after;
  s.next = a.next;
  if (a.next != 0) slots[a.next].previous = slot;
  else usedTail = slot;
  a.next = slot;
}

// A neighbour of 0 means the slot was at that end, so the head or tail moves instead.
void HandleTable::UnlinkUsed(int32_t slot) {
  HandleSlot& s = slots[slot];
  if (s.previous != 0) slots[s.previous].next = s.next;
  else usedHead = s.next;
  if (s.next != 0) slots[s.next].previous = s.previous;
  else usedTail = s.previous;
  s.previous = s.next = 0;
}

int32_t HandleTable::HandleTableAppend(void* value) {
  int32_t slot = TakeFreeSlot(value);
  if (slot != 0) LinkUsedAfter(slot, usedTail);
  return slot;
}

int32_t HandleTable::HandleTablePrepend(void* value) {
  int32_t slot = TakeFreeSlot(value);
  if (slot != 0) LinkUsedAfter(slot, 0);
  return slot;
}

// Handle 0 inserts at the front and a handle beyond the table at the end; a negative or free one
// fails with 0.
int32_t HandleTable::HandleTableInsertAfter(int32_t handle, void* value) {
  if (handle == 0) return HandleTablePrepend(value);
  if (handle >= capacity) return HandleTableAppend(value);
  if (!IsUsed(handle)) return 0;
  int32_t slot = TakeFreeSlot(value);  // growth keeps slot numbers, so `handle` stays valid
  if (slot != 0) LinkUsedAfter(slot, handle);
  return slot;
}

int32_t HandleTable::HandleTableInsertBefore(int32_t handle, void* value) {
  if (handle == 0 || handle >= capacity) return HandleTableAppend(value);
  if (!IsUsed(handle)) return 0;
  int32_t slot = TakeFreeSlot(value);
  // previous is 0 when handle is the head, which puts the new slot in front. It is read after
  // TakeFreeSlot because growth can move the array.
  if (slot != 0) LinkUsedAfter(slot, slots[handle].previous);
  return slot;
}

int32_t HandleTable::HandleTableRemove(int32_t handle) {
  if (handle <= 0 || handle >= capacity || slots == nullptr) return 0;
  HandleSlot& s = slots[handle];
  // The value is cleared even for a slot that is already free, though the call then returns 0.
  s.value = nullptr;
  if (!s.inUse) return 0;
  UnlinkUsed(handle);
  s.inUse = 0;
  s.next = 0;
  // A freed slot joins the tail, so its handle is reused last. With slots 1 to 3, taking 1 and
  // removing it leaves the queue 2, 3, 1, and the next handle given is 2.
  if (freeTail != 0) slots[freeTail].next = handle;
  else freeHead = handle;
  freeTail = handle;
  ++freeCount;
  return 1;
}

// Searches in list order, so the first of several equal values is found; 0 means none.
int32_t HandleTable::HandleTableFind(void* value) {
  // The walk is bounded by the capacity so that a damaged list cannot make it loop.
  int32_t steps = 0;
  for (int32_t h = usedHead; h > 0 && h < capacity && steps < capacity; h = slots[h].next, ++steps) {
    if (slots[h].value == value) return h;
  }
  return 0;
}

// Returns the value at the cursor and steps the cursor on, so the handle just visited can be
// removed without breaking the walk. A stored null value also returns null, like the end of the
// list.
void* HandleTable::HandleTableNext(int32_t* cursor) {
  if (cursor == nullptr) return nullptr;
  int32_t h = *cursor;
  if (!IsUsed(h)) {
    *cursor = 0;
    return nullptr;
  }
  *cursor = slots[h].next;
  return slots[h].value;
}

void* HandleTable::HandleTablePrev(int32_t* cursor) {
  if (cursor == nullptr) return nullptr;
  int32_t h = *cursor;
  if (!IsUsed(h)) {
    *cursor = 0;
    return nullptr;
  }
  *cursor = slots[h].previous;
  return slots[h].value;
}

// Does not test inUse; a removed handle reads null because HandleTableRemove clears the value,
// until something is stored there again.
void* HandleTable::HandleTableGet(int32_t handle) {
  if (handle <= 0 || handle >= capacity || slots == nullptr) return nullptr;
  return slots[handle].value;
}

void HandleTable::HandleTableSet(int32_t handle, void* value) {
  if (handle <= 0 || handle >= capacity || slots == nullptr) return;
  slots[handle].value = value;
}

void HandleTable::HandleTableMove(int32_t handle, int32_t after) {
  // Linking a slot after itself would make it its own neighbour, so that request is ignored.
  if (!IsUsed(handle) || handle == after) return;
  if (after != 0 && !IsUsed(after)) return;
  UnlinkUsed(handle);
  LinkUsedAfter(handle, after);
}

// growBy survives, so the table can be filled again without a new init.
void HandleTable::HandleTableFree() {
  if (slots == nullptr) return;
  MemFree(&slots);
  freeHead = usedHead = freeTail = usedTail = 0;
  capacity = freeCount = 0;
}

// ---- PointerArray ----------------------------------------------------------------------

PointerArray* PointerArray::PointerArrayInit() {
  count = 0;
  items = nullptr;
  return this;
}

int32_t PointerArray::PointerArrayResize(int32_t n) {
  if (n < 0) return 0;
  if (n == 0) {
    PointerArrayFree();
    return 1;
  }
  // Leaves room for the rounding and for the 16 spare elements below.
  if (n > INT32_MAX - 32) return 0;
  int32_t rounded = RoundUp16(n);
  if (items == nullptr) {
    uint32_t bytes;
    if (!ByteCount(rounded, sizeof(uintptr_t), &bytes)) return 0;
    uintptr_t* fresh = nullptr;
    if (!MemAllocZero(bytes, &fresh)) return 0;
    items = fresh;
    count = n;
    return 1;
  }
  // Values dropped by a shrink are cleared, so growing again never brings stale values back.
  int32_t keep = n < count ? n : count;
  // Reallocates only when the rounded size changes, then with 16 spare elements: going from 16 to
  // 17 allocates 48 and zeroes 16 to 47. Elements past count are kept zero, which is why growth
  // within the same step clears nothing.
  if (rounded != RoundUp16(count)) {
    uint32_t bytes;
    if (!ByteCount(static_cast<int64_t>(rounded) + 16, sizeof(uintptr_t), &bytes)) return 0;
    uintptr_t* moved = items;
    if (!MemRealloc(bytes, &moved)) return 0;
    items = moved;
    memset(items + keep, 0, sizeof(uintptr_t) * static_cast<size_t>(rounded + 16 - keep));
  } else if (n < count) {
    memset(items + n, 0, sizeof(uintptr_t) * static_cast<size_t>(count - n));
  }
  count = n;
  return 1;
}

int32_t PointerArray::PointerArrayAdd(uintptr_t value) {
  if (count == INT32_MAX || !PointerArrayResize(count + 1)) return -1;
  items[count - 1] = value;
  return count - 1;
}

uintptr_t PointerArray::PointerArrayGet(int32_t index) const {
  // The unsigned comparison also turns away negative indexes.
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(count)) return 0;
  return items[index];
}

uintptr_t PointerArray::PointerArraySet(int32_t index, uintptr_t value) {
  if (static_cast<uint32_t>(index) < static_cast<uint32_t>(count)) items[index] = value;
  return value;
}

int32_t PointerArray::PointerArraySetAt(int32_t index, uintptr_t value) {
  if (index < 0) return 0;
  if (index >= count && (index == INT32_MAX || !PointerArrayResize(index + 1))) return 0;
  items[index] = value;
  return 1;
}

void PointerArray::PointerArrayClearAt(int32_t index) {
  if (static_cast<uint32_t>(index) < static_cast<uint32_t>(count)) items[index] = 0;
}

int32_t PointerArray::PointerArrayInsert(int32_t index, uintptr_t value, int32_t n) {
  if (index < 0 || index > count || n < 0) return 0;
  if (n == 0) return 1;
  if (n > INT32_MAX - count) return 0;
  int32_t oldCount = count;
  if (!PointerArrayResize(count + n)) return 0;
  // The resize may have moved the array, so items is read only now. Inserting two v at index 1 of
  // a, b, c gives a, v, v, b, c.
  memmove(items + index + n, items + index, sizeof(uintptr_t) * static_cast<size_t>(oldCount - index));
  for (int32_t i = 0; i < n; ++i) items[index + i] = value;
  return 1;
}

void PointerArray::PointerArrayRemove(int32_t index, int32_t n) {
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(count) || n <= 0) return;
  if (n > count - index) n = count - index;
  memmove(items + index, items + index + n, sizeof(uintptr_t) * static_cast<size_t>(count - index - n));
  // Keeps the elements past count zero, as PointerArrayResize relies on. The block itself is not
  // shrunk.
  memset(items + count - n, 0, sizeof(uintptr_t) * static_cast<size_t>(n));
  count -= n;
}

int32_t PointerArray::PointerArrayFind(uintptr_t value) const {
  for (int32_t i = 0; i < count; ++i) {
    if (items[i] == value) return i;
  }
  return -1;
}

void PointerArray::PointerArrayFree() {
  if (items != nullptr) MemFree(&items);
  count = 0;
}

// ---- Lists grown in steps of 16 --------------------------------------------------------

int32_t GrowList16(void*** list, int32_t* capacity, int32_t needed) {
  if (needed <= *capacity) return 1;
  if (needed > INT32_MAX - 15) return 0;
  int32_t rounded = RoundUp16(needed);
  uint32_t bytes;
  if (!ByteCount(rounded, sizeof(void*), &bytes)) return 0;
  void** grown = *list;
  if (!MemRealloc(bytes, &grown)) return 0;
  *list = grown;
  *capacity = rounded;
  return 1;
}

// wanted is rounded up, so 17 keeps 32 entries. It must not be below the number in use, as entries
// past the new capacity are lost.
int32_t ShrinkList16(void*** list, int32_t* capacity, int32_t wanted) {
  if (wanted < 0) wanted = 0;
  if (wanted > INT32_MAX - 15) return 0;
  int32_t rounded = RoundUp16(wanted);
  if (rounded == 0) {
    if (*list != nullptr) MemFree(list);
    *capacity = 0;
    return 1;
  }
  uint32_t bytes;
  if (!ByteCount(rounded, sizeof(void*), &bytes)) return 0;
  void** moved = *list;
  if (!MemRealloc(bytes, &moved)) return 0;
  *list = moved;
  *capacity = rounded;
  return 1;
}

void RemoveFromList16(void*** list, int32_t* count, int32_t* capacity, int32_t index) {
  if (index < 0 || index >= *count || *list == nullptr) return;
  void** entries = *list;
  memmove(entries + index, entries + index + 1, sizeof(void*) * static_cast<size_t>(*count - index - 1));
  --*count;
  entries[*count] = nullptr;
  // Gives back one step of 16 per call, and only beyond 16 spare entries: capacity 48 drops to 32
  // at count 31. At count 32 it stays, so adding again needs no allocation.
  if (*capacity - *count > 16) {
    int32_t lowered = *capacity - 16;
    if (lowered <= 0) {
      MemFree(list);
      *capacity = 0;
      return;
    }
    void** moved = entries;
    // A failed shrink keeps the larger list, which is still correct.
    if (MemRealloc(static_cast<uint32_t>(lowered) * sizeof(void*), &moved)) {
      *list = moved;
      *capacity = lowered;
    }
  }
}

}  // namespace korvo
