#pragma once
// Scope guards of the front-ends: a backend lock released on every way out (locks come off
// in the reverse order they were taken), and a temporary backend deleted before the
// operation returns.
#include "korvos/surfaces/backend.h"

namespace korvo {

class BackendLock {
 public:
  explicit BackendLock(cSurfaceImplementation* b) : b_(b), locked_(b->Lock() != 0) {}
  ~BackendLock() { Release(); }
  // Unlocks early, before work that takes the lock again.
  void Release() {
    if (locked_) b_->Unlock();
    locked_ = false;
  }
  BackendLock(const BackendLock&) = delete;
  BackendLock& operator=(const BackendLock&) = delete;
  bool locked() const { return locked_; }

 private:
  cSurfaceImplementation* b_;
  bool locked_;
};

struct TempBackend {
  explicit TempBackend(cSurfaceImplementation* p) : b(p) {}
  ~TempBackend() {
    if (b) b->Delete();
  }
  TempBackend(const TempBackend&) = delete;
  TempBackend& operator=(const TempBackend&) = delete;
  cSurfaceImplementation* b;
};

}  // namespace korvo
