#include "korvos/files/compression.h"

#include <zlib.h>

#include <typeinfo>

#include "korvos/files/memory.h"

namespace korvo {
namespace {

constexpr uint32_t kInputBatch = 8192;
constexpr uint32_t kDeflateOutput = 8192 + 8192 / 4 + 12;  // 10252: one batch at its worst
constexpr uint32_t kInflateOutput = 8192;
constexpr int32_t kLegacyDestinationSize = 0x7FFFFFF;

// The two batch buffers of a call.
struct Buffers {
  uint8_t* in = nullptr;
  uint8_t* out = nullptr;
  bool Allocate(uint32_t outSize) { return MemAlloc(kInputBatch, &in) && MemAlloc(outSize, &out); }
  ~Buffers() {
    MemFree(&in);
    MemFree(&out);
  }
};

int32_t InitStatus(int r) { return r == Z_MEM_ERROR ? KS_OUT_OF_MEMORY : KS_NO_BUFFER; }

// Reads the next batch of the source into the input buffer; false at the end of the length.
bool NextBatch(CInputFile* source, z_stream& zs, uint8_t* in, int64_t& remaining, int32_t* status) {
  *status = KS_OK;
  if (remaining <= 0) return false;
  uint32_t n = remaining < kInputBatch ? static_cast<uint32_t>(remaining) : kInputBatch;
  *status = source->ReadExact(in, n);
  if (*status != KS_OK) return false;
  zs.next_in = in;
  zs.avail_in = n;
  remaining -= n;
  return true;
}

int32_t Deflate(COutputFile* destination, CInputFile* source, int32_t length, z_stream& zs, Buffers& buffers) {
  int64_t remaining = length == -1 ? source->GetLength() : length;
  for (;;) {
    if (zs.avail_in == 0) {
      int32_t status;
      if (!NextBatch(source, zs, buffers.in, remaining, &status)) {
        if (status != KS_OK) return status;
        break;
      }
    }
    zs.next_out = buffers.out;
    zs.avail_out = kDeflateOutput;
    int r = deflate(&zs, Z_NO_FLUSH);
    uint32_t produced = kDeflateOutput - zs.avail_out;
    if (produced > 0) {
      int32_t status = destination->Write(buffers.out, produced);
      if (status != KS_OK) return status;
    }
    if (r != Z_OK) return KS_NO_BUFFER;
  }
  for (;;) {
    zs.next_out = buffers.out;
    zs.avail_out = kDeflateOutput;
    int r = deflate(&zs, Z_FINISH);
    if (r != Z_OK && r != Z_STREAM_END) return KS_NO_BUFFER;
    uint32_t produced = kDeflateOutput - zs.avail_out;
    if (produced > 0) {
      int32_t status = destination->Write(buffers.out, produced);
      if (status != KS_OK) return status;
    }
    if (r == Z_STREAM_END || produced == 0) return KS_OK;
  }
}

// Where one inflate call writes: straight into a plain memory destination that has room
// (the batch is then committed in place, which spares a copy of all the output), otherwise
// into the output buffer, whose bytes then go through the destination's Write.
struct OutputBatch {
  uint8_t* at;
  uint32_t room;
  bool direct;
};

OutputBatch NextOutput(COutputMemFile* memory, Buffers& buffers) {
  if (memory != nullptr) {
    int64_t free = static_cast<int64_t>(memory->capacity) - (memory->cur - memory->base);
    if (free > 0) return {memory->cur, free < kInflateOutput ? static_cast<uint32_t>(free) : kInflateOutput, true};
  }
  return {buffers.out, kInflateOutput, false};
}

int32_t Commit(COutputFile* destination, COutputMemFile* memory, const OutputBatch& batch, uint32_t produced) {
  if (produced == 0) return KS_OK;
  if (!batch.direct) return destination->Write(batch.at, produced);
  memory->cur += produced;
  int32_t end = static_cast<int32_t>(memory->cur - memory->base);
  if (end > memory->length) memory->length = end;
  return KS_OK;
}

int32_t Inflate(COutputFile* destination, CInputFile* source, int32_t compressedLength, z_stream& zs,
                Buffers& buffers) {
  // Only the library's own memory stream is written in place: a class derived from it may
  // rely on its Write being called.
  COutputMemFile* memory = typeid(*destination) == typeid(COutputMemFile) ? static_cast<COutputMemFile*>(destination) : nullptr;
  int64_t remaining = compressedLength == -1 ? source->GetLength() : compressedLength;
  for (;;) {
    if (zs.avail_in == 0) {
      int32_t status;
      if (!NextBatch(source, zs, buffers.in, remaining, &status)) {
        if (status != KS_OK) return status;
        break;
      }
    }
    OutputBatch batch = NextOutput(memory, buffers);
    zs.next_out = batch.at;
    zs.avail_out = batch.room;
    int r = inflate(&zs, Z_NO_FLUSH);
    if (r != Z_OK && r != Z_STREAM_END) return KS_NO_BUFFER;
    int32_t status = Commit(destination, memory, batch, batch.room - zs.avail_out);
    if (status != KS_OK) return status;
    if (r == Z_STREAM_END) return KS_OK;
  }
  // The input is used up: drain what inflate still holds. A stream that does not reach its
  // end here was cut short, which is a compression error, not a success.
  for (;;) {
    OutputBatch batch = NextOutput(memory, buffers);
    zs.next_out = batch.at;
    zs.avail_out = batch.room;
    int r = inflate(&zs, Z_NO_FLUSH);
    uint32_t produced = batch.room - zs.avail_out;
    int32_t status = Commit(destination, memory, batch, produced);
    if (status != KS_OK) return status;
    if (r == Z_STREAM_END) return KS_OK;
    if ((r != Z_OK && r != Z_BUF_ERROR) || produced == 0) return KS_NO_BUFFER;
  }
}

// Runs a stream operation into a buffered file destination and makes sure its last bytes
// reached the file: a failed final flush is the call's result.
template <class Operation>
int32_t IntoFile(FileHandle destination, Operation operation) {
  COutputBufFile out;
  out.Attach(destination, 4096);
  int32_t status = operation(&out);
  int32_t flushed = out.Flush();
  return status != KS_OK ? status : flushed;
}

}  // namespace

int32_t CompressStream(COutputFile* destination, CInputFile* source, int32_t length, int32_t level) {
  if (destination == nullptr || source == nullptr) return KS_NO_BUFFER;
  if (level == -1) level = Z_DEFAULT_COMPRESSION;
  else if (level < 0) level = 0;
  else if (level > 9) level = 9;
  Buffers buffers;
  if (!buffers.Allocate(kDeflateOutput)) return KS_OUT_OF_MEMORY;
  z_stream zs{};
  int r = deflateInit(&zs, level);
  if (r != Z_OK) return InitStatus(r);
  int32_t status = Deflate(destination, source, length, zs, buffers);
  deflateEnd(&zs);
  return status;
}

int32_t DecompressStream(COutputFile* destination, CInputFile* source, int32_t compressedLength) {
  if (destination == nullptr || source == nullptr) return KS_NO_BUFFER;
  Buffers buffers;
  if (!buffers.Allocate(kInflateOutput)) return KS_OUT_OF_MEMORY;
  z_stream zs{};
  int r = inflateInit(&zs);
  if (r != Z_OK) return InitStatus(r);
  int32_t status = Inflate(destination, source, compressedLength, zs, buffers);
  inflateEnd(&zs);
  return status;
}

int32_t CompressMemToFile(FileHandle destination, const void* source, int32_t length, int32_t level) {
  if (length < 0) return KS_NO_BUFFER;
  CInputMemFile in;
  int32_t status = in.OpenMemory(source, static_cast<uint32_t>(length));
  if (status != KS_OK) return status;
  return IntoFile(destination, [&](COutputFile* out) { return CompressStream(out, &in, length, level); });
}

int32_t CompressFileToFile(FileHandle destination, FileHandle source, int32_t length, int32_t level) {
  CInputBufFile in;
  int32_t status = in.Attach(source);
  if (status != KS_OK) return status;
  status = IntoFile(destination, [&](COutputFile* out) { return CompressStream(out, &in, length, level); });
  in.Detach();
  return status;
}

int32_t DecompressMemToFile(FileHandle destination, const void* source, int32_t compressedLength) {
  if (compressedLength < 0) return KS_NO_BUFFER;
  CInputMemFile in;
  int32_t status = in.OpenMemory(source, static_cast<uint32_t>(compressedLength));
  if (status != KS_OK) return status;
  return IntoFile(destination, [&](COutputFile* out) { return DecompressStream(out, &in, compressedLength); });
}

int32_t DecompressFileToFile(FileHandle destination, FileHandle source, int32_t compressedLength) {
  CInputBufFile in;
  int32_t status = in.Attach(source);
  if (status != KS_OK) return status;
  status = IntoFile(destination, [&](COutputFile* out) { return DecompressStream(out, &in, compressedLength); });
  in.Detach();
  return status;
}

int32_t DecompressFileToMemBounded(void* destination, int32_t capacity, FileHandle source, int32_t compressedLength) {
  CInputBufFile in;
  int32_t status = in.Attach(source);
  if (status != KS_OK) return status;
  COutputMemFile out;
  out.Attach(destination, capacity);
  status = DecompressStream(&out, &in, compressedLength);
  in.Detach();
  return status;
}

int32_t DecompressFileToMem(void* destination, FileHandle source, int32_t compressedLength) {
  return DecompressFileToMemBounded(destination, kLegacyDestinationSize, source, compressedLength);
}

}  // namespace korvo
