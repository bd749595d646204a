#pragma once
// The file dialogs: the types a dialog accepts become its filter list (a group entry covering all
// of them first, one entry each, all files last), the default type picks the entry shown first,
// and the chosen file or files come back with the type chosen. The open dialog with a preview
// (form 10000 beside the system's controls) draws the selected photo, tells its title, type and
// size, and opens it as the type chosen in its "Open As:" list.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/images/Progress.h"
#include "foundation/FileType.h"
#include "foundation/NFSName.h"

struct XvtDialogTemplate;
struct XvtDrawItem;
struct XvtFileFilter;
struct XvtFileHookEvent;
class TFileServices;

// The form of the open dialog with a preview.
constexpr long kPreviewOpenTemplate = 10000;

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
  // Nonzero when the user confirmed. The template names the dialog's own form (0: none).
  virtual short Open(const std::string& title, long templateId, bool multiple);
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
  // The form of a template the dialog knows (null: none), and the hook told of its events.
  virtual const XvtDialogTemplate* Form(long) { return nullptr; }
  virtual long OpenHook(const XvtFileHookEvent&) { return 0; }

  std::vector<FileTypePtr> types;
  FileTypePtr defaultType;
  NFSName initialFolder;
  bool groupEntry = false;
  bool allFilesEntry = false;
  FileTypePtr chosenType;
  int32_t chosenIndex = 0;
  std::vector<std::string> chosen;
  long templateId = 0;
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

// An open dialog with a preview of the selected file, rendered by the preview source as the type
// the "Open As:" list names ("Auto": the type the file is identified as), and the progress of it.
class TPreviewFileDialog : public TCommonFileDialog {
 public:
  explicit TPreviewFileDialog(TFileServices* source);
  ~TPreviewFileDialog() override;

  // Shows the bar at done of total, both halved while the total exceeds 65535.
  virtual void StartProgress(uint32_t done, uint32_t total);
  virtual void EndProgress();
  // 1 when a type is chosen for the selected file (in "Open As:" or identified by "Auto").
  virtual short HasChosenType();
  virtual int32_t GetOpenAsIndex() = 0;
  virtual void GetPreviewType(FileTypePtr& type);
  virtual short IsPreviewOn() = 0;
  virtual void InvalidatePreview() = 0;
  virtual void DrawProgress() = 0;
  virtual void UpdateInfo() = 0;
  virtual void RenderPreview();
  virtual void SelectionChanged();
  virtual void PreviewToggled();
  virtual void OpenAsChanged();
  // The type for the selected file when one is chosen, else the filter's rule.
  FileTypePtr GetChosenType() override;

  bool ProgressShown() const { return progressShown; }
  uint32_t ProgressDone() const { return progressDone; }
  uint32_t ProgressTotal() const { return progressTotal; }
  TPreviewProgress* Progress() { return &progress; }
  // Asked at each step of a preview being rendered: the dialog's pending input is handled (a key,
  // a click, a new selection); false once the render is to stop (the selection changed, or the
  // dialog closed).
  bool KeepRendering();

 protected:
  // The last rendered preview: 0x00RRGGBB pixels, rows of its width.
  struct PreviewImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
  };

  TFileServices* source;
  NFSName currentFile;
  FileTypePtr currentType;
  int needsUpdate = 0;
  int32_t previewWidth = 0;
  int32_t previewHeight = 0;
  std::unique_ptr<PreviewImage> previewImage;
  TPreviewProgress progress;
  bool progressShown = false;
  uint32_t progressDone = 0;
  uint32_t progressTotal = 0;
  // Set while the preview source renders; a render asked for meanwhile stops it.
  bool rendering = false;
  bool stopRendering = false;
};

// The preview dialog on its form: preview area 1002, progress bar 1012, "Preview" box 1003, the
// title, type and size texts 1007 to 1009 and the "Open As:" list 1011.
class TPreviewOpenDialog : public TPreviewFileDialog {
 public:
  explicit TPreviewOpenDialog(TFileServices* source) : TPreviewFileDialog(source) {}

  int32_t GetOpenAsIndex() override;
  short IsPreviewOn() override;
  void InvalidatePreview() override;
  void DrawProgress() override;
  void UpdateInfo() override;
  void RenderPreview() override;
  long PreviewHook(const XvtFileHookEvent& event);

 protected:
  const XvtDialogTemplate* Form(long templateId) override;
  long OpenHook(const XvtFileHookEvent& event) override { return PreviewHook(event); }

 private:
  void DrawPreview(XvtDrawItem* item);
  void DrawBar(XvtDrawItem* item);

  // The preview as a top-down 32-bit bitmap: a 40-byte header, then the rows.
  std::vector<uint8_t> bitmap;
  bool painting = false;
  bool renderPending = false;
};

// The folder browser titled "Select a Plug-ins folder ..." (string 16120), starting at the folder
// given: 1 when the user chose an existing folder (folder then names it), else 0 with folder
// unchanged (also when the browser was cancelled).
int16_t ChooseFolder(NFSName& folder);
// The same on paths, as the application's plug-in folder command asks: true with chosen set.
bool ChooseFolderPath(const std::string& start, std::string* chosen);
