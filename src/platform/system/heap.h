#pragma once
// Heap blocks that remember the exact size they were asked for, so that a block's usable size
// is the size the caller requested and not whatever the C heap rounded it to.
#include <cstddef>
#include <cstdint>

namespace korvo::platform {

// Null on failure. A zero size gives a valid, empty block.
void* HeapAllocBlock(size_t size, bool zeroed);
// Resizes a block from HeapAllocBlock (null allocates). Null on failure; the old block is
// then untouched and still owned by the caller.
void* HeapReallocBlock(void* block, size_t size);
void HeapFreeBlock(void* block);
// The size the block was last allocated or resized to; 0 for null.
size_t HeapBlockSize(const void* block);
// Returns unused heap memory to the system.
void HeapCompact();

// Test hooks: the next `count` allocation attempts (alloc or realloc) fail as if the heap
// were exhausted; and the number of compactions done so far.
void FailNextHeapAllocations(int32_t count);
int64_t HeapCompactionCount();

}  // namespace korvo::platform
