#pragma once
// The one place where pictures are made: opens files as pictures (the pictures of one file share
// its toolkit image), has other formats converted into cached FlashPix files first, keeps the list
// of open pictures, and writes and reads the picture chunk of the project file.
#include <cstdint>
#include <functional>

#include "engine/images/BackgroundSettings.h"
#include "foundation/FicNom.h"

class ChunkStream;
class ImageCache;
class ReportSink;
class SearchObserver;
class TImagePicture;
class TProgressMonitor;
class PHierarchicalImage;

class TImageFileService {
 public:
  TImageFileService(ImageCache* fileServices, SearchObserver* locator, TProgressMonitor* progress,
                    ReportSink* reporter);
  virtual ~TImageFileService();
  TImageFileService(const TImageFileService&) = delete;
  TImageFileService& operator=(const TImageFileService&) = delete;

  virtual TImagePicture* OpenPicture(const TImagePicture& templ);
  virtual TImagePicture* OpenImage(const FicNom& reference, SearchObserver* locator, TProgressMonitor* progress,
                                   ReportSink* reporter, bool inMemory, bool placeholder);
  virtual void ClosePicture(TImagePicture* picture);
  virtual int32_t NeedsConversion(const FileTypePtr& type, const NFSName& file);
  virtual bool PurgeTiles(int32_t bytes);
  // The picture chunk ("TARN" "0007"); true on success.
  virtual bool WriteChunk(ChunkStream& stream, TImagePicture* picture);
  // On return picture holds the picture read (a new one, or the caller's for an in-memory image)
  // or null.
  virtual bool ReadChunk(ChunkStream& stream, TImagePicture*& picture, SearchObserver* locator,
                         TProgressMonitor* progress, ReportSink* reporter);
  virtual void ProtectImage(TImagePicture* picture);

  TImagePicture* FindPicture(const std::function<bool(TImagePicture*)>& predicate) const;
  TImagePicture* FindSameFile(const NFSName& name) const;
  TImagePicture* FindSaveId(uint32_t id) const;
  void AddPicture(TImagePicture* picture);
  void ResetSaveIds();
  TImagePicture* First() const { return pictures; }
  SearchObserver* Locator() const { return locator; }

  static TImageFileService* Global();
  static void SetGlobal(TImageFileService* service);

 private:
  PHierarchicalImage* EmptyImage();
  TImagePicture* MakePicture(PHierarchicalImage* image, class PImageView* view, const FicNom& file, bool inMemory);

  TImagePicture* pictures = nullptr;
  SearchObserver* locator;
  ImageCache* fileServices;
  ReportSink* reporter;
  TProgressMonitor* progress;
};
