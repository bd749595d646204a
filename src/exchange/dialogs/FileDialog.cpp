#include "exchange/dialogs/FileDialog.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "engine/images/ByteSize.h"
#include "engine/images/ImageObject.h"
#include "exchange/services/FileServices.h"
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

bool IsFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

TFileDialog::TFileDialog() : chosenType(FileTypePtr::ConstructUnknown()) {}

void TFileDialog::PrependType(const FileTypePtr& type) {
  if (type.Get()) types.insert(types.begin(), type);
}

void TFileDialog::AddType(const FileTypePtr& type) {
  if (type.Get()) types.push_back(type);
}

std::vector<XvtFileFilter> TFileDialog::BuildFilter(int32_t* index) {
  // A group of one type has no group entry.
  if (groupEntry && types.size() < 2) groupEntry = false;
  int32_t at = 1;
  if (!groupEntry && defaultType.Get())
    for (size_t i = 0; i < types.size(); ++i)
      if (types[i]->GetTypeCode() == defaultType->GetTypeCode()) at = int32_t(i) + 1;  // the last match
  std::vector<XvtFileFilter> f;
  if (groupEntry) {
    std::string patterns;
    for (const FileTypePtr& t : types) {
      const std::string ext = t->GetExtension().CStr();
      if (ext.empty()) continue;
      if (!patterns.empty()) patterns += ";";
      patterns += "*." + ext;
    }
    f.push_back({Text(1702), patterns});
  }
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

short TFileDialog::Open(const std::string& title, bool multiple) { return Run(title, {}, false, multiple); }

short TFileDialog::Save(const std::string& title, const std::string& initialName) {
  return Run(title, initialName, true, false);
}

short TFileDialog::Run(const std::string& title, const std::string& initialName, bool save, bool multiple) {
  XvtFileChoice c;
  c.title = title;
  c.filters = BuildFilter(&c.filterIndex);
  const std::string folder = Native(initialFolder);
  if (!folder.empty() && !initialFolder.IsNull() && initialFolder->Exists()) c.folder = folder;
  c.initialName = initialName;
  c.save = save;
  c.multiple = multiple;
  if (HasPreview())
    c.preview = [this](const std::string& path, int32_t w, int32_t h, XvtPreviewImage* out) {
      return Preview(path, w, h, out);
    };
  if (xvt_dm_post_file_choice(&c) != FL_OK) return 0;
  chosen = c.chosen;
  chosenIndex = c.filterIndex;
  // Entries that name one member give its type.
  const int32_t member = c.filterIndex - (groupEntry ? 2 : 1);
  chosenType = member >= 0 && size_t(member) < types.size() ? types[size_t(member)] : FileTypePtr::ConstructUnknown();
  if (allFilesEntry && size_t(c.filterIndex) == c.filters.size())
    chosenType = FileTypePtr::ConstructFromCode(TypeCode("????"));
  return 1;
}

NFSName TFileDialog::GetFileName() const { return chosen.empty() ? NFSName() : NFSName(chosen.front().c_str()); }

FileTypePtr TFileDialog::IdentifyType(const NFSName& file) {
  if (file.IsNull() || !IsFile(Native(file))) return FileTypePtr::ConstructUnknown();
  for (const FileTypePtr& t : types) {
    FileTypePtr out;
    if (t->Identify(file, &out)) return t;
  }
  return FileTypePtr::ConstructUnknown();
}

FileTypePtr TFileDialog::GetChosenType() {
  const uint32_t code = chosenType.Get() ? chosenType->GetTypeCode() : kUnknownTypeCode;
  if (code == kUnknownTypeCode || code == TypeCode("????")) {
    const FileTypePtr found = IdentifyType(GetFileName());
    if (found.Get() && found->GetTypeCode() != kUnknownTypeCode) return found;
  }
  return chosenType;
}

std::string TPreviewOpenDialog::InfoText(const NFSName& file) {
  const std::string path = Native(file);
  if (!IsFile(path)) return {};
  MBString base;
  file->GetBaseName(base);
  const FileTypePtr t = IdentifyType(file);
  std::string size;
  FormatByteSize(size, file->GetSize());
  std::string text = std::string(base.CStr()) + "\n" + t->GetName().CStr() + "\n" + size;
  return text;
}

bool TPreviewOpenDialog::Preview(const std::string& path, int32_t width, int32_t height, XvtPreviewImage* out) {
  const NFSName file(path.c_str());
  out->text = InfoText(file);
  if (!source || out->text.empty() || width <= 0 || height <= 0) return false;
  const FileTypePtr type = IdentifyType(file);
  std::unique_ptr<TImageObject> object(source->OpenImageObject(file, type));
  if (!object || object->OpenAsSource() != 0 || object->GetWidth() == 0 || object->GetHeight() == 0) return false;
  // The photo's own aspect inside the area, never enlarged.
  int32_t w = std::min<int32_t>(width, int32_t(object->GetWidth()));
  int32_t h = std::min<int32_t>(height, int32_t(object->GetHeight()));
  if (uint64_t(w) * object->GetHeight() > uint64_t(h) * object->GetWidth())
    w = std::max<int32_t>(1, int32_t(uint64_t(h) * object->GetWidth() / object->GetHeight()));
  else
    h = std::max<int32_t>(1, int32_t(uint64_t(w) * object->GetHeight() / object->GetWidth()));
  out->pixels.assign(size_t(w) * size_t(h), 0xFFFFFFu);
  PixelBuffer b{out->pixels.data(), w, h, w};
  int32_t err = 0;
  const bool drawn = object->DrawFittedInto(b, err, Progress(), nullptr) && err == 0;
  EndProgress();
  if (!drawn) {
    out->pixels.clear();
    return false;
  }
  out->width = w;
  out->height = h;
  out->text += "\n" + std::to_string(object->GetWidth()) + " x " + std::to_string(object->GetHeight()) + " pixels";
  return true;
}

void TPreviewProgress::Show() { dialog->StartProgress(done, total); }

int32_t TPreviewProgress::Update() {
  dialog->StartProgress(done, total);
  return 1;
}

void TPreviewProgress::Hide() { dialog->EndProgress(); }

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

void TPreviewFileDialog::DrawProgress() { xvt_file_choice_progress(progressShown ? 1 : 0, progressDone, progressTotal); }

short TPreviewOpenDialog::HasChosenType() {
  const FileTypePtr t = GetChosenType();
  return t.Get() && t->GetTypeCode() != kUnknownTypeCode && t->GetTypeCode() != TypeCode("????") ? 1 : 0;
}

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
    if (!chosen || !ChooseFolder(folder))
        return false;
    MBString path;
    folder->GetNativePath(path);
    *chosen = path.CStr();
    return true;
}
