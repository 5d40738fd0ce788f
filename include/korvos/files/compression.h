#pragma once
// zlib compression between streams. The compressed form is a plain zlib stream (two-byte
// header, deflate data, Adler-32 trailer) with nothing added, so a reader must know the
// uncompressed length or read until the stream ends.
//
// Statuses: 0; KS_OUT_OF_MEMORY; KS_NO_BUFFER for a compression error (data that is not a
// zlib stream, corrupt or cut short); the read and write statuses of the streams pass through
// unchanged (KS_END_OF_FILE when the source holds less than the length given, KS_STREAM_FULL
// when a decompressed result does not fit a fixed destination).
//
// The handle wrappers read from the handle's current offset and write at the destination's;
// handles stay the caller's and are left where reading and writing took them.
#include <cstdint>

#include "korvos/errors.h"
#include "korvos/export.h"
#include "korvos/files/streams.h"
#include "korvos/types.h"

namespace korvo {

// Compresses `length` bytes of the source (-1: the source's GetLength) at `level` (-1 zlib's
// default; below 0 is 0, above 9 is 9). Reads at most 8192 bytes at a time.
KORVO_API int32_t CompressStream(COutputFile* destination, CInputFile* source, int32_t length, int32_t level);
// Decompresses from at most `compressedLength` bytes of the source (-1: its GetLength) up to
// the end of the zlib stream; input after the end is not read any further.
KORVO_API int32_t DecompressStream(COutputFile* destination, CInputFile* source, int32_t compressedLength);

// A memory source needs its length: a negative one gives KS_NO_BUFFER.
KORVO_API int32_t CompressMemToFile(FileHandle destination, const void* source, int32_t length, int32_t level);
KORVO_API int32_t CompressFileToFile(FileHandle destination, FileHandle source, int32_t length, int32_t level);
KORVO_API int32_t DecompressMemToFile(FileHandle destination, const void* source, int32_t compressedLength);
KORVO_API int32_t DecompressFileToFile(FileHandle destination, FileHandle source, int32_t compressedLength);
// Decompresses into `capacity` bytes at destination; a result that does not fit gives
// KS_STREAM_FULL, and nothing is ever written past destination + capacity.
KORVO_API int32_t DecompressFileToMemBounded(void* destination, int32_t capacity, FileHandle source,
                                             int32_t compressedLength);
// For callers that know the decompressed size: the destination must hold the whole result.
// It is treated as a block of 0x7FFFFFF bytes, so data that decompresses to more than the
// caller's block overruns it. New code uses DecompressFileToMemBounded.
KORVO_API int32_t DecompressFileToMem(void* destination, FileHandle source, int32_t compressedLength);

}  // namespace korvo
