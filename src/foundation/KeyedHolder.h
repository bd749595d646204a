#pragma once
// Keyed object holders: a registry of holders, each keyed by a four-character kind, each holding at
// most one reference-counted object of its kind (copied project objects waiting to be pasted).
#include <cstdint>

#include "foundation/FourCharCode.h"
#include "foundation/RefObject.h"

// A reference-counted object that carries its four-character kind (first character in the most
// significant byte).
class KeyedObject : public TRefObject {
 public:
  explicit KeyedObject(uint32_t kind) : mKind(kind) {}
  uint32_t Kind() const { return mKind; }

 private:
  uint32_t mKind;
};

using KeyedObjectPtr = SmartPtr<KeyedObject>;

class KeyedHolder;

class HolderRegistry {
 public:
  HolderRegistry() = default;
  HolderRegistry(const HolderRegistry&) = delete;
  HolderRegistry& operator=(const HolderRegistry&) = delete;
  // Deletes every holder still listed.
  virtual ~HolderRegistry();

  // Offers the object to every holder, in list order.
  void Offer(KeyedObject* object, int flag);
  // Whether a holder of the key holds an object.
  bool AnyHolds(uint32_t key) const;
  // The first object a holder of the key gives; null when none.
  KeyedObjectPtr Collect(uint32_t key) const;

  KeyedHolder* First() const { return mFirst; }

 private:
  friend class KeyedHolder;
  KeyedHolder* mFirst = nullptr;
};

class KeyedHolder {
 public:
  // Lists itself at the front of the registry's holders.
  KeyedHolder(HolderRegistry* registry, uint32_t key);
  KeyedHolder(const KeyedHolder&) = delete;
  KeyedHolder& operator=(const KeyedHolder&) = delete;
  // Unlists itself and releases what it holds.
  virtual ~KeyedHolder();

  virtual bool HasObject() const { return mHeld.Get() != nullptr; }
  virtual bool Accepts(uint32_t kind) const { return kind == mKey; }
  // Called by Get when the held object's kind differs from the key.
  virtual void Prepare(uint32_t key) { (void)key; }
  // A new reference to the held object; null when nothing is held.
  virtual KeyedObjectPtr Get();
  // Takes the object when it accepts its kind, releasing what it held.
  virtual void Offer(KeyedObject* object, int flag);

  uint32_t Key() const { return mKey; }
  KeyedHolder* Next() const { return mNext; }

 protected:
  KeyedObjectPtr mHeld;

 private:
  uint32_t mKey;
  HolderRegistry* mRegistry;
  KeyedHolder* mNext = nullptr;
};

