/*
 * Declares the handles, roots and key nodes through which callers reach stored settings. Callers
 * start at GetPrefSection and go deeper with GetChild, holding each node in a PrefKeyRef. PrefRoot
 * and PrefKey keep the node tree and the default handling, while RegPrefRoot and RegPrefKey add
 * the registry handles. Children hold their parent and root, so an open node keeps the path above
 * it alive.
 */
#pragma once
// Preferences: a tree of reference-counted key nodes over the registry, under
// hive\Software\Tessaly\section. A missing or mistyped value yields the caller's default, which is
// written back at once. Keys carry the class "TYPrefData".
#include <cstdint>

#include "foundation/List.h"
#include "foundation/RefObject.h"
#include "foundation/String.h"
#include "win/WinRegistry.h"

class PrefKey;
class PrefRoot;

// Hive modes.
enum : int32_t { kPrefUser = 0, kPrefMachine = 1 };

// Handle to a key node that runs the node's release check before dropping its reference.
class PrefKeyRef {
 public:
  PrefKeyRef() = default;
  explicit PrefKeyRef(PrefKey* key) { Set(key); }
  // The member initializer makes mKey null before Set runs, so Set adds a reference and finds
  // nothing old to release.
  PrefKeyRef(const PrefKeyRef& other) { Set(other.mKey); }
  PrefKeyRef& operator=(const PrefKeyRef& other) {
    Set(other.mKey);
    return *this;
  }
  // May destroy the node, and with it parents that nothing else uses.
  ~PrefKeyRef() { Set(nullptr); }

  void Set(PrefKey* key);
  // A borrowed pointer: it adds no reference and is good only while some handle or list keeps the
  // node.
  PrefKey* Get() const { return mKey; }
  PrefKey* operator->() const { return mKey; }
  explicit operator bool() const { return mKey != nullptr; }

 private:
  PrefKey* mKey = nullptr;
};

// Needs no release check of its own, unlike PrefKeyRef, because the list of open roots holds no
// references that would keep a root alive.
class PrefRootRef : public SmartPtr<PrefRoot> {
 public:
  PrefRootRef() = default;
  explicit PrefRootRef(PrefRoot* root) : SmartPtr<PrefRoot>(root) {}
  // The open root with that name and mode, else a new registry root.
  PrefRootRef(const String& name, int32_t mode);
};

// Top of a tree, identified by name and mode together. This base keeps the list of nodes and has
// no registry key.
class PrefRoot : public TRefObject {
 public:
  PrefRoot(const String& name, int32_t mode);
  ~PrefRoot() override;
  PrefRoot(const PrefRoot&) = delete;
  PrefRoot& operator=(const PrefRoot&) = delete;

  // Finds or creates: asking for an unknown name makes a node, so this is no test for existence.
  virtual void GetChild(PrefKeyRef& out, const String& name);
  virtual void DeleteChild(const String& name);
  virtual uint32_t CountChildren();
  virtual void ChildName(String& out, uint32_t index);
  virtual PrefKey* CreateChild(const String& name);
  virtual void AddChild(PrefKey* node);
  virtual void RemoveChild(PrefKey* node);

  const String& Name() const { return mName; }
  int32_t Mode() const { return mMode; }
  virtual HKEY Key() const { return nullptr; }

 protected:
  String mName;
  int32_t mMode = 0;
  // Holds the nodes made so far, which need not match the sub-keys present in the registry.
  ListHandle mChildren;
};

// Deleting, counting and naming children go to the registry here, while GetChild still uses the
// inherited node list.
class RegPrefRoot : public PrefRoot {
 public:
  RegPrefRoot(const String& name, int32_t mode);
  ~RegPrefRoot() override;

  void DeleteChild(const String& name) override;
  uint32_t CountChildren() override;
  void ChildName(String& out, uint32_t index) override;
  HKEY Key() const override { return mKey; }

 private:
  // Owned and closed by the destructor; null when the key could not be opened or created.
  HKEY mKey = nullptr;
};

// A node with a name, child nodes and typed values. The base stores nothing: its writes are empty
// and its reads give the default, then call the matching write, which lets a derived class use
// them as its fallback.
class PrefKey : public TRefObject {
 public:
  PrefKey(const String& name, PrefKey* parent, PrefRoot* root);
  ~PrefKey() override;
  PrefKey(const PrefKey&) = delete;
  PrefKey& operator=(const PrefKey&) = delete;

