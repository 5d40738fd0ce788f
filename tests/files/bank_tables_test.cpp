// The bank's tables: identifiers, growth, reference counts, duplicates, hostile entries and
// the life of tables and their texture objects.
#include <gtest/gtest.h>

#include "bank_fixture.h"
#include "korvos/surfaces/packed_rows.h"

namespace korvo::test {
namespace {

// Exercises the bank's tables of entries through the bank calls and the image calls built on them,
// with a fresh TestApp for each test. Raw entries come from a helper that puts a 16-byte header in
// front of identical fill bytes. Tests read the stored header or bytes back to see what the bank
// kept and what it set itself. Those on image deletion add masks and a texture under the image's
// identifier, because that shared number ties the derived entries to their image.
std::vector<uint8_t> EntryBytes(uint32_t dataSize, uint8_t fill, uint32_t checksum = 0) {
  std::vector<uint8_t> e(16 + dataSize, fill);
  // The third field is the reference count. No test expects 7 back, so a bank that took the count
  // from the caller's bytes would show up, for example in ReferenceCounts, where the replaced
  // entry must hold 2.
  const BankEntryHeader h{16, dataSize, 7, checksum};
  std::memcpy(e.data(), &h, sizeof h);
  return e;
}

// The count is the highest identifier reached, not the number of live entries: after image 1 is
// deleted two images remain, yet the count stays 3. The next image fills the gap at 1 instead of
// becoming 4.
TEST(BankTables, IdentifiersAreReusedAndTheCountNeverFalls) {
  TestApp app(DF_32BIT);
  EXPECT_EQ(AddImage(app.get(), 2, 2, 0, 0, 0, 0, 0, 0, nullptr, 0, nullptr), 1);
  EXPECT_EQ(AddImage(app.get(), 2, 2, 0, 0, 0, 0, 0, 0, nullptr, 0, nullptr), 2);
  EXPECT_EQ(AddImage(app.get(), 2, 2, 0, 0, 0, 0, 0, 0, nullptr, 0, nullptr), 3);
  EXPECT_EQ(DeleteImage(app.get(), 1), 0);
  EXPECT_EQ(BankGetEntry(app.get(), BANK_IMAGES, 1), nullptr);
  EXPECT_EQ(BankGetCount(app.get(), BANK_IMAGES), 3);
  EXPECT_EQ(AddImage(app.get(), 2, 2, 0, 0, 0, 0, 0, 0, nullptr, 0, nullptr), 1);
  EXPECT_EQ(BankGetCount(app.get(), BANK_IMAGES), 3);
}

TEST(BankTables, TablesGrowInStepsOf256AndKeepTheirEntries) {
  TestApp app(DF_8BIT);
  // 300 entries cross the first boundary at 256. The fill is the identifier cut to a byte, so 256
  // stores 0 and 300 stores 44; an entry lost or shifted while the table grows reads back wrong.
  for (int32_t i = 1; i <= 300; ++i) {
    const std::vector<uint8_t> e = EntryBytes(4, static_cast<uint8_t>(i));
    ASSERT_EQ(BankAddEntry(app.get(), BANK_SOUNDS, 16, 4, 0, e.data()), i);
  }
  EXPECT_EQ(app->bank[BANK_SOUNDS]->capacity, 512u);
  for (int32_t i = 1; i <= 300; ++i) {
    const auto* e = reinterpret_cast<const uint8_t*>(BankGetEntry(app.get(), BANK_SOUNDS, i));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e[16], static_cast<uint8_t>(i)) << i;
  }
  // Setting an identifier far past the end grows the table in one call, to the next multiple of
  // 256: 1000 needs 4 * 256 = 1024. The skipped identifiers stay empty but are included in the
  // count.
  EXPECT_EQ(BankSetEntry(app.get(), BANK_SOUNDS, 1000, 16, 0, 0, nullptr), 1000);
  EXPECT_EQ(app->bank[BANK_SOUNDS]->capacity, 1024u);
  EXPECT_EQ(BankGetCount(app.get(), BANK_SOUNDS), 1000);
  EXPECT_EQ(app->bank[BANK_SOUNDS]->capacity, 1024u);
}

TEST(BankTables, InvalidArguments) {
  TestApp app(DF_16BIT);
  ASSERT_EQ(BankAddEntry(app.get(), BANK_MASKS, 16, 0, 0, nullptr), 1);
  // Covers a null app, table numbers outside the range, identifiers of zero and below, one past
  // the only mask, and a table that has no entries yet.
  const struct {
    AppContext* app;
    int32_t table, id;
  } cases[] = {{nullptr, BANK_MASKS, 1}, {app.get(), 6, 1}, {app.get(), -1, 1}, {app.get(), BANK_MASKS, 0},
               {app.get(), BANK_MASKS, -3}, {app.get(), BANK_MASKS, 2}, {app.get(), BANK_FONTS, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "table " << c.table << " id " << c.id);
    EXPECT_EQ(BankGetEntry(c.app, c.table, c.id), nullptr);
    // A failed release needs -1 because 0 already means the last reference went. BankAddRef can
    // use 0 for failure, since a successful call returns at least 1.
    EXPECT_EQ(BankRelease(c.app, c.table, c.id), -1);
    EXPECT_EQ(BankAddRef(c.app, c.table, c.id), 0);
  }
  EXPECT_EQ(BankAddEntry(nullptr, 0, 16, 0, 0, nullptr), 0);
  EXPECT_EQ(BankAddEntry(app.get(), 6, 16, 0, 0, nullptr), 0);
  EXPECT_EQ(BankAddEntry(app.get(), 1, 15, 0, 0, nullptr), 0) << "header smaller than 16 bytes";
  EXPECT_EQ(BankGetCount(app.get(), 6), 0);
  EXPECT_EQ(BankGetCount(app.get(), BANK_FONTS), 0);
}

TEST(BankTables, ReferenceCounts) {
  TestApp app(DF_24BIT);
  const int32_t id = BankAddEntry(app.get(), BANK_SOUNDS, 16, 8, 0, nullptr);
  EXPECT_EQ(BankGetEntry(app.get(), BANK_SOUNDS, id)->references, 1u);
  EXPECT_EQ(BankAddRef(app.get(), BANK_SOUNDS, id), 2);
  EXPECT_EQ(BankRelease(app.get(), BANK_SOUNDS, id), 1);
  EXPECT_EQ(BankRelease(app.get(), BANK_SOUNDS, id), 0);
  EXPECT_EQ(BankGetEntry(app.get(), BANK_SOUNDS, id), nullptr);
  // The freed slot still lies within the table's count, so this gives 0, unlike an identifier
  // beyond the count, which gives -1.
  EXPECT_EQ(BankRelease(app.get(), BANK_SOUNDS, id), 0) << "already free";
  EXPECT_EQ(BankGetCount(app.get(), BANK_SOUNDS), 1);

  // Replacing keeps the count of the replaced entry; a new identifier starts at 0.
  const int32_t kept = BankAddEntry(app.get(), BANK_SOUNDS, 16, 0, 0, nullptr);
  BankAddRef(app.get(), BANK_SOUNDS, kept);
  const std::vector<uint8_t> e = EntryBytes(3, 0xAB);
  EXPECT_EQ(BankSetEntry(app.get(), BANK_SOUNDS, kept, 16, 3, 0, e.data()), kept);
  EXPECT_EQ(BankGetEntry(app.get(), BANK_SOUNDS, kept)->references, 2u);
  // Byte 18 is the last of the three data bytes (16 + 3 - 1), so the larger replacement was copied
  // whole.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(BankGetEntry(app.get(), BANK_SOUNDS, kept))[18], 0xAB);
  EXPECT_EQ(BankSetEntry(app.get(), BANK_SOUNDS, 9, 16, 0, 0, nullptr), 9);
  EXPECT_EQ(BankGetEntry(app.get(), BANK_SOUNDS, 9)->references, 0u);
}

TEST(BankTables, EntryFromOutsideStatesItsRealSizes) {
  TestApp app(DF_8BIT);
  std::vector<uint8_t> e = EntryBytes(8, 0x11);
  // The header claims 4096 and 2^30 bytes while the buffer holds 24. The stored sizes must come
  // from the call's arguments, or later readers would run past the entry; only the checksum is
  // taken over.
  const BankEntryHeader lying{4096, 1u << 30, 0, 0x1234};
  std::memcpy(e.data(), &lying, sizeof lying);
  const int32_t id = BankAddEntry(app.get(), BANK_SOUNDS, 16, 8, 0, e.data());
  const BankEntryHeader* h = BankGetEntry(app.get(), BANK_SOUNDS, id);
  EXPECT_EQ(h->headerSize, 16u);
  EXPECT_EQ(h->dataSize, 8u);
  EXPECT_EQ(h->references, 1u);
  EXPECT_EQ(h->checksum, 0x1234u);
}

TEST(BankTables, DuplicatesNeedEqualChecksumsSizesAndBytes) {
  TestApp app(DF_8BIT);
  // Each variant differs from a in one respect. The longer one starts with the same five bytes and
  // has the same checksum, so only its size sets it apart.
  const std::vector<uint8_t> a = EntryBytes(5, 0x20, 77), sameBytesOtherSum = EntryBytes(5, 0x20, 78),
                             sameSumOtherBytes = EntryBytes(5, 0x21, 77), longer = EntryBytes(6, 0x20, 77);
  const int32_t first = BankAddEntry(app.get(), BANK_SOUNDS, 16, 5, 0, a.data());
  for (const auto* e : {&sameBytesOtherSum, &sameSumOtherBytes, &longer}) {
    const int32_t id = BankAddEntry(app.get(), BANK_SOUNDS, 16, static_cast<uint32_t>(e->size() - 16), 0, e->data());
    EXPECT_EQ(BankFindDuplicate(app.get(), BANK_SOUNDS, BankGetEntry(app.get(), BANK_SOUNDS, id)), 0);
  }
  const int32_t twin = BankAddEntry(app.get(), BANK_SOUNDS, 16, 5, 0, a.data());
  // The search must pass over the entry it was given and return the earlier one.
  EXPECT_EQ(BankFindDuplicate(app.get(), BANK_SOUNDS, BankGetEntry(app.get(), BANK_SOUNDS, twin)), first);
}

// A texture backend that counts its destruction.
class CountingTexture final : public cSurfaceImplementation {
 public:
  explicit CountingTexture(int* deleted) : deleted_(deleted) {}
  cSurfaceImplementation* Destroy(int32_t flags) override {
    ++*deleted_;
    if (flags & 1) delete this;
    return this;
  }

