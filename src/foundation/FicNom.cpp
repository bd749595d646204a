#include "foundation/FicNom.h"

#include <chrono>
#include <cstring>
#include <string>

#include "foundation/Search.h"

namespace {

constexpr int32_t kNotLocated = -43;
constexpr uint32_t kDefaultPatience = 5000;

short NoAnswer(const String&, const String&, const String&) { return 1; }
LocatePrompt gPrompt = &NoAnswer;

int32_t AllVolumes(const MBString& pattern, const FileTypePtr& type, NFSName& out, SearchObserver* observer) {
  return SearchAllVolumes(pattern, type, out, nullptr, observer);
}
LocateSearch gSearch = &AllVolumes;
uint32_t gPatience = kDefaultPatience;

// Puts the first button's answer: true for 0.
bool Ask(const std::string& message, const char* first, const char* second) {
  return gPrompt(String(MBString(message.c_str())), String(MBString(first)), String(MBString(second))) == 0;
}

std::string Fill(const char* format, const char* a, const char* b = "") {
  std::string out(format);
  size_t from = 0;
  for (const char* value : {a, b}) {
    const size_t at = out.find("%s", from);  // names may hold "%s" themselves
    if (at == std::string::npos) break;
    out.replace(at, 2, value);
    from = at + std::strlen(value);
  }
  return out;
}

// The search without a window: each candidate is put to the user before it is taken, and a long
// search asks, now and then, whether to go on.
class AskingObserver : public SearchObserver {
 public:
  AskingObserver(const MBString& missing, const FileTypePtr& type) : mMissing(missing), mType(type), mLast(Now()) {}
  int32_t Accept(const NFSName& candidate) override {
    // A same-named file of another kind is not offered.
    if (!candidate.Get() || (mType.Get() && !candidate->IsOfType(mType))) return 0;
    MBString path;
    candidate->GetNativePath(path);
    const int32_t use = AskToUseFoundFile(mMissing.CStr(), path.CStr()) ? 1 : 0;
    mLast = Now();
    return use;
  }
  int32_t ShouldContinue() override {
    if (mStopped) return 0;
    if (Now() - mLast < std::chrono::milliseconds(gPatience)) return 1;
    mStopped = !Ask(Fill("Still looking for \"%s\". Keep searching?", mMissing.CStr()), "Keep searching", "Stop");
    mLast = Now();
    return mStopped ? 0 : 1;
  }

 private:
  static std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }
  MBString mMissing;
  FileTypePtr mType;
  std::chrono::steady_clock::time_point mLast;
  bool mStopped = false;
};

}  // namespace

void SetLocatePrompt(LocatePrompt prompt) { gPrompt = prompt ? prompt : &NoAnswer; }
void SetLocateSearch(LocateSearch search) { gSearch = search ? search : &AllVolumes; }
void SetLocatePatience(uint32_t milliseconds) { gPatience = milliseconds ? milliseconds : kDefaultPatience; }

bool AskToUseFoundFile(const char* missingName, const char* candidatePath) {
  return Ask(Fill("The file \"%s\" was not found. Use \"%s\" instead?", missingName, candidatePath), "Use",
             "Skip");
}

FicNom::FicNom() : mType(FileTypePtr::Construct(String(), String(), 0)) {}

FicNom::FicNom(const NFSName& name, const FileTypePtr& type) : NFSName(name), mType(type) {}

int32_t FicNom::Locate(SearchObserver* locator) {
  if (!Get()) return kNotLocated;
  if ((*this)->Exists()) return kNotLocated;
  MBString leaf;
  (*this)->Name(leaf);
  NFSName found;
  const FileTypePtr type = mType;
  int32_t result;
  if (auto* task = dynamic_cast<TMissingFileResolver*>(locator)) {
    // The locator sees the whole missing name while it searches.
    struct Wanting {
      TMissingFileResolver* task;
      ~Wanting() { task->SetWanted(NFSName()); }
    } wanting{task};
    task->SetWanted(*this);
    result = task->Search(leaf, type, found, nullptr, NFSName());
    if (result == kSearchFound && found.Get() && !task->ChosenByUser()) {
      MBString path;
      found->GetNativePath(path);
      if (!AskToUseFoundFile(leaf.CStr(), path.CStr())) result = kSearchNothing;
    }
  } else {
    // No window shows this search or can stop it: the user decides whether the volumes are walked.
    if (!Ask(Fill("The file \"%s\" was not found. Search the disks for it?", leaf.CStr()), "Search", "Skip"))
      return kNotLocated;
    AskingObserver asking(leaf, type);
    result = gSearch(leaf, type, found, &asking);
  }
  if (result != kSearchFound || !found.Get()) return kNotLocated;
  // The found file's own type: the searched type when the file is of it, else the type of a bare
  // name.
  const bool sameType = type.Get() && found->IsOfType(type);
  const FicNom made(found, sameType ? type : FicNom().GetFileType());
  SetName(made);
  SetFileType(made.GetFileType());
  return 0;
}
