// Filter commands on the project document.
#include "plugins/FilterAction.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "framework/base/BusyCursor.h"
#include "framework/core/CMenuBar.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/Picture.h"
#include "imagekit/core/CombinMatrix.h"
#include "exchange/actions/SubstituteAction.h"
#include "exchange/formats/FlashPixImageObject.h"
#include "exchange/online/ConverterWin.h"
#include "foundation/PrivateTemp.h"
#include "power/CString.h"
#include "foundation/FileType.h"
#include "foundation/NFSName.h"
#include "graphics/objects/LayeredImageObject.h"
#include "plugins/PluginManager.h"
#include "plugins/host/PluginHost.h"
#include "document/model/ProjectModel.h"
#include "projectwin/TVarnekDoc.h"
#include "projectwin/TVarnekWin.h"
#include "ui/PathPreferences.h"
#include "ui/StatusLine.h"

namespace {

// Runs a filter module over the selected photo as one undoable step and counts the uses of the
// result files. Do finds the photo, has the current PluginManager run the module, opens the file
// it left and swaps a photo showing that file into the document; Undo and Redo swap the same two
// photos back and forth. The document's registry maps a result to the file before any filter, so a
// reset goes back over a whole chain. Uses acquired in Do are released in Abandon, once per step.
// Documents list applied steps by serial number, and a shared table turns the numbers into live
// actions.
constexpr uint32_t kFlashPixType = 0x46506978u;
constexpr long kResetCommand = 11206;
constexpr std::size_t kMaxApplied = 10;

// Live steps by serial number. The constructor enters a step and the destructor takes it out, so a
// number left over in a document's list finds nothing instead of a dead pointer.
std::map<int32_t, FilterAction*>& Serials() {
  static std::map<int32_t, FilterAction*> m;
  return m;
}
int32_t gNextSerial = 1;

std::string NativePath(const NFSName& name) {
  if (name.IsNull()) return std::string();
  MBString p;
  name->GetNativePath(p);
  return p.CStr();
}

std::string Text(long id) { return CString(id).str(); }

// Null for a missing document and also when its registry is of another class, so callers need only
// one test.
OpenImageRegistry* RegistryOf(TVarnekDoc* document) {
  return document ? dynamic_cast<OpenImageRegistry*>(document->GetImageRegistry()) : nullptr;
}

// The photo showing a filter's result: the module worked on the photo as the page showed it, so
// the result holds every correction the photo had and none is laid over it again.
GraphicObjectRef PhotoShowingResult(const GraphicObjectRef& photo, TImagePicture* result) {
  const GraphicObjectRef made = PhotoShowing(photo, result, false);
  auto* object = dynamic_cast<LayeredImageObject*>(made.Get());
  // The empty reference makes Do answer 0 before anything is swapped in the document.
  if (!object) return GraphicObjectRef();
  object->ClearModifiers();
  // The distortion is in the result's pixels too.
  float left = 0, top = 0, right = 0, bottom = 0;
  object->SetContentFloats(left, top, right, bottom);
  TImagePicture* picture = nullptr;
  object->GetPictureInfo(&picture, nullptr);
  if (picture) {
    picture->curves = PickedColorSet();
    picture->matrix = CombinMatrix();
    picture->cloningOverlay = PSmartPtr();
    picture->SetFilteringValue(0);
  }
  return made;
}

// The photo showing its unfiltered file again: as it was before its first filter, with its own
// corrections, where it still lies as it lay then; elsewhere the unfiltered file in the photo's
// place with the colour state it had then (its correction layers lay over the old place).
GraphicObjectRef UnfilteredPhoto(const GraphicObjectRef& before, const GraphicObjectRef& photo, TImagePicture* file) {
  if (before.IsSet() && before->GetBounds() == photo->GetBounds()) {
    // The clone is shown instead of the picture just opened, so that picture is closed here. The
    // registry keeps its own photo, which can serve a later reset.
    if (TImageFileService* service = TImageFileService::Global()) service->ClosePicture(file);
    return before->Clone();
  }
  const GraphicObjectRef made = PhotoShowing(photo, file, false);
  TImagePicture* was = nullptr;
  if (auto* object = before.IsSet() ? dynamic_cast<LayeredImageObject*>(before.Get()) : nullptr)
    object->GetPictureInfo(&was, nullptr);
  // With no earlier photo known there is no colour state to carry over.
  if (was) {
    file->curves = was->curves;
    file->matrix = was->matrix;
  }
  return made;
}

}  // namespace

// ---- the registry ----

void OpenImageRegistry::Acquire(const std::string& file) {
  if (file.empty()) return;
  // An entry whose count fell to 0 but whose file could not be deleted yet is taken up again here,
  // which keeps one entry per file.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (it->file == file) {
      ++it->count;
      return;
    }
  entries_.push_back(RegistryEntry{file, 1});
}

