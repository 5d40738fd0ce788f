/*
 * Tests the heap block calls for exact sizes, kept contents, allocation failure and the lock
 * counter. Failure is staged by telling the platform heap how many coming allocations to refuse,
 * and its compaction counter then shows whether a retry took place. That counter and the lock
 * count outlive a single test, so the checks work from starting values read beforehand.
 */
#include "korvos/files/memory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/system/heap.h"

namespace korvo {
namespace {

class MemoryBlocks : public ::testing::Test {
 protected:
  // Drops refusals a test left unused, so that they cannot fail an allocation in the next one.
  void TearDown() override { platform::FailNextHeapAllocations(0); }
};

TEST_F(MemoryBlocks, SizesAreExact) {
  for (uint32_t size : {0u, 1u, 7u, 513u, 4096u, 100000u}) {
    SCOPED_TRACE(size);
    void* p = nullptr;
    ASSERT_EQ(MemAlloc(size, &p), 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MemSize(p), size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    ASSERT_EQ(MemRealloc(size + 10, &p), 1);
    EXPECT_EQ(MemSize(p), size + 10);
    MemFree(&p);
    EXPECT_EQ(p, nullptr);
  }
  EXPECT_EQ(MemSize(nullptr), 0u);
  void* none = nullptr;
  MemFree(&none);  // nothing to free
  MemFreeBlock(nullptr);
}

TEST_F(MemoryBlocks, ZeroedAndReallocatedContentsSurvive) {
  uint8_t* p = nullptr;
  ASSERT_EQ(MemAllocZero(300, &p), 1);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(p[i], 0);
  for (int i = 0; i < 300; ++i) p[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(MemRealloc(100000, &p), 1);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(p[i], static_cast<uint8_t>(i));
  // Shrinking keeps the first ten bytes, of which index 9 is the last.
  ASSERT_EQ(MemRealloc(10, &p), 1);
  EXPECT_EQ(p[9], 9);
  MemFreeBlock(p);

  void* fresh = nullptr;
  ASSERT_EQ(MemRealloc(20, &fresh), 1);  // a null block is allocated
  EXPECT_EQ(MemSize(fresh), 20u);
  MemFree(&fresh);
}

TEST_F(MemoryBlocks, FailureCompactsOnceAndRetriesOnce) {
  int64_t compactions = platform::HeapCompactionCount();
  void* p = reinterpret_cast<void*>(1);
  platform::FailNextHeapAllocations(1);  // the first attempt fails, the retry succeeds
  ASSERT_EQ(MemAlloc(64, &p), 1);
  EXPECT_EQ(platform::HeapCompactionCount(), compactions + 1);

  platform::FailNextHeapAllocations(2);  // both attempts fail
  void* q = reinterpret_cast<void*>(1);
  EXPECT_EQ(MemAllocZero(64, &q), 0);
  EXPECT_EQ(q, nullptr);
  // Both refusals belong to one request: it fails, compacts, fails again and gives up, which adds
  // one compaction, not two.
  EXPECT_EQ(platform::HeapCompactionCount(), compactions + 2);

  std::memset(p, 0x5A, 64);
  void* before = p;
  platform::FailNextHeapAllocations(2);
  EXPECT_EQ(MemRealloc(1 << 20, &p), 0);
  EXPECT_EQ(p, before);  // the old block stays valid and unchanged
  EXPECT_EQ(MemSize(p), 64u);
  EXPECT_EQ(static_cast<uint8_t*>(p)[63], 0x5A);
  EXPECT_EQ(platform::HeapCompactionCount(), compactions + 3);

  platform::FailNextHeapAllocations(1);
  EXPECT_EQ(MemRealloc(128, &p), 1);
  EXPECT_EQ(static_cast<uint8_t*>(p)[63], 0x5A);
  MemFree(&p);
}

TEST_F(MemoryBlocks, LockCounterStopsAtZeroAndUnlockCompacts) {
  int32_t start = MemLockCount();
  MemLock();
  MemLock();
  EXPECT_EQ(MemLockCount(), start + 2);
  int64_t compactions = platform::HeapCompactionCount();
  MemUnlock();
  MemUnlock();
  EXPECT_EQ(MemLockCount(), start);
  EXPECT_EQ(platform::HeapCompactionCount(), compactions + 2);
  // From a start of 0 this is one unlock too many: the counter stays at 0, yet the heap is still
  // compacted, so the sum below is 2 + 1 + 1 = 4.
  for (int i = 0; i < start + 1; ++i) MemUnlock();
  EXPECT_EQ(MemLockCount(), 0);
  MemCompact();
  EXPECT_EQ(platform::HeapCompactionCount(), compactions + 3 + start + 1);
}

}  // namespace
}  // namespace korvo
