#pragma once
// The file dialogs: the types a dialog accepts become its filter list (a group entry covering all
// of them first, one entry each, all files last), the default type picks the entry shown first,
// and the chosen file or files come back with the type chosen. The open dialog with a preview
// draws the selected photo and tells its title, type and size.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/images/Progress.h"
#include "foundation/FileType.h"
#include "foundation/NFSName.h"

struct XvtFileFilter;
struct XvtPreviewImage;
class TFileServices;

class TFileDialog {
 public:
  TFileDialog();
  virtual ~TFileDialog() = default;
  TFileDialog(const TFileDialog&) = delete;
  TFileDialog& operator=(const TFileDialog&) = delete;

  virtual void PrependType(const FileTypePtr& type);
  virtual void AddType(const FileTypePtr& type);
  virtual void EnableGroupEntry() { groupEntry = true; }
  virtual void EnableAllFilesEntry() { allFilesEntry = true; }
  virtual void SetDefaultType(const FileTypePtr& type) { defaultType = type; }
  virtual void SetInitialFolder(const NFSName& folder) { initialFolder = folder; }
  // Nonzero when the user confirmed.
  virtual short Open(const std::string& title, bool multiple);
  virtual short Save(const std::string& title, const std::string& initialName);
  virtual NFSName GetFileName() const;
  virtual std::vector<std::string> GetFileNames() const { return chosen; }
  // The type of the chosen filter entry; for the group and all-files entries, the type the group
  // identifies for the chosen file (the empty type when none does).
  virtual FileTypePtr GetChosenType();
  // The type a member of the group identifies for an existing file; the empty type otherwise.
  virtual FileTypePtr IdentifyType(const NFSName& file);

  // The filter entries and the entry shown first (1-based).
  std::vector<XvtFileFilter> BuildFilter(int32_t* index);
  const std::vector<FileTypePtr>& Types() const { return types; }

 protected:
  virtual short Run(const std::string& title, const std::string& initialName, bool save, bool multiple);
  // The preview the dialog offers; none in the plain dialog.
  virtual bool Preview(const std::string&, int32_t, int32_t, XvtPreviewImage*) { return false; }
  virtual bool HasPreview() const { return false; }

  std::vector<FileTypePtr> types;
  FileTypePtr defaultType;
  NFSName initialFolder;
  bool groupEntry = false;
  bool allFilesEntry = false;
  FileTypePtr chosenType;
  int32_t chosenIndex = 0;
  std::vector<std::string> chosen;
};

// The dialog run on the system's open and save dialogs (the toolkit's file choice).
class TCommonFileDialog : public TFileDialog {
 public:
  TCommonFileDialog() = default;
};

class TPreviewFileDialog;

// The progress of a preview being drawn, handed to the dialog.
class TPreviewProgress : public TProgressMonitor {
 public:
  explicit TPreviewProgress(TPreviewFileDialog* dialog) : dialog(dialog) {}
  void Show() override;
  int32_t Update() override;
  void Hide() override;
  uint32_t InitialDelay() override { return 0; }
  uint32_t Interval() override { return 100; }

 private:
  TPreviewFileDialog* dialog;
};

// An open dialog with a preview and the progress of drawing it.
class TPreviewFileDialog : public TCommonFileDialog {
 public:
  TPreviewFileDialog() : progress(this) {}
  // Shows the bar at done of total, both halved while the total exceeds 65535.
  virtual void StartProgress(uint32_t done, uint32_t total);
  virtual void EndProgress();
  // Draws the bar in the running dialog (blank when not shown).
  virtual void DrawProgress();
  bool ProgressShown() const { return progressShown; }
  uint32_t ProgressDone() const { return progressDone; }
  uint32_t ProgressTotal() const { return progressTotal; }
  TPreviewProgress* Progress() { return &progress; }

 private:
  TPreviewProgress progress;
  bool progressShown = false;
  uint32_t progressDone = 0;
  uint32_t progressTotal = 0;
};

class TPreviewOpenDialog : public TPreviewFileDialog {
 public:
  explicit TPreviewOpenDialog(TFileServices* source) : source(source) {}
  // The title, type and size line of a file ("" for a folder or a missing file).
  std::string InfoText(const NFSName& file);
  // The file drawn fitted into width x height pixels (its size when smaller); false when it
  // cannot be drawn.
  bool Preview(const std::string& path, int32_t width, int32_t height, XvtPreviewImage* out) override;
  // Whether a type was chosen (or identified for the chosen file).
  short HasChosenType();

 protected:
  bool HasPreview() const override { return source != nullptr; }

 private:
  TFileServices* source;
};

// The folder browser titled "Select a Plug-ins folder ..." (string 16120), starting at the folder
// given: 1 when the user chose an existing folder (folder then names it), else 0 with folder
// unchanged (also when the browser was cancelled).
int16_t ChooseFolder(NFSName& folder);
// The same on paths, as the application's plug-in folder command asks: true with chosen set.
bool ChooseFolderPath(const std::string& start, std::string* chosen);
