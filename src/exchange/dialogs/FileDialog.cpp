/*
 * Runs the open, save and folder dialogs and works out which file and file type the user ended on.
 * The type list is filled first; Open or Save then has Run turn it into filter entries, post the
 * dialog and keep the choice, which GetFileName and GetChosenType read afterwards. With the
 * preview form, a new selection only marks the picture stale and asks for a repaint, and the
 * rendering itself happens inside that paint. Rendering handles input between its steps, so
 * another selection can arrive in the middle of it; a few shared flags stop the running render and
 * have a later paint start afresh.
 */
#include "exchange/dialogs/FileDialog.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "engine/images/ByteSize.h"
#include "engine/images/ImageObject.h"
#include "framework/base/BusyCursor.h"
#include "exchange/services/FileServices.h"
#include "foundation/FileTypeGroup.h"
#include "foundation/MemoryPool.h"
#include "foundation/Preferences.h"
#include "foundation/String.h"
#include "power/CString.h"
#include "xvt/xvt.h"
#include "xvt/xvt_files.h"

namespace {

std::string Text(long id) {
  String s;
  LoadResString(s, id);
  return s.CStr();
}

std::string Native(const NFSName& n) {
  if (n.IsNull()) return {};
  MBString p;
  n->GetNativePath(p);
  return p.CStr();
}

// True only for an existing regular file; stat follows symbolic links, so a link to one counts,
// while a folder or a failed stat does not.
bool IsFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

TFileDialog::TFileDialog() : chosenType(FileTypePtr::ConstructUnknown()) {}

// The order of the list matters: it is the order of the filter entries and the order in which
// IdentifyType tries the types, so a type put in front wins over later ones that also recognise
// the file. Null types are dropped here, which lets the loops below use the entries unchecked.
void TFileDialog::PrependType(const FileTypePtr& type) {
  if (type.Get()) types.insert(types.begin(), type);
}

void TFileDialog::AddType(const FileTypePtr& type) {
  if (type.Get()) types.push_back(type);
}

// Builds the entries in a fixed order: the group (if any), one per type, then all files. Run maps
// the final index back to a type by that order, so the two must change together. It may also clear
// groupEntry, which Run reads after this call.
std::vector<XvtFileFilter> TFileDialog::BuildFilter(int32_t* index) {
  // A group of one type has no group entry.
  if (groupEntry && types.size() < 2) groupEntry = false;
  // Filter indexes count from 1. With a group entry the default type is ignored and the dialog
  // starts on the group; without one, a default type standing third in the list gives 3.
  int32_t at = 1;
  if (!groupEntry && defaultType.Get())
    for (size_t i = 0; i < types.size(); ++i)
      if (types[i]->GetTypeCode() == defaultType->GetTypeCode()) at = int32_t(i) + 1;  // the last match
  std::vector<XvtFileFilter> f;
  if (groupEntry) {
    // "Common Files": one entry for the group of the listed types that have an extension.
    const FileTypePtr group(new FileTypeGroup(String(Text(1702).c_str())));
    auto* members = static_cast<FileTypeGroup*>(group.Get());
    for (const FileTypePtr& t : types)
      if (!std::string(t->GetExtension().CStr()).empty()) members->Append(t.Get());
    const std::string joined = members->GetExtension().CStr();
    f.push_back({Text(1702), joined.empty() ? std::string() : "*." + joined});
  }
  // The resource text serves as a printf format that receives one string, the type's name; an
  // entry longer than 255 characters is cut.
  const std::string each = Text(1406);
  for (const FileTypePtr& t : types) {
    char d[256];
    std::snprintf(d, sizeof d, each.c_str(), t->GetName().CStr());
    f.push_back({d, "*." + std::string(t->GetExtension().CStr())});
  }
  if (allFilesEntry) {
    const FileTypePtr all = FileTypePtr::ConstructFromCode(TypeCode("????"));
    f.push_back({all->GetName().CStr(), "*." + std::string(all->GetExtension().CStr())});
  }
  if (index) *index = at;
  return f;
}

namespace {

// While a file dialog runs: no busy cursor and no low-memory warning.
class DialogPause {
 public:
  // The busy state is noted before it is cancelled, so the destructor brings the cursor back only
  // if it was on.
  DialogPause() : wasBusy(IsBusyCursorOn()) {
    if (wasBusy) CancelBusyCursor();
    DialogFreeFlag() = 0;
  }
  ~DialogPause() {
    DialogFreeFlag() = 1;
    if (wasBusy) BeginBusyCursor();
  }
  DialogPause(const DialogPause&) = delete;
  DialogPause& operator=(const DialogPause&) = delete;