 private:
  // Being private, it leaves Destroy as the way to end a texture, so the counter cannot miss one.
  ~CountingTexture() = default;
  int* deleted_;
};

int32_t AddTexture(AppContext* app, int32_t id, int* deleted) {
  TextureEntry t{};
  t.entry.headerSize = sizeof t;
  t.kind = 1;
  // The bank copies the entry with this pointer and from then on is responsible for destroying the
  // texture. BankSetEntry is used so that the texture gets the image's own identifier.
  t.texture = new CountingTexture(deleted);
  return BankSetEntry(app, BANK_TEXTURES, id, sizeof t, 0, 0, &t);
}

TEST(BankTables, FreeingTheImagesFreesTheirDerivedTablesAndTextures) {
  TestApp app(DF_32BIT);
  int deleted = 0;
  const int32_t id = AddImage(app.get(), 1, 1, 0, 0, 0, 0, 0, 0, nullptr, 0, nullptr);
  BankSetEntry(app.get(), BANK_MASKS, id, 16, 4, 0, nullptr);
  BankSetEntry(app.get(), BANK_TOP_MASKS, id, 16, 4, 0, nullptr);
  AddTexture(app.get(), id, &deleted);
  BankAddEntry(app.get(), BANK_FONTS, sizeof(FontEntry), 0, 0, nullptr);
  // The texture entry still has 0 references here, so freeing a table destroys textures whatever
  // their count. Fonts do not derive from images and must survive.
  BankFreeTable(app.get(), BANK_IMAGES);
  EXPECT_EQ(deleted, 1);
  for (int32_t t : {BANK_IMAGES, BANK_MASKS, BANK_TOP_MASKS, BANK_TEXTURES}) EXPECT_EQ(app->bank[t], nullptr) << t;
  EXPECT_NE(app->bank[BANK_FONTS], nullptr);
}

TEST(BankTables, DeletingAnImageReleasesItsMasksAndTexture) {
  TestApp app(DF_32BIT);
  int deleted = 0;
  const int32_t id = AddImage(app.get(), 1, 1, 0, 0, 0, 0, 0, 0, nullptr, 0, nullptr);
  AddRefImage(app.get(), id);
  // The first entry of an empty table gets identifier 1, which matches the image, so these masks
  // belong to it.
  BankAddEntry(app.get(), BANK_MASKS, 16, 4, 0, nullptr);
  BankAddEntry(app.get(), BANK_TOP_MASKS, 16, 4, 0, nullptr);
  AddTexture(app.get(), id, &deleted);
  BankAddRef(app.get(), BANK_TEXTURES, id);  // BankSetEntry gave the new texture entry 0
  // The image had two references. Dropping to 1 must leave the derived entries alone; only the
  // drop to 0 releases them, and one release is enough because each holds a single reference.
  EXPECT_EQ(DeleteImage(app.get(), id), 1);
  EXPECT_NE(BankGetEntry(app.get(), BANK_MASKS, id), nullptr);
  EXPECT_EQ(DeleteImage(app.get(), id), 0);
  EXPECT_EQ(deleted, 1);
  for (int32_t t : {BANK_IMAGES, BANK_MASKS, BANK_TOP_MASKS, BANK_TEXTURES})
    EXPECT_EQ(BankGetEntry(app.get(), t, id), nullptr) << t;
  EXPECT_EQ(DeleteImage(app.get(), 0), -1);
}

TEST(BankTables, LockBitsAndCounter) {
  TestApp app(DF_8BIT);
  BankAddEntry(app.get(), BANK_SOUNDS, 16, 0, 0, nullptr);
  // The counter is not tied to an app, so the test compares with its starting value. Table -1 has
  // no flags to set but still moves the counter, which is why it needs its own unlock.
  const int32_t before = BankLockCount();
  EXPECT_EQ(BankLockTable(app.get(), BANK_SOUNDS), 0);
  EXPECT_EQ(app->bank[BANK_SOUNDS]->flags & BANK_TABLE_LOCKED, BANK_TABLE_LOCKED);
  EXPECT_EQ(BankLockTable(app.get(), -1), 0);
  EXPECT_EQ(BankLockCount(), before + 2);
  BankUnlockTable(app.get(), BANK_SOUNDS);
  BankUnlockTable(app.get(), -1);
  EXPECT_EQ(app->bank[BANK_SOUNDS]->flags & BANK_TABLE_LOCKED, 0u);
  EXPECT_EQ(BankLockCount(), before);
  EXPECT_EQ(BankCompact(), 0);
}

}  // namespace
}  // namespace korvo::test
