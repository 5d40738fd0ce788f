/*
 * Allocates, resizes and frees heap blocks for the streams, compacting the heap and trying once
 * more when a request fails, and returns 1 for success and 0 for failure.
 */
#include "korvos/files/memory.h"

#include "platform/system/heap.h"

namespace korvo {
namespace {

int32_t g_lockCount = 0;

void* AllocWithRetry(uint32_t size, bool zeroed) {
  void* p = platform::HeapAllocBlock(size, zeroed);
  if (p == nullptr) {
    platform::HeapCompact();
    p = platform::HeapAllocBlock(size, zeroed);
  }
  return p;
}

}  // namespace

int32_t MemAlloc(uint32_t size, void** block) {
  *block = AllocWithRetry(size, false);
  return *block != nullptr ? 1 : 0;
}

int32_t MemAllocZero(uint32_t size, void** block) {
  *block = AllocWithRetry(size, true);
  return *block != nullptr ? 1 : 0;
}

// Clearing the caller's pointer makes a second call on the same variable harmless.
void MemFree(void** block) {
  if (block == nullptr || *block == nullptr) return;
  platform::HeapFreeBlock(*block);
  *block = nullptr;
}

void MemFreeBlock(void* block) { platform::HeapFreeBlock(block); }

// On failure *block is untouched, so the old memory is still valid and still has to be freed.
int32_t MemRealloc(uint32_t size, void** block) {
  void* p = platform::HeapReallocBlock(*block, size);
  if (p == nullptr) {
    platform::HeapCompact();
    p = platform::HeapReallocBlock(*block, size);
    if (p == nullptr) return 0;
  }
  *block = p;
  return 1;
}

uint32_t MemSize(const void* block) { return static_cast<uint32_t>(platform::HeapBlockSize(block)); }

void MemCompact() { platform::HeapCompact(); }

void MemLock() { ++g_lockCount; }

void MemUnlock() {
  // An unmatched unlock leaves the count at 0; the heap is compacted either way.
  if (g_lockCount > 0) --g_lockCount;
  platform::HeapCompact();
}

int32_t MemLockCount() { return g_lockCount; }

}  // namespace korvo
