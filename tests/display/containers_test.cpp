/*
 * Checks three growable containers: HandleTable, which threads a used list and a free list through
 * one slot array, PointerArray, and the List16 functions working on a caller's list and capacity.
 * V makes distinct pointer values from integers, Forward and Backward read a table through its
 * cursor calls, and ExpectConsistent follows the slot links directly, so the two views check each
 * other. Allocation failures are armed through platform::FailNextHeapAllocations, a setting
 * outside the containers, so the failure tests set it back to 0 before they go on.
 */
#include "korvos/display/containers.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "korvos/files/memory.h"
#include "platform/system/heap.h"

namespace korvo {
namespace {

// The containers hold these as plain values and nothing here dereferences them, so small integers
// serve. V(0) is a null pointer, yet it can be stored and listed like the others.
void* V(uintptr_t n) { return reinterpret_cast<void*>(n); }

// Values in list order, walking forwards with HandleTableNext.
std::vector<uintptr_t> Forward(HandleTable& t) {
  std::vector<uintptr_t> out;
  // The cursor is a handle. Each HandleTableNext call returns the value at the cursor and moves
  // the cursor on, with 0 marking the end. The limit of 1000 values turns a looped list into a
  // failed comparison instead of a hang.
  int32_t cursor = t.usedHead;
  while (cursor != 0 && out.size() < 1000) out.push_back(reinterpret_cast<uintptr_t>(t.HandleTableNext(&cursor)));
  return out;
}

std::vector<uintptr_t> Backward(HandleTable& t) {
  std::vector<uintptr_t> out;
  // The same walk from the other end: it follows the previous links, so a link broken in one
  // direction shows up as a difference from Forward.
  int32_t cursor = t.usedTail;
  while (cursor != 0 && out.size() < 1000) out.push_back(reinterpret_cast<uintptr_t>(t.HandleTablePrev(&cursor)));
  return out;
}

// Walks both lists and checks that every slot but 0 is on exactly one of them and that the
// counters agree.
void ExpectConsistent(const HandleTable& t) {
  // A table without slots has no links to follow, and its capacity has to say so.
  if (t.slots == nullptr) {
    EXPECT_EQ(t.capacity, 0);
    return;
  }
  // One counter per slot, shared by both walks. A slot met twice, through a loop or by being on
  // both lists, fails the seen check at the second visit, which also ends the walk.
  std::vector<int> seen(t.capacity, 0);
  int used = 0, free = 0;
  // prev trails one step behind h and starts at 0, so the first used slot must have 0 as its
  // previous link.
  for (int32_t h = t.usedHead, prev = 0; h != 0; prev = h, h = t.slots[h].next) {
    ASSERT_GT(h, 0);
    ASSERT_LT(h, t.capacity);
    ASSERT_EQ(seen[h]++, 0);
    EXPECT_EQ(t.slots[h].previous, prev);
    EXPECT_TRUE(t.slots[h].inUse);
    if (t.slots[h].next == 0) {
      EXPECT_EQ(t.usedTail, h);
    }
    ++used;
  }
  // The previous link is checked on the used list but not here; a free slot has to have a good
  // next link and a cleared inUse.
  for (int32_t h = t.freeHead; h != 0; h = t.slots[h].next) {
    ASSERT_GT(h, 0);
    ASSERT_LT(h, t.capacity);
    ASSERT_EQ(seen[h]++, 0);
    EXPECT_FALSE(t.slots[h].inUse);
    if (t.slots[h].next == 0) {
      EXPECT_EQ(t.freeTail, h);
    }
    ++free;
  }
  // Slot 0 stands for no handle and is on neither list, so a table of 32 slots must account for
  // 31.
  EXPECT_EQ(used + free, t.capacity - 1);
  EXPECT_EQ(free, t.freeCount);
}

// Pins the byte offsets for a 64-bit target. The fields up to growBy lie four bytes apart, while
// slots is at 32, a multiple of the 8 bytes its pointer needs. Reordering or resizing a field
// fails here.
TEST(HandleTable, RecordLayoutIsFixed) {
  EXPECT_EQ(offsetof(HandleTable, freeHead), 0u);
  EXPECT_EQ(offsetof(HandleTable, usedHead), 4u);
  EXPECT_EQ(offsetof(HandleTable, freeTail), 8u);
  EXPECT_EQ(offsetof(HandleTable, usedTail), 12u);
  EXPECT_EQ(offsetof(HandleTable, capacity), 16u);
  EXPECT_EQ(offsetof(HandleTable, freeCount), 20u);
  EXPECT_EQ(offsetof(HandleTable, growBy), 24u);
  EXPECT_EQ(offsetof(HandleTable, slots), 32u);
  EXPECT_EQ(offsetof(HandleSlot, previous), 0u);
  EXPECT_EQ(offsetof(HandleSlot, next), 4u);
  EXPECT_EQ(offsetof(HandleSlot, value), 8u);
  EXPECT_EQ(offsetof(HandleSlot, inUse), 16u);
  EXPECT_EQ(offsetof(PointerArray, items), sizeof(void*));
}

TEST(HandleTable, FirstHandleIsOneAndThe32ndInsertionGrows) {
  HandleTable t;
  t.HandleTableInit();
  EXPECT_EQ(t.growBy, 32);
  // The first allocation brings 32 slots, of which 31 can be handed out, so these appends use it
  // up and get the handles 1 to 31 in order.
  for (uintptr_t i = 1; i <= 31; ++i) EXPECT_EQ(t.HandleTableAppend(V(i)), static_cast<int32_t>(i));
  EXPECT_EQ(t.capacity, 32);
  EXPECT_EQ(t.freeHead, 0);
  EXPECT_EQ(t.HandleTableAppend(V(32)), 32);
  EXPECT_EQ(t.capacity, 64);
  // After growth 63 of the 64 slots are usable and 32 are taken, which leaves 31.
  EXPECT_EQ(t.freeCount, 31);
  ExpectConsistent(t);
  std::vector<uintptr_t> expected;
  for (uintptr_t i = 1; i <= 32; ++i) expected.push_back(i);
  EXPECT_EQ(Forward(t), expected);
  // Freeing resets the lists and counters but keeps the growth step, as the checks below show.
  t.HandleTableFree();
  EXPECT_EQ(t.slots, nullptr);
  EXPECT_EQ(t.capacity, 0);
  EXPECT_EQ(t.freeCount, 0);
  EXPECT_EQ(t.usedHead, 0);
  EXPECT_EQ(t.growBy, 32);
}

// A removed slot joins the end of the free list, so a stale handle stays invalid for as long as
// other free slots remain.
TEST(HandleTable, RemovedSlotIsReusedLast) {
  HandleTable t;
  t.HandleTableInit();
  int32_t a = t.HandleTableAppend(V(10));
  t.HandleTableAppend(V(20));
  EXPECT_EQ(t.HandleTableRemove(a), 1);
  EXPECT_EQ(t.HandleTableRemove(a), 0);  // already free
  EXPECT_EQ(t.HandleTableGet(a), nullptr);
  // Slots 3..31 are handed out before the removed slot 1 comes back.
  for (int32_t expect = 3; expect <= 31; ++expect) EXPECT_EQ(t.HandleTableAppend(V(1)), expect);
  // Slots 2 to 31 are taken by now and slot 1 is the last free one, so it is handed out again
  // without growing the table.
  EXPECT_EQ(t.HandleTableAppend(V(99)), a);
  EXPECT_EQ(t.capacity, 32);
  ExpectConsistent(t);
  t.HandleTableFree();
}

// Handles follow the order of insertion and not the position in the list: b is 1, d is 2, the
// prepended value gets 3, c is 4 and the value 15 gets 5.
TEST(HandleTable, InsertionPlacesAndMoves) {
  HandleTable t;
  t.HandleTableInit();
  int32_t b = t.HandleTableAppend(V(2));
  int32_t d = t.HandleTableAppend(V(4));
  t.HandleTablePrepend(V(1));
  int32_t c = t.HandleTableInsertAfter(b, V(3));
  t.HandleTableInsertBefore(b, V(15));
  t.HandleTableInsertAfter(0, V(0));        // 0: at the start
  t.HandleTableInsertAfter(1000, V(5));     // beyond the capacity: at the end
  t.HandleTableInsertBefore(0, V(6));       // before nothing: at the end
  EXPECT_EQ(Forward(t), (std::vector<uintptr_t>{0, 1, 15, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Backward(t), (std::vector<uintptr_t>{6, 5, 4, 3, 2, 15, 1, 0}));
  // Moving after 0 puts d at the front, the same meaning that 0 has for HandleTableInsertAfter.
  t.HandleTableMove(d, 0);
  t.HandleTableMove(b, c);  // b after c
  EXPECT_EQ(Forward(t), (std::vector<uintptr_t>{4, 0, 1, 15, 3, 2, 5, 6}));
  // Moving a slot after the current tail has to update usedTail as well; ExpectConsistent below
  // checks that it names the last slot.
  t.HandleTableMove(c, t.usedTail);
  EXPECT_EQ(Forward(t), (std::vector<uintptr_t>{4, 0, 1, 15, 2, 5, 6, 3}));
  // The value 15 still has handle 5 after the moves, because a move relinks slots and leaves the
  // handles alone.
  EXPECT_EQ(t.HandleTableFind(V(15)), 5);
  EXPECT_EQ(t.HandleTableFind(V(77)), 0);
  ExpectConsistent(t);
  // A free handle is not a place to insert at.
  t.HandleTableRemove(b);
  EXPECT_EQ(t.HandleTableInsertAfter(b, V(8)), 0);
  EXPECT_EQ(t.HandleTableInsertBefore(b, V(8)), 0);
  EXPECT_EQ(t.HandleTableInsertAfter(-3, V(8)), 0);
  ExpectConsistent(t);
  t.HandleTableFree();
}

TEST(HandleTable, IterationSurvivesRemovingTheReturnedSlot) {
  HandleTable t;
  t.HandleTableInit();
  for (uintptr_t i = 1; i <= 6; ++i) t.HandleTableAppend(V(i));
  std::vector<uintptr_t> visited;
  int32_t cursor = t.usedHead;
  while (cursor != 0) {
    // HandleTableNext steps the cursor past the slot before returning, so the handle has to be
    // saved first if the loop may remove it. Removing it afterwards does not disturb the cursor,
    // which already names the next slot.
    int32_t current = cursor;
    uintptr_t v = reinterpret_cast<uintptr_t>(t.HandleTableNext(&cursor));
    visited.push_back(v);
    if (v % 2 == 0) t.HandleTableRemove(current);
  }
  EXPECT_EQ(visited, (std::vector<uintptr_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Forward(t), (std::vector<uintptr_t>{1, 3, 5}));
  ExpectConsistent(t);
  t.HandleTableFree();
}

TEST(HandleTable, BadHandlesAreIgnored) {
  HandleTable t;
  t.HandleTableInit();
  // Nothing allocated yet.
  EXPECT_EQ(t.HandleTableGet(1), nullptr);
  EXPECT_EQ(t.HandleTableRemove(1), 0);
  int32_t cursor = 5;
  EXPECT_EQ(t.HandleTableNext(&cursor), nullptr);
  EXPECT_EQ(cursor, 0);  // a bad cursor ends the loop instead of spinning
  t.HandleTableAppend(V(1));
  // With one value stored, 2 and 31 are free slots inside the table, 32 is the first index past
  // its end, 0 means no handle, and -1 and 100000 lie far outside.
  for (int32_t bad : {-1, 0, 2, 31, 32, 100000}) {
    SCOPED_TRACE(bad);
    cursor = bad;
    EXPECT_EQ(t.HandleTablePrev(&cursor), nullptr);
    EXPECT_EQ(cursor, 0);
    EXPECT_EQ(t.HandleTableRemove(bad), 0);
    // The results of these two calls are not looked at; the Forward check after the loop shows
    // that they left the list alone.
    t.HandleTableMove(bad, 0);
    t.HandleTableSet(bad, V(9));
  }
  EXPECT_EQ(t.HandleTableGet(0), nullptr);
  EXPECT_EQ(t.HandleTableGet(32), nullptr);
  EXPECT_EQ(Forward(t), (std::vector<uintptr_t>{1}));
  ExpectConsistent(t);
  t.HandleTableFree();
}

TEST(HandleTable, GrowthFailureLeavesTableUnchanged) {
  HandleTable t;
  t.HandleTableInit();
  platform::FailNextHeapAllocations(2);  // the attempt and its retry after compaction
  // The slots are allocated by the first insertion, not by HandleTableInit, so this failure has to
  // leave slots null.
  EXPECT_EQ(t.HandleTableAppend(V(1)), 0);
  EXPECT_EQ(t.slots, nullptr);
  // Uses up all 31 free slots, so that the next reserve or insertion must allocate.
  for (uintptr_t i = 1; i <= 31; ++i) t.HandleTableAppend(V(i));
  HandleSlot* before = t.slots;
  platform::FailNextHeapAllocations(2);
  EXPECT_EQ(t.HandleTableReserve(), 0);
  platform::FailNextHeapAllocations(2);
  EXPECT_EQ(t.HandleTablePrepend(V(50)), 0);
  // Disarms whatever failures were not used up, so that they cannot reach later allocations.
  platform::FailNextHeapAllocations(0);
  EXPECT_EQ(t.slots, before);
  EXPECT_EQ(t.capacity, 32);
  EXPECT_EQ(Forward(t).size(), 31u);
  ExpectConsistent(t);
  t.HandleTableFree();
}

TEST(HandleTable, TinyGrowStepStillGrows) {
  HandleTable t;
  t.HandleTableInit();
  // A step of 1 taken literally would give a first block holding slot 0 alone, with no handle to
  // return.
  EXPECT_EQ(t.HandleTableSetGrowBy(1), 1);
  for (uintptr_t i = 1; i <= 5; ++i) EXPECT_EQ(t.HandleTableAppend(V(i)), static_cast<int32_t>(i));
  // A step of 0 must not stop insertions either: the sixth value still gets handle 6.
  t.HandleTableSetGrowBy(0);
  EXPECT_EQ(t.HandleTableAppend(V(6)), 6);
  ExpectConsistent(t);
  EXPECT_EQ(Forward(t), (std::vector<uintptr_t>{1, 2, 3, 4, 5, 6}));
  t.HandleTableFree();
}

std::vector<uintptr_t> Items(const PointerArray& a) {
  return std::vector<uintptr_t>(a.items, a.items + a.count);
}

TEST(PointerArray, AllocationFollowsSteps16) {
  PointerArray a;
  a.PointerArrayInit();
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a.items, nullptr);
  // The first block is the rounded size with no spare, so 1 and 16 values both fit in 16; the
  // spare values appear when an existing block has to grow.
  ASSERT_EQ(a.PointerArrayResize(1), 1);
  EXPECT_EQ(MemSize(a.items), 16 * sizeof(uintptr_t));
  ASSERT_EQ(a.PointerArrayResize(16), 1);
  EXPECT_EQ(MemSize(a.items), 16 * sizeof(uintptr_t));
  ASSERT_EQ(a.PointerArrayResize(17), 1);
  EXPECT_EQ(MemSize(a.items), 48 * sizeof(uintptr_t));  // 32 rounded + 16 spare
  EXPECT_EQ(Items(a), std::vector<uintptr_t>(17, 0));
  ASSERT_EQ(a.PointerArrayResize(0), 1);
  EXPECT_EQ(a.items, nullptr);
  EXPECT_EQ(a.PointerArrayResize(-1), 0);
}

TEST(PointerArray, InsertRemoveAndFind) {
  PointerArray a;
  a.PointerArrayInit();
  EXPECT_EQ(a.PointerArrayAdd(0xA), 0);
  EXPECT_EQ(a.PointerArrayAdd(0xB), 1);
  // The arguments are index, value and number of copies, so this puts three sevens in front of the
  // two values.
  ASSERT_EQ(a.PointerArrayInsert(0, 7, 3), 1);
  EXPECT_EQ(Items(a), (std::vector<uintptr_t>{7, 7, 7, 0xA, 0xB}));
  EXPECT_EQ(a.PointerArrayInsert(6, 1, 1), 0);  // beyond the count
  ASSERT_EQ(a.PointerArrayInsert(5, 0xC, 1), 1);  // at the end
  EXPECT_EQ(a.PointerArrayFind(0xA), 3);
  EXPECT_EQ(a.PointerArrayFind(0xD), -1);
  // Removes two values from index 1 on. Six values become four, and the places 4 and 5 checked
  // below lie past the count but inside the block still held.
  a.PointerArrayRemove(1, 2);
  EXPECT_EQ(Items(a), (std::vector<uintptr_t>{7, 0xA, 0xB, 0xC}));
  EXPECT_EQ(a.items[4], 0u);  // the vacated values are cleared
  EXPECT_EQ(a.items[5], 0u);
  a.PointerArrayRemove(2, 100);  // clipped to the count
  EXPECT_EQ(Items(a), (std::vector<uintptr_t>{7, 0xA}));
  a.PointerArrayRemove(2, 1);  // at the count: ignored
  EXPECT_EQ(a.count, 2);
  a.PointerArrayFree();
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a.items, nullptr);
}

TEST(PointerArray, IndexedAccessIsBounded) {
  PointerArray a;
  a.PointerArrayInit();
  EXPECT_EQ(a.PointerArrayGet(0), 0u);
  EXPECT_EQ(a.PointerArraySetAt(-1, 5), 0);
  ASSERT_EQ(a.PointerArraySetAt(20, 5), 1);  // grows to 21 values
  EXPECT_EQ(a.count, 21);
  EXPECT_EQ(a.PointerArrayGet(20), 5u);
  EXPECT_EQ(a.PointerArrayAt(20), 5u);
  EXPECT_EQ(a.PointerArrayGet(21), 0u);
  EXPECT_EQ(a.PointerArrayGet(-1), 0u);
  // An index past the count still returns the value passed in, but nothing is stored and the array
  // does not grow, unlike PointerArraySetAt.
  EXPECT_EQ(a.PointerArraySet(21, 9), 9u);
  EXPECT_EQ(a.count, 21);
  EXPECT_EQ(a.PointerArraySet(3, 9), 9u);
  EXPECT_EQ(a.PointerArrayGet(3), 9u);
  a.PointerArrayClearAt(3);
  a.PointerArrayClearAt(-5);
  a.PointerArrayClearAt(21);
  EXPECT_EQ(a.PointerArrayGet(3), 0u);
  // Shrinking drops values for good: growing again shows zeros.
  ASSERT_EQ(a.PointerArrayResize(2), 1);
  // The count goes from 21 to 2 and back, so index 20, which held 5, must now read as 0.
  ASSERT_EQ(a.PointerArrayResize(21), 1);
  EXPECT_EQ(a.PointerArrayGet(20), 0u);
  a.PointerArrayFree();
}

TEST(PointerArray, FailedGrowthLeavesArrayUnchanged) {
  PointerArray a;
  a.PointerArrayInit();
  // Sixteen values fill the first block exactly, so the next addition needs memory.
  for (uintptr_t i = 0; i < 16; ++i) a.PointerArrayAdd(i);
  uintptr_t* before = a.items;
  platform::FailNextHeapAllocations(2);
  // Failure is -1 because 0 is a valid index; PointerArrayInsert returns a success flag and
  // reports failure as 0.
  EXPECT_EQ(a.PointerArrayAdd(99), -1);
  platform::FailNextHeapAllocations(2);
  EXPECT_EQ(a.PointerArrayInsert(0, 1, 1), 0);
  platform::FailNextHeapAllocations(0);
  EXPECT_EQ(a.items, before);
  EXPECT_EQ(a.count, 16);
  EXPECT_EQ(a.PointerArrayGet(15), 15u);
  a.PointerArrayFree();
}

TEST(List16, GrowShrinkAndRemove) {
  void** list = nullptr;
  int32_t capacity = 0;
  ASSERT_EQ(GrowList16(&list, &capacity, 16), 1);
  EXPECT_EQ(capacity, 16);  // a multiple of 16 rounds to itself
  EXPECT_EQ(MemSize(list), 16 * sizeof(void*));
  ASSERT_EQ(GrowList16(&list, &capacity, 10), 1);  // already large enough
  EXPECT_EQ(capacity, 16);
  ASSERT_EQ(GrowList16(&list, &capacity, 40), 1);
  EXPECT_EQ(capacity, 48);

  void** before = list;
  platform::FailNextHeapAllocations(2);
  EXPECT_EQ(GrowList16(&list, &capacity, 100), 0);
  EXPECT_EQ(list, before);
  EXPECT_EQ(capacity, 48);  // the capacity still describes the list actually held
  platform::FailNextHeapAllocations(0);

  int32_t count = 33;
  for (int32_t i = 0; i < count; ++i) list[i] = V(static_cast<uintptr_t>(i));
  RemoveFromList16(&list, &count, &capacity, 0);
  EXPECT_EQ(count, 32);
  EXPECT_EQ(capacity, 48);  // exactly 16 unused: no shrink
  EXPECT_EQ(list[0], V(1));
  // Index 31 holds V(32), the last value. Removing it leaves 31 of 48 in use, and 17 unused places
  // are enough to shrink the block to 32.
  RemoveFromList16(&list, &count, &capacity, 31);
  EXPECT_EQ(count, 31);
  EXPECT_EQ(capacity, 32);
  EXPECT_EQ(list[30], V(31));
  RemoveFromList16(&list, &count, &capacity, 31);  // outside the count
  EXPECT_EQ(count, 31);

  // 17 rounds up to 32, which is the present capacity, so the call succeeds with no change.
  ASSERT_EQ(ShrinkList16(&list, &capacity, 17), 1);
  EXPECT_EQ(capacity, 32);
  ASSERT_EQ(ShrinkList16(&list, &capacity, 0), 1);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(capacity, 0);

  ASSERT_EQ(GrowList16(&list, &capacity, 1), 1);
  count = 1;
  list[0] = V(5);
  // Emptying the list leaves 16 unused places, which is not above the limit for shrinking, so the
  // block stays and has to be freed by the caller.
  RemoveFromList16(&list, &count, &capacity, 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(capacity, 16);
  MemFree(&list);
}

}  // namespace
}  // namespace korvo
