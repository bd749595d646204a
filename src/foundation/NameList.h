#pragma once
// NameList: the handle of a list of shared file names (a RefObjectList of name data).
#include "foundation/List.h"
#include "foundation/NFSName.h"

class NameList : public ListHandle {
 public:
  NameList() : ListHandle(new RefObjectList) {}
  NameList(const NameList& other) : ListHandle(new RefObjectList, other) {}
  NameList& operator=(const NameList& other) {
    ListHandle::operator=(other);
    return *this;
  }

  // A new list holding the other list's names (each gains a reference). Only a name list:
  // the elements of other lists are not reference-counted names.
  void CopyFrom(const NameList& other) {
    Reset(new RefObjectList);
    AppendAll(other);
  }
  NFSName At(uint32_t position) const { return NameAt(*this, position); }
  void Append(const NFSName& name) { AppendName(*this, name); }
};
