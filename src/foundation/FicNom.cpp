#include "foundation/FicNom.h"

#include "foundation/Search.h"

FicNom::FicNom() : mType(FileTypePtr::Construct(String(), String(), 0)) {}

FicNom::FicNom(const NFSName& name, const FileTypePtr& type) : NFSName(name), mType(type) {}

int32_t FicNom::Locate(SearchObserver* locator) {
  if (!Get()) return -1;
  if ((*this)->Exists()) return 0;
  MBString leaf;
  (*this)->Name(leaf);
  NFSName found;
  if (SearchAllVolumes(leaf, mType, found, nullptr, locator) != kSearchFound || !found.Get()) return -1;
  SetName(found);
  return 0;
}
