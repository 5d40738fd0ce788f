// The collision masks of bank images: tables 2 (full masks) and 3 (top-edge masks) hold them
// under the image's own identifier, built on first request.
#include "files/bank_image_util.h"
#include "korvos/display/app_context.h"
#include "korvos/display/collision.h"
#include "korvos/display/window_context.h"
#include "korvos/files/bank.h"
#include "korvos/surfaces/memory.h"

namespace korvo {

// Serves bank images' collision masks to the code that stamps them into a window's mask buffer. A
// request looks for a stored entry first; when there is none, the image's size fixes the entry's
// size, a temporary view of the image supplies the pixels, and the mask is written straight into
// the new entry. Stored masks are checked before use, and null means there is nothing to stamp.
CollisionMask* BuildImageMask(AppContext* app, int32_t id, int32_t flags) {
  if (app == nullptr || id == 0) return nullptr;
  ImageEntry* image = ShowableImage(app, id);
  if (image == nullptr) return nullptr;
  const int32_t table = (flags & MASK_TOP_EDGE) ? BANK_TOP_MASKS : BANK_MASKS;
  const int32_t bytes = CollisionMaskStorageBytes(image->image.width, image->image.height);
  if (bytes == 0) return nullptr;
  cSurfaceImplementation* view = NewImageView(app, image);
  if (view == nullptr) return nullptr;
  CollisionMask* mask = nullptr;
  if (BankSetEntry(app, table, id, sizeof(BankEntryHeader), static_cast<uint32_t>(bytes), BANK_ZERO, nullptr) == id) {
    mask = reinterpret_cast<CollisionMask*>(BankGetEntry(app, table, id) + 1);
    // The mask is built in place, right behind the entry header. A result of 0 means no usable
    // mask was made, so the entry is released and null is returned.
    if (CreateSurfaceMask(view, mask, flags & MASK_TOP_EDGE, image->image.hotSpotX, image->image.hotSpotY) == 0) {
      BankRelease(app, table, id);
      mask = nullptr;
    }
  }
  view->Delete();
  return mask;
}

CollisionMask* GetImageMask(AppContext* app, int32_t id, int32_t flags) {
  if (app == nullptr || id == 0) return nullptr;
  const int32_t table = (flags & MASK_TOP_EDGE) ? BANK_TOP_MASKS : BANK_MASKS;
  if (BankEntryHeader* e = BankGetEntry(app, table, id)) {
    auto* mask = reinterpret_cast<CollisionMask*>(e + 1);
    // A stored mask is used only when it is sound for the room its entry holds.
    if (CheckCollisionMask(mask, e->dataSize)) return mask;
    // An entry that fails the check gives null; it is not rebuilt here.
    return nullptr;
  }
  return BuildImageMask(app, id, flags);
}

void StampImageMask(WindowContext* window, int32_t id, int32_t x, int32_t y, int32_t values) {
  if (window == nullptr || window->maskBuffer == nullptr) return;
  const CollisionMask* mask = GetImageMask(window->application, id, 0);
  if (mask != nullptr) StampMask(window, mask, x, y, PLANE_FULL | PLANE_TOP, values);
}

void StampImageTopEdge(WindowContext* window, int32_t id, int32_t x, int32_t y) {
  if (window == nullptr || window->maskBuffer == nullptr) return;
  // Flag 0 asks for the full mask here too, so StampMaskTopEdge does not receive the one from
  // table 3.
  const CollisionMask* mask = GetImageMask(window->application, id, 0);
  if (mask != nullptr) StampMaskTopEdge(window, mask, x, y);
}

}  // namespace korvo
