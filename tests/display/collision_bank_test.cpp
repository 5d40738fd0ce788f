// Masks of bank images: built on first request under the image's identifier, kept, released
// with the image, and stamped into planes.
#include <gtest/gtest.h>

#include <vector>

#include "display/collision_fixtures.h"
#include "files/bank_fixture.h"
#include "korvos/display/collision.h"
#include "korvos/files/bank.h"

namespace korvo {
namespace {

// A 32-bit image of 3 x 3 whose visible pixels form an L; transparent colour black.
int32_t AddL(test::TestApp& app) {
  std::vector<uint32_t> px = {0x00FFFFFF, 0, 0, 0x00FFFFFF, 0, 0, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF};
  return AddImage(app.get(), 3, 3, 1, 2, 0, 0, 0, 0, px.data(), px.size() * 4, nullptr);
}

bool MaskBit(const CollisionMask* m, int32_t x, int32_t y) {
  return (m->Rows()[y * m->lineBytes + (x >> 3)] >> (x & 7)) & 1;
}

TEST(CollisionBank, MasksAreBuiltOnceAndGoWithTheImage) {
  test::TestApp app(DF_32BIT);
  const int32_t id = AddL(app);
  ASSERT_NE(id, 0);
  EXPECT_EQ(GetImageMask(app.get(), 0, 0), nullptr);
  EXPECT_EQ(GetImageMask(app.get(), id + 5, 0), nullptr);
  CollisionMask* full = GetImageMask(app.get(), id, 0);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->width, 3);
  EXPECT_EQ(full->hotSpotX, 1);
  EXPECT_EQ(full->hotSpotY, 2);
  const bool expected[3][3] = {{1, 0, 0}, {1, 0, 0}, {1, 1, 1}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(MaskBit(full, x, y), expected[y][x]) << x << "," << y;
  EXPECT_EQ(GetImageMask(app.get(), id, 0), full);  // kept in the table, not built again
  EXPECT_NE(BankGetEntry(app.get(), BANK_MASKS, id), nullptr);
  CollisionMask* top = GetImageMask(app.get(), id, MASK_TOP_EDGE);
  ASSERT_NE(top, nullptr);
  EXPECT_NE(top, full);
  EXPECT_NE(BankGetEntry(app.get(), BANK_TOP_MASKS, id), nullptr);

  // A damaged stored mask is not handed out.
  full->lineBytes = 1000;
  EXPECT_EQ(GetImageMask(app.get(), id, 0), nullptr);
  full->lineBytes = 2;

  EXPECT_EQ(DeleteImage(app.get(), id), 0);
  EXPECT_EQ(BankGetEntry(app.get(), BANK_MASKS, id), nullptr);
  EXPECT_EQ(BankGetEntry(app.get(), BANK_TOP_MASKS, id), nullptr);
}

TEST(CollisionBank, StampingImagesIntoPlanes) {
  test::TestApp app(DF_32BIT);
  const int32_t id = AddL(app);
  test::TestWindow w(32, 8);
  w->application = app.get();
  StampImageMask(w.get(), id, 4, 1, PLANE_FULL);  // no planes yet: nothing happens
  ASSERT_EQ(CreateCollisionPlanes(w.get(), 0, 0, PLANE_FULL | PLANE_TOP), 1);
  StampImageMask(w.get(), id, 4, 1, PLANE_FULL | PLANE_TOP);
  const std::vector<std::string> l = {"4,1", "4,2", "4,3", "5,3", "6,3"};
  EXPECT_EQ(w.SetBits(PLANE_FULL), l);
  EXPECT_EQ(w.SetBits(PLANE_TOP), l);
  StampImageMask(w.get(), id, 4, 1, 0);  // clears the solid pixels again
  EXPECT_TRUE(w.SetBits(PLANE_FULL).empty());
  StampImageTopEdge(w.get(), id, 10, 0);
  EXPECT_FALSE(w.SetBits(PLANE_TOP).empty());
  EXPECT_TRUE(w.SetBits(PLANE_FULL).empty());
  StampImageMask(w.get(), 999, 0, 0, PLANE_FULL);  // no such image
  EXPECT_TRUE(w.SetBits(PLANE_FULL).empty());
}

}  // namespace
}  // namespace korvo
