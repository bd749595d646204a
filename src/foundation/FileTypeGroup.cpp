/*
 * Lets several file types act as one by asking the members in turn and passing on the first
 * non-zero answer. The order set by Prepend and Append therefore decides which type a file is
 * identified as when more than one member would accept it. A group without members recognises
 * nothing.
 */
#include "foundation/FileTypeGroup.h"

#include <algorithm>

// Code 0 keeps FileTypeRegistry::Find from answering a group, although the base constructor lists
// it.
FileTypeGroup::FileTypeGroup(const String& name) : FileType(name, String(""), 0) {}

short FileTypeGroup::Identify(const NFSName& file, FileTypePtr* outType) {
  for (const FileTypePtr& m : mMembers)
    if (short answer = m->Identify(file, outType)) return answer;
  // Here outType holds whatever the last member put there, or is untouched when the group is
  // empty.
  return 0;
}

short FileTypeGroup::MatchesExtension(const MBString& fileName) {
  for (const FileTypePtr& m : mMembers)
    if (short answer = m->MatchesExtension(fileName)) return answer;
  return 0;
}

short FileTypeGroup::ProbeContent(const NFSName& file) {
  for (const FileTypePtr& m : mMembers)
    if (short answer = m->ProbeContent(file)) return answer;
  return 0;
}

MBString FileTypeGroup::GetExtension() const {
  std::string out;
  for (size_t i = 0; i < mMembers.size(); ++i) {
    if (i) out += ";*.";
    out += mMembers[i]->GetExtension().CStr();
  }
  return MBString(out.c_str());
}

FileTypeGroup* FileTypeGroup::Clone() const {
  auto* copy = new FileTypeGroup(GetName());
  // The copy has its own list, but the member types themselves are shared.
  for (const FileTypePtr& m : mMembers) copy->Append(m.Get());
  return copy;
}

void FileTypeGroup::Prepend(FileType* member) {
  if (member) mMembers.insert(mMembers.begin(), FileTypePtr(member));
}

void FileTypeGroup::Append(FileType* member) {
  if (member) mMembers.push_back(FileTypePtr(member));
}

void FileTypeGroup::Remove(FileType* member) {
  // Compares the objects and not their codes, and takes out only the first match if a member was
  // added twice.
  auto it = std::find_if(mMembers.begin(), mMembers.end(), [&](const FileTypePtr& m) { return m.Get() == member; });
  if (it != mMembers.end()) mMembers.erase(it);
}

void FileTypeGroup::MemberAt(FileTypePtr& out, int index) const {
  out = index >= 0 && size_t(index) < mMembers.size() ? mMembers[size_t(index)] : FileTypePtr();
}
