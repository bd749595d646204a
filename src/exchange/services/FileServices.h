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
  TImageObject* OpenImage(const NFSName& file, const FileTypePtr& type) override {
    return OpenImageObject(file, type);
  }

  // A new image object for the file and type (the caller's), or none.
  virtual TImageObject* OpenImageObject(const NFSName& file, const FileTypePtr& type);
  // Whether the file opens as an image of the type; failures are reported to the reporter.
  virtual bool CanOpenImage(const NFSName& file, const FileTypePtr& type, ReportSink* reporter);
  // A converted FlashPix file must open as one.
  virtual bool CheckConvertedFile(const NFSName& file, const FileTypePtr& type);

  // The open dialog with preview for one file or several: 0, 12040 when cancelled, 13032 when the
  // chosen type names no format. The type is in and out.
  virtual int32_t AskFileToOpen(const std::string& title, FileTypePtr& type, NFSName& file);
  virtual int32_t AskFilesToOpen(const std::string& title, FileTypePtr& type, int16_t& typeChosen,
                                 std::vector<std::string>& names);

  const NFSName& SaveFolder() const { return saveFolder; }
  const NFSName& LoadFolder() const { return loadFolder; }
  void SetLoadFolder(const NFSName& folder) { loadFolder = folder; }
  void SetSaveFolder(const NFSName& folder) { saveFolder = folder; }

 private:
  // The dialog's types: every openable handler, the given type first.
  void OfferOpenTypes(TFileDialog& dialog, const FileTypePtr& type);
  void ReadFolders();
  void WriteFolders();

  NFSName saveFolder;
  NFSName loadFolder;
  bool usesPreferences = false;
};
