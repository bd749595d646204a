// Text to names: the native (POSIX) and colon resolvers, the name-data cache, special folders.
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/NFSName.h"
#include "foundation/StdText.h"
#include "foundation/Volumes.h"
#include "win/WinFiles.h"
#include "win/WinVolumes.h"

namespace {

using stdtext::Mb;
using stdtext::Text;

// The name-data cache: one object per (parent, name, volume). Children are indexed by their
// parent object and their component, compared exactly as Matches compares it; the few volumes
// are searched in a list (their names compare by label, without case). Each member is held by the
// cache; a member whose count falls to 1 is noted and dropped by the next purge.
struct ChildKey {
  const NFSGenericNameData* parent;
  std::string name;
  bool operator==(const ChildKey&) const = default;
};

struct ChildKeyHash {
  size_t operator()(const ChildKey& k) const {
    return std::hash<std::string>()(k.name) ^ (std::hash<const void*>()(k.parent) * 0x9E3779B97F4A7C15ull);
  }
};

struct Member {
  NFSName hold;
  uint64_t order;  // creation order: a later member is searched first
  ChildKey key;    // parent null for a volume
};

struct NameCache {
  std::unordered_map<NFSGenericNameData*, Member> members;
  std::unordered_map<ChildKey, std::vector<NFSGenericNameData*>, ChildKeyHash> children;  // oldest first
  std::vector<NFSGenericNameData*> volumes;                                                // oldest first
  uint64_t nextOrder = 0;
  uint64_t steps = 0;
  std::mutex idleLock;  // the last other holder may let go on any thread
  std::vector<NFSGenericNameData*> idle;
};

NameCache& Cache() {
  static NameCache* cache = new NameCache;  // kept until exit: names released late still report here
  return *cache;
}

void EraseFrom(std::vector<NFSGenericNameData*>& list, NFSGenericNameData* data) {
  for (auto it = list.begin(); it != list.end(); ++it)
    if (*it == data) {
      list.erase(it);
      return;
    }
}

void Unindex(NameCache& cache, const Member& m, NFSGenericNameData* data) {
  if (!m.key.parent) {
    EraseFrom(cache.volumes, data);
    return;
  }
  auto it = cache.children.find(m.key);
  if (it == cache.children.end()) return;
  EraseFrom(it->second, data);
  if (it->second.empty()) cache.children.erase(it);
}

void Add(NameCache& cache, NFSGenericNameData* data, ChildKey key) {
  if (key.parent) {
    cache.children[key].push_back(data);
  } else {
    cache.volumes.push_back(data);
  }
  data->WatchOneReferenceLeft(true);
  cache.members.emplace(data, Member{NFSName(data), cache.nextOrder++, std::move(key)});
}

// Drops a member; its release may leave others idle (noted for the purge that runs).
void Drop(NameCache& cache, std::unordered_map<NFSGenericNameData*, Member>::iterator it) {
  Unindex(cache, it->second, it->first);
  it->first->WatchOneReferenceLeft(false);
  NFSName last = std::move(it->second.hold);
  cache.members.erase(it);
}

NFSName& AppFolder() {
  static NFSName* folder = new NFSName;
  return *folder;
}
bool gAppFolderSet = false;

NFSName BaseOrCurrent(NFSGenericNameData* base) { return base ? NFSName(base) : GetCurrentDirectoryName(); }

NFSName Child(const NFSName& parent, const std::string& name, const VolumeId* id) {
  return FindOrCreateNameData(parent, Mb(name), id);
}

NFSName ParentOf(const NFSName& n) {
  NFSName p;
  if (n.Get()) n->GetParent(p);
  return p;
}


NFSName ResolveNative(NFSGenericNameData* base, std::string path, const VolumeId* id);

// ".." of a name. The root of a volume mounted below "/" has as parent the folder that holds
// its mount point; the root of "/" and network roots have none and stay where they are.
NFSName Up(const NFSName& n, const VolumeId* id) {
  NFSName p = ParentOf(n);
  if (!n.Get() || p.Get() != n.Get()) return p;
  MBString native;
  n->GetNativePath(native);
  std::string path = Text(native);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.size() < 2 || path[0] != '/' || path[1] == '/') return p;
  size_t slash = path.rfind('/');
  return ResolveNative(nullptr, slash == 0 ? "/" : path.substr(0, slash), id);
}

// A path relative to a folder ("/" separators, "..").
NFSName ResolveRelative(const NFSName& from, std::string path, const VolumeId* id) {
  return ResolveNative(from.Get(), std::move(path), id);
}

