/*
 * Gives readers one interface over two sources, a file read through a buffer and a block of
 * memory. The base class assembles words, dwords, arrays and allocated blocks from the byte and
 * bulk reads of the derived streams. The file stream keeps to a window of the file and reports
 * positions relative to its start, while the handle's pointer runs ahead by the bytes still
 * buffered. Opening or attaching comes before reading, and doing it again first lets go of the
 * previous source. A block from GetBlock goes back to FreeBlock of the same stream, because the
 * two streams obtain blocks differently.
 */
#include <stdlib.h>
#include <string.h>

#include <new>

#include "files/stream_names.h"
#include "korvos/files/memory.h"
#include "korvos/files/streams.h"
#include "platform/system/files.h"

namespace korvo {
namespace {

using namespace platform;

// An inverted range collapses to lo: Clamp(5, 10, 3) raises hi to 10 and returns 10. This matters
// for a window whose length is negative.
int64_t Clamp(int64_t v, int64_t lo, int64_t hi) {
  if (hi < lo) hi = lo;
  return v < lo ? lo : v > hi ? hi : v;
}

// The shifts work on a promoted int, and the cast drops what spills above 16 bits: 0x1234 becomes
// 0x3412.
uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint32_t Swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

}  // namespace

// ---- CInputFile: what every input stream inherits --------------------------------------

CInputFile* CInputFile::Destroy(int32_t flags) {
  // The qualified call runs exactly this class's destructor. Bit 0 of flags decides whether the
  // memory is released too; without it the caller still owns the raw storage.
  this->CInputFile::~CInputFile();
  if (flags & 1) ::operator delete(this);
  return this;
}

void CInputFile::Delete() { Destroy(1); }

// Low byte first: 34 12 gives 0x1234. *value is written only when both bytes arrive, but a first
// byte that was read stays consumed even if the second fails.
int32_t CInputFile::ReadWord(uint16_t* value) {
  uint8_t lo, hi;
  int32_t status = ReadByte(&lo);
  if (status == KS_OK) status = ReadByte(&hi);
  if (status == KS_OK) *value = static_cast<uint16_t>(lo | (hi << 8));
  return status;
}

int32_t CInputFile::ReadDword(uint32_t* value) {
  uint16_t lo, hi;
  int32_t status = ReadWord(&lo);
  if (status == KS_OK) status = ReadWord(&hi);
  // The high half is widened before the shift, since a promoted uint16_t shifted by 16 could
  // overflow a signed int.
  if (status == KS_OK) *value = lo | (static_cast<uint32_t>(hi) << 16);
  return status;
}

int32_t CInputFile::ReadWordBE(uint16_t* value) {
  uint8_t hi, lo;
  int32_t status = ReadByte(&hi);
  if (status == KS_OK) status = ReadByte(&lo);
  if (status == KS_OK) *value = static_cast<uint16_t>(lo | (hi << 8));
  return status;
}

int32_t CInputFile::ReadDwordBE(uint32_t* value) {
  uint16_t hi, lo;
  int32_t status = ReadWordBE(&hi);
  if (status == KS_OK) status = ReadWordBE(&lo);
  if (status == KS_OK) *value = lo | (static_cast<uint32_t>(hi) << 16);
  return status;
}

int32_t CInputFile::ReadLong(int32_t* value) { return ReadDword(reinterpret_cast<uint32_t*>(value)); }
int32_t CInputFile::ReadLongBE(int32_t* value) { return ReadDwordBE(reinterpret_cast<uint32_t*>(value)); }

int32_t CInputFile::ReadWords(uint16_t* values, uint32_t count) {
  // Counts whose byte size does not fit a 32-bit length can never be satisfied.
  if (count > UINT32_MAX / 2) return KS_END_OF_FILE;
  uint32_t transferred = 0;  // derived streams may not accept a null count
  // The bytes land in the array as they are stored, so the values take the machine's own byte
  // order, unlike ReadWord, which assembles them.
  return Read(values, count * 2, &transferred);
}

int32_t CInputFile::ReadDwords(uint32_t* values, uint32_t count) {
  if (count > UINT32_MAX / 4) return KS_END_OF_FILE;
  uint32_t transferred = 0;
  return Read(values, count * 4, &transferred);
}

int32_t CInputFile::ReadLongs(int32_t* values, uint32_t count) {
  return ReadDwords(reinterpret_cast<uint32_t*>(values), count);
}

// Swapping each value after a plain read gives the right result on a little-endian machine. After
// a failed read nothing is swapped, so the array's contents should not be used.
int32_t CInputFile::ReadWordsBE(uint16_t* values, uint32_t count) {
  int32_t status = ReadWords(values, count);
  if (status == KS_OK) {
    for (uint32_t i = 0; i < count; ++i) values[i] = Swap16(values[i]);
  }
  return status;
}

int32_t CInputFile::ReadDwordsBE(uint32_t* values, uint32_t count) {
  int32_t status = ReadDwords(values, count);
  if (status == KS_OK) {
    for (uint32_t i = 0; i < count; ++i) values[i] = Swap32(values[i]);
  }
  return status;
}

int32_t CInputFile::ReadLongsBE(int32_t* values, uint32_t count) {
  return ReadDwordsBE(reinterpret_cast<uint32_t*>(values), count);
}

// Returns a malloc block holding exactly size bytes, or null for a zero size, lack of memory or a
// short stream. Bytes consumed before a failed read are not given back, so the position may have
// moved.
void* CInputFile::GetBlock(uint32_t size) {
  if (size == 0) return nullptr;
  // A size beyond what the stream can still give is refused before anything is allocated.
  int64_t length = GetLength();
  if (length > 0 && static_cast<int64_t>(size) > length - GetPosition()) return nullptr;
  // When the stream cannot tell how much is left, memory grows only as the bytes arrive, so a
  // damaged size costs no more than the data that is really there.
  constexpr uint32_t kStep = 1u << 20;
  uint32_t allocated = length > 0 || size <= kStep ? size : kStep;
  auto* block = static_cast<uint8_t*>(malloc(allocated));
  if (block == nullptr) return nullptr;
  uint32_t done = 0;
  for (;;) {
    if (ReadExact(block + done, allocated - done) != KS_OK) {
      free(block);
      return nullptr;
    }
    done = allocated;
    if (done == size) return block;
    // Doubles until the rest fits: a request of 5 MiB with unknown length goes through 1, 2, 4 and
    // then 5 MiB. Comparing size - done with done also keeps done * 2 from overflowing.
    allocated = size - done > done ? done * 2 : size;
    // The result goes to a second pointer because a failed realloc leaves the old block allocated,
    // and it must still be freed.
    auto* grown = static_cast<uint8_t*>(realloc(block, allocated));
    if (grown == nullptr) {
      free(block);
      return nullptr;
    }
    block = grown;
  }
}

// Pairs with the malloc in GetBlock, so blocks from MemAlloc must not be passed here.
void CInputFile::FreeBlock(void* block) { free(block); }

void DeleteInputFile(CInputFile* stream) {
  if (stream != nullptr) stream->Delete();
}

// ---- CInputBufFile ---------------------------------------------------------------------

CInputBufFile::CInputBufFile()
    : handle(INVALID_FILE_HANDLE), filePos(0), buffer(nullptr), bufPtr(nullptr), bufAvail(0),
      nameW(nullptr), nameA(nullptr), windowStart(0), windowLength(0) {}

CInputBufFile::~CInputBufFile() {
  // An attached handle has no name and stays open for whoever supplied it; a handle opened by name
  // is closed.
  ReleaseHandle();
  MemFree(&buffer);
  bufPtr = nullptr;
  bufAvail = 0;
}

CInputFile* CInputBufFile::Destroy(int32_t flags) {
  this->CInputBufFile::~CInputBufFile();
  if (flags & 1) ::operator delete(this);
  return this;
}

// Closes the handle when the stream owns it (it holds a name) and forgets the names.
void CInputBufFile::ReleaseHandle() {
  if ((nameA != nullptr || nameW != nullptr) && handle != INVALID_FILE_HANDLE) CloseFile(handle);
  handle = INVALID_FILE_HANDLE;
  streams::FreeName(&nameA);
  streams::FreeName(&nameW);
}

uint32_t CInputBufFile::RawRead(void* to, uint32_t size) {
  uint32_t got = 0;
  if (!ReadFile(handle, to, size, &got)) return 0;  // a refused read counts as nothing read
  return got;
}

// Bytes left in the window from filePos; only meaningful when windowLength is not 0.
int64_t CInputBufFile::WindowRest() const {
  return static_cast<int64_t>(windowStart) + windowLength - filePos;
}

// Takes a handle without owning it, since no name is set. Attached at offset 100 of a 1000-byte
// file, the stream has windowStart 100 and windowLength 900, so it reports position 0 and length
// 900. An invalid handle just leaves the stream without a source.
int32_t CInputBufFile::Attach(FileHandle newHandle) {
  ReleaseHandle();
  windowStart = windowLength = 0;
  if (newHandle == INVALID_FILE_HANDLE) return KS_OK;
  if (buffer == nullptr && !MemAlloc(kBufferSize, &buffer)) return KS_OUT_OF_MEMORY;
  handle = newHandle;
  int64_t current = SetFilePointer(handle, 0, 1);
  int64_t end = SetFilePointer(handle, 0, 2);
  if (current < 0) current = 0;
  // Finding the end moved the pointer; reading has to start where the caller left it.
  SetFilePointer(handle, current, 0);
  windowStart = filePos = static_cast<int32_t>(Clamp(current, 0, INT32_MAX));
  // The window covers what lies between the handle's offset and the end of the file, so that
  // the length agrees with the positions, which count from the attach point.
  windowLength = static_cast<int32_t>(Clamp(end - current, 0, INT32_MAX));
  bufPtr = buffer;
  bufAvail = 0;
  return KS_OK;
}

// The window is taken as given and not compared with the file's size. A length of 0 switches off
// the window checks in ReadExact, so reading is then bounded by the file itself.
int32_t CInputBufFile::AttachRange(FileHandle newHandle, int32_t start, int32_t length) {
  ReleaseHandle();
  windowStart = start;
  windowLength = length;
  if (newHandle == INVALID_FILE_HANDLE) return KS_OK;
  // The buffer is allocated once and kept for later attaches. On failure the handle has not been
  // stored yet, so it remains the caller's to close.
  if (buffer == nullptr && !MemAlloc(kBufferSize, &buffer)) return KS_OUT_OF_MEMORY;
  handle = newHandle;
  filePos = start;
  SetFilePointer(handle, start, 0);
  bufPtr = buffer;
  bufAvail = 0;
  return KS_OK;
}

template <class Name>
int32_t CInputBufFile::OpenNamed(const Name* fileName, bool range, int32_t start, int32_t length) {
  ReleaseHandle();
  FileHandle opened;
  if constexpr (sizeof(Name) == 1) {
    opened = CreateFileA(fileName, kAccessRead, kShareRead, kOpenExisting);
  } else {
    opened = CreateFileW(fileName, kAccessRead, kShareRead, kOpenExisting);
  }
  if (opened == INVALID_FILE_HANDLE) return KS_OPEN_FAILED;
  int32_t status = range ? AttachRange(opened, start, length) : Attach(opened);
  // No name is set at this point, so the stream would not close the handle by itself and both
  // error paths have to do it.
  if (status != KS_OK) {
    CloseFile(opened);
    handle = INVALID_FILE_HANDLE;
    return status;
  }
  // The name comes last because it marks the handle as owned, and because Attach and AttachRange
  // start with ReleaseHandle, which would free a name stored earlier.
  Name* copy = streams::CopyName(fileName);
  if (copy == nullptr) {
    CloseFile(opened);
    handle = INVALID_FILE_HANDLE;
    return KS_OUT_OF_MEMORY;
  }
  if constexpr (sizeof(Name) == 1) {
    nameA = copy;
  } else {
    nameW = copy;
  }
  return KS_OK;
}

int32_t CInputBufFile::Open(const char* fileName) { return OpenNamed(fileName, false, 0, 0); }
int32_t CInputBufFile::Open(const char16_t* fileName) { return OpenNamed(fileName, false, 0, 0); }
int32_t CInputBufFile::OpenRange(const char* fileName, int32_t start, int32_t length) {
  return OpenNamed(fileName, true, start, length);
}
int32_t CInputBufFile::OpenRange(const char16_t* fileName, int32_t start, int32_t length) {
  return OpenNamed(fileName, true, start, length);
}

// Delivers size bytes in up to three stages: what is buffered, whole buffers read directly, then a
// refill for the rest. With 10 bytes buffered, a small request for 30 copies 10, refills and
// copies 20. Throughout, the handle's pointer equals filePos + bufAvail. At the end of the data
// the bytes that exist are still copied and counted in filePos.
int32_t CInputBufFile::ReadExact(void* to, uint32_t size) {
  if (size == 0) return KS_OK;
  if (buffer == nullptr) return KS_NO_BUFFER;
  auto* out = static_cast<uint8_t*>(to);
  if (bufAvail >= size) {
    memcpy(out, bufPtr, size);
    bufPtr += size;
    bufAvail -= size;
    filePos += static_cast<int32_t>(size);
    return KS_OK;
  }
  if (bufAvail > 0) {
    memcpy(out, bufPtr, bufAvail);
    out += bufAvail;
    size -= bufAvail;
    filePos += static_cast<int32_t>(bufAvail);
    bufPtr += bufAvail;
    bufAvail = 0;
  }
  // Large requests go straight into the caller's memory. The buffer then no longer holds
  // the bytes just before the position, so nothing of it counts as consumed any more.
  while (size >= kBufferSize) {
    bufPtr = buffer;
    uint32_t chunk = kBufferSize;
    if (windowLength != 0) {
      int64_t rest = WindowRest();
      if (rest <= 0) return KS_END_OF_FILE;
      if (rest < chunk) chunk = static_cast<uint32_t>(rest);
    }
    uint32_t got = RawRead(out, chunk);
    filePos += static_cast<int32_t>(got);
    out += got;
    size -= got;
    // A chunk cut short by the window or by the file is taken as the end, since at least a full
    // buffer was still wanted.
    if (got < kBufferSize) return KS_END_OF_FILE;
  }
  if (size == 0) return KS_OK;
  uint32_t refill = kBufferSize;
  if (windowLength != 0) {
    int64_t rest = WindowRest();
    if (rest <= 0) return KS_END_OF_FILE;
    // Capping the refill at the window keeps bytes beyond it out of the buffer, so the fast paths
    // need no window check of their own.
    if (rest < refill) refill = static_cast<uint32_t>(rest);
  }
  bufAvail = RawRead(buffer, refill);
  bufPtr = buffer;
  uint32_t take = bufAvail < size ? bufAvail : size;
  memcpy(out, bufPtr, take);
  bufPtr += take;
  bufAvail -= take;
  filePos += static_cast<int32_t>(take);
  return take == size ? KS_OK : KS_END_OF_FILE;
}

int32_t CInputBufFile::Read(void* to, uint32_t size, uint32_t* transferred) {
  int32_t before = filePos;
  int32_t status = ReadExact(to, size);
  // filePos advances only by bytes delivered, so the difference is right for a partial read as
  // well.
  if (transferred != nullptr) *transferred = static_cast<uint32_t>(filePos - before);
  return status;
}

int32_t CInputBufFile::ReadByte(uint8_t* value) {
  if (bufAvail >= 1) {
    *value = *bufPtr++;
    --bufAvail;
    ++filePos;
    return KS_OK;
  }
  return ReadExact(value, 1);
}

int32_t CInputBufFile::GetPosition() { return filePos - windowStart; }
int32_t CInputBufFile::GetLength() { return windowLength; }

// Returns the new position relative to the window, or -1 if the handle cannot be moved. Targets
// are clamped to the window: with start 100 and length 50, Seek(-10, 2) goes to offset 140 and
// returns 40, and Seek(80, 0) stops at 150 and returns 50.
int32_t CInputBufFile::Seek(int32_t offset, int32_t origin) {
  if (origin == 1) {
    if (offset == 0) return GetPosition();
    // Short moves inside the buffer adjust filePos and bufAvail by opposite amounts, so the
    // handle's pointer stays correct without a system call.
    if (offset > 0 && static_cast<uint32_t>(offset) <= bufAvail) {
      bufPtr += offset;
      bufAvail -= static_cast<uint32_t>(offset);
      filePos += offset;
      return GetPosition();
    }
    // bufPtr - buffer is the number of consumed bytes still held, which is how far back a move can
    // go. Negating in 64 bits keeps INT32_MIN from overflowing.
    if (offset < 0 && -static_cast<int64_t>(offset) <= bufPtr - buffer) {
      bufPtr += offset;
      bufAvail += static_cast<uint32_t>(-static_cast<int64_t>(offset));
      filePos += offset;
      return GetPosition();
    }
  }
  int64_t target;
  switch (origin) {
    case 0: target = static_cast<int64_t>(windowStart) + offset; break;
    case 1: target = static_cast<int64_t>(filePos) + offset; break;
    case 2: target = static_cast<int64_t>(windowStart) + windowLength + offset; break;
    default: target = windowStart; break;
  }
  // The buffered bytes belong to the old position and must not be served after the move.
  bufAvail = 0;
  bufPtr = buffer;
  target = Clamp(target, windowStart, static_cast<int64_t>(windowStart) + windowLength);
  target = Clamp(target, 0, INT32_MAX);
  if (handle != INVALID_FILE_HANDLE) {
    int64_t moved = SetFilePointer(handle, target, 0);
    if (moved < 0) return -1;
    target = moved;
  }
  filePos = static_cast<int32_t>(Clamp(target, 0, INT32_MAX));
  return filePos - windowStart;
}

FileHandle CInputBufFile::Detach() {
  if (handle == INVALID_FILE_HANDLE) return INVALID_FILE_HANDLE;
  // The pointer is ahead by the unread buffered bytes, so it is moved back to where the stream's
  // reader really stopped.
  SetFilePointer(handle, filePos, 0);
  bufPtr = buffer;
  bufAvail = 0;
  FileHandle detached = handle;
  handle = INVALID_FILE_HANDLE;
  // Dropping the names gives up ownership: the caller now has to close the handle. The buffer
  // stays for a later attach.
  streams::FreeName(&nameA);
  streams::FreeName(&nameW);
  return detached;
}

const char* CInputBufFile::GetFileNameA() {
  // Converted on first request and cached. This happens only if the other name exists, so asking
  // an attached stream for its name cannot turn it into the owner of the handle. The stream frees
  // the string along with its other names.
  if (nameA == nullptr && nameW != nullptr) nameA = streams::AnsiNameWithWide(nameW);
  return nameA;
}

const char16_t* CInputBufFile::GetFileNameW() {
  if (nameW == nullptr && nameA != nullptr) nameW = streams::WideName(nameA);
  return nameW;
}

CInputBufFile* NewInputBufFile() { return new (std::nothrow) CInputBufFile; }

// ---- CInputMemFile ---------------------------------------------------------------------

CInputMemFile::CInputMemFile() : base(nullptr), cur(nullptr), pos(0), remaining(0), owned(0) {}

CInputMemFile::~CInputMemFile() { ReleaseMemory(); }

CInputFile* CInputMemFile::Destroy(int32_t flags) {
  this->CInputMemFile::~CInputMemFile();
  if (flags & 1) ::operator delete(this);
  return this;
}

void CInputMemFile::ReleaseMemory() {
  // Memory given to OpenMemory is borrowed and left alone; memory from CreateBuffer is freed here.
  if (owned) free(base);
  base = cur = nullptr;
  pos = 0;
  remaining = 0;
  owned = 0;
}

// Reads straight from the caller's memory without copying it, so that memory has to outlive its
// use by the stream. Sizes above INT32_MAX are refused because positions are signed 32-bit values.
int32_t CInputMemFile::OpenMemory(const void* pointer, uint32_t size) {
  ReleaseMemory();
  if (pointer == nullptr && size != 0) return KS_NO_BUFFER;
  if (size > INT32_MAX) return KS_OUT_OF_MEMORY;
  base = cur = static_cast<uint8_t*>(const_cast<void*>(pointer));
  remaining = size;
  return KS_OK;
}

int32_t CInputMemFile::CreateBuffer(uint32_t size) {
  ReleaseMemory();
  if (size > INT32_MAX) return KS_OUT_OF_MEMORY;
  // malloc(0) may return null, which would look like a lack of memory, so at least one byte is
  // requested. The contents start uninitialized.
  base = static_cast<uint8_t*>(malloc(size != 0 ? size : 1));
  if (base == nullptr) return KS_OUT_OF_MEMORY;
  cur = base;
  remaining = size;
  owned = 1;
  return KS_OK;
}

// Keeps cur equal to base + pos, and pos + remaining equal to the total length. A request past the
// end copies what is left and then reports the end.
int32_t CInputMemFile::ReadExact(void* to, uint32_t size) {
  if (size == 0) return KS_OK;
  uint32_t take = size < remaining ? size : remaining;
  if (take > 0) memcpy(to, cur, take);
  cur += take;
  pos += static_cast<int32_t>(take);
  remaining -= take;
  return take == size ? KS_OK : KS_END_OF_FILE;
}

int32_t CInputMemFile::Read(void* to, uint32_t size, uint32_t* transferred) {
  int32_t before = pos;
  int32_t status = ReadExact(to, size);
  if (transferred != nullptr) *transferred = static_cast<uint32_t>(pos - before);
  return status;
}

int32_t CInputMemFile::ReadByte(uint8_t* value) {
  if (remaining == 0) return KS_END_OF_FILE;
  *value = *cur++;
  ++pos;
  --remaining;
  return KS_OK;
}

int32_t CInputMemFile::GetPosition() { return pos; }
int32_t CInputMemFile::GetLength() { return static_cast<int32_t>(static_cast<int64_t>(pos) + remaining); }

// Clamps to the data: at position 4 of 10 bytes, Seek(20, 1) returns 10 and leaves remaining at 0.
// An unknown origin keeps the position.
int32_t CInputMemFile::Seek(int32_t offset, int32_t origin) {
  int64_t length = static_cast<int64_t>(pos) + remaining;
  int64_t target;
  switch (origin) {
    case 0: target = offset; break;
    case 1: target = static_cast<int64_t>(pos) + offset; break;
    case 2: target = length + offset; break;
    default: target = pos; break;
  }
  target = Clamp(target, 0, length);
  pos = static_cast<int32_t>(target);
  remaining = static_cast<uint32_t>(length - target);
  cur = base + target;
  return pos;
}

int32_t CInputMemFile::Attach(FileHandle) { return KS_OK; }
FileHandle CInputMemFile::Detach() { return INVALID_FILE_HANDLE; }

// Hands out a pointer into the stream's own memory and steps over the block. It stays valid only
// as long as that memory does, and a size beyond what remains returns null without moving.
void* CInputMemFile::GetBlock(uint32_t size) {
  if (size == 0 || size > remaining) return nullptr;
  void* block = cur;
  Seek(static_cast<int32_t>(size), 1);
  return block;
}

// Blocks here are not separate allocations, so there is nothing to free.
void CInputMemFile::FreeBlock(void*) {}
const char* CInputMemFile::GetFileNameA() { return nullptr; }
const char16_t* CInputMemFile::GetFileNameW() { return nullptr; }

CInputMemFile* NewInputMemFile() { return new (std::nothrow) CInputMemFile; }

}  // namespace korvo
