#pragma once
// The application's file services: the image cache with the file handlers of every format the
// program opens or saves, the image object for each type, the test-opening of a file before it
// is inserted, and the folders the open and save dialogs remember.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ImageCache.h"

class ReportSink;
class TFileDialog;
class TProgressMonitor;

class TFileServices : public ImageCache {
 public:
  // The cache of the preferences; the dialogs' folders from "OpenDialog".
  TFileServices();
  // A cache in a given folder (tests and tools).
  TFileServices(const NFSName& cacheFolder, uint32_t limit);
  ~TFileServices() override;

  // The handler list, in the order of identification.
  void RegisterHandlers();

  bool AcceptEntry(const NFSName& file, const FileTypePtr& type) override { return CheckConvertedFile(file, type); }
  uint64_t BytesOfCopy(const NFSName& file, const FileTypePtr& type) override;
  TImageObject* OpenImage(const NFSName& file, const FileTypePtr& type) override {
    return OpenImageObject(file, type);
  }

  // A new image object for the file and type (the caller's), or none.
  virtual TImageObject* OpenImageObject(const NFSName& file, const FileTypePtr& type);
  // The file opened as the type drawn into a buffer of width x height pixels (0x00RRGGBB), its
  // aspect kept and never enlarged: true with the size filled (from the buffer's start, rows of
  // that width).
  virtual bool RenderThumbnail(const NFSName& file, const FileTypePtr& type, uint32_t* pixels, int32_t width,
                               int32_t height, TProgressMonitor* progress, int32_t* filledWidth,
                               int32_t* filledHeight);
  // Whether the file opens as an image of the type; failures are reported to the reporter.
  virtual bool CanOpenImage(const NFSName& file, const FileTypePtr& type, ReportSink* reporter);
  // A converted FlashPix file must open as one.
  virtual bool CheckConvertedFile(const NFSName& file, const FileTypePtr& type);

  // The open dialog with preview for one file or several: 0, 12040 when cancelled, 13032 when the
  // chosen type names no format. The type is in and out.
  virtual int32_t AskFileToOpen(const std::string& title, FileTypePtr& type, NFSName& file);
  virtual int32_t AskFilesToOpen(const std::string& title, FileTypePtr& type, int16_t& typeChosen,
                                 std::vector<std::string>& names);

  // The save dialog, again until the chosen file is not in use: 0, or 12040 when cancelled.
  // options bit 2 (value 2) offers the export-only types; listTypes offers every saving type.
  virtual int32_t AskFileToSave(const std::string& title, FileTypePtr& type, NFSName& file,
                                const std::string& initialName, int32_t options, int16_t listTypes,
                                const NFSName& currentFile, int32_t templateId);
  // Saves a temporary image under a name the user picks: moved when the type and volume allow,
  // else converted through the cache. The temporary file is gone after any failure.
  virtual int32_t SaveCopyAs(const std::string& title, const std::string& initialName,
                             const FileTypePtr& suggestedType, NFSName& source, const FileTypePtr& sourceType,
                             NFSName& destination, FileTypePtr& destinationType, int32_t options,
                             TProgressMonitor* progress, ReportSink* reporter);
  // JPEG copies of a photo or a project's page (a "VOX2" file whatever its given type) for the mail
  // program ("MLSE": within 400 x 400 pixels, as "<source name>.jpg" in the folder, or
  // "<source name><n>.jpg" when that name is taken, handed out in written), the online service and the sharing client ("WSHR", 270 dpi, to
  // the given file). 1 when written. 0 otherwise, and then what the call wrote under the
  // destination name is gone (a file that was there before the call stays); *cancelled is 1 when
  // the user stopped the copy through the progress monitor.
  virtual int16_t ExportForLetter(const NFSName& source, const FileTypePtr& type, const std::string& folder,
                                  NFSName& written, TProgressMonitor* progress, int16_t* cancelled);
  virtual int16_t ExportForZezudEzo(const NFSName& source, const FileTypePtr& type, const NFSName& destination,
                                    TProgressMonitor* progress, int16_t* cancelled);
  virtual int16_t ExportForSharing(const NFSName& source, const FileTypePtr& type, const std::string& folder,
                                   const NFSName& destination, TProgressMonitor* progress, int16_t* cancelled);
  // The file's own name without its extension; "" without a file.
  static std::string DefaultSaveName(const NFSName& file);
  // Asks to continue when the temporary folder's disk gets short by writing size bytes to file:
  // 0, or 12040 when the user cancels.
  static int32_t CheckTempDiskSpace(const NFSName& file, uint64_t size);
  // Free kilobytes of a folder's volume for that check (tests replace it; null restores).
  using FreeSpaceProbe = uint64_t (*)(const NFSName& folder);
  static void SetTempSpaceProbe(FreeSpaceProbe probe);

  const NFSName& SaveFolder() const { return saveFolder; }
  const NFSName& LoadFolder() const { return loadFolder; }
  void SetLoadFolder(const NFSName& folder) { loadFolder = folder; }
  void SetSaveFolder(const NFSName& folder) { saveFolder = folder; }

 private:
  // The dialog's types: every openable handler, the given type first.
  void OfferOpenTypes(TFileDialog& dialog, const FileTypePtr& type);

 protected:
  // The save dialog's types: the given type first, then with listTypes every saving handler
  // (export-only ones when options has bit value 2).
  void OfferSaveTypes(TFileDialog& dialog, const FileTypePtr& type, int32_t options, int16_t listTypes);

 private:
  void ReadFolders();
  void WriteFolders();

  NFSName saveFolder;
  NFSName loadFolder;
  bool usesPreferences = false;
};
