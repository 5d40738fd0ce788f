// Fonts stored in the bank and the 16-bit font record: round trips in both text forms,
// checksums, sharing and the bounds of face names.
#include <gtest/gtest.h>

#include "bank_fixture.h"
#include "korvos/surfaces/packed_rows.h"

namespace korvo::test {
namespace {

// The copy stops at 31 characters of the zeroed name, so a longer face name is cut and still ends
// in a zero.
LogFontW Font(const std::u16string& face, int32_t height) {
  LogFontW f{};
  f.height = height;
  f.weight = 700;
  f.italic = 1;
  f.quality = 3;
  face.copy(f.faceName, kFaceNameLength - 1);
  return f;
}

TEST(BankFonts, StoredRecordsRoundTripAndShare) {
  TestApp app(DF_8BIT);
  FontInfoW in{};
  in.font = Font(u"Caf\u00e9 Sans", -12);
  const int32_t id = AddFontW(app.get(), 0, &in, 0, 0);
  ASSERT_EQ(id, 1);
  const BankEntryHeader* e = BankGetEntry(app.get(), BANK_FONTS, id);
  // A font entry keeps its whole record in the header and has no data behind it.
  EXPECT_EQ(e->headerSize, 112u);
  EXPECT_EQ(e->dataSize, 0u);
  // The checksum covers the zero word and the ANSI form of the record (UTF-8 face name).
  uint8_t covered[64] = {};
  LogFontA ansi{};
  // The first 28 bytes, everything before the face name, are the same in both forms. With 32 bytes
  // of name and the leading zero word, that gives the 64 bytes covered.
  std::memcpy(&ansi, &in.font, 28);
  std::memcpy(ansi.faceName, "Caf\xc3\xa9 Sans", 10);
  std::memcpy(covered + 4, &ansi, sizeof ansi);
  EXPECT_EQ(e->checksum, Checksum16(covered, sizeof covered));

  FontInfoW out{};
  ASSERT_EQ(GetFontInfoW(app.get(), id, &out, 0), 1);
  EXPECT_EQ(out.checksum, e->checksum);
  EXPECT_EQ(out.references, 1u);
  EXPECT_EQ(std::memcmp(&out.font, &in.font, sizeof in.font), 0);
  FontInfoA outA{};
  ASSERT_EQ(GetFontInfoA(app.get(), id, &outA, 0), 1);
  EXPECT_STREQ(outA.font.faceName, "Caf\xc3\xa9 Sans");
  EXPECT_EQ(outA.font.height, -12);

  EXPECT_EQ(AddFontW(app.get(), AF_SHARE, &in, 0, 0), id);
  EXPECT_EQ(BankGetEntry(app.get(), BANK_FONTS, id)->references, 2u);
  FontInfoA fromAnsi{};
  fromAnsi.font = outA.font;
  // The ANSI and wide forms reduce to the same stored record, so this add finds entry 1 and raises
  // its count to 3.
  EXPECT_EQ(AddFontA(app.get(), AF_SHARE, &fromAnsi, 0, 0), id) << "the ANSI form of the same font";
  // A difference of one in the height is enough to make another font, which gets the next id.
  in.font.height = -13;
  EXPECT_EQ(AddFontW(app.get(), AF_SHARE, &in, 0, 0), 2);
  // Both calls return the count after the change: 3 falls to 2 and the entry stays, then rises to
  // 3 again.
  EXPECT_EQ(DeleteFont(app.get(), id), 2);
  EXPECT_EQ(AddRefFont(app.get(), id), 3);
  EXPECT_EQ(GetFontInfoW(app.get(), 9, &out, 0), 0);
  EXPECT_EQ(AddFontW(nullptr, 0, &in, 0, 0), 0);
}

TEST(BankFonts, SixteenBitRecords) {
  FontRecord16 r{};
  r.height = -12;
  r.width = 7;
  r.weight = 400;
  r.charSet = 0xEE;
  r.pitchAndFamily = 0x22;
  // The literal is split because the b and e after the escape would be read as further hex digits.
  std::memcpy(r.faceName, "\xc3\x9c" "ber", 5);
  LogFontW w{};
  LogFontFromRecordW(&w, &r);
  EXPECT_EQ(w.height, -12) << "widened with its sign";
  EXPECT_EQ(w.charSet, 0xEE);
  EXPECT_EQ(w.pitchAndFamily, 0x22);
  EXPECT_EQ(std::u16string(w.faceName), u"\u00dcber");
  LogFontA a{};
  LogFontFromRecordA(&a, &r);
  EXPECT_STREQ(a.faceName, "\xc3\x9c" "ber");

  // A height beyond 16 bits keeps its low half: 70000 - 65536 = 4464.
  w.height = 70000;
  FontRecord16 back{};
  RecordFromLogFontW(&back, &w);
  EXPECT_EQ(back.height, static_cast<int16_t>(70000));
  EXPECT_EQ(std::memcmp(back.faceName, r.faceName, kFaceNameLength), 0);
  RecordFromLogFontA(&back, &a);
  EXPECT_EQ(back.width, 7);
  EXPECT_EQ(std::memcmp(back.faceName, r.faceName, kFaceNameLength), 0);
}

TEST(BankFonts, FaceNamesStayInsideTheirFields) {
  TestApp app(DF_16BIT);
  // An unterminated 32-character ANSI name, and one whose last character does not fit
  // whole once converted.
  FontInfoA a{};
  // Fills all 32 bytes, leaving no end mark. The reader must stop at the field's end, and the
  // stored name keeps 31 characters and its zero.
  std::memset(a.font.faceName, 'x', kFaceNameLength);
  const int32_t id = AddFontA(app.get(), 0, &a, 0, 0);
  FontInfoW w{};
  ASSERT_EQ(GetFontInfoW(app.get(), id, &w, 0), 1);
  EXPECT_EQ(std::u16string(w.font.faceName), std::u16string(31, u'x'));

  LogFontW wide{};
  for (int i = 0; i < kFaceNameLength; ++i) wide.faceName[i] = u'\u20ac';  // three UTF-8 bytes each
  FontRecord16 r{};
  // With 31 bytes available before the end mark, ten characters take 30 and an eleventh would be
  // split, so it is dropped whole.
  RecordFromLogFontW(&r, &wide);
  EXPECT_EQ(std::strlen(r.faceName), 30u) << "ten whole characters and the end mark";
  FontRecord16 bad{};
  // The byte 0xFF cannot occur in UTF-8. It becomes one replacement character and the b after it
  // survives.
  std::memcpy(bad.faceName, "a\xff" "b", 3);
  LogFontW fromBad{};
  LogFontFromRecordW(&fromBad, &bad);
  EXPECT_EQ(std::u16string(fromBad.faceName), u"a\ufffdb");
}

}  // namespace
}  // namespace korvo::test
