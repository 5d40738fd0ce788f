#pragma once
// Functions on native file handles (POSIX descriptors here, -1 for none). Names are the file
// system's bytes in the ANSI forms and UTF-16 in the Unicode forms. Only regular files open.
#include <cstdint>

#include "korvos/errors.h"
#include "korvos/export.h"
#include "korvos/types.h"

namespace korvo {

// FileOpen flags: exactly 1 opens for writing only, unshared; exactly 2 for reading and
// writing; anything else for reading. Except for 1, sharing comes from the bits: 0x10 none,
// else 0x40 read and write, else 0x20 none, else read.
constexpr uint32_t FILE_OPEN_WRITE = 1;
constexpr uint32_t FILE_OPEN_READ_WRITE = 2;
constexpr uint32_t FILE_SHARE_NONE_BIT = 0x10;
constexpr uint32_t FILE_SHARE_NONE_LOW_BIT = 0x20;
constexpr uint32_t FILE_SHARE_ALL_BIT = 0x40;

KORVO_API int32_t FileClose(FileHandle handle);  // 1 on success
// Creates or empties a file for reading and writing, unshared; -1 on failure.
KORVO_API FileHandle FileCreate(const char* name);
KORVO_API FileHandle FileCreate(const char16_t* name);
// 1 when a directory search for the name finds a match (so wildcards match), else 0.
KORVO_API int32_t FileExists(const char* name);
KORVO_API int32_t FileExists(const char16_t* name);
// Opens an existing file; -1 on failure.
KORVO_API FileHandle FileOpen(const char* name, uint32_t flags);
KORVO_API FileHandle FileOpen(const char16_t* name, uint32_t flags);
// The size of the file (the file pointer is kept), -1 on failure.
KORVO_API int32_t FileGetLength(FileHandle handle);
KORVO_API int32_t FileGetPosition(FileHandle handle);
// 0, KS_READ_ERROR when the system refused the read, KS_END_OF_FILE for a short read.
KORVO_API int32_t FileRead(FileHandle handle, void* buffer, uint32_t size);
// Bytes read, or 0xFFFFFFFF when the read failed.
KORVO_API uint32_t FileReadCount(FileHandle handle, void* buffer, uint32_t size);
// A 4-byte (or 2-byte) little-endian length n and n bytes, into a new MemAlloc block that
// the caller frees with MemFree. FileReadString16 adds a zero terminator. On failure *block
// is null: KS_OUT_OF_MEMORY, the prefix's FileRead status, or KS_END_OF_FILE (also when the
// file holds fewer than n bytes after the prefix, which is found before allocating).
KORVO_API int32_t FileReadBlock32(FileHandle handle, void** block);
KORVO_API int32_t FileReadBlock16(FileHandle handle, void** block);
KORVO_API int32_t FileReadString16(FileHandle handle, char** text);
// The new offset, -1 on failure.
KORVO_API int32_t FileSeekBegin(FileHandle handle, int32_t offset);
KORVO_API int32_t FileSeekCurrent(FileHandle handle, int32_t offset);
KORVO_API int32_t FileSeekEnd(FileHandle handle, int32_t offset);
// 0, KS_DISK_FULL (the disk is full, or fewer bytes were written), KS_WRITE_ERROR.
KORVO_API int32_t FileWrite(FileHandle handle, const void* buffer, uint32_t size);

}  // namespace korvo
