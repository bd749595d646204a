/*
 * Wraps COM structured storage so that callers use UTF-8 names, bool results and a stored error
 * number instead of HRESULTs. A storage wrapper opens or creates child streams and storages by
 * name, and hands each raw interface to a new wrapper that owns that reference. Opening a child
 * storage also looks at its stored class, and a link storage is replaced by the storage it
 * resolves to. Children keep a plain pointer to their parent, which must therefore outlive them,
 * and the file is found by walking up to the root. The enumerator lists the elements one at a time
 * and drives the recursive text dump.
 */
#include "imagekit/ole/OLEStorage.h"

#include <new>

#include "imagekit/ole/OLEFile.h"
#include "imagekit/ole/OLEPropertySet.h"
#include "imagekit/ole/OLEStream.h"

const GUID kOLELinkClass = {0x56616200, 0xC154, 0x11CE, {0x85, 0x53, 0x00, 0xAA, 0x00, 0xA1, 0xF9, 0x5B}};

namespace {

// STGM_CREATE replaces an element of the same name, so creating over an existing child discards
// its old content.
constexpr DWORD kCreateMode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// 16-bit name for a call, freed at the end of the scope.
struct WideName {
  explicit WideName(const char* name) : text(OLEWideName(name)) {}
  ~WideName() { OLEFreeName(text); }
  // A copy would free the same text twice.
  WideName(const WideName&) = delete;
  WideName& operator=(const WideName&) = delete;
  OLECHAR* text;
};

// Tabs put before each dumped line. Dump() raises it around the call for a child storage, so
// elements two storages down get two tabs.
int gDumpDepth = 0;

}  // namespace

// No AddRef here: the caller's reference moves into the wrapper, and a caller that fails to make
// the wrapper must release the interface itself.
OLEStorage::OLEStorage(OLEFile* f, OLEStorage* p, IStorage* s, const GUID* id)
    : storage(s), parent(p), file(f) {
  if (id) classId = *id;
}

OLEStorage::~OLEStorage() {
  // Release() may already have given the reference back and set this to null, so the test prevents
  // a second release.
  if (storage) storage->Release();
  delete link;
}

// The wrapper holds one reference to its interface, given back when its own count reaches 0.
int32_t OLEStorage::AddRef() { return OLECore::AddRef(); }

// Reaching 0 frees the link and the interface but not the wrapper object, which its owner still
// deletes. From then on the methods that need the interface fail on their null test.
bool OLEStorage::Release() {
  if (!storage) return false;
  OLECore::Release();
  if (refCount > 0) return true;
  delete link;
  link = nullptr;
  storage->Release();
  storage = nullptr;
  return true;
}

IStream* OLEStorage::OpenStreamInterface(const char* name, DWORD mode) {
  if (!storage) return nullptr;
  WideName w(name);
  IStream* s = nullptr;
  return Check(storage->OpenStream(w.text, nullptr, mode, 0, &s)) ? s : nullptr;
}

IStream* OLEStorage::CreateStreamInterface(const char* name) {
  if (!storage) return nullptr;
  WideName w(name);
  IStream* s = nullptr;
  return Check(storage->CreateStream(w.text, kCreateMode, 0, 0, &s)) ? s : nullptr;
}

// The extra arguments follow the parent and the interface into the wrapper's constructor: none for
// a plain stream, an id for header streams and property sets. A null interface means that the open
// or create step failed, and it passes through as false with *out null.
template <typename Wrapper, typename... Extra>
bool OLEStorage::WrapStream(IStream* s, Wrapper** out, const Extra&... extra) {
  *out = nullptr;
  if (!s) return false;
  *out = new (std::nothrow) Wrapper(this, s, extra...);
  if (!*out) {
    s->Release();
    lastError = kOLEErrNoWrapper;
    return false;
  }
  return true;
}

bool OLEStorage::OpenStream(const char* name, OLEStream** out, DWORD mode) {
  return WrapStream(OpenStreamInterface(name, mode), out);
}

bool OLEStorage::CreateStream(const char* name, OLEStream** out) {
  return WrapStream(CreateStreamInterface(name), out);
}

// The class id argument is ignored; the class stored in the child decides how it is opened.
bool OLEStorage::OpenStorage(const GUID&, const char* name, OLEStorage** out, DWORD mode) {
  return OpenStorage(name, out, mode);
}

