#include "imagekit/ole/OLEFile.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "imagekit/ole/OLEPropertySet.h"
#include "imagekit/ole/OLEStorage.h"

const GUID kOLELinkFormat = {0x00030000, 0xC154, 0x11CE, {0x85, 0x53, 0x00, 0xAA, 0x00, 0xA1, 0xF9, 0x5B}};
const char kOLELinkSetName[] = "\x05" "Custom Link";

namespace {

// The longest path the system opens, and the longest name of a storage inside a file.
constexpr size_t kMaxPath = 4095;
constexpr size_t kMaxSubName = 254;
constexpr size_t kMaxLinkText = 128;  // bytes kept of a link's texts
constexpr int kMaxLinkDepth = 8;      // links reached through links
const GUID kFileMonikerClass = {0x00000303, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

int gLinkDepth = 0;

// A 16-bit text as multibyte text of at most 128 bytes.
std::string LinkText(const char16_t* w) {
  char buf[kMaxLinkText + 1];
  OleStrToUtf8(w, buf, sizeof(buf));
  return buf;
}

std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file name a file moniker holds, when it is a plain file name (no folders, no climbing).
bool PlainFileFromMoniker(const OLEBlob* blob, std::string* name) {
  OLEBlobBuffer buf(blob);
  GUID cls;
  uint8_t raw[16];
  if (!buf.Read(raw, 16)) return false;
  cls.Data1 = raw[0] | raw[1] << 8 | raw[2] << 16 | static_cast<uint32_t>(raw[3]) << 24;
  cls.Data2 = static_cast<uint16_t>(raw[4] | raw[5] << 8);
  cls.Data3 = static_cast<uint16_t>(raw[6] | raw[7] << 8);
  std::memcpy(cls.Data4, raw + 8, 8);
  // No object is ever made from a class id read from a file: only the file moniker's data is
  // understood, and read here.
  if (!(cls == kFileMonikerClass)) return false;
  uint8_t w2[2];
  uint32_t ansiLength;
  if (!buf.Read(w2, 2) || (w2[0] | w2[1]) != 0) return false;  // cAnti: climbing folders
  if (!buf.ReadU32(&ansiLength) || ansiLength == 0 || ansiLength > 32767 ||
      ansiLength > buf.Size() - buf.Offset())
    return false;
  std::string ansi(ansiLength, '\0');
  if (!buf.Read(ansi.data(), ansiLength)) return false;
  ansi.resize(strnlen(ansi.c_str(), ansi.size()));
  std::string path = ansi;
  uint8_t skip[24];
  uint32_t uniSize = 0, uniBytes = 0;
  if (buf.Read(skip, 24) && buf.ReadU32(&uniSize) && uniSize >= 6 && buf.ReadU32(&uniBytes) &&
      buf.Read(w2, 2) && uniBytes <= buf.Size() - buf.Offset() && uniBytes / 2 <= kMaxLinkText) {
    std::vector<char16_t> wide(uniBytes / 2 + 1, 0);
    std::vector<uint8_t> bytes(uniBytes);
    if (buf.Read(bytes.data(), uniBytes)) {
      for (size_t i = 0; i + 1 < bytes.size(); i += 2) wide[i / 2] = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
      path = LinkText(wide.data());
    }
  }
  if (path.empty() || path == "." || path == ".." ||
      path.find_first_of("/\\:") != std::string::npos)
    return false;
  *name = path;
  return true;
}

// A file named by a link is followed only beside the linking file or in a folder below it: no
// absolute path, no "..".
bool BesideOrBelow(const std::string& relative) {
  if (relative.empty() || relative[0] == '/' || relative[0] == '\\') return false;
  size_t at = 0;
  while (at <= relative.size()) {
    size_t end = relative.find_first_of("/\\", at);
    if (end == std::string::npos) end = relative.size();
    if (relative.compare(at, end - at, "..") == 0 && end - at == 2) return false;
    at = end + 1;
  }
  return true;
}

// The real path of the file a link names, when it lies in the linking file's real folder or below
// it once every symbolic link is resolved; empty otherwise (also when the file does not exist).
std::string RealPathBesideOrBelow(const std::string& folder, const std::string& native) {
  auto real = [](const std::string& p) {
    std::string out;
    if (char* r = ::realpath(p.c_str(), nullptr)) {
      out = r;
      std::free(r);
    }
    return out;
  };
  std::string base = real(folder);
  const std::string target = real(native);
  if (base.empty() || target.empty()) return std::string();
  if (base.back() != '/') base += '/';
  return target.size() > base.size() && target.compare(0, base.size(), base) == 0 ? target : std::string();
}

// The linking storage's rights: a link target is opened with no more.
DWORD LinkMode(OLEStorage* link) {
  IStorage* s = link->GetStorageInterface();
  STATSTG st{};
  if (s && SUCCEEDED(s->Stat(&st, STATFLAG_NONAME)) && (st.grfMode & 3) != STGM_READ)
    return STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  return STGM_READ | STGM_SHARE_EXCLUSIVE;
}

// Opens each "/"-separated component below start; answers the last storage's interface (with a
// reference of its own) or null.
IStorage* FollowPath(OLEStorage* start, const std::string& text, DWORD mode) {
  OLEStorage* from = start;
  size_t at = 0;
  if (!text.empty() && text[0] == '/') {
    from = start->GetRoot();
    at = 1;
  } else {
    while (text.compare(at, 3, "../") == 0) {
      if (!from->GetParent()) return nullptr;
      from = from->GetParent();
      at += 3;
    }
  }
  std::vector<std::string> parts;
  while (at <= text.size()) {
    size_t slash = text.find('/', at);
    if (slash == std::string::npos) slash = text.size();
    if (slash > at) parts.push_back(text.substr(at, slash - at));
    at = slash + 1;
  }
  if (parts.empty()) return nullptr;
  OLEStorage* cur = from;
  for (const std::string& part : parts) {
    OLEStorage* next = nullptr;
    bool ok = cur->OpenStorage(part.c_str(), &next, mode);
    if (cur != from) delete cur;
    if (!ok) return nullptr;
    cur = next;
  }
  IStorage* result = cur->GetStorageInterface();
  if (result) result->AddRef();
  delete cur;
  return result;
}

}  // namespace

std::string OLENormaliseLinkPath(const std::string& path) {
  std::string out;
  size_t at = 0;
  while (path.compare(at, 3, "../") == 0) {
    out += "..\\";
    at += 3;
  }
  for (; at < path.size(); ++at) out += path[at] == '/' ? '\\' : path[at];
  return out;
}

std::string OLELinkNativePath(const std::string& folder, const std::string& normalised) {
  std::string p = normalised;
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.empty()) return p;
  if (p[0] == '/') return p;
  return folder + p;
}

