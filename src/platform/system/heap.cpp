/*
 * Puts a 16-byte header in front of each C heap block and hands out the address just after it.
 * Every later call steps back from that address to find the header, so a block must come from this
 * layer and be freed through it. Allocation and resizing share a countdown of forced failures.
 */
#include "platform/system/heap.h"

#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

namespace korvo::platform {
namespace {

// The header keeps the C heap's 16-byte alignment for the caller's bytes.
struct alignas(16) BlockHeader {
  uint64_t size;
  uint64_t reserved;
};
static_assert(sizeof(BlockHeader) == 16);

std::atomic<int32_t> g_failures{0};
std::atomic<int64_t> g_compactions{0};

// Uses up one forced failure if there is one. After a count of 2, two attempts fail and the third
// reaches the heap; the exchange keeps threads from using the same one twice.
bool InjectedFailure() {
  int32_t n = g_failures.load(std::memory_order_relaxed);
  while (n > 0) {
    if (g_failures.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return true;
  }
  return false;
}

BlockHeader* HeaderOf(const void* block) {
  return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) -
                                        sizeof(BlockHeader));
}

}  // namespace

void* HeapAllocBlock(size_t size, bool zeroed) {
  // The size test keeps the sum with the header from wrapping round to a tiny allocation.
  if (InjectedFailure() || size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  void* raw = zeroed ? calloc(1, sizeof(BlockHeader) + size) : malloc(sizeof(BlockHeader) + size);
  if (raw == nullptr) return nullptr;
  auto* header = static_cast<BlockHeader*>(raw);
  header->size = size;
  header->reserved = 0;
  return header + 1;
}

void* HeapReallocBlock(void* block, size_t size) {
  // Delegating before InjectedFailure runs here makes a null block cost one forced failure, not
  // two.
  if (block == nullptr) return HeapAllocBlock(size, false);
  if (InjectedFailure() || size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  void* raw = realloc(HeaderOf(block), sizeof(BlockHeader) + size);
  if (raw == nullptr) return nullptr;
  auto* header = static_cast<BlockHeader*>(raw);
  header->size = size;
  return header + 1;
}

void HeapFreeBlock(void* block) {
  if (block != nullptr) free(HeaderOf(block));
}

size_t HeapBlockSize(const void* block) {
  return block == nullptr ? 0 : static_cast<size_t>(HeaderOf(block)->size);
}

void HeapCompact() {
  g_compactions.fetch_add(1, std::memory_order_relaxed);
  malloc_trim(0);
}

void FailNextHeapAllocations(int32_t count) { g_failures.store(count < 0 ? 0 : count); }

int64_t HeapCompactionCount() { return g_compactions.load(); }

}  // namespace korvo::platform