bool OLEStorage::OpenStorage(const char* name, OLEStorage** out, DWORD mode) {
  *out = nullptr;
  if (!storage) return false;
  WideName w(name);
  IStorage* sub = nullptr;
  if (!Check(storage->OpenStorage(w.text, nullptr, mode, nullptr, 0, &sub))) return false;
  STATSTG st;
  // STATFLAG_NONAME leaves the name out, so there is no allocated string to free on the paths
  // below.
  if (!Check(sub->Stat(&st, STATFLAG_NONAME))) {
    sub->Release();
    return false;
  }
  if (st.clsid == kOLELinkClass) {
    // Declared outside the block so that it survives temp. The link object must take what it needs
    // from temp while it is constructed, because temp is destroyed at the closing brace.
    OLECustomLink* l;
    {
      OLEStorage temp(nullptr, this, sub);  // releases the link storage when it goes
      l = new (std::nothrow) OLECustomLink(&temp);
    }
    // The link storage needs no release here, since temp has already given it back.
    if (!l) {
      lastError = kOLEErrNoWrapper;
      return false;
    }
    // Borrowed from the link object, which goes on holding its own reference.
    IStorage* resolved = l->GetResolvedStorage();
    if (!resolved) {
      delete l;
      lastError = kOLEErrLinkUnresolved;
      return false;
    }
    resolved->AddRef();  // the wrapper and the link each hold one reference
    *out = new (std::nothrow) OLEStorage(nullptr, this, resolved);
    // Undo both holdings: the reference added just above and the link object itself. On success
    // the link is attached to the new wrapper, which deletes it later.
    if (!*out) {
      resolved->Release();
      delete l;
      lastError = kOLEErrNoWrapper;
      return false;
    }
    (*out)->link = l;
    return true;
  }
  *out = new (std::nothrow) OLEStorage(nullptr, this, sub);
  if (!*out) {
    sub->Release();
    lastError = kOLEErrNoWrapper;
    return false;
  }
  return true;
}

bool OLEStorage::CreateStorage(const GUID& id, const char* name, OLEStorage** out) {
  *out = nullptr;
  if (!storage) return false;
  WideName w(name);
  IStorage* sub = nullptr;
  if (!Check(storage->CreateStorage(w.text, kCreateMode, 0, 0, &sub))) return false;
  *out = new (std::nothrow) OLEStorage(nullptr, this, sub, &id);
  if (!*out) {
    sub->Release();
    lastError = kOLEErrNoWrapper;
    return false;
  }
  // The class is stamped into the stored element here; the constructor only recorded it in the
  // wrapper. On failure, deleting the wrapper also releases sub, so a separate release would be
  // one too many.
  if (!Check(sub->SetClass(id))) {
    delete *out;
    *out = nullptr;
    return false;
  }
  return true;
}

bool OLEStorage::CreateStorage(const char* name, OLEStorage** out) {
  GUID zero{};
  return CreateStorage(zero, name, out);
}

// An existing set is reverted right after wrapping, while CreatePropertySet() skips that step
// because a new stream has no stored content to go back to.
bool OLEStorage::OpenPropertySet(const GUID& formatId, const char* name, OLEPropertySet** out, DWORD mode) {
  if (!WrapStream(OpenStreamInterface(name, mode), out, formatId)) return false;
  (*out)->Revert();
  return true;
}

bool OLEStorage::OpenPropertySet(const char* name, OLEPropertySet** out, DWORD mode) {
  GUID zero{};
  return OpenPropertySet(zero, name, out, mode);
}

bool OLEStorage::CreatePropertySet(const GUID& formatId, const char* name, OLEPropertySet** out) {
  return WrapStream(CreateStreamInterface(name), out, formatId);
}

bool OLEStorage::CreatePropertySet(const char* name, OLEPropertySet** out) {
  GUID zero{};
  return CreatePropertySet(zero, name, out);
}

// The stored header is not read here. The wrapper's class id stays the given one until its
// Revert() loads the header.
bool OLEStorage::OpenHeaderStream(const GUID& id, const char* name, OLEHeaderStream** out, DWORD mode) {
  return WrapStream(OpenStreamInterface(name, mode), out, id);
}

bool OLEStorage::OpenHeaderStream(const char* name, OLEHeaderStream** out, DWORD mode) {
  GUID zero{};
  return OpenHeaderStream(zero, name, out, mode);
}

bool OLEStorage::CreateHeaderStream(const GUID& id, const char* name, OLEHeaderStream** out) {
  return WrapStream(CreateStreamInterface(name), out, id);
}

bool OLEStorage::CreateHeaderStream(const char* name, OLEHeaderStream** out) {
  GUID zero{};
  return CreateHeaderStream(zero, name, out);
}

bool OLEStorage::Dump(FILE* text) {
  OLEEnumStatstg* en = nullptr;
  if (!EnumElements(&en)) return false;
  STATSTG st;
  bool ok = true;
  // The enumerator allocates a name for each element. It is needed until the child storage has
  // been opened, so it is freed only at the end of the pass.
  while (ok && en->Next(&st)) {
    for (int i = 0; i < gDumpDepth; ++i) std::fputc('\t', text);
    // Element names in compound files have at most 31 characters, which is at most 93 bytes in
    // UTF-8.
    char name[256];
    OleStrToUtf8(st.pwcsName, name, sizeof(name));
    // Later tests override earlier ones: a storage whose name starts with 0x05 is described as a
    // property set, yet is still descended into below. An element of another type leaves kind null
    // and gets only the size text.
    const char* kind = nullptr;
    if (en->IsStorage(&st)) kind = "This object is a storage, its name is %s, ";
    if (en->IsStream(&st)) kind = "This object is a stream, its name is %s, ";
    if (en->IsPropertySet(&st)) kind = "This object is a property set, its name is %s, ";
    if (kind) std::fprintf(text, kind, name);
    std::fprintf(text, "its size is %lu%lu\n", static_cast<unsigned long>(st.cbSize.u.HighPart),
                 static_cast<unsigned long>(st.cbSize.u.LowPart));
    if (en->IsStorage(&st)) {
      IStorage* sub = nullptr;
      // Opened on the raw interface rather than through OpenStorage(), so a link storage is listed
      // with its own content and not followed.
      HRESULT hr = storage->OpenStorage(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub);
      if (!Check(hr)) {
        ok = false;
      } else {
        auto* w = new (std::nothrow) OLEStorage(nullptr, this, sub);
        if (!w) {
          sub->Release();
          lastError = kOLEErrNoWrapper;
          ok = false;
        } else {
          ++gDumpDepth;
          w->Dump(text);
          --gDumpDepth;
          delete w;
        }
      }
    }
    IMalloc* malloc = nullptr;
    CoGetMalloc(1, &malloc);
    malloc->Free(st.pwcsName);
  }
  delete en;
  return ok;
}

