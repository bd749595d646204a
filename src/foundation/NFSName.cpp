/*
 * Builds colon-separated paths for named objects by climbing their parents, compares handles to
 * such objects, and moves an object to a new place. A colon within a name follows an odd run of
 * backslashes and a separator follows an even run, zero included; the string helpers share this
 * rule, so a change to one must be matched in the others. A root is an object that is its own
 * parent or has none. MoveTo compares parents and roots to choose between a rename, a move within
 * one root, and a copy followed by a delete.
 */
#include "foundation/NFSName.h"

#include <cstring>
#include <string>

#include "foundation/Search.h"
#include "win/WinFiles.h"

namespace {

bool SameObject(const NFSName& a, const NFSName& b) { return a.Get() == b.Get(); }

}  // namespace

// ---- VolumeId ---------------------------------------------------------------------------------

uint32_t VolumeId::StoredSize() const { return HasValue() ? 12 : 4; }
bool VolumeId::IsSame(const VolumeId*) const { return true; }
uint32_t VolumeId::BodySize() const { return HasValue() ? 4 : 0; }

// ---- NFSName ----------------------------------------------------------------------------------

NFSName::NFSName(const char* nativeText) {
  if (!nativeText) return;
  // Any path Linux takes: up to 4,095 bytes.
  size_t n = strnlen(nativeText, 4095);
  NFSName made = ResolveNativePath(nullptr, MBString(nativeText, static_cast<uint32_t>(n), 0), nullptr);
  PSmartPtr::Set(made.Get());
}

// Two empty handles are equal, and an empty one never equals a filled one. Distinct objects still
// match when extension, base name and colon path agree; the path comes last because building it
// climbs the parents.
short NFSName::Equals(const NFSName& other) const {
  if (SameObject(*this, other)) return 1;
  if (!Get() || !other.Get()) return 0;
  MBString a, b;
  Get()->GetExtension(a);
  other->GetExtension(b);
  if (a.Compare(b, 0) != 0) return 0;
  Get()->GetBaseName(a);
  other->GetBaseName(b);
  if (a.Compare(b, 0) != 0) return 0;
  Get()->GetColonPath(a);
  other->GetColonPath(b);
  return a.Compare(b, 0) == 0 ? 1 : 0;
}

short NFSName::IsFolder() const { return Get() && Get()->Kind() == kNameFolder; }
short NFSName::IsVolume() const { return Get() && Get()->Kind() == kNameVolume; }

void MakeNameList(ListHandle& list) { list.Reset(new RefObjectList); }

// The pointer goes back through TRefObject, the type AppendName stored it as, before the downcast;
// the two functions must keep using the same type.
NFSName NameAt(const ListHandle& list, uint32_t index) {
  return NFSName(static_cast<NFSGenericNameData*>(static_cast<TRefObject*>(list.At(index))));
}

// An empty name adds no entry, though the list is still created.
void AppendName(ListHandle& list, const NFSName& name) {
  if (!list.List()) MakeNameList(list);
  if (name.Get()) list.Append(static_cast<TRefObject*>(name.Get()));
}

// ---- NFSGenericNameData -----------------------------------------------------------------------

std::string EscapeColonName(const std::string& name) {
  std::string out;
  std::size_t run = 0;  // backslashes just written
  for (const char c : name) {
    // Doubles the run already written and adds one, so the colon follows an odd run: a\:b gets two
    // more backslashes and becomes a\\\:b.
    if (c == ':') out.append(run + 1, '\\');
    run = c == '\\' ? run + 1 : 0;
    out += c;
  }
  return out;
}

void AppendColonSeparator(std::string& path) {
  std::size_t run = 0;
  while (run < path.size() && path[path.size() - 1 - run] == '\\') ++run;
  path.append(run, '\\');
  path += ':';
}

std::size_t LastColonSeparator(const std::string& path) {
  std::size_t last = std::string::npos, run = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // In Disk:a\:b the colon at index 7 follows one backslash and is skipped, so the result is 4;
    // without a separator it stays npos.
    if (path[i] == ':' && run % 2 == 0) last = i;
    run = path[i] == '\\' ? run + 1 : 0;
  }
  return last;
}

// Integer halving also drops the escaping backslash: three before a colon give 3 / 2 = 1. Runs
// before other characters were never doubled and are kept.
std::string UnescapeColonName(const std::string& written, bool beforeSeparator) {
  std::string out;
  std::size_t run = 0;
  for (const char c : written) {
    if (c == '\\') {
      ++run;
      continue;
    }
    // An odd run before ":" escapes it; a run before a ":" is doubled.
    out.append(c == ':' ? run / 2 : run, '\\');
    run = 0;
    out += c;
  }
  // With beforeSeparator the text was cut just ahead of a separator, where AppendColonSeparator
  // had doubled the closing run.
  out.append(beforeSeparator ? run / 2 : run, '\\');
  return out;
}

