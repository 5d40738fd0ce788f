#pragma once
// The image bank of an application: six tables of reference-counted entries addressed by
// 1-based identifiers. Table 0 holds images in the application's display format, table 1
// sounds, tables 2 and 3 the collision and top-edge masks of an image and table 4 its driver
// texture (all three under the image's identifier), table 5 fonts. The bank belongs to its
// AppContext and is used by one thread at a time.
#include <cstddef>
#include <cstdint>

#include "korvos/display/app_context.h"
#include "korvos/files/bank_records.h"
#include "korvos/surfaces/format.h"
#include "korvos/surfaces/palette.h"
#include "korvos/surfaces/surface.h"

namespace korvo {

constexpr int32_t kBankTables = 6;
constexpr int32_t BANK_IMAGES = 0;
constexpr int32_t BANK_SOUNDS = 1;
constexpr int32_t BANK_MASKS = 2;
constexpr int32_t BANK_TOP_MASKS = 3;
constexpr int32_t BANK_TEXTURES = 4;
constexpr int32_t BANK_FONTS = 5;

// A table block: this header, then `capacity` entry pointers (pointer i belongs to
// identifier i + 1; null = free). Capacity grows in steps of 256.
struct BankTable {
  uint32_t count;     // highest identifier ever stored
  uint32_t capacity;
  uint32_t flags;     // BANK_TABLE_LOCKED
  uint32_t zero;
  BankEntryHeader** Entries() { return reinterpret_cast<BankEntryHeader**>(this + 1); }
};
static_assert(sizeof(BankTable) == 16);
constexpr uint32_t BANK_TABLE_LOCKED = 0x1;
constexpr uint32_t kBankTableStep = 256;

// BankAddEntry and BankSetEntry option: zero the whole new entry.
constexpr int32_t BANK_ZERO = 0x40;

// The driver-texture record of table 4: the texture backend belongs to the entry and is
// deleted when the entry goes. It holds a live object, so only the texture cache of this
// process makes these entries; they never come from stored bytes.
struct TextureEntry {
  BankEntryHeader entry;
  uint32_t kind;  // 1
  uint32_t flags; // bit 0: locked, never purged
  cSurfaceImplementation* texture;
  uint32_t lastUseTime;
  uint32_t lastUseFrame;
  uint32_t reserved[2];
};
static_assert(sizeof(TextureEntry) == 16 + 32);

// --- generic table functions ---

// Null for a null context, table >= 6, identifier 0, a missing table or an identifier above
// the count (and for a free identifier).
KORVO_API BankEntryHeader* BankGetEntry(AppContext* app, int32_t table, int32_t id);
KORVO_API int32_t BankGetCount(AppContext* app, int32_t table);
// Frees every entry and the table (table 0 first frees tables 2, 3 and 4). Returns 0.
KORVO_API int32_t BankFreeTable(AppContext* app, int32_t table);
// The lock bit is stored only; the lock counter is BankLockCount. Both return 0.
KORVO_API int32_t BankLockTable(AppContext* app, int32_t table);
KORVO_API int32_t BankUnlockTable(AppContext* app, int32_t table);
KORVO_API int32_t BankLockCount();
KORVO_API int32_t BankCompact();

// A new entry of headerSize (at least 16) + dataSize bytes; with a source, headerSize +
// dataSize bytes are copied from it. The new entry's header always states its real sizes
// and one reference, whatever a source says; an image source (table 0) must describe an
// image the bank can show (see ImageEntryValid). Returns the lowest free identifier, 0 on
// failure (nothing stored changes).
KORVO_API int32_t BankAddEntry(AppContext* app, int32_t table, uint32_t headerSize, uint32_t dataSize,
                               int32_t option, const void* source);
// Replaces (or creates) the entry of an identifier, keeping the reference count of the entry
// it replaces (0 for a new one). Returns the identifier, 0 on failure (the old entry stays).
KORVO_API int32_t BankSetEntry(AppContext* app, int32_t table, int32_t id, uint32_t headerSize, uint32_t dataSize,
                               int32_t option, const void* source);
// New reference count; 0 when the entry is missing.
KORVO_API int32_t BankAddRef(AppContext* app, int32_t table, int32_t id);
// New reference count (0 when the entry was freed or is already free); -1 for invalid
// arguments. The count of the table never falls.
KORVO_API int32_t BankRelease(AppContext* app, int32_t table, int32_t id);
// The identifier of another entry with the same checksum, sizes and bytes after the 16-byte
// header; 0 when none.
KORVO_API int32_t BankFindDuplicate(AppContext* app, int32_t table, const BankEntryHeader* entry);

// The bank's checksum of the bytes after the 16-byte header that it covers: the image header
// and data of an image, the face record of a font.
KORVO_API uint32_t BankChecksum(const BankEntryHeader* entry, int32_t table);

// --- images ---

// AddImage flags.
constexpr uint32_t AI_FORMAT = 0x000F;  // source DisplayFormat; 0 = the application's
constexpr uint32_t AI_MASK = 0x0010;    // 16-colour sources: a transparency mask follows
constexpr uint32_t AI_SHARE = 0x0020;   // return an equal stored image instead of a new one
constexpr uint32_t AI_RUNS = 0x0080;    // store in transparent runs (with data, without alpha)
constexpr uint32_t AI_PACKED = 0x0700;  // source packed as rows; (flags >> 8) & 7 = element flags
constexpr uint32_t AI_ALPHA = 0x1000;   // an alpha plane follows the source pixels
constexpr uint32_t AI_RUNBLOCK = 0x4000; // the source pixels are already run-encoded

struct ImageInfo {
  uint32_t checksum;
  uint32_t references;
  uint32_t dataSize;
  int16_t width, height;
  uint8_t displayFormat;
  uint8_t flags;
  uint8_t zero[2];
  int16_t hotSpotX, hotSpotY, actionX, actionY;
  uint32_t transparentColour;
};
static_assert(sizeof(ImageInfo) == 32);

// Adds an image converted into the application's format. Width and height are the low 16
// bits of the arguments, the points int16. data (dataBytes long) holds the source pixels as
// the flags describe them; null data makes a zeroed image. palette: colours of an 8-bit
// source (a 256-entry palette of version 0x300), or null. Returns the identifier, 0 on
// failure (then nothing stored changed).
KORVO_API int32_t AddImage(AppContext* app, int32_t width, int32_t height, int32_t hotSpotX, int32_t hotSpotY,
                           int32_t actionX, int32_t actionY, RGBColour transparent, uint32_t flags, const void* data,
                           size_t dataBytes, const LogPalette* palette);
// The points record: hot spot x, y and action point x, y as int16 at offsets 20, 22, 24, 26.
struct ImagePoints {
  uint8_t reserved[20];
  int16_t hotSpotX, hotSpotY, actionX, actionY;
};
static_assert(sizeof(ImagePoints) == 28);
// Adds the image of a packed bitmap (dibBytes long: header, colour table or masks, pixels;
// with AI_ALPHA then an alpha plane at the offset DibImageSize gives). Accepted bitmaps are
// those of cDIBSurface. Returns the identifier, 0 for a refused bitmap or on failure.
KORVO_API int32_t AddImageFromDIB(AppContext* app, const ImagePoints* points, const void* dib, size_t dibBytes,
                                  RGBColour transparent, uint32_t flags);
// The shared form: transparent colour 0 and AI_SHARE.
KORVO_API int32_t AddImageFromDIBShared(AppContext* app, const ImagePoints* points, const void* dib,
                                        size_t dibBytes);

KORVO_API int32_t GetImageInfo(AppContext* app, int32_t id, ImageInfo* info);
KORVO_API int32_t GetTransformedImageInfo(AppContext* app, int32_t id, float angle, float scaleX, float scaleY,
                                          ImageInfo* info);
// Remaining references; at 0 the masks and texture of the identifier go too; -1 for invalid
// arguments.
KORVO_API int32_t DeleteImage(AppContext* app, int32_t id);
KORVO_API int32_t AddRefImage(AppContext* app, int32_t id);
KORVO_API int32_t ReleaseImageMasks(AppContext* app, int32_t id);
KORVO_API int32_t ReleaseImageTexture(AppContext* app, int32_t id);

// Bytes of an image's pixels in the display format flags & 0xF, plus its alpha plane with
// AI_ALPHA; 0 for a format without a depth or a size beyond 31 bits.
KORVO_API int32_t GetImageDataSize(int32_t width, int32_t height, uint32_t flags);
// Describes a packed bitmap of a display format (15, 16 and 32 bits as 24). With out, writes
// the 40-byte header and the colour table (the application palette for DF_8BIT, the
// built-in palette of the format otherwise). Returns 40 + image bytes + (4 << bits) kept to
// 16 bits.
KORVO_API int32_t DescribeDIB(AppContext* app, int32_t format, int32_t width, int32_t height, BitmapInfoHeader* out);
// With out null: the packed bitmap's size. Otherwise writes header, colours and the image
// into out (which must hold that size); 1 on success, 0 otherwise.
KORVO_API int32_t GetImageDIB(AppContext* app, int32_t id, int32_t format, BitmapInfoHeader* out);
KORVO_API int32_t IsImageTransparent(AppContext* app, int32_t id);
// Fills an uncompressed 8- to 32-bit packed bitmap (8 bits: pixels after a 1024-byte colour
// table) of dibBytes bytes with a colour; nothing for other bitmaps.
KORVO_API void FillDIB(void* dib, size_t dibBytes, RGBColour colour);
// Moves an 8-bit packed bitmap (1024-byte colour table) onto the application palette:
// through table when given, else by nearest colours; then the colour table receives the
// application palette. Nothing unless the bitmap has 8 bits and the application a palette.
KORVO_API void RemapDIBToApp(void* dib, size_t dibBytes, AppContext* app, const uint8_t* table);

// The image views and export of bank images.
KORVO_API int32_t GetImageSurface(AppContext* app, int32_t id, cGfxSurface* surface, int32_t mode);
KORVO_API int32_t ReleaseImageSurface(cGfxSurface* surface);
// Bytes written (or needed, with destination null); 0 for a missing image.
KORVO_API size_t ExportImage(AppContext* app, int32_t id, int32_t packing, uint8_t* destination);

// Whether an image entry of dataSize bytes is one the bank can show in the application's
// format: its header size, sizes, format and (when run-encoded) its block all agree.
KORVO_API bool ImageEntryValid(const AppContext* app, const BankEntryHeader* entry);

// --- fonts ---

constexpr int32_t kFaceNameLength = 32;
struct LogFontA {
  int32_t height, width, escapement, orientation, weight;
  uint8_t italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily;
  char faceName[kFaceNameLength];
};
static_assert(sizeof(LogFontA) == 60);
struct LogFontW {
  int32_t height, width, escapement, orientation, weight;
  uint8_t italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily;
  char16_t faceName[kFaceNameLength];
};
static_assert(sizeof(LogFontW) == 92);

struct FontInfoA {
  uint32_t checksum, references, dataSize;
  LogFontA font;
};
static_assert(sizeof(FontInfoA) == 72);
struct FontInfoW {
  uint32_t checksum, references, dataSize;
  LogFontW font;
};
static_assert(sizeof(FontInfoW) == 104);

#pragma pack(push, 1)
struct FontRecord16 {
  int16_t height, width, escapement, orientation, weight;
  uint8_t italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily;
  char faceName[kFaceNameLength];
};
#pragma pack(pop)
static_assert(sizeof(FontRecord16) == 50);

// The font entry of table 5: header 112, no data.
struct FontEntry {
  BankEntryHeader entry;
  uint32_t zero;
  LogFontW font;
};
static_assert(sizeof(FontEntry) == 112);

constexpr uint32_t AF_SHARE = 0x100;

// Identifier (16 bits), 0 on failure.
KORVO_API int32_t AddFontW(AppContext* app, uint32_t flags, const FontInfoW* info, uintptr_t, uintptr_t);
KORVO_API int32_t AddFontA(AppContext* app, uint32_t flags, const FontInfoA* info, uintptr_t, uintptr_t);
KORVO_API int32_t DeleteFont(AppContext* app, int32_t id);
KORVO_API int32_t AddRefFont(AppContext* app, int32_t id);
KORVO_API int32_t GetFontInfoW(AppContext* app, int32_t id, FontInfoW* info, uintptr_t);
KORVO_API int32_t GetFontInfoA(AppContext* app, int32_t id, FontInfoA* info, uintptr_t);
KORVO_API void LogFontFromRecordA(LogFontA* out, const FontRecord16* record);
KORVO_API void LogFontFromRecordW(LogFontW* out, const FontRecord16* record);
KORVO_API void RecordFromLogFontA(FontRecord16* out, const LogFontA* font);
KORVO_API void RecordFromLogFontW(FontRecord16* out, const LogFontW* font);

}  // namespace korvo