 private:
  const bool wasBusy;
};

}  // namespace

// The template number is a member only for the length of the call, since Run looks it up there to
// choose the form; it is reset so that nothing of it remains afterwards.
short TFileDialog::Open(const std::string& title, long templateId, bool multiple) {
  const DialogPause pause;
  this->templateId = templateId;
  const short confirmed = Run(title, {}, false, multiple);
  this->templateId = 0;
  return confirmed;
}

short TFileDialog::Save(const std::string& title, const std::string& initialName) {
  const DialogPause pause;
  return Run(title, initialName, true, false);
}

// Returns 1 when the user confirmed and 0 otherwise. On 0 the members keep what an earlier run
// left in them, so callers must check the result before reading the file or type.
short TFileDialog::Run(const std::string& title, const std::string& initialName, bool save, bool multiple) {
  XvtFileChoice c;
  c.title = title;
  c.filters = BuildFilter(&c.filterIndex);
  const std::string folder = Native(initialFolder);
  if (!folder.empty() && !initialFolder.IsNull() && initialFolder->Exists()) c.folder = folder;
  c.initialName = initialName;
  c.save = save;
  c.multiple = multiple;
  if (!save && templateId != 0) c.form = Form(templateId);
  // The hook is set only together with a form; a template number that Form does not know gives the
  // plain dialog.
  if (c.form) c.hook = [this](const XvtFileHookEvent& e) { return OpenHook(e); };
  if (xvt_dm_post_file_choice(&c) != FL_OK) return 0;
  chosen = c.chosen;
  chosenIndex = c.filterIndex;
  // A file opened is of the type its name says, whatever filter was shown; a save takes the
  // type of the entry it ended on.
  chosenType = FileTypePtr::ConstructUnknown();
  if (save) {
    // Undoes the numbering of BuildFilter. With a group, three types and all files, index 3 gives
    // member 1, the second type; index 1, the group, gives -1 and leaves the type unknown; index 5
    // gives 3, which is outside the list and is caught by the all-files test below.
    const int32_t member = c.filterIndex - (groupEntry ? 2 : 1);
    if (member >= 0 && size_t(member) < types.size()) chosenType = types[size_t(member)];
    if (allFilesEntry && size_t(c.filterIndex) == c.filters.size())
      chosenType = FileTypePtr::ConstructFromCode(TypeCode("????"));
  }
  return 1;
}

NFSName TFileDialog::GetFileName() const { return chosen.empty() ? NFSName() : NFSName(chosen.front().c_str()); }

// The first listed type that recognises the file is the answer; what Identify writes to its second
// argument is not used. A file that does not exist yet, such as a new save name, is unknown.
FileTypePtr TFileDialog::IdentifyType(const NFSName& file) {
  if (file.IsNull() || !IsFile(Native(file))) return FileTypePtr::ConstructUnknown();
  for (const FileTypePtr& t : types) {
    FileTypePtr out;
    if (t->Identify(file, &out)) return t;
  }
  return FileTypePtr::ConstructUnknown();
}

// After an open the stored type is unknown, so the file itself is examined; after a save this
// happens only for the group or all-files entry. If nothing recognises the file, the stored type
// is returned as it is.
FileTypePtr TFileDialog::GetChosenType() {
  const uint32_t code = chosenType.Get() ? chosenType->GetTypeCode() : kUnknownTypeCode;
  if (code == kUnknownTypeCode || code == TypeCode("????")) {
    const FileTypePtr found = IdentifyType(GetFileName());
    if (found.Get() && found->GetTypeCode() != kUnknownTypeCode) return found;
  }
  return chosenType;
}

// ---- the dialog with a preview ----

void TPreviewProgress::Show() { dialog->StartProgress(done, total); }

// Called between the steps of a render; the 0 comes from KeepRendering, when the render was told
// to stop or the dialog is gone.
int32_t TPreviewProgress::Update() {
  dialog->StartProgress(done, total);
  return dialog->KeepRendering() ? 1 : 0;
}

void TPreviewProgress::Hide() { dialog->EndProgress(); }

TPreviewFileDialog::TPreviewFileDialog(TFileServices* source)
    : source(source), currentType(FileTypePtr::ConstructUnknown()), progress(this) {}

TPreviewFileDialog::~TPreviewFileDialog() = default;

// Both numbers are halved together until the total fits in 16 bits, which keeps their ratio: 50000
// of 200000 becomes 12500 of 50000.
void TPreviewFileDialog::StartProgress(uint32_t done, uint32_t total) {
  progressShown = true;
  while (total > 65535) {
    done /= 2;
    total /= 2;
  }
  progressDone = done;
  progressTotal = total;
  DrawProgress();
}

void TPreviewFileDialog::EndProgress() {
  progressShown = false;
  DrawProgress();
}

short TPreviewFileDialog::HasChosenType() {
  return currentType.Get() && currentType->GetTypeCode() != kUnknownTypeCode ? 1 : 0;
}

// Entry 0 of the Open As list is "Auto", so entry n stands for types[n - 1]; with 0, or an index
// out of range, the file is examined instead.
void TPreviewFileDialog::GetPreviewType(FileTypePtr& type) {
  const int32_t index = GetOpenAsIndex();
  if (index > 0 && size_t(index) <= types.size())
    type = types[size_t(index) - 1];
  else
    type = IdentifyType(currentFile);
}

FileTypePtr TPreviewFileDialog::GetChosenType() {
  if (currentType.Get() && currentType->GetTypeCode() != kUnknownTypeCode) return currentType;
  return TCommonFileDialog::GetChosenType();
}

// Handling events here keeps the dialog responsive, but it also means that selection, toggle and
// paint handlers can run inside a render. Code called from them must expect `rendering` to be set.
bool TPreviewFileDialog::KeepRendering() {
  xvt_app_process_pending_events();
  return !stopRendering && xvt_file_choice_shown();
}

void TPreviewFileDialog::RenderPreview() {
  // Asked again while a render runs (input handled during its steps): that render stops, and the
  // caller renders anew once it has.
  if (rendering) {
    stopRendering = true;
    return;
  }
  if (!needsUpdate) return;
  // Cleared before the work so that a selection made during it can set the flag again.
  needsUpdate = 0;
  previewImage.reset();
  if (currentFile.IsNull() || !source || previewWidth <= 0 || previewHeight <= 0) return;
  std::vector<uint32_t> buffer(size_t(previewWidth) * size_t(previewHeight), 0);
  int32_t width = 0, height = 0;
  // The file and type as they stand now: a selection made during the render changes the members.
  const NFSName file = currentFile;
  const FileTypePtr type = currentType;
  rendering = true;
  stopRendering = false;
  bool rendered = source->RenderThumbnail(file, type, buffer.data(), previewWidth, previewHeight, Progress(), &width,
                                          &height);
  // A render stopped leaves the preview to be made again.
  if (stopRendering) {
    rendered = false;
    needsUpdate = 1;
  }
  rendering = false;
  stopRendering = false;
  if (progressShown) EndProgress();
  if (rendered && width > 0 && height > 0 && width <= previewWidth && height <= previewHeight) {
    auto image = std::make_unique<PreviewImage>();
    image->width = width;
    image->height = height;
    // The rows are taken as packed at the picture's own width, not at the preview's, so the first
    // width * height values are the whole picture.
    image->pixels.assign(buffer.begin(), buffer.begin() + ptrdiff_t(size_t(width) * size_t(height)));
    previewImage = std::move(image);
  }
}

// With the preview off, the stale mark stays set, so switching it on later renders the file
// selected by then.
void TPreviewFileDialog::SelectionChanged() {
  needsUpdate = 1;
  GetPreviewType(currentType);
  if (IsPreviewOn()) {
    RenderPreview();
    InvalidatePreview();
  }
  UpdateInfo();
}

void TPreviewFileDialog::OpenAsChanged() {
  FileTypePtr type;
  GetPreviewType(type);
  const uint32_t code = type.Get() ? type->GetTypeCode() : kUnknownTypeCode;
  const uint32_t current = currentType.Get() ? currentType->GetTypeCode() : kUnknownTypeCode;
  // Only a change of the effective type makes the preview stale: if "Auto" had already found JPEG,
  // choosing JPEG by hand keeps the rendered picture.
  if (code != current) SelectionChanged();
  if (IsPreviewOn()) {
    RenderPreview();
    InvalidatePreview();
  }
  UpdateInfo();
}

void TPreviewFileDialog::PreviewToggled() {
  const short on = IsPreviewOn();
  PrefKeyRef key;
  GetPrefSection(key, "OpenDialog", kPrefUser);
  if (key) key->WriteByte(String("Preview"), on ? 1 : 0);
  if (on) RenderPreview();
  InvalidatePreview();
}

namespace {

// These numbers tie the form below to the code that reads, fills and paints its controls; the
// controls with bare numbers in the form are not touched from here.
constexpr int32_t kPreviewArea = 1002;
constexpr int32_t kPreviewBox = 1003;
constexpr int32_t kTitleText = 1007;
constexpr int32_t kTypeText = 1008;
constexpr int32_t kSizeText = 1009;
constexpr int32_t kOpenAsList = 1011;
constexpr int32_t kProgressBar = 1012;
constexpr uint32_t kWhite = 0xFFFFFF;

const XvtDialogTemplate& PreviewForm() {
  // Built once and kept for the life of the program, so the pointer Form hands out stays valid
  // while a dialog uses it.
  static const XvtDialogTemplate form = [] {
    XvtDialogTemplate f;
    f.width = 275;
    f.height = 150;
    f.font = "MS Sans Serif";
    f.fontSize = 8;
    using K = XvtDialogControl;
    f.controls = {
        {1119, K::kPlaceholder, "", 0, 0, 200, 150},
        {kPreviewArea, K::kOwnerDraw, "", 210, 10, 53, 49},
        {kProgressBar, K::kOwnerDraw, "", 210, 60, 53, 8},
        {kPreviewBox, K::kCheckBox, "Preview", 210, 70, 35, 10},
        {1004, K::kLabel, "Title :", 210, 80, 0, 8},
        {kTitleText, K::kLabel, "", 230, 80, 33, 8},
        {1005, K::kLabel, "Type :", 210, 90, 0, 8},
        {kTypeText, K::kLabel, "", 230, 90, 33, 8},
        {1006, K::kLabel, "Size :", 210, 100, 0, 8},
        {kSizeText, K::kLabel, "", 230, 100, 33, 8},
        {1010, K::kLabel, "Open As:", 210, 115, 0, 8},
        {kOpenAsList, K::kDropList, "", 210, 125, 53, 186},
    };
    return f;
  }();
  return form;
}

}  // namespace

const XvtDialogTemplate* TPreviewOpenDialog::Form(long id) {
  return id == kPreviewOpenTemplate ? &PreviewForm() : nullptr;
}

int32_t TPreviewOpenDialog::GetOpenAsIndex() { return xvt_file_choice_list_selected(kOpenAsList); }

short TPreviewOpenDialog::IsPreviewOn() { return xvt_file_choice_checked(kPreviewBox) ? 1 : 0; }

void TPreviewOpenDialog::InvalidatePreview() { xvt_file_choice_invalidate(kPreviewArea, 0); }

void TPreviewOpenDialog::DrawProgress() {
  if (!ProgressShown())
    xvt_file_choice_invalidate(kProgressBar, 1);
  else
    xvt_file_choice_update(kProgressBar);
}

void TPreviewOpenDialog::UpdateInfo() {
  std::string title, type, size;
  if (!currentFile.IsNull()) {
    MBString base;
    currentFile->GetBaseName(base);
    title = base.CStr();
    // The type shown is the one the file is recognised as, even when Open As names another.
    const FileTypePtr found = IdentifyType(currentFile);
    if (found.Get()) type = found->GetName().CStr();
    FormatByteSize(size, currentFile->GetSize());
  }
  xvt_file_choice_set_text(kTitleText, title.c_str());
  xvt_file_choice_set_text(kTypeText, type.c_str());
  xvt_file_choice_set_text(kSizeText, size.c_str());
}

// Outside a paint this only records the wish, and DrawPreview calls it again with `painting` set.
// `rendering` is tested too because `painting` is still set when a nested call arrives from
// KeepRendering.
void TPreviewOpenDialog::RenderPreview() {
  if (!painting || rendering) {
    // During a render (a selection made while it runs) the render under way stops; the paint
    // asked for next renders the new one.
    if (rendering) TPreviewFileDialog::RenderPreview();
    renderPending = true;
    return;
  }
  renderPending = false;
  TPreviewFileDialog::RenderPreview();
  if (renderPending) {
    // Asked for again while it ran: what it drew belongs to the old selection.
    bitmap.clear();
    InvalidatePreview();
    return;
  }
  bitmap.clear();
  if (previewImage) {
    const int32_t w = previewImage->width, h = previewImage->height;
    // A 40-byte bitmap header followed by 4 bytes a pixel, low byte first: an 80 x 60 picture
    // takes 19240 bytes. DrawPreview reads it back by the same offsets and negates the height
    // again.
    bitmap.assign(40 + size_t(w) * size_t(h) * 4, 0);
    const auto put32 = [this](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) bitmap[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, uint32_t(w));
    put32(8, uint32_t(-h));  // top-down rows
    bitmap[12] = 1;          // planes
    bitmap[14] = 32;         // bits per pixel
    // No compression, image size 0: the rest of the header stays zero.
    for (size_t i = 0; i < previewImage->pixels.size(); ++i) put32(40 + 4 * i, previewImage->pixels[i]);
  }
}

void TPreviewOpenDialog::DrawPreview(XvtDrawItem* item) {
  // A paint during a render (input handled while it runs) shows what there is.
  if (renderPending && !rendering) {
    painting = true;
    RenderPreview();
    painting = false;
  }
  const RCT r = item->rect;
  if (bitmap.size() < 40 || !IsPreviewOn()) {
    xvt_draw_item_fill(item, &r, kWhite);
    return;
  }
  const auto get32 = [this](size_t at) {
    return uint32_t(bitmap[at]) | uint32_t(bitmap[at + 1]) << 8 | uint32_t(bitmap[at + 2]) << 16 |
           uint32_t(bitmap[at + 3]) << 24;
  };
  const int32_t w = int32_t(get32(4)), h = -int32_t(get32(8));
  // The picture is centred, and an odd pixel left over goes to the right or bottom: 80 in an area
  // 101 wide leaves 10 on the left and 11 on the right.
  const int32_t marginX = (r.right - r.left - w) / 2, marginY = (r.bottom - r.top - h) / 2;
  if (marginX != 0) {
    const RCT left{r.top, r.left, r.bottom, short(r.left + marginX)};
    const RCT right{r.top, short(r.left + marginX + w), r.bottom, r.right};
    xvt_draw_item_fill(item, &left, kWhite);
    xvt_draw_item_fill(item, &right, kWhite);
  }
  if (marginY != 0) {
    const RCT top{r.top, r.left, short(r.top + marginY), r.right};
    const RCT bottom{short(r.top + marginY + h), r.left, r.bottom, r.right};
    xvt_draw_item_fill(item, &top, kWhite);
    xvt_draw_item_fill(item, &bottom, kWhite);
  }
  std::vector<uint32_t> rows(size_t(w) * size_t(h));
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = get32(40 + 4 * i);
  xvt_draw_item_bits(item, r.left + marginX, r.top + marginY, w, h, rows.data());
}

void TPreviewOpenDialog::DrawBar(XvtDrawItem* item) {
  if (!ProgressShown() || ProgressTotal() == 0) return;
  const RCT r = item->rect;
  xvt_draw_item_frame(item, &r, 0x000000);
  const RCT inner{short(r.top + 1), short(r.left + 1), short(r.bottom - 1), short(r.right - 1)};
  // Limiting done to the total keeps the filled part within the frame.
  const uint32_t total = ProgressTotal(), done = std::min(ProgressDone(), total);
  const int32_t width = inner.right - inner.left;
  // Rounded to the nearest pixel by adding half the total: 1 of 2 over a width of 51 gives (51 +
  // 1) / 2 = 26. The product is taken in 64 bits so it cannot overflow.
  const short filled = short((uint64_t(width) * done + total / 2) / total);
  const RCT blue{inner.top, inner.left, inner.bottom, short(inner.left + filled)};
  const RCT white{inner.top, short(inner.left + filled), inner.bottom, inner.right};
  if (filled > 0) xvt_draw_item_fill(item, &blue, 0x0000FF);
  if (filled < width) xvt_draw_item_fill(item, &white, kWhite);
}

long TPreviewOpenDialog::PreviewHook(const XvtFileHookEvent& e) {
  switch (e.message) {
    case XVT_FD_INIT: {
      RCT area{};
      // Sets the limit for rendered pictures; while either side is zero, RenderPreview produces
      // none.
      if (xvt_file_choice_client_rect(kPreviewArea, &area)) {
        previewWidth = area.right - area.left;
        previewHeight = area.bottom - area.top;
      }
      xvt_file_choice_list_clear(kOpenAsList);
      // "Auto" must come first and the types must follow in list order, because GetPreviewType
      // turns the index straight into a type.
      xvt_file_choice_list_add(kOpenAsList, "Auto");
      for (const FileTypePtr& t : types) xvt_file_choice_list_add(kOpenAsList, t->GetName().CStr());
      xvt_file_choice_list_select(kOpenAsList, 0);
      // The preview is on unless the setting PreviewToggled stores says otherwise.
      uint8_t on = 1;
      PrefKeyRef key;
      GetPrefSection(key, "OpenDialog", kPrefUser);
      if (key) key->ReadByte(String("Preview"), on, 1);
      xvt_file_choice_set_checked(kPreviewBox, on ? 1 : 0);
      return 1;
    }
    case XVT_FD_DRAWITEM:
      if (e.item && e.control == kPreviewArea) DrawPreview(e.item);
      if (e.item && e.control == kProgressBar) DrawBar(e.item);
      return 1;
    case XVT_FD_SELCHANGE: {
      char path[512] = {};
      NFSName file;
      const int32_t length = xvt_file_choice_path(path, int32_t(sizeof path));
      // A folder, no selection or a path that does not fit the buffer leaves the file null, which
      // empties the preview and the labels.
      if (length > 0 && length < int32_t(sizeof path) && IsFile(path)) file = NFSName(path);
      // Two null names count as the same, and Equals is reached only with both set. A repeated
      // notice for the same file therefore does not render it again.
      const bool same = file.IsNull() ? currentFile.IsNull() : !currentFile.IsNull() && file.Equals(currentFile);
      if (!same) {
        currentFile = file;
        SelectionChanged();
      }
      return 1;
    }
    case XVT_FD_COMMAND:
      if (e.control == kPreviewBox) PreviewToggled();
      if (e.control == kOpenAsList && e.code == XVT_FD_LIST_SELCHANGE) OpenAsChanged();
      return 0;
  }
  return 0;
}

// The folder passed in is where the dialog starts, and it is replaced only when the function
// returns 1. A cancelled dialog, or a result that is not an existing folder, returns 0 and leaves
// it alone.
int16_t ChooseFolder(NFSName& folder)
{
    char path[XVT_SZ_PATH] = {};
    if (!folder.IsNull()) {
        MBString start;
        folder->GetNativePath(start);
        std::snprintf(path, sizeof path, "%s", start.CStr());
    }
    const std::string title = CString(16120).str();
    if (xvt_dm_post_dir_sel(path, long(sizeof path), title.c_str()) != FL_OK)
        return 0;
    struct stat st {};
    if (!path[0] || ::stat(path, &st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    NFSName chosen = MakeFileName(MBString(path), 1);
    if (chosen.IsNull())
        return 0;
    folder = chosen;
    return 1;
}

bool ChooseFolderPath(const std::string& start, std::string* chosen)
{
    NFSName folder = start.empty() ? NFSName() : MakeFileName(MBString(start.c_str()), 1);
    // A null result pointer is refused before any dialog appears; on failure the caller's string
    // is unchanged.
    if (!chosen || !ChooseFolder(folder))
        return false;
    MBString path;
    folder->GetNativePath(path);
    *chosen = path.CStr();
    return true;
}
