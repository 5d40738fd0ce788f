#pragma once
// The library's list containers. Hosts construct them in their own memory, so the field order
// below is part of the interface.
//
// HandleTable: a slot table whose entries are reached by stable integer handles and kept in
// list order. Handle 0 means "none" and slot 0 is never handed out. Used slots form a doubly
// linked list (iteration order); free slots form a second list from which insertions take
// the head and to whose tail removed slots go.
//
// PointerArray: a growable array of pointer-sized values whose allocation holds the count
// rounded up to a multiple of 16 values (plus 16 spare values once it has been reallocated).
//
// Allocation failures leave a container as it was; bad handles and indexes are ignored.
#include <cstdint>

#include "korvos/export.h"

namespace korvo {

struct HandleSlot {
  int32_t previous;  // previous used slot in list order, 0 at the start
  int32_t next;      // next slot of the list this slot is on, 0 at the end
  void* value;
  int32_t inUse;
};

struct KORVO_API HandleTable {
  int32_t freeHead;   // first free slot, 0 when none
  int32_t usedHead;   // first used slot (iteration starts here), 0 when empty
  int32_t freeTail;
  int32_t usedTail;
  int32_t capacity;   // slots allocated, slot 0 included
  int32_t freeCount;  // slots on the free list
  int32_t growBy;     // slots added per growth
  HandleSlot* slots;

  // Empties the record (without freeing anything) with growBy 32, and returns it.
  HandleTable* HandleTableInit();
  // 1 when a free slot exists or could be made, 0 on allocation failure.
  int32_t HandleTableReserve();
  // The new handle, 0 on allocation failure.
  int32_t HandleTableAppend(void* value);
  int32_t HandleTablePrepend(void* value);
  // After `handle`; 0 inserts at the start and a handle at or beyond the capacity appends.
  // A free or negative handle inserts nothing and gives 0.
  int32_t HandleTableInsertAfter(int32_t handle, void* value);
  // Before `handle`; 0 or a handle at or beyond the capacity appends. A free or negative
  // handle inserts nothing and gives 0.
  int32_t HandleTableInsertBefore(int32_t handle, void* value);
  // 1 when a used slot was removed; 0 for a bad or free handle.
  int32_t HandleTableRemove(int32_t handle);
  // The first handle in list order holding the value, 0 when none.
  int32_t HandleTableFind(void* value);
  // The value at *cursor, moving *cursor to the next (or previous) handle, 0 at the end.
  // A bad cursor gives null and sets *cursor to 0, so a loop over it ends. Removing the slot
  // just returned is allowed: the cursor already names its neighbour.
  void* HandleTableNext(int32_t* cursor);
  void* HandleTablePrev(int32_t* cursor);
  // The value of a slot, null outside 1..capacity-1.
  void* HandleTableGet(int32_t handle);
  void HandleTableSet(int32_t handle, void* value);
  // Moves a used slot after `after` (0: to the front).
  void HandleTableMove(int32_t handle, int32_t after);
  // Frees the slots; every field but growBy becomes 0.
  void HandleTableFree();
  int32_t HandleTableSetGrowBy(int32_t n);

 private:
  int32_t TakeFreeSlot(void* value);
  void LinkUsedAfter(int32_t slot, int32_t after);
  void UnlinkUsed(int32_t slot);
  bool IsUsed(int32_t handle) const;
};

struct KORVO_API PointerArray {
  int32_t count;
  uintptr_t* items;

  PointerArray* PointerArrayInit();
  // Sets the count to n (0 frees the items). 1, or 0 on allocation failure or a negative n.
  int32_t PointerArrayResize(int32_t n);
  // Index of the appended value, -1 on failure.
  int32_t PointerArrayAdd(uintptr_t value);
  // 0 when index >= count (taken unsigned).
  uintptr_t PointerArrayGet(int32_t index) const;
  // No bounds check: the caller keeps index below count.
  uintptr_t PointerArrayAt(int32_t index) const { return items[index]; }
  // Returns value; an index >= count (unsigned) stores nothing.
  uintptr_t PointerArraySet(int32_t index, uintptr_t value);
  // Stores value, growing the array to index + 1 when needed. 1, or 0 for a negative index or
  // a failed growth.
  int32_t PointerArraySetAt(int32_t index, uintptr_t value);
  void PointerArrayClearAt(int32_t index);
  // Opens n slots at index, each holding value. 1, or 0 when index > count or growth failed.
  int32_t PointerArrayInsert(int32_t index, uintptr_t value, int32_t n);
  // Removes n values at index (clipped to the count); ignored when index >= count.
  void PointerArrayRemove(int32_t index, int32_t n);
  // First index holding value, -1 when none.
  int32_t PointerArrayFind(uintptr_t value) const;
  void PointerArrayFree();
};
static_assert(sizeof(PointerArray) == 2 * sizeof(void*));

// Pointer lists with a separately kept capacity (in entries), grown and shrunk in steps of 16.
// GrowList16: 1 when *capacity >= needed already or the list was reallocated to needed
// rounded up to a multiple of 16; 0 on failure, with the list and *capacity unchanged.
KORVO_API int32_t GrowList16(void*** list, int32_t* capacity, int32_t needed);
// Reallocates the list to `wanted` rounded up to a multiple of 16 entries (0 frees it).
// 1 on success; 0 on failure, with the list and *capacity unchanged.
KORVO_API int32_t ShrinkList16(void*** list, int32_t* capacity, int32_t wanted);
// Removes the entry at index, closing the gap; when more than 16 entries are then unused the
// capacity drops by 16 (the list is freed when it reaches 0). An index outside the count is
// ignored.
KORVO_API void RemoveFromList16(void*** list, int32_t* count, int32_t* capacity, int32_t index);

}  // namespace korvo
