#pragma once
// A file type that stands for several: it recognises a file when one of its members does, and its
// extension lists the members' extensions in a file dialog filter's pattern form ("jpg;*.tif").
#include <vector>

#include "foundation/FileType.h"

class FileTypeGroup : public FileType {
 public:
  explicit FileTypeGroup(const String& name);

  // The first member's non-zero answer, else 0.
  short Identify(const NFSName& file, FileTypePtr* outType) override;
  short MatchesExtension(const MBString& fileName) override;
  short ProbeContent(const NFSName& file) override;
  MBString GetExtension() const override;

  // A new group with the same name and members (not shared: later changes stay apart).
  virtual FileTypeGroup* Clone() const;
  virtual void Prepend(FileType* member);
  virtual void Append(FileType* member);
  // Removes the member by identity; nothing when absent.
  virtual void Remove(FileType* member);
  // The member at a position; empty past the end.
  virtual void MemberAt(FileTypePtr& out, int index) const;
  int Count() const { return int(mMembers.size()); }

 private:
  // Each member holds a reference while it belongs to the group.
  std::vector<FileTypePtr> mMembers;
};