// ---- file ----

OLEFile::OLEFile(const char* p, const char* s) : path(p ? p : "") {
  if (s) {
    subName = s;
    hasSub = true;
  }
}

OLEFile::~OLEFile() {
  delete sub;
  delete root;
}

bool OLEFile::Release() {
  delete sub;
  sub = nullptr;
  delete root;
  root = nullptr;
  OLECore::Release();
  return true;
}

bool OLEFile::OpenStorage(const GUID&, OLEStorage** out, DWORD mode) {
  if (out) *out = nullptr;
  if ((hasSub && sub) || (!hasSub && root)) return HandOut(out);
  if (path.empty() || path.size() > kMaxPath || subName.size() > kMaxSubName) {
    lastError = OLEErrorNumber(STG_E_INVALIDNAME);
    return false;
  }
  if (mode == (STGM_READ | STGM_SHARE_EXCLUSIVE)) mode = STGM_READ | STGM_SHARE_DENY_WRITE;
  OLECHAR* w = OLEWidePath(path.c_str());
  HRESULT hr = StgIsStorageFile(w);
  if (FAILED(hr)) {
    OLEFreeName(w);
    Check(hr);
    return false;
  }
  IStorage* stg = nullptr;
  // A file changed in place is changed in a transaction: a stop before its commit leaves the old
  // content, never a mix of old and new.
  const DWORD fileMode = (mode & 3) != STGM_READ ? (mode | STGM_TRANSACTED) : mode;
  hr = StgOpenStorage(w, nullptr, fileMode, nullptr, 0, &stg);
  OLEFreeName(w);
  if (!Check(hr)) {
    Release();
    return false;
  }
  if (!TakeRoot(stg, nullptr)) return false;
  if (hasSub && !root->OpenStorage(subName.c_str(), &sub, mode)) {
    lastError = root->lastError;
    Release();
    return false;
  }
  return HandOut(out);
}

bool OLEFile::CreateStorage(const GUID& classId, OLEStorage** out, uint32_t sectorSize) {
  if (out) *out = nullptr;
  if ((hasSub && sub) || (!hasSub && root)) return OpenStorage(classId, out, STGM_READWRITE | STGM_SHARE_EXCLUSIVE);
  if (path.empty() || path.size() > kMaxPath || subName.size() > kMaxSubName) {
    lastError = OLEErrorNumber(STG_E_INVALIDNAME);
    return false;
  }
  OLECHAR* w = OLEWidePath(path.c_str());
  IStorage* stg = nullptr;
  const DWORD mode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  HRESULT hr;
  if (sectorSize == 512) {
    hr = StgCreateDocfile(w, mode, 0, &stg);
  } else {
    STGOPTIONS options{};
    options.usVersion = 1;
    options.ulSectorSize = sectorSize;
    hr = StgCreateStorageEx(w, mode, STGFMT_DOCFILE, 0, &options, nullptr, IID_IStorage,
                            reinterpret_cast<void**>(&stg));
  }
  OLEFreeName(w);
  if (!Check(hr)) return false;
  if (!TakeRoot(stg, &classId)) return false;
  if (!Check(stg->SetClass(classId))) {
    Release();
    return false;
  }
  if (hasSub && !root->CreateStorage(classId, subName.c_str(), &sub)) {
    lastError = root->lastError;
    Release();
    return false;
  }
  return HandOut(out);
}

