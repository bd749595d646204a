#pragma once
// The one place where pictures are made: opens files as pictures (the pictures of one file share
// its toolkit image), has other formats converted into cached FlashPix files first, keeps the list
// of open pictures, and writes and reads the picture chunk of the project file.
#include <cstdint>
#include <functional>

#include "foundation/FicNom.h"

class ChunkStream;
class ImageCache;
class ReportSink;
class SearchObserver;
class TImagePicture;
class TProgressMonitor;
class PHierarchicalImage;

// The project's background settings, kept by the project file's reader and writer.
struct TBackgroundSettings {
  uint32_t words[2] = {0, 0};
  uint16_t values[7] = {0, 0, 0, 32768, 32768, 32768, 32768};  // three colour components, then four
  void* maker = nullptr;
  // Copies the values and makes the toolkit's background (0, red, green, blue low bytes).
  void Set(const uint16_t v[7]);
};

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
