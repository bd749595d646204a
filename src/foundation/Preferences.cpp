/*
 * Hands out reference-counted nodes for registry keys and moves typed values through them.
 * GetPrefSection finds or creates the root for a mode, and the root finds or creates the section's
 * node; making a node also creates its registry key when absent. Reads in RegPrefKey fall back to
 * the PrefKey versions, which give the default and store it through the virtual writes.
 * PrefKeyRef::Set takes an unused node off its parent's list before dropping the last reference,
 * and a dying node releases its parent and root in turn. Open roots share one list, so equal name
 * and mode meet in one object.
 */
#include "foundation/Preferences.h"

#include <cstring>
#include <vector>

namespace {

constexpr const char* kKeyClass = "TYPrefData";
constexpr const char* kProduct = "Tessaly";
// Upper bound for one array value, 1048576 bytes inclusive. It also keeps the byte count within a
// DWORD when WriteArray narrows it.
constexpr uint64_t kMaxArrayBytes = 1u << 20;

// Roots that exist; holds no references.
RefList& OpenRoots() {
  // Allocated once and never deleted, so a root destroyed during static destruction can still take
  // itself off the list.
  static RefList* roots = new RefList;
  return *roots;
}

// A mode other than kPrefMachine selects the current user's hive.
HKEY HiveOf(int32_t mode) { return mode == kPrefMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// Opens the key, or creates it when absent; the caller owns the handle and must close it. A null
// parent gives null, so one failure higher up leaves the nodes below without a key instead of
// failing their construction.
HKEY CreateSubKey(HKEY parent, const String& name) {
  if (!parent) return nullptr;
  HKEY key = nullptr;
  if (RegCreateKeyExA(parent, name.CStr(), 0, kKeyClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

// Deletes a sub-key with everything below it, depth first.
void DeleteTree(HKEY parent, const char* name) {
  if (!parent) return;
  HKEY key = nullptr;
  if (RegOpenKeyExA(parent, name, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  // The cap ends the loop whatever the registry answers. Each pass asks for index 0 again, because
  // deleting a sub-key moves the next one into its place.
  for (int guard = 0; guard < 1000000; ++guard) {
    DWORD maxLen = 0;
    // The reported maximum leaves out the terminator, hence the + 1 on the buffer: a longest name
    // of 6 characters needs 7 bytes.
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, &maxLen, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
      maxLen = 256;
    std::vector<char> child(maxLen + 1);
    DWORD len = maxLen + 1;
    if (RegEnumKeyExA(key, 0, child.data(), &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    DeleteTree(key, child.data());
    HKEY probe = nullptr;
    if (RegOpenKeyExA(key, child.data(), 0, KEY_ALL_ACCESS, &probe) == ERROR_SUCCESS) {
      RegCloseKey(probe);  // could not be deleted: stop rather than loop
      break;
    }
  }
  RegCloseKey(key);
  // RegDeleteKeyA refuses a key that still has sub-keys, so a branch that could not be emptied
  // keeps this key too.
  RegDeleteKeyA(parent, name);
}

// Gives the name of the value or sub-key at the index. The result is emptied first, so a null key,
// an index past the end or a failed call leaves an empty string.
void NameByIndex(HKEY key, bool values, String& out, uint32_t index) {
  out = String();
  if (!key) return;
  DWORD maxSub = 0, maxValue = 0;
  if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, &maxSub, nullptr, nullptr, &maxValue, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS) {
    maxSub = maxValue = 256;
  }
  DWORD size = (values ? maxValue : maxSub) + 1;
  std::vector<char> buf(size);
  // On input the length counts room for the terminator; on success it comes back without it, which
  // is the length the string is built from.
  DWORD len = size;
  LONG r = values ? RegEnumValueA(key, index, buf.data(), &len, nullptr, nullptr, nullptr, nullptr)
                  : RegEnumKeyExA(key, index, buf.data(), &len, nullptr, nullptr, nullptr, nullptr);
  if (r == ERROR_SUCCESS) out = String(MBString(buf.data(), len, 0));
}

// A null key or a failed query counts as 0, so a caller looping over the indexes does nothing.
uint32_t CountOf(HKEY key, bool values) {
  if (!key) return 0;
  DWORD subKeys = 0, valueCount = 0;
  if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &valueCount, nullptr, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS)
    return 0;
  return values ? valueCount : subKeys;
}

// Linear search that returns the first match as a bare pointer, without adding a reference;
// GetChild puts it in a handle at once.
PrefKey* FindChild(ListHandle& children, const String& name) {
  for (uint32_t i = 0; i < children.Count(); ++i) {
    auto* node = static_cast<PrefKey*>(static_cast<TRefObject*>(children.At(i)));
    if (node->Name().Compare(name, 0) == 0) return node;
  }
  return nullptr;
}

// Type and size of a stored value; false when it cannot be asked.
bool Stored(HKEY key, const String& name, DWORD* type, DWORD* size) {
  // With a null data pointer the call reports type and size without copying the value.
  return RegQueryValueExA(key, name.CStr(), nullptr, type, nullptr, size) == ERROR_SUCCESS;
}

// Reads a value stored with exactly that type and size into `out`; false otherwise.
bool ReadFixed(HKEY key, const String& name, DWORD wantedType, uint8_t* out, DWORD wantedSize) {
  DWORD type = 0, size = 0;
  // Type and size are checked before any byte is copied. The second call still passes the checked
  // size as its limit, so a value that grew in between fails instead of overrunning the buffer.
  return Stored(key, name, &type, &size) && type == wantedType && size == wantedSize &&
         RegQueryValueExA(key, name.CStr(), nullptr, &type, out, &size) == ERROR_SUCCESS;
}

}  // namespace

// ---- handles ----------------------------------------------------------------------------------

void PrefKeyRef::Set(PrefKey* key) {
  // Setting the same key again must not reach the release check below, since the handle goes on
  // using the node.
  if (key == mKey) return;
  // The new node gains its reference before the old one is released, because the old node may be
  // what keeps the new one alive.
  if (key) key->AddRef();
  PrefKey* old = mKey;
  mKey = key;
  if (old) {
    // The check must run while this handle still holds its reference. With only the parent's list
    // and this handle left the count is 2; detaching drops the list's share, and ReleaseRef then
    // drops the last.
    old->CheckRelease();
    old->ReleaseRef();
  }
}

PrefRootRef::PrefRootRef(const String& name, int32_t mode) {
  RefList& roots = OpenRoots();
  for (uint32_t i = 0; i < roots.Count(); ++i) {
    auto* root = static_cast<PrefRoot*>(roots.At(i));
    if (root->Name().Compare(name, 0) == 0 && root->Mode() == mode) {
      Set(root);
      return;
    }
  }
  // The root's constructor enters it in the open list, so the next request with this name and mode
  // finds it.
  Set(new RegPrefRoot(name, mode));
}

// ---- roots ------------------------------------------------------------------------------------

PrefRoot::PrefRoot(const String& name, int32_t mode) : mName(name), mMode(mode), mChildren(new RefObjectList) {
  OpenRoots().Insert(this, OpenRoots().Count());
}

PrefRoot::~PrefRoot() {
  // The open list holds bare pointers, so a root has to leave it before its memory goes; otherwise
  // the next lookup would read a dead object.
  int32_t i = OpenRoots().IndexOf(this);
  if (i >= 0) OpenRoots().RemoveAt(static_cast<uint32_t>(i));
}

void PrefRoot::GetChild(PrefKeyRef& out, const String& name) {
  PrefKey* node = FindChild(mChildren, name);
  if (!node) node = CreateChild(name);
  out.Set(node);
}

void PrefRoot::DeleteChild(const String& name) {
  // Detaches the node object only; RegPrefRoot overrides this to delete the registry key instead.
  if (PrefKey* node = FindChild(mChildren, name)) node->Detach();
}

uint32_t PrefRoot::CountChildren() { return mChildren.Count(); }

void PrefRoot::ChildName(String& out, uint32_t index) {
  auto* node = static_cast<PrefKey*>(static_cast<TRefObject*>(mChildren.At(index)));
  out = node ? node->Name() : String();
}

PrefKey* PrefRoot::CreateChild(const String& name) {
  PrefKey* node = new RegPrefKey(name, nullptr, this);
  // The list entry keeps the fresh node alive until GetChild puts it in the caller's handle.
  AddChild(node);
  return node;
}

void PrefRoot::AddChild(PrefKey* node) { mChildren.Append(static_cast<TRefObject*>(node)); }
void PrefRoot::RemoveChild(PrefKey* node) { mChildren.Remove(static_cast<TRefObject*>(node)); }

RegPrefRoot::RegPrefRoot(const String& name, int32_t mode) : PrefRoot(name, mode) {
  HKEY software = nullptr;
  // Asks just for the rights needed to create sub-keys and list them. On failure mKey stays null,
  // and the nodes below then answer reads with defaults and store nothing.
  if (RegOpenKeyExA(HiveOf(mode), "Software", 0, KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS, &software) !=
      ERROR_SUCCESS)
    return;
  mKey = CreateSubKey(software, name);
  RegCloseKey(software);
}

RegPrefRoot::~RegPrefRoot() {
  if (mKey) RegCloseKey(mKey);
}

void RegPrefRoot::DeleteChild(const String& name) { DeleteTree(mKey, name.CStr()); }
// Counts the registry's sub-keys, not the node objects, so sections that nobody has opened are
// included.
uint32_t RegPrefRoot::CountChildren() { return CountOf(mKey, false); }
void RegPrefRoot::ChildName(String& out, uint32_t index) { NameByIndex(mKey, false, out, index); }

// ---- keys -------------------------------------------------------------------------------------

PrefKey::PrefKey(const String& name, PrefKey* parent, PrefRoot* root)
    : mParent(parent), mName(name), mChildren(new RefObjectList) {
  // With a parent the root argument is ignored and the parent's root is shared; a node directly
  // under a root passes a null parent.
  if (parent)
    mRoot = parent->mRoot;
  else
    mRoot.Set(root);
}

// Destroying mParent runs the parent's own release check, so a chain of unused nodes goes away
// from the leaf upwards, and the root follows when its last reference is dropped.
PrefKey::~PrefKey() = default;

void PrefKey::GetChild(PrefKeyRef& out, const String& name) {
  PrefKey* node = FindChild(mChildren, name);
  if (!node) node = CreateChild(name);
  out.Set(node);
}

void PrefKey::DeleteChild(const String&) {}
uint32_t PrefKey::CountChildren() { return mChildren.Count(); }

void PrefKey::ChildName(String& out, uint32_t index) {
  auto* node = static_cast<PrefKey*>(static_cast<TRefObject*>(mChildren.At(index)));
  out = node ? node->Name() : String();
}

uint32_t PrefKey::CountValues() { return 0; }
void PrefKey::ValueName(String& out, uint32_t) { out = String(); }
void PrefKey::DeleteValue(const String&) {}

void PrefKey::ReadString(const String& name, String& out, const String& defaultValue) {
  out = defaultValue;
  // The write is virtual: called from RegPrefKey's fallback it stores the default in the registry,
  // while in this base class it does nothing. The other typed reads work the same way.
  WriteString(name, defaultValue);
}

void PrefKey::ReadLong(const String& name, int32_t& out, int32_t defaultValue) {
  out = defaultValue;
  WriteLong(name, defaultValue);
}

void PrefKey::ReadShort(const String& name, int16_t& out, int16_t defaultValue) {
  out = defaultValue;
  WriteShort(name, defaultValue);
}

void PrefKey::ReadByte(const String& name, uint8_t& out, uint8_t defaultValue) {
  out = defaultValue;
  WriteByte(name, defaultValue);
}

void PrefKey::ReadArray(const String& name, void* data, uint32_t elementSize, uint32_t count,
                        const void* defaultElement) {
  if (defaultElement && data) {
    // Fills every slot with the default element; the offset is computed in 64 bits, so slot 2 of
    // 4-byte elements starts at byte 8. Without a default element the buffer is written back as it
    // stands.
    for (uint32_t i = 0; i < count; ++i)
      memcpy(static_cast<uint8_t*>(data) + uint64_t(i) * elementSize, defaultElement, elementSize);
  }
  WriteArray(name, data, elementSize, count);
}

void PrefKey::WriteString(const String&, const String&) {}
void PrefKey::WriteLong(const String&, int32_t) {}
void PrefKey::WriteShort(const String&, int16_t) {}
void PrefKey::WriteByte(const String&, uint8_t) {}
void PrefKey::WriteArray(const String&, const void*, uint32_t, uint32_t) {}

PrefKey* PrefKey::CreateChild(const String& name) {
  PrefKey* node = new RegPrefKey(name, this, nullptr);
  AddChild(node);
  return node;
}

void PrefKey::AddChild(PrefKey* node) { mChildren.Append(static_cast<TRefObject*>(node)); }
void PrefKey::RemoveChild(PrefKey* node) { mChildren.Remove(static_cast<TRefObject*>(node)); }

// One reference belongs to the parent's list; during a release the handle letting go holds a
// second. A detached node answers false, so it is not detached twice.
bool PrefKey::IsUnreferenced() { return RefCount() <= (mReleasing ? 2 : 1) && !mDetached; }

void PrefKey::DetachIfUnreferenced() {
  if (IsUnreferenced()) Detach();
}

void PrefKey::Detach() {
  // Marked before removal, so a later check cannot detach it again. Other handles may keep using
  // the node, but a new GetChild for the name makes a fresh one.
  MarkDetached();
  if (mParent)
    mParent->RemoveChild(this);
  else if (mRoot.Get())
    mRoot->RemoveChild(this);
}

void PrefKey::CheckRelease() {
  mReleasing = 1;
  if (IsUnreferenced()) DetachIfUnreferenced();
  // The node is still alive here because the caller's handle has not yet released it. The flag
  // must be cleared, since a node with other users lives on and is checked again.
  mReleasing = 0;
}

void PrefKey::MarkDetached() { mDetached = 1; }

RegPrefKey::RegPrefKey(const String& name, PrefKey* parent, PrefRoot* root) : PrefKey(name, parent, root) {
  // The registry key hangs under the parent node, or under the root for a top-level node.
  HKEY parentKey = parent ? parent->Key() : (root ? root->Key() : nullptr);
  mKey = CreateSubKey(parentKey, name);
}

RegPrefKey::~RegPrefKey() {
  if (mKey) RegCloseKey(mKey);
}

void RegPrefKey::DeleteChild(const String& name) { DeleteTree(mKey, name.CStr()); }
uint32_t RegPrefKey::CountChildren() { return CountOf(mKey, false); }
void RegPrefKey::ChildName(String& out, uint32_t index) { NameByIndex(mKey, false, out, index); }
uint32_t RegPrefKey::CountValues() { return CountOf(mKey, true); }
void RegPrefKey::ValueName(String& out, uint32_t index) { NameByIndex(mKey, true, out, index); }

void RegPrefKey::DeleteValue(const String& name) {
  if (mKey) RegDeleteValueA(mKey, name.CStr());
}

void RegPrefKey::ReadString(const String& name, String& out, const String& defaultValue) {
  if (!mKey) {
    out = defaultValue;
    return;
  }
  DWORD type = 0, size = 0;
  // Just REG_SZ is accepted; another type, REG_EXPAND_SZ included, counts as missing and is
  // replaced by the default.
  if (!Stored(mKey, name, &type, &size) || type != REG_SZ) {
    PrefKey::ReadString(name, out, defaultValue);
    return;
  }
  // The registry may hold a string without its terminator, so the zeroed spare bytes supply one: 3
  // stored bytes get a 5-byte buffer and strnlen stops at 3.
  std::vector<char> buf(size + 2, '\0');
  DWORD got = size;
  if (RegQueryValueExA(mKey, name.CStr(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got) !=
      ERROR_SUCCESS) {
    PrefKey::ReadString(name, out, defaultValue);
    return;
  }
  out = String(MBString(buf.data(), static_cast<uint32_t>(strnlen(buf.data(), buf.size())), 0));
}

void RegPrefKey::ReadLong(const String& name, int32_t& out, int32_t defaultValue) {
  if (!mKey) {
    out = defaultValue;
    return;
  }
  uint8_t b[4];
  if (!ReadFixed(mKey, name, REG_DWORD, b, 4)) {
    PrefKey::ReadLong(name, out, defaultValue);
    return;
  }
  // Lowest byte first, matching WriteLong: bytes 78 56 34 12 give 0x12345678.
  out = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

void RegPrefKey::ReadShort(const String& name, int16_t& out, int16_t defaultValue) {
  if (!mKey) {
    out = defaultValue;
    return;
  }
  uint8_t b[2];
  if (!ReadFixed(mKey, name, REG_BINARY, b, 2)) {
    PrefKey::ReadShort(name, out, defaultValue);
    return;
  }
  out = static_cast<int16_t>(uint16_t(b[0]) | uint16_t(b[1]) << 8);
}

void RegPrefKey::ReadByte(const String& name, uint8_t& out, uint8_t defaultValue) {
  if (!mKey) {
    out = defaultValue;
    return;
  }
  uint8_t b[1];
  if (!ReadFixed(mKey, name, REG_BINARY, b, 1)) {
    PrefKey::ReadByte(name, out, defaultValue);
    return;
  }
  out = b[0];
}

void RegPrefKey::ReadArray(const String& name, void* data, uint32_t elementSize, uint32_t count,
                           const void* defaultElement) {
  // Multiplied in 64 bits, since 65536 elements of 65536 bytes would wrap to 0 in 32. Beyond the
  // limit the buffer is left untouched, without defaults.
  const uint64_t bytes = uint64_t(elementSize) * count;
  if (!data || bytes > kMaxArrayBytes) return;
  if (!mKey) {
    PrefKey::ReadArray(name, data, elementSize, count, defaultElement);
    return;
  }
  DWORD type = 0, size = 0;
  // The size must match exactly, so changing the element size or count makes the stored array give
  // way to the default.
  if (!Stored(mKey, name, &type, &size) || type != REG_BINARY || size != bytes) {
    PrefKey::ReadArray(name, data, elementSize, count, defaultElement);
    return;
  }
  // Read into a scratch buffer first: when there is no default element the caller's data is the
  // default and must survive a failed read.
  std::vector<uint8_t> buf(bytes);
  DWORD got = size;
  if (RegQueryValueExA(mKey, name.CStr(), nullptr, &type, buf.data(), &got) != ERROR_SUCCESS || got != bytes) {
    PrefKey::ReadArray(name, data, elementSize, count, defaultElement);
    return;
  }
  if (bytes) memcpy(data, buf.data(), bytes);
}

void RegPrefKey::WriteString(const String& name, const String& text) {
  if (!mKey) return;
  // The + 1 stores the terminator as well, so "abc" takes 4 bytes.
  RegSetValueExA(mKey, name.CStr(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.CStr()), text.ByteLength() + 1);
}

void RegPrefKey::WriteLong(const String& name, int32_t value) {
  if (!mKey) return;
  const uint32_t v = static_cast<uint32_t>(value);
  const BYTE b[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
  RegSetValueExA(mKey, name.CStr(), 0, REG_DWORD, b, 4);
}

void RegPrefKey::WriteShort(const String& name, int16_t value) {
  if (!mKey) return;
  const uint16_t v = static_cast<uint16_t>(value);
  const BYTE b[2] = {BYTE(v), BYTE(v >> 8)};
  // The registry has no 16-bit type, so the value goes in as two binary bytes, low byte first: -2
  // is stored as FE FF.
  RegSetValueExA(mKey, name.CStr(), 0, REG_BINARY, b, 2);
}

void RegPrefKey::WriteByte(const String& name, uint8_t value) {
  if (!mKey) return;
  RegSetValueExA(mKey, name.CStr(), 0, REG_BINARY, &value, 1);
}

void RegPrefKey::WriteArray(const String& name, const void* data, uint32_t elementSize, uint32_t count) {
  const uint64_t bytes = uint64_t(elementSize) * count;
  // A null pointer is accepted when there are no bytes, which stores an empty value.
  if (!mKey || bytes > kMaxArrayBytes || (bytes && !data)) return;
  RegSetValueExA(mKey, name.CStr(), 0, REG_BINARY, static_cast<const BYTE*>(data), static_cast<DWORD>(bytes));
}

// ---- entry point ------------------------------------------------------------------------------

void GetPrefSection(PrefKeyRef& out, const char* section, int32_t mode) {
  // This handle ends on return; the section node's own mRoot keeps the root open for as long as
  // the node lives.
  PrefRootRef root(String(kProduct), mode);
  root->GetChild(out, String(section));
}

uint32_t OpenPrefRootCount() { return OpenRoots().Count(); }