NFSName ResolveNative(NFSGenericNameData* base, std::string path, const VolumeId* id) {
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) return BaseOrCurrent(base);
  if (path.compare(0, 2, "//") == 0 && (path.size() == 2 || path[2] != '/')) {
    // A network path "//server/share/...", known by its source.
    size_t h = path.find('/', 2);
    if (h == std::string::npos) return NFSName();
    size_t l = path.find('/', h + 1);
    if (l == std::string::npos || l + 1 == path.size()) return Child(NFSName(), path.substr(0, l), id);
    return ResolveRelative(Child(NFSName(), path.substr(0, l), id), path.substr(l + 1), id);
  }
  if (path[0] == '/') {
    // An absolute path: the volume whose mount point leads it, then the rest below that root.
    WinVolumeInfo v;
    if (!WinVolumeOfPath(path, &v)) return NFSName();
    NFSName root = Child(NFSName(), v.mountPoint, id);
    size_t start = v.mountPoint == "/" ? 0 : v.mountPoint.size();
    while (start < path.size() && path[start] == '/') ++start;
    if (start >= path.size()) return root;
    return ResolveRelative(root, path.substr(start), id);
  }
  size_t last = path.rfind('/');
  if (last == std::string::npos) {
    if (path == "..") return Up(BaseOrCurrent(base), id);
    return Child(BaseOrCurrent(base), path, id);
  }
  NFSName head = ResolveNative(base, path.substr(0, last), id);
  std::string tail = path.substr(last + 1);
  if (tail == "..") return Up(head, id);
  return Child(head, tail, id);
}

// A stored component: never one that names something outside its folder.
bool StoredComponent(const std::string& c) { return c != ".." && c.find('/') == std::string::npos; }

// Colon paths come from stored files: `refused` is set for a component holding "/" or "..".
NFSName ResolveColon(NFSGenericNameData* base, const std::string& path, const VolumeId* id, bool& refused) {
  // A name ends the path (its own run of "\\" at the end is itself) or stands before a separator.
  auto child = [&](const NFSName& parent, const std::string& written, bool beforeSeparator) {
    const std::string c = UnescapeColonName(written, beforeSeparator);
    if (!StoredComponent(c)) refused = true;
    return refused ? NFSName() : Child(parent, c, id);
  };
  size_t c = LastColonSeparator(path);
  if (c == std::string::npos) return child(BaseOrCurrent(base), path, false);
  if (c == 0) return child(BaseOrCurrent(base), path.substr(1), false);
  if (c + 1 < path.size()) {
    NFSName head = ResolveColon(base, path.substr(0, c + 1), id, refused);
    return refused ? NFSName() : child(head, path.substr(c + 1), false);
  }
  std::string h = path.substr(0, path.size() - 1);
  size_t c2 = LastColonSeparator(h);
  if (c2 == std::string::npos) return Child(NFSName(), UnescapeColonName(h, true), id);  // the volume by its display name
  if (c2 == 0) {
    if (h.size() < 2) return ParentOf(BaseOrCurrent(base));
    return child(BaseOrCurrent(base), h.substr(1), true);
  }
  if (c2 + 1 < h.size()) {
    NFSName head = ResolveColon(base, h.substr(0, c2 + 1), id, refused);
    return refused ? NFSName() : child(head, h.substr(c2 + 1), true);
  }
  NFSName head = ResolveColon(base, h.substr(0, c2 + 1), id, refused);
  return refused ? NFSName() : ParentOf(head);
}

NFSName ResolveColon(NFSGenericNameData* base, const std::string& path, const VolumeId* id) {
  bool refused = false;
  NFSName n = ResolveColon(base, path, id, refused);
  return refused ? NFSName() : n;
}

NFSName FolderFromQuery(DWORD (*query)(DWORD, char*)) {
  DWORD need = query(0, nullptr);
  if (need == 0) return NFSName();
  std::string buf(need, '\0');
  DWORD got = query(need, buf.data());
  if (got == 0 || got >= need) return NFSName();
  buf.resize(got);
  return MakeFileName(Mb(buf), 1);
}

}  // namespace