  virtual void GetChild(PrefKeyRef& out, const String& name);
  virtual void DeleteChild(const String& name);
  virtual uint32_t CountChildren();
  virtual void ChildName(String& out, uint32_t index);
  virtual uint32_t CountValues();
  virtual void ValueName(String& out, uint32_t index);
  virtual void DeleteValue(const String& name);
  // Reading can change the store, because a default that is used is also written.
  virtual void ReadString(const String& name, String& out, const String& defaultValue);
  virtual void ReadLong(const String& name, int32_t& out, int32_t defaultValue);
  virtual void ReadShort(const String& name, int16_t& out, int16_t defaultValue);
  virtual void ReadByte(const String& name, uint8_t& out, uint8_t defaultValue);
  // defaultElement null: the buffer's own contents are the default.
  virtual void ReadArray(const String& name, void* data, uint32_t elementSize, uint32_t count,
                         const void* defaultElement);
  virtual void WriteString(const String& name, const String& text);
  virtual void WriteLong(const String& name, int32_t value);
  virtual void WriteShort(const String& name, int16_t value);
  virtual void WriteByte(const String& name, uint8_t value);
  virtual void WriteArray(const String& name, const void* data, uint32_t elementSize, uint32_t count);
  virtual PrefKey* CreateChild(const String& name);
  virtual void AddChild(PrefKey* node);
  virtual void RemoveChild(PrefKey* node);
  virtual bool IsUnreferenced();
  virtual void DetachIfUnreferenced();
  // Takes the node off the list of its parent, or of its root when it has no parent; handles that
  // still point to it stay valid.
  virtual void Detach();
  // Call it only while holding a reference, just before giving that one up, since it counts the
  // caller's reference as the one going away.
  virtual void CheckRelease();
  virtual void MarkDetached();

  const String& Name() const { return mName; }
  virtual HKEY Key() const { return nullptr; }

 protected:
  // Empty for a node directly under a root. The parent's list refers back to this node, and Detach
  // is what breaks that circle.
  PrefKeyRef mParent;
  PrefRootRef mRoot;
  String mName;
  ListHandle mChildren;
  // Goes from 0 to 1 once and is never reset.
  int16_t mDetached = 0;
  // Nonzero only during CheckRelease, where it raises the count that still means unused from 1 to
  // 2.
  int16_t mReleasing = 0;
};

// Each typed read accepts exactly the type its write stores: REG_SZ for strings, REG_DWORD for
// longs, REG_BINARY for the rest. Without a key, reads give the default and writes do nothing.
class RegPrefKey : public PrefKey {
 public:
  RegPrefKey(const String& name, PrefKey* parent, PrefRoot* root);
  ~RegPrefKey() override;

  void DeleteChild(const String& name) override;
  uint32_t CountChildren() override;
  void ChildName(String& out, uint32_t index) override;
  uint32_t CountValues() override;
  void ValueName(String& out, uint32_t index) override;
  void DeleteValue(const String& name) override;
  void ReadString(const String& name, String& out, const String& defaultValue) override;
  void ReadLong(const String& name, int32_t& out, int32_t defaultValue) override;
  void ReadShort(const String& name, int16_t& out, int16_t defaultValue) override;
  void ReadByte(const String& name, uint8_t& out, uint8_t defaultValue) override;
  void ReadArray(const String& name, void* data, uint32_t elementSize, uint32_t count,
                 const void* defaultElement) override;
  void WriteString(const String& name, const String& text) override;
  void WriteLong(const String& name, int32_t value) override;
  void WriteShort(const String& name, int16_t value) override;
  void WriteByte(const String& name, uint8_t value) override;
  void WriteArray(const String& name, const void* data, uint32_t elementSize, uint32_t count) override;
  HKEY Key() const override { return mKey; }

 private:
  // Owned by this node and kept open until its destructor, so detaching alone does not close it.
  HKEY mKey = nullptr;
};

// The one entry point: the section's node under the product key "Tessaly" in the mode's hive.
void GetPrefSection(PrefKeyRef& out, const char* section, int32_t mode);
// Number of roots open now.
uint32_t OpenPrefRootCount();
