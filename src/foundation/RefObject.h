#pragma once
// Intrusive reference counting: TRefObject and its one-pointer handles PSmartPtr / SmartPtr<T>.
#include <atomic>
#include <cstdint>

class TRefObject {
 public:
  TRefObject() = default;
  TRefObject(const TRefObject&) : mRefCount(0) {}
  TRefObject& operator=(const TRefObject&) { return *this; }
  virtual ~TRefObject() = default;

  // Called when the count rises from 0.
  virtual void OnFirstReference() {}
  // Called when the count falls to 0, just before the object is deleted.
  virtual void OnLastRelease() {}
  // Called when the count falls to 1 while watched (an owner that keeps one reference learns
  // that it is the last holder).
  virtual void OnOneReferenceLeft() {}
  void WatchOneReferenceLeft(bool on) { mWatchOne.store(on, std::memory_order_relaxed); }

  // The count is atomic: a message handed to the guarded list on another thread is released there
  // while the event thread holds its own reference.
  void AddRef() {
    if (mRefCount.load(std::memory_order_relaxed) == 0) OnFirstReference();
    mRefCount.fetch_add(1, std::memory_order_relaxed);
  }
  void ReleaseRef() {
    const int32_t before = mRefCount.fetch_sub(1, std::memory_order_acq_rel);
    if (before == 1) {
      OnLastRelease();
      delete this;
    } else if (before == 2 && mWatchOne.load(std::memory_order_relaxed)) {
      OnOneReferenceLeft();
    }
  }
  int32_t RefCount() const { return mRefCount.load(std::memory_order_relaxed); }

 private:
  std::atomic<int32_t> mRefCount{0};
  std::atomic<bool> mWatchOne{false};
};

// Untyped handle: references the new object before releasing the old one.
class PSmartPtr {
 public:
  PSmartPtr() = default;
  explicit PSmartPtr(TRefObject* p) { Set(p); }
  PSmartPtr(const PSmartPtr& other) { Set(other.mPtr); }
  PSmartPtr(PSmartPtr&& other) noexcept : mPtr(other.mPtr) { other.mPtr = nullptr; }
  PSmartPtr& operator=(const PSmartPtr& other) {
    Set(other.mPtr);
    return *this;
  }
  PSmartPtr& operator=(PSmartPtr&& other) noexcept {
    if (this != &other) {
      TRefObject* old = mPtr;
      mPtr = other.mPtr;
      other.mPtr = nullptr;
      if (old) old->ReleaseRef();
    }
    return *this;
  }
  ~PSmartPtr() { Release(); }

  void Set(TRefObject* p) {
    if (p) p->AddRef();
    if (mPtr) mPtr->ReleaseRef();
    mPtr = p;
  }
  TRefObject* Get() const { return mPtr; }
  int32_t UseCount() const { return mPtr ? mPtr->RefCount() : 0; }
  explicit operator bool() const { return mPtr != nullptr; }

 protected:
  // Drops the reference; the stored pointer is left as it was (destructor use only).
  void Release() {
    if (mPtr) mPtr->ReleaseRef();
  }

  TRefObject* mPtr = nullptr;
};

template <class T>
class SmartPtr : public PSmartPtr {
 public:
  SmartPtr() = default;
  explicit SmartPtr(T* p) : PSmartPtr(p) {}
  SmartPtr(const SmartPtr&) = default;
  SmartPtr(SmartPtr&&) noexcept = default;
  SmartPtr& operator=(const SmartPtr&) = default;
  SmartPtr& operator=(SmartPtr&&) noexcept = default;

  void Set(T* p) { PSmartPtr::Set(p); }
  T* Get() const { return static_cast<T*>(mPtr); }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
};