bool OLEFile::TakeRoot(IStorage* stg, const GUID* classId) {
  root = new (std::nothrow) OLEStorage(this, nullptr, stg, classId);
  if (root) return true;
  stg->Release();
  lastError = kOLEErrNoWrapper;
  return false;
}

bool OLEFile::HandOut(OLEStorage** out) {
  if (hasSub) {
    sub->AddRef();
    if (out) *out = sub;
  } else if (out) {
    *out = root;
  }
  return true;
}

bool OLEFile::GetCLSID(GUID* classId, DWORD mode) {
  if (!OpenStorage(GUID_NULL, nullptr, mode)) return false;
  OLEStorage* s = hasSub ? sub : root;
  STATSTG st;
  if (!s->Stat(&st, STATFLAG_NONAME)) {
    lastError = s->lastError;
    return false;
  }
  *classId = st.clsid;
  return true;
}

// ---- link ----

OLECustomLink::OLECustomLink(OLEStorage* link) {
  if (gLinkDepth >= kMaxLinkDepth) return;  // links that lead back to themselves
  ++gLinkDepth;
  const DWORD mode = LinkMode(link);
  OLEPropertySet* set = nullptr;
  bool opened = link->OpenPropertySet(kOLELinkFormat, kOLELinkSetName, &set, mode);
  if (!opened) {
    lastError = link->lastError;
    --gLinkDepth;
    return;
  }
  OLEProperty* p = nullptr;
  std::string moniker;
  bool hasMoniker = set->GetProperty(kLinkMoniker, &p) && p->GetBlob() && p->GetBlob()->cbSize &&
                    PlainFileFromMoniker(p->GetBlob(), &moniker);
  std::string text[6];
  bool has[6];
  for (uint32_t i = 0; i < 6; ++i) {
    has[i] = set->GetProperty(kLinkFileName + i, &p) && p->GetWideText();
    if (has[i]) text[i] = LinkText(p->GetWideText());
  }
  delete set;
  const std::string& storagePath = text[2];
  std::string linking;
  link->GetFileName(&linking);
  std::string folder = Folder(linking);

  IStorage* found = nullptr;
  // Opens a file relative to the linking file's folder and follows the storage path in it.
  auto tryFile = [&](const std::string& relative, const std::string* inner) -> IStorage* {
    if (folder.empty() || !BesideOrBelow(relative)) return nullptr;
    // The text is checked above; the path it leads to once symbolic links are followed is checked
    // here, and that real path is what is opened.
    const std::string native = RealPathBesideOrBelow(folder, OLELinkNativePath(folder, relative));
    if (native.empty()) return nullptr;
    auto* f = new (std::nothrow) OLEFile(native.c_str(), nullptr);
    if (!f) return nullptr;
    OLEStorage* r = nullptr;
    IStorage* s = nullptr;
    bool opened = f->OpenStorage(GUID_NULL, &r, mode);
    if (opened) {
      if (inner) {
        s = FollowPath(r, *inner, mode);
      } else {
        s = r->GetStorageInterface();
        s->AddRef();
      }
    }
    if (s) {
      delete file;
      file = f;
    } else {
      delete f;
    }
    return s;
  };
  if (hasMoniker) found = tryFile(moniker, nullptr);
  if (!found && has[2]) {
    if (has[1]) found = tryFile(OLENormaliseLinkPath(text[1]), &storagePath);
    if (!found && has[0]) {
      std::string dir = has[3] ? OLENormaliseLinkPath(text[3]) : has[4] ? OLENormaliseLinkPath(text[4]) : "";
      found = tryFile(dir + OLENormaliseLinkPath(text[0]), &storagePath);
    }
    if (!found) found = FollowPath(link, storagePath, mode);
  }
  if (found) {
    resolved = new (std::nothrow) OLEStorage(nullptr, link->GetParent(), found);
    if (!resolved) {
      found->Release();
      lastError = kOLEErrNoWrapper;
    }
  }
  --gLinkDepth;
}

OLECustomLink::~OLECustomLink() {
  delete resolved;
  delete file;
}

IStorage* OLECustomLink::GetResolvedStorage() const {
  return resolved ? resolved->GetStorageInterface() : nullptr;
}
