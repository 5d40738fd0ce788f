#pragma once
// Shared pieces of the bank's image functions.
#include <cstdlib>
#include <memory>

#include "korvos/files/bank.h"
#include "korvos/surfaces/memory.h"

namespace korvo {

struct FreeBytes {
  void operator()(uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeBytes>;

// Deletes a backend on scope exit.
struct BackendPtr {
  cSurfaceImplementation* p = nullptr;
  BackendPtr() = default;
  explicit BackendPtr(cSurfaceImplementation* b) : p(b) {}
  BackendPtr(const BackendPtr&) = delete;
  BackendPtr& operator=(const BackendPtr&) = delete;
  ~BackendPtr() {
    if (p != nullptr) p->Delete();
  }
  cSurfaceImplementation* release() {
    cSurfaceImplementation* b = p;
    p = nullptr;
    return b;
  }
};

inline int32_t AppFormat(const AppContext* app) { return app->displayMode & APP_FORMAT_MASK; }

// The image entry of an identifier when it is one the bank can show in the application's
// current format; null otherwise.
ImageEntry* ShowableImage(AppContext* app, int32_t id);

// A view of an image; null when it cannot be made.
cImageSurface* NewImageView(AppContext* app, ImageEntry* image);

}  // namespace korvo
