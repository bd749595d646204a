/*
 * Finds a replacement for a missing file by searching for its leaf name and then points the
 * reference at what was found. A search task passed as the observer runs its own search; otherwise
 * the replaceable search function runs with an observer that asks the user about each candidate.
 * The confirm and search functions are shared by all references.
 */
#include "print/TarnFicNom.h"

#include "foundation/FileType.h"
#include "xvt/xvt.h"

namespace {
LocateConfirm gConfirm = &AskToUseFoundFile;
int32_t AllVolumes(const MBString& pattern, const FileTypePtr& type, NFSName& out, SearchObserver* observer) {
  return SearchAllVolumes(pattern, type, out, nullptr, observer);
}
LocateSearch gSearch = &AllVolumes;

// Puts each candidate to the user before the search takes it.
class AskingObserver : public SearchObserver {
 public:
  explicit AskingObserver(const MBString& missing) : mMissing(missing) {}
  // Returns 1 to take the candidate and 0 to pass over it. With no confirm function set, every
  // candidate is passed over.
  int32_t Accept(const NFSName& candidate) override {
    if (!candidate.Get()) return 0;
    MBString path;
    candidate->GetNativePath(path);
    return gConfirm && gConfirm(mMissing.CStr(), path.CStr()) ? 1 : 0;
  }

 private:
  MBString mMissing;
};
}  // namespace

void SetLocateConfirm(LocateConfirm confirm) { gConfirm = confirm; }
// Null brings back the search of all volumes, whereas a null confirm function stays null.
void SetLocateSearch(LocateSearch search) { gSearch = search ? search : &AllVolumes; }

bool AskToUseFoundFile(const char* missingName, const char* candidatePath) {
  return xvt_dm_post_ask("Use", "Skip", nullptr, "The file \"%s\" was not found. Use \"%s\" instead?", missingName,
                         candidatePath) == 1;
}

int32_t TarnFicNom::Locate(SearchObserver* observer) {
  if (!Get()) return -43;
  if ((*this)->Exists()) return -43;
  MBString leaf;
  (*this)->Name(leaf);
  NFSName found;
  FileTypePtr type = GetFileType();
  int32_t result;
  if (auto* task = dynamic_cast<SearchTask*>(observer)) {
    result = task->Search(leaf, type, found, nullptr, NFSName());
  } else {
    AskingObserver asking(leaf);
    result = gSearch(leaf, type, found, &asking);
  }
  // Only result 2 together with a set name counts as found; otherwise the reference keeps its old
  // name and type.
  if (result != 2 || !found.Get()) return -43;
  const FicNom made(found, FileTypePtr::ConstructFromCode(0));
  SetName(made);
  SetFileType(made.GetFileType());
  return 0;
}
