// Fonts of the bank as stored records (table 5), and the 16-bit font record. Face names cross
// between the ANSI and Unicode forms in UTF-8, the library's default code page; a sequence
// that is not UTF-8 becomes U+FFFD, and a character that would not fit is dropped whole.
#include <cstring>

#include "files/bank_text.h"
#include "korvos/files/bank.h"

namespace korvo {
namespace {

// Reads one UTF-8 character at s[i] (n bytes available); advances i.
char32_t DecodeUtf8(const unsigned char* s, size_t n, size_t& i) {
  const unsigned char c = s[i++];
  if (c < 0x80) return c;
  // Stray continuation bytes 0x80-0xBF, and 0xC0 and 0xC1, which could start nothing but an
  // over-long form, give -1. Just that one byte has been consumed, so decoding resumes at the
  // next.
  int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  // The shift leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
  // further bytes. For C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives U+00E9.
  char32_t v = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // The byte that breaks a sequence is not consumed, so the next call reads it as a character of
    // its own. A sequence cut off by the end of the name gives a single U+FFFD.
    if (i >= n || (s[i] & 0xC0) != 0x80) return 0xFFFD;
    v = (v << 6) | (s[i++] & 0x3F);
  }
  // The smallest value that needs this many bytes. It refuses over-long forms such as E0 80 AF,
  // which would otherwise decode to '/'. Surrogate values are refused too, as they would put
  // unpaired halves into the UTF-16 name.
  const char32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
  if (v < minimum || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0xFFFD;
  return v;
}

}  // namespace

void FaceNameToWide(const char* in, char16_t* out) {
  // Clearing the whole field supplies the terminator and makes the bytes after the name the same
  // for equal names; AddFontW stores the field whole.
  std::memset(out, 0, sizeof(char16_t) * kFaceNameLength);
  size_t n = 0;
  while (n < kFaceNameLength && in[n] != 0) ++n;
  const auto* s = reinterpret_cast<const unsigned char*>(in);
  size_t i = 0, o = 0;
  while (i < n) {
    const char32_t c = DecodeUtf8(s, n, i);
    const size_t units = c >= 0x10000 ? 2 : 1;
    // One unit stays free for the terminator. The loop ends here instead of skipping, so a shorter
    // character further on cannot slip in after a dropped one.
    if (o + units > kFaceNameLength - 1) break;
    if (units == 2) {
      // U+1F600 less 0x10000 is 0xF600: the upper ten bits, 0x3D, give 0xD83D and the lower ten,
      // 0x200, give 0xDE00.
      out[o++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out[o++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out[o++] = static_cast<char16_t>(c);
    }
  }
}

void FaceNameToAnsi(const char16_t* in, char* out) {
  std::memset(out, 0, kFaceNameLength);
  size_t i = 0, o = 0;
  while (i < kFaceNameLength && in[i] != 0) {
    char32_t c = in[i++];
    // The second half is consumed only when it is a low surrogate inside the field. Otherwise the
    // lone half becomes U+FFFD and the following unit is decoded by itself.
    if (c >= 0xD800 && c <= 0xDBFF && i < kFaceNameLength && in[i] >= 0xDC00 && in[i] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i++] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    unsigned char bytes[4];
    size_t k;
    if (c < 0x80) {
      bytes[0] = static_cast<unsigned char>(c);
      k = 1;
    } else if (c < 0x800) {
      bytes[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
      bytes[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      k = 2;
    } else if (c < 0x10000) {
      // U+20AC splits into 2, 0x02 and 0x2C, giving E2 82 AC.
      bytes[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
      bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      bytes[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      k = 3;
    } else {
      bytes[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
      bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
      bytes[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      bytes[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      k = 4;
    }
    // The limit counts bytes here, so a name that fits in UTF-16 may be shortened: a unit from
    // U+0800 upwards takes three bytes.
    if (o + k > kFaceNameLength - 1) break;
    std::memcpy(out + o, bytes, k);
    o += k;
  }
}

void LogFontToWide(const LogFontA& in, LogFontW& out) {
  // Copies the members before the name in one piece, which requires both structures to have the
  // same layout up to faceName.
  std::memcpy(&out, &in, offsetof(LogFontA, faceName));
  FaceNameToWide(in.faceName, out.faceName);
}

void LogFontToAnsi(const LogFontW& in, LogFontA& out) {
  std::memcpy(&out, &in, offsetof(LogFontW, faceName));
  FaceNameToAnsi(in.faceName, out.faceName);
}

int32_t AddFontW(AppContext* app, uint32_t flags, const FontInfoW* info, uintptr_t, uintptr_t) {
  if (app == nullptr || info == nullptr) return 0;
  FontEntry record{};
  record.font = info->font;
  // The stored name always ends within its field.
  record.font.faceName[kFaceNameLength - 1] = 0;
  const int32_t id = BankAddEntry(app, BANK_FONTS, sizeof(FontEntry), 0, BANK_ZERO, nullptr);
  // The result carries 16 bits, so a larger identifier would come back as that of some other
  // entry. The new entry is released instead and the call fails.
  if (id == 0 || id > 0xFFFF) {
    if (id != 0) BankRelease(app, BANK_FONTS, id);
    return 0;
  }
  auto* e = reinterpret_cast<FontEntry*>(BankGetEntry(app, BANK_FONTS, id));
  e->zero = 0;
  e->font = record.font;
  // Taken after the font is in place, because it covers the entry's contents, and before the entry
  // is handed to the duplicate search.
  e->entry.checksum = BankChecksum(&e->entry, BANK_FONTS);
  if (flags & AF_SHARE) {
    const int32_t other = BankFindDuplicate(app, BANK_FONTS, &e->entry);
    if (other != 0) {
      // The caller gets a reference to the older entry, and the one just built is given up.
      BankAddRef(app, BANK_FONTS, other);
      BankRelease(app, BANK_FONTS, id);
      return other & 0xFFFF;
    }
  }
  return id & 0xFFFF;
}

int32_t AddFontA(AppContext* app, uint32_t flags, const FontInfoA* info, uintptr_t a, uintptr_t b) {
  if (info == nullptr) return 0;
  FontInfoW wide{};
  // A local copy lets the last byte be forced to zero without writing to the caller's structure.
  LogFontA font = info->font;
  font.faceName[kFaceNameLength - 1] = 0;
  LogFontToWide(font, wide.font);
  return AddFontW(app, flags, &wide, a, b);
}

int32_t DeleteFont(AppContext* app, int32_t id) { return BankRelease(app, BANK_FONTS, id); }
int32_t AddRefFont(AppContext* app, int32_t id) { return BankAddRef(app, BANK_FONTS, id); }

int32_t GetFontInfoW(AppContext* app, int32_t id, FontInfoW* info, uintptr_t) {
  const BankEntryHeader* e = BankGetEntry(app, BANK_FONTS, id);
  // A record shorter than FontEntry could not be read as one. On failure the caller's structure is
  // left untouched.
  if (e == nullptr || info == nullptr || e->headerSize < sizeof(FontEntry)) return 0;
  *info = FontInfoW{};
  info->checksum = e->checksum;
  info->references = e->references;
  info->dataSize = e->dataSize;
  info->font = reinterpret_cast<const FontEntry*>(e)->font;
  return 1;
}

int32_t GetFontInfoA(AppContext* app, int32_t id, FontInfoA* info, uintptr_t) {
  // Left uninitialised because it is read only after GetFontInfoW has succeeded and filled it.
  FontInfoW wide;
  if (info == nullptr || !GetFontInfoW(app, id, &wide, 0)) return 0;
  *info = FontInfoA{};
  info->checksum = wide.checksum;
  info->references = wide.references;
  info->dataSize = wide.dataSize;
  LogFontToAnsi(wide.font, info->font);
  return 1;
}

namespace {
template <class LogFont>
void WidenRecord(LogFont* out, const FontRecord16* r) {
  out->height = r->height;
  out->width = r->width;
  out->escapement = r->escapement;
  out->orientation = r->orientation;
  out->weight = r->weight;
  // Moves the eight bytes from italic onwards together, so those members must be adjacent and in
  // the same order in both structures.
  std::memcpy(&out->italic, &r->italic, 8);
}
template <class LogFont>
void NarrowRecord(FontRecord16* out, const LogFont* f) {
  std::memset(out, 0, sizeof *out);
  // Values outside 16 bits keep their low half: a height of 40000 becomes -25536.
  out->height = static_cast<int16_t>(f->height);
  out->width = static_cast<int16_t>(f->width);
  out->escapement = static_cast<int16_t>(f->escapement);
  out->orientation = static_cast<int16_t>(f->orientation);
  out->weight = static_cast<int16_t>(f->weight);
  std::memcpy(&out->italic, &f->italic, 8);
}
}  // namespace

void LogFontFromRecordA(LogFontA* out, const FontRecord16* record) {
  if (out == nullptr || record == nullptr) return;
  WidenRecord(out, record);
  std::memcpy(out->faceName, record->faceName, kFaceNameLength);
}

void LogFontFromRecordW(LogFontW* out, const FontRecord16* record) {
  if (out == nullptr || record == nullptr) return;
  WidenRecord(out, record);
  FaceNameToWide(record->faceName, out->faceName);
}

void RecordFromLogFontA(FontRecord16* out, const LogFontA* font) {
  if (out == nullptr || font == nullptr) return;
  NarrowRecord(out, font);
  size_t n = 0;
  while (n < kFaceNameLength && font->faceName[n] != 0) ++n;
  // Stops at the terminator; NarrowRecord has already zeroed the rest. A name that fills the field
  // is copied whole, without a terminator.
  std::memcpy(out->faceName, font->faceName, n);
}

void RecordFromLogFontW(FontRecord16* out, const LogFontW* font) {
  if (out == nullptr || font == nullptr) return;
  NarrowRecord(out, font);
  FaceNameToAnsi(font->faceName, out->faceName);
}

}  // namespace korvo