// True lets the caller drop the entry, and a file that was already missing counts as deleted.
// After false the entry stays, so that CloseUnused can try again later.
bool OpenImageRegistry::DeleteIfUnused(const RegistryEntry& entry) {
  if (entry.saved) return false;
  const std::string& file = entry.file;
  // A file an open picture shows stays: Linux would delete it from under the picture.
  if (TImageFileService* s = TImageFileService::Global())
    if (s->FindSameFile(NFSName(file.c_str()))) return false;
  std::error_code ec;
  std::filesystem::remove(file, ec);
  return !std::filesystem::exists(file, ec);
}

void OpenImageRegistry::Release(const std::string& file) {
  if (file.empty()) return;
  for (std::size_t i = entries_.size(); i-- > 0;) {
    if (entries_[i].file != file) continue;
    // With two uses the first release goes from 2 to 1 and returns; the second reaches 0 and tries
    // to delete the file.
    if (--entries_[i].count > 0) return;
    if (DeleteIfUnused(entries_[i])) entries_.erase(entries_.begin() + std::ptrdiff_t(i));
    return;
  }
}

void OpenImageRegistry::CloseUnused() {
  // Runs backwards because erasing entry i moves only the entries behind it, which have been
  // visited already.
  for (std::size_t i = entries_.size(); i-- > 0;)
    if (entries_[i].count < 1 && DeleteIfUnused(entries_[i])) entries_.erase(entries_.begin() + std::ptrdiff_t(i));
}

bool OpenImageRegistry::HandToGallery() {
  // Unused results must go first: the loop below would mark them saved, and saved files are never
  // deleted.
  CloseUnused();
  if (entries_.empty()) return true;
  // Marked before the Gallery is asked, so the files are kept even when the answer is false.
  for (RegistryEntry& e : entries_) e.saved = true;
  const FilterResultSlots& slots = GetFilterResultSlots();
  if (!slots.galleryOpen || !slots.galleryOpen() || !slots.addToGallery) return false;
  for (const RegistryEntry& e : entries_) slots.addToGallery(e.file);
  return true;
}

void OpenImageRegistry::RecompressFiltered() { CompressFilteredImages(*this); }

FilterResultSlots& GetFilterResultSlots() {
  static FilterResultSlots slots;
  return slots;
}

namespace {

// Moves a file, across file systems too; false when it is not at the new name afterwards.
bool MoveFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  // A rename fails between file systems; then the file is copied and its source deleted. The old
  // target is removed first because copy_file without options refuses an existing one.
  std::filesystem::rename(from, to, ec);
  if (!ec) return true;
  std::filesystem::remove(to, ec);
  if (!std::filesystem::copy_file(from, to, ec) || ec) {
    // Clears away a partial copy; the source has not been touched yet.
    std::filesystem::remove(to, ec);
    return false;
  }
  // A source that cannot be deleted is no failure, since the copy is complete by now.
  std::filesystem::remove(from, ec);
  return true;
}

}  // namespace

// Each file is moved to the temporary name and written back compressed under its own name, so
// whatever names it stays valid. Until the copy has succeeded, the whole original lies at the
// temporary name.
void CompressFilteredImages(OpenImageRegistry& registry) {
  const std::vector<OpenImageRegistry::RegistryEntry>& entries = registry.Entries();
  if (entries.empty()) return;
  auto task = std::make_unique<TConverterTask>();
  ReportSink* reporter = GetFilterResultSlots().reporter ? GetFilterResultSlots().reporter() : nullptr;
  const FileTypePtr fpx = FileTypePtr::ConstructFromCode(kFlashPixType);
  // The program's own temporary folder: a fixed name in a shared one could be anyone's.
  const std::string temp = PrivateTempPath().empty() ? std::string() : PrivateTempPath() + "CompressFilteredImage.fpx";
  // Without a private temporary folder the loop does not run and the files stay as they are.
  for (std::size_t i = entries.size(); i-- > 0 && !temp.empty();) {
    const std::string file = entries[i].file;
    // Opened only as a test: a file that is missing or cannot be both read and written is skipped
    // and does not end the run.
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    ::close(fd);
    if (!MoveFile(file, temp)) continue;
    task->SetCaption(Text(16156));
    task->SetMessage(Text(16158) + std::filesystem::path(file).filename().string() + Text(16160));
    int32_t err = 0;
    bool copied = false;
    {
      // Both image objects end with this inner block, before the files are deleted or moved back
      // below.
      TFlashPixImageObject source{NFSName(temp.c_str())};
      if (source.OpenAsSource() == 0) {
        TFlashPixImageObject destination(NFSName(file.c_str()), source.GetWidth(), source.GetHeight(),
                                         source.GetResolution());
        destination.SetCompression(true);
        destination.quality = 50;
        copied = source.CopyTo(&destination, err, task.get(), reporter, 0, nullptr, 0) != 0;
      }
    }
    // Also reached when the temporary file does not open as a source. The partial output is
    // removed first, then the original goes back to its own name.
    if (!copied) {
      std::error_code ec;
      std::filesystem::remove(file, ec);
      MoveFile(temp, file);
      break;
    }
    std::error_code ec;
    std::filesystem::remove(temp, ec);
  }
  task->CloseWindow();
}