// A file c in folder a:b on root Disk gives Disk:a\:b:c. LastColonSeparator tests the parent's end
// because a name ending in an escaped colon still needs a separator after it.
void NFSGenericNameData::GetColonPath(MBString& out) {
  NFSName parent;
  GetParent(parent);
  MBString own;
  Name(own);
  const std::string name = EscapeColonName(std::string(own.CStr()));
  std::string path;
  if (parent.Get() && parent.Get() != this) {
    MBString above;
    parent->GetColonPath(above);
    path.assign(above.CStr(), above.ByteLength());
    // A root's path ends with its separator already.
    if (path.empty() || LastColonSeparator(path) != path.size() - 1) AppendColonSeparator(path);
    path += name;
  } else {
    // A root: its name and the separator (its name alone reads as a name in the current folder).
    path = name;
    AppendColonSeparator(path);
  }
  out = MBString(path.c_str());
}

short NFSGenericNameData::IsAvailable() { return Exists(); }
short NFSGenericNameData::EnsureAvailable() { return Exists(); }
const VolumeId* NFSGenericNameData::GetVolumeId() { return nullptr; }
void NFSGenericNameData::AsName(NFSName& out) { out = NFSName(this); }

// Compares object addresses, not paths. A volume is compared before the climb stops at it, and the
// guard bounds a climb through looping parents.
short NFSGenericNameData::IsAncestorOrSelf(const NFSName& name) {
  NFSName n = name;
  for (int guard = 0; guard < 100000; ++guard) {
    if (!n.Get()) return 0;
    if (n.Get() == this) return 1;
    if (n->Kind() == kNameVolume) return 0;
    NFSName up;
    n->GetParent(up);
    if (up.Get() == n.Get()) return 0;
    n = up;
  }
  return 0;
}

MBString NFSGenericNameData::GetRelativeColonPath(const NFSName& target) {
  NFSName self(this), myRoot, targetRoot;
  GetRoot(myRoot);
  if (target.Get()) target->GetRoot(targetRoot);
  if (!target.Get() || !myRoot.Equals(targetRoot)) {
    MBString own;
    GetColonPath(own);
    return own;
  }
  // Each level climbed adds one leading colon: from Disk:a:b to Disk:c the result is :::c, while
  // from Disk:a down to Disk:a:x:y it is :x:y.
  if (!IsAncestorOrSelf(target)) {
    NFSName parent;
    GetParent(parent);
    MBString rest = parent.Get() == this ? MBString() : parent->GetRelativeColonPath(target);
    MBString out(":");
    out += rest;
    return out;
  }
  if (target.Get() == this) return MBString();
  NFSName targetParent;
  target->GetParent(targetParent);
  const MBString above = GetRelativeColonPath(targetParent);
  std::string out(above.CStr(), above.ByteLength());
  MBString name;
  target->Name(name);
  AppendColonSeparator(out);
  out += EscapeColonName(std::string(name.CStr()));
  return MBString(out.c_str());
}

short NFSGenericNameData::MoveTo(const NFSName& target) {
  if (!target.Get()) return 0;
  NFSName self(this), myParent, targetParent;
  GetParent(myParent);
  target->GetParent(targetParent);
  const bool targetIsRoot = targetParent.Get() == target.Get();
  if (targetIsRoot && myParent.Equals(target)) return 1;
  if (target.Get() == this) return 1;
  // Read now, before the target is deleted or set aside below.
  MBString targetNative;
  target->NativeName(targetNative);
  // An existing file is set aside, and removed only once the source has taken its place; a failed
  // move puts it back. A folder target is deleted first, which succeeds only when it is empty.
  std::string asidePath, targetPath;
  if (!targetIsRoot && target->Exists()) {
    if (target->Kind() == kNameFolder) {
      target->Delete();
    } else {
      MBString path;
      target->GetNativePath(path);
      targetPath = path.CStr();
      // Tries x.moving, then x.moving-1 up to x.moving-999; when all are taken the move fails with
      // nothing changed.
      for (int i = 0; i < 1000 && asidePath.empty(); ++i) {
        std::string candidate = targetPath + ".moving";
        if (i) candidate += '-' + std::to_string(i);
        if (GetFileAttributesA(candidate.c_str()) == INVALID_FILE_ATTRIBUTES) asidePath = candidate;
      }
      if (asidePath.empty() || !MoveFileA(targetPath.c_str(), asidePath.c_str())) return 0;
    }
  }
  // Every return after the set-aside must pass through here, or the old file would stay under its
  // temporary name. Refresh follows because these file calls go by path, not through the target
  // object.
  auto settle = [&](short r) -> short {
    if (!asidePath.empty()) {
      if (r)
        DeleteFileA(asidePath.c_str());
      else
        MoveFileA(asidePath.c_str(), targetPath.c_str());
      target->Refresh();
    }
    return r;
  };
  if (myParent.Equals(targetParent)) return settle(Rename(targetNative));
  NFSName myRoot, targetRoot;
  GetRoot(myRoot);
  target->GetRoot(targetRoot);
  // A root target is itself the destination folder, and the moved object keeps its own name.
  const NFSName& folder = targetIsRoot ? target : targetParent;
  short r;
  if (myRoot.Equals(targetRoot)) {
    // The moved object itself takes the new name, so every handle on it names the moved entry.
    r = MoveInto(folder);
    if (r && !targetIsRoot) r = Rename(targetNative);
  } else {
    // The source is deleted only after the copy succeeds.
    r = CopyTo(target);
    if (r) Delete();
  }
  return settle(r);
}