NFSName FindOrCreateNameData(const NFSName& parent, const MBString& name, const VolumeId* id) {
  NameCache& cache = Cache();
  auto matches = [&](NFSGenericNameData* member) {
    ++cache.steps;
    return member->Matches(parent, name, id) != 0;
  };
  ChildKey key{parent.Get(), parent.Get() ? Text(name) : std::string()};
  if (!parent.Get()) {
    for (auto it = cache.volumes.rbegin(); it != cache.volumes.rend(); ++it)
      if (matches(*it)) return NFSName(*it);
  } else {
    auto bucket = cache.children.find(key);
    if (bucket != cache.children.end())
      for (auto it = bucket->second.rbegin(); it != bucket->second.rend(); ++it)
        if (matches(*it)) return NFSName(*it);
    if (!cache.members.count(parent.Get())) {
      // A parent from outside the cache (kept across a reset) equals a member by its path: the
      // children of every parent are candidates, the latest match wins.
      NFSGenericNameData* found = nullptr;
      uint64_t order = 0;
      for (auto& [data, m] : cache.members)
        if (m.key.parent && (!found || m.order > order) && matches(data)) {
          found = data;
          order = m.order;
        }
      if (found) return NFSName(found);
    }
  }
  NFSGenericNameData* made = parent.Get() ? static_cast<NFSGenericNameData*>(new NFSWinNameData(parent, name))
                                          : new NFSWinVolumeData(name, id);
  NFSName result(made);
  Add(cache, made, std::move(key));
  return result;
}

void NFSGenericNameData::OnOneReferenceLeft() {
  NameCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.idleLock);
  cache.idle.push_back(this);
}

void PurgeNameDataCache() {
  NameCache& cache = Cache();
  for (;;) {
    std::vector<NFSGenericNameData*> idle;
    {
      std::lock_guard<std::mutex> lock(cache.idleLock);
      idle.swap(cache.idle);
    }
    if (idle.empty()) return;
    // Noted pointers are only looked up: a dropped member may be noted twice.
    for (NFSGenericNameData* data : idle) {
      ++cache.steps;
      auto it = cache.members.find(data);
      if (it != cache.members.end() && data->RefCount() < 2) Drop(cache, it);
    }
  }
}

void NameDataCacheRekey(NFSGenericNameData* data, const NFSName& parent, const MBString& name) {
  NameCache& cache = Cache();
  auto it = cache.members.find(data);
  if (it == cache.members.end() || !it->second.key.parent || !parent.Get()) return;
  Unindex(cache, it->second, data);
  it->second.key = ChildKey{parent.Get(), Text(name)};
  cache.children[it->second.key].push_back(data);
}

uint32_t NameDataCacheCount() { return uint32_t(Cache().members.size()); }

uint64_t NameDataCacheSteps() { return Cache().steps; }

void ResetNameDataCache() {
  AppFolder() = NFSName();
  gAppFolderSet = false;
  NameCache& cache = Cache();
  std::vector<NFSName> holds;
  for (auto& [data, m] : cache.members) {
    data->WatchOneReferenceLeft(false);
    holds.push_back(std::move(m.hold));
  }
  cache.members.clear();
  cache.children.clear();
  cache.volumes.clear();
  {
    std::lock_guard<std::mutex> lock(cache.idleLock);
    cache.idle.clear();
  }
  holds.clear();
}

NFSName ResolveNativePath(NFSGenericNameData* base, const MBString& path, const VolumeId* id) {
  return ResolveNative(base, Text(path), id);
}

NFSName ResolveColonPath(NFSGenericNameData* base, const MBString& path, const VolumeId* id) {
  return ResolveColon(base, Text(path), id);
}

NFSName MakeFileName(const MBString& path, short native, const VolumeId* id) {
  NFSName n = native ? ResolveNativePath(nullptr, path, id) : ResolveColonPath(nullptr, path, id);
  PurgeNameDataCache();
  return n;
}

NFSName MakeFileNameRelative(const NFSName& base, const MBString& path, short native, const VolumeId* id) {
  NFSName n = native ? ResolveNativePath(base.Get(), path, id) : ResolveColonPath(base.Get(), path, id);
  PurgeNameDataCache();
  return n;
}

NFSName GetCurrentDirectoryName() { return FolderFromQuery(GetCurrentDirectoryA); }

NFSName GetTempDirectory() {
  NFSName t = FolderFromQuery(GetTempPathA);
  return t.Get() ? t : GetApplicationDirectory();
}

NFSName ApplicationDirectoryFromCommandLine(const char* commandLine) {
  std::string exe;
  bool quoted = false;
  for (const char* p = commandLine ? commandLine : ""; *p; ++p) {
    if (*p == '"') {
      quoted = !quoted;
      continue;
    }
    if (*p == ' ' && !quoted) break;
    exe += *p;
  }
  // Only the folder is wanted: the program's name needs no extension completed.
  MBString text = Mb(exe);
  NFSName cwd = GetCurrentDirectoryName();
  NFSName file = MakeFileNameRelative(cwd, text, 1);
  return ParentOf(file);
}

NFSName GetApplicationDirectory() {
  if (!gAppFolderSet) {
    gAppFolderSet = true;
    AppFolder() = ApplicationDirectoryFromCommandLine(GetCommandLineA());
  }
  return AppFolder();
}