// A file without a record is answered with itself; SelectionIsFiltered tells results from plain
// photos by this.
std::string OpenImageRegistry::UnfilteredOf(const std::string& file) const {
  auto it = unfiltered_.find(file);
  return it == unfiltered_.end() ? file : it->second;
}

GraphicObjectRef OpenImageRegistry::UnfilteredPhotoOf(const std::string& file) const {
  auto it = unfilteredPhoto_.find(file);
  return it == unfilteredPhoto_.end() ? GraphicObjectRef() : it->second;
}

bool SelectionIsFiltered(TVarnekDoc* document) {
  OpenImageRegistry* registry = RegistryOf(document);
  TImagePicture* picture = nullptr;
  if (!registry || !SelectedPhoto(document, &picture).IsSet()) return false;
  const std::string file = NativePath(picture->GetFileName());
  return registry->UnfilteredOf(file) != file;
}

// ---- the action ----

FilterAction::FilterAction(TVarnekWin* window, TVarnekDoc* document, long commandId, const std::string& name, short post)
    : TAction(document, RWCString(name.c_str()), 0, post), document_(document), window_(window), command_(commandId),
      name_(name), progressText_(Text(16132) + name + Text(16136)), serial_(gNextSerial++) {
  Serials()[serial_] = this;
}

void FilterAction::SetProgressText(const std::string& text) {
  progressText_ = text;
  if (StatusLineView* line = window_ ? window_->GetStatusLine() : nullptr) line->SetText(CString(text.c_str()));
}

FilterAction::~FilterAction() {
  if (!abandoned_) Abandon();
  Serials().erase(serial_);
}

// Keeps the order of the document's list. PutFront adds at the head, so the last action returned
// is the oldest.
std::vector<FilterAction*> FilterAction::AppliedFilters(TVarnekDoc* document) {
  std::vector<FilterAction*> out;
  if (!document) return out;
  for (int32_t s : *document->GetRecentFilterActions())
    if (auto it = Serials().find(s); it != Serials().end()) out.push_back(it->second);
  return out;
}

void FilterAction::PutFront() {
  auto& list = *document_->GetRecentFilterActions();
  list.insert(list.begin(), serial_);
}

void FilterAction::RemoveFromApplied() {
  if (!document_) return;
  auto& list = *document_->GetRecentFilterActions();
  list.erase(std::remove(list.begin(), list.end(), serial_), list.end());
}

bool FilterAction::Substitute(const GraphicObjectRef& out, const GraphicObjectRef& in) {
  return SwapProjectObject(document_, out, in);
}

