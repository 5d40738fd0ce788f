#pragma once
// The library's memory-block allocator. Long-lived buffers of the library (stream buffers,
// surface pixels, container storage) come from here, and blocks handed to a host through the
// library's interfaces are released with MemFree. An allocation that fails compacts the heap
// once and tries again once before it reports the failure.
#include <cstdint>

#include "korvos/export.h"

namespace korvo {

// 1 on success with *block set; 0 on failure with *block null. Blocks of size 0 are valid.
KORVO_API int32_t MemAlloc(uint32_t size, void** block);
// As MemAlloc, with every byte of the block zero.
KORVO_API int32_t MemAllocZero(uint32_t size, void** block);
// Frees a non-null *block and sets *block to null.
KORVO_API void MemFree(void** block);
// Frees a block given by value (null does nothing). Kept apart from MemFree(void**) by name
// because a pointer to a pointer converts silently to void*.
KORVO_API void MemFreeBlock(void* block);
// Resizes *block (a null *block allocates). 1 on success with *block replaced; 0 on failure
// with *block left as it was and still valid.
KORVO_API int32_t MemRealloc(uint32_t size, void** block);
// The exact size the block was allocated or resized to; 0 for null.
KORVO_API uint32_t MemSize(const void* block);
// Returns unused heap memory to the system.
KORVO_API void MemCompact();
// A global counter for hosts: MemLock adds 1, MemUnlock takes 1 off while it is above 0 and
// then compacts the heap. Nothing in the library reads it.
KORVO_API void MemLock();
KORVO_API void MemUnlock();
KORVO_API int32_t MemLockCount();

// Typed conveniences for the pointer-to-pointer forms.
template <class T>
inline int32_t MemAlloc(uint32_t size, T** block) {
  void* p = nullptr;
  int32_t ok = MemAlloc(size, &p);
  *block = static_cast<T*>(p);
  return ok;
}
template <class T>
inline int32_t MemAllocZero(uint32_t size, T** block) {
  void* p = nullptr;
  int32_t ok = MemAllocZero(size, &p);
  *block = static_cast<T*>(p);
  return ok;
}
template <class T>
inline void MemFree(T** block) {
  void* p = *block;
  MemFree(&p);
  *block = nullptr;
}
template <class T>
inline int32_t MemRealloc(uint32_t size, T** block) {
  void* p = *block;
  int32_t ok = MemRealloc(size, &p);
  *block = static_cast<T*>(p);
  return ok;
}

}  // namespace korvo