bool OLEStorage::Commit() {
  if (!storage) return false;
  // In transacted mode a commit passes the changes only to the parent storage; they reach the file
  // once the outer levels are committed as well.
  return Check(storage->Commit(STGC_DEFAULT));
}

bool OLEStorage::Revert() {
  if (!storage) return false;
  return Check(storage->Revert());
}

// The caller owns the returned enumerator and deletes it, as Dump() does.
bool OLEStorage::EnumElements(OLEEnumStatstg** out) {
  *out = nullptr;
  if (!storage) return false;
  IEnumSTATSTG* e = nullptr;
  if (!Check(storage->EnumElements(0, nullptr, 0, &e))) return false;
  *out = new (std::nothrow) OLEEnumStatstg(this, e);
  if (!*out) {
    e->Release();
    lastError = kOLEErrNoWrapper;
    return false;
  }
  return true;
}

bool OLEStorage::DestroyElement(const char* name) {
  if (!storage) return false;
  WideName w(name);
  return Check(storage->DestroyElement(w.text));
}

bool OLEStorage::RenameElement(const char* oldName, const char* newName) {
  if (!storage) return false;
  WideName a(oldName), b(newName);
  return Check(storage->RenameElement(a.text, b.text));
}

bool OLEStorage::CopyTo(IStorage* dest) {
  if (!storage) return false;
  // No excluded interfaces and no excluded names, so the whole content is copied, nested elements
  // included.
  return Check(storage->CopyTo(0, nullptr, nullptr, dest));
}

bool OLEStorage::CopyTo(OLEStorage** copy) {
  *copy = nullptr;
  if (!storage) return false;
  lastError = 8;
  return false;
}

bool OLEStorage::Stat(STATSTG* stat, DWORD flag) {
  if (!storage) return false;
  return Check(storage->Stat(stat, flag));
}

bool OLEStorage::GetSize(uint32_t* size) {
  STATSTG st;
  // Without the name there is nothing to free here.
  if (!Stat(&st, STATFLAG_NONAME)) {
    *size = 0;
    return false;
  }
  *size = st.cbSize.u.LowPart;
  return true;
}

OLEStorage* OLEStorage::GetRoot() {
  OLEStorage* s = this;
  while (s->parent) s = s->parent;
  return s;
}

bool OLEStorage::GetFileName(std::string* path) {
  // Child wrappers are made with a null file, so only the outermost storage can know the path.
  OLEStorage* root = GetRoot();
  if (!root->file) {
    path->clear();
    return false;
  }
  *path = root->file->GetPath();
  return true;
}

// The returned name was allocated by COM, and the caller must free it with the COM task allocator.
OLECHAR* OLEStorage::GetName() {
  STATSTG st;
  if (!Stat(&st, STATFLAG_DEFAULT)) return nullptr;
  return st.pwcsName;
}

// ---- enumerator ----

OLEEnumStatstg::OLEEnumStatstg(OLEStorage* p, IEnumSTATSTG* e) : parent(p), enumerator(e) {}

OLEEnumStatstg::~OLEEnumStatstg() {
  if (enumerator) enumerator->Release();
}

int32_t OLEEnumStatstg::AddRef() { return OLECore::AddRef(); }

bool OLEEnumStatstg::Release() {
  if (!enumerator) return false;
  OLECore::Release();
  if (refCount > 0) return true;
  enumerator->Release();
  enumerator = nullptr;
  return true;
}

// The end of the list is a success code other than S_OK, so it returns false without touching
// lastError. A failure returns false too, but sets lastError.
bool OLEEnumStatstg::Next(STATSTG* stat) {
  if (!enumerator) return false;
  ULONG fetched = 0;
  HRESULT hr = enumerator->Next(1, stat, &fetched);
  if (FAILED(hr)) {
    lastError = OLEErrorNumber(hr);
    return false;
  }
  return hr == S_OK && fetched == 1;
}

bool OLEEnumStatstg::Skip(uint32_t n) {
  if (!enumerator) return false;
  return Check(enumerator->Skip(n));
}

bool OLEEnumStatstg::Reset() {
  if (!enumerator) return false;
  return Check(enumerator->Reset());
}