// Answers 1 only when the new photo stands in the document. The early exits come before the busy
// flag, the menu states and the cursor are changed; after them there is no return until the end,
// so a failed module run still gets all of these put back.
short FilterAction::Do() {
  PluginManager* manager = PluginManager::Current();
  OpenImageRegistry* registry = RegistryOf(document_);
  if (!manager || manager->busy || !registry) return 0;
  TImagePicture* picture = nullptr;
  const GraphicObjectRef photo = SelectedPhoto(document_, &picture);
  if (!photo.IsSet()) return 0;

  CMenuBar* bar = window_ ? window_->GetMenuBar() : nullptr;
  std::vector<int16_t> states = bar ? SaveAndSetMenuItemStates(bar, false, true) : std::vector<int16_t>();
  manager->busy = 1;
  BeginBusyCursor();
  // The run's text and its progress in the project window's status line (unless a progress display
  // was given already).
  StatusLineView* line = window_ ? window_->GetStatusLine() : nullptr;
  // Setting null is the way to read the present factory. One that was given is put back below and
  // takes precedence over the status line.
  std::function<TProgressMonitor*()> given = SetPluginProgressFactory(nullptr);
  if (line) {
    line->SetText(CString(progressText_.c_str()));
    if (!given) SetPluginProgressFactory([line]() -> TProgressMonitor* { return new StatusLineProgress(line); });
  }
  if (given) SetPluginProgressFactory(given);

  input_ = NativePath(picture->GetFileName());
  unfiltered_ = registry->UnfilteredOf(input_);
  // An input that is itself a result is held as long as this step may have to show old_ again.
  // Abandon releases it under the same condition.
  if (input_ != unfiltered_) registry->Acquire(input_);
  old_ = photo;
  short success = 0;
  if (command_ == kResetCommand) {
    // A reset makes no new file, so it acquires no result and Abandon releases none for it.
    result_ = unfiltered_;
  } else {
    TSFilterImageSingleObject image(picture, photo, this, true);
    if (manager->RunModule(uint32_t(command_), &image, this)) {
      result_ = image.resultFile;
      registry->Acquire(result_);
      // Recorded against the first file, not the input: if a gives r1 and r1 gives r2, both r1 and
      // r2 map to a, and one lookup is enough to reset.
      registry->RecordResult(result_, unfiltered_);
      const GraphicObjectRef before = registry->UnfilteredPhotoOf(input_);
      // The earliest photo is passed along the chain in the same way; the present photo is stored
      // only when the input has none recorded.
      registry->RecordUnfilteredPhoto(result_, before.IsSet() ? before : photo);
    }
  }
  // A module run that failed leaves result_ empty, and the step ends with 0.
  if (!result_.empty()) {
    const FicNom file(NFSName(result_.c_str()), FileTypePtr::ConstructFromCode(kFlashPixType));
    TImageFileService* service = TImageFileService::Global();
    TImagePicture* shown = service ? service->OpenImage(file, nullptr, nullptr, nullptr, false, false) : nullptr;
    if (shown) {
      new_ = command_ == kResetCommand ? UnfilteredPhoto(registry->UnfilteredPhotoOf(input_), photo, shown)
                                       : PhotoShowingResult(photo, shown);
      success = new_.IsSet() && Substitute(old_, new_) ? 1 : 0;
    }
  }
  if (success && command_ != kResetCommand) {
    std::vector<FilterAction*> applied = AppliedFilters(document_);
    // With ten steps applied the oldest goes, leaving nine, and this one makes ten again. It is
    // taken off the list before the document removes it, and its pointer is not used after that
    // call.
    if (applied.size() >= kMaxApplied) {
      FilterAction* oldest = applied.back();
      oldest->RemoveFromApplied();
      document_->RemoveActionAndOlder(oldest);
    }
    PutFront();
  }
  // Puts back what was set before, null included, so a factory holding the status line's pointer
  // does not outlast the run.
  SetPluginProgressFactory(given);
  if (line) line->ClearText();
  CancelBusyCursor();
  manager->busy = 0;
  if (bar) RestoreMenuItemStates(bar, states);
  return success;
}

void FilterAction::Undo() {
  failed_ = Substitute(new_, old_) ? 0 : 1;
  // Done even when the swap failed; failed_ carries that outcome to StepFailed.
  RemoveFromApplied();
}

void FilterAction::Redo() {
  failed_ = Substitute(old_, new_) ? 0 : 1;
  // A reset is never listed, and after a failed swap the result is not shown, so neither goes to
  // the front.
  if (!failed_ && command_ != kResetCommand) PutFront();
}

void FilterAction::Abandon() {
  // Discard and the destructor can both lead here. A second pass would lower the use counts twice
  // and could delete a file another step still needs.
  if (abandoned_) return;
  abandoned_ = true;
  RemoveFromApplied();
  // The photos are let go before the files are released, because DeleteIfUnused keeps a file that
  // an open picture shows.
  old_ = GraphicObjectRef();
  new_ = GraphicObjectRef();
  if (OpenImageRegistry* registry = RegistryOf(document_)) {
    if (command_ != kResetCommand) registry->Release(result_);
    // Before Do has run, both names are empty and therefore equal, so nothing is released.
    if (input_ != unfiltered_) registry->Release(input_);
  }
}

// ---- installation ----

void InstallFilterCommands() {
  GetProjectWindowSlots().makeImageRegistry = [](TVarnekDoc*) -> std::unique_ptr<ProjectImageRegistry> {
    // A registry for each document keeps the use counts of different projects apart.
    return std::make_unique<OpenImageRegistry>();
  };
  GetProjectToolSlots().applyFilter = [](TVarnekWin* window, long command, const std::string& name) {
    if (window && window->GetProjectDocument()) new FilterAction(window, window->GetProjectDocument(), command, name);
  };
  GetProjectToolSlots().canResetFiltering = [](TVarnekDoc* document) { return SelectionIsFiltered(document); };
}

void RemoveFilterCommands() {
  GetProjectWindowSlots().makeImageRegistry = nullptr;
  GetProjectToolSlots().applyFilter = nullptr;
  GetProjectToolSlots().canResetFiltering = nullptr;
}
