#pragma once
// A filter run over one photo: the plug-in images over the photo's tiled image and over the new
// FlashPix result, the selection mask, the filter application object that makes them, and the
// filter host interface the module works through.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/FicNom.h"
#include "graphics/objects/GraphicObject.h"
#include "plugins/host/PluginHost.h"

class FPXImageView;
class PHierarchicalImage;
class TImagePicture;

// What a filter run needs of the command that started it.
class FilterRunClient {
 public:
  virtual ~FilterRunClient() = default;
  // The filter's menu title.
  virtual std::string FilterName() const = 0;
  // The photo's file before any filter.
  virtual std::string UnfilteredFile() const = 0;
  // Shows the run's text in the project window.
  virtual void SetProgressText(const std::string& text) = 0;
};

// Image error classes (the first recorded wins).
enum : int32_t {
  kImageErrMemory = 1,
  kImageErrAlphaPartial = 2,
  kImageErrCompressedPartial = 3,
  kImageErrOpen = 5,
  kImageErrRead = 6,
  kImageErrWrite = 7,
  kImageErrConvert = 9,
};

// An image as a module reads and writes it: rectangles of interleaved 8-bit planes.
class TSPluginImage : public PSImage::Info {
 public:
  // Converts between the module's planes and the tiles' channel bytes.
  class ColorTransform {
   public:
    virtual ~ColorTransform() = default;
    virtual int32_t BitsPerSample() const = 0;
    virtual int32_t Planes() const = 0;
    // The tile byte a module plane goes to; -1: none (the plane is skipped).
    virtual int TileByte(int plane) const = 0;
  };
  // Module planes red, green, blue, alpha to tile bytes 1, 2, 3, 0.
  class RGBToNativeRGB : public ColorTransform {
   public:
    int32_t BitsPerSample() const override { return 8; }
    int32_t Planes() const override { return 3; }
    int TileByte(int plane) const override { return plane >= 0 && plane <= 3 ? (plane + 1) % 4 : -1; }
  };

  std::string GetName() const override { return name_; }
  // 0 when the image is ready for transfers (else its error class).
  virtual int32_t Open() { return errorClass_; }
  virtual bool HasAlpha() const = 0;
  // Tile width and height; zeros when the image has no tiles.
  virtual void GetTileSize(int32_t* width, int32_t* height) const { *width = *height = 0; }
  virtual int32_t ReadRect(const FilterRequest& request, const FilterBuffer& buffer) = 0;
  virtual int32_t WriteRect(const FilterRequest& request, const FilterBuffer& buffer) = 0;

  int32_t ErrorClass() const { return errorClass_; }
  int32_t ErrorDetail() const { return errorDetail_; }
  // The first error recorded stays.
  void RecordError(int32_t cls, int32_t detail);
  // Whether the file could not be made or written for want of room on its disk.
  virtual bool FoundDiskFull() const { return diskFull_; }
  const FicNom& File() const { return file_; }

 protected:
  int32_t errorClass_ = 0, errorDetail_ = 0;
  bool diskFull_ = false;
  PHierarchicalImage* image_ = nullptr;
  FicNom file_;
  std::string name_;
};

// A module's view of a tiled image (tiles of alpha, red, green, blue bytes).
class TSPluginHierarchicalImage : public TSPluginImage {
 public:
  // Wraps an open image (owned: deleted with this object).
  TSPluginHierarchicalImage(PHierarchicalImage* image, std::string name, bool owned = false);
  ~TSPluginHierarchicalImage() override;

  int32_t GetWidth() const override { return width_; }
  int32_t GetHeight() const override { return height_; }
  float GetHorizontalResolution() const override { return resolution_; }
  float GetVerticalResolution() const override { return resolution_; }
  int32_t GetPlanes() const override { return HasAlpha() ? 4 : 3; }
  bool HasAlpha() const override { return alpha_; }
  void GetTileSize(int32_t* width, int32_t* height) const override { *width = *height = tile_; }
  int32_t TileSize() const { return tile_; }

  // Flushes and keeps the file; true when an error is recorded.
  virtual bool Close();
  // Drops the image and deletes its file.
  virtual void Discard();
  // Whether the request supplies every channel the image stores.
  virtual bool CheckWrite(const FilterRequest& request) const;

  int32_t ReadRect(const FilterRequest& request, const FilterBuffer& buffer) override;
  int32_t ReadSampled(const FilterRequest& request, const FilterBuffer& buffer);
  int32_t WriteRect(const FilterRequest& request, const FilterBuffer& buffer) override;
  // Each written byte = ((255 - m) * old + m * new) / 255.
  int32_t WriteMasked(const FilterRequest& request, const FilterBuffer& buffer, const FilterBuffer& mask);
  void StartTileMap();
  // Tiles not yet written come from the source first.
  int32_t ReadThroughDestination(const FilterRequest& request, const FilterBuffer& buffer,
                                 TSPluginHierarchicalImage& source);
  int32_t CopyUnwrittenTiles(TSPluginHierarchicalImage& source);
  // Whether the area (inside the image) still shows the source: the tile map is on and no tile the
  // area touches was written.
  bool ShowsSource(const FilterRequest& request) const;
  // Copies the tiles of the request's area that were not written yet from the source.
  // skipCovered: tiles the request covers whole are left (a write will fill them).
  int32_t EnsureCopied(const FilterRequest& request, TSPluginHierarchicalImage& source, bool skipCovered);

 protected:
  TSPluginHierarchicalImage() = default;
  // Takes the size, tiles and alpha of image_.
  void TakeGeometry();
  // Whether a write that does not supply every channel is refused (the error recorded).
  virtual bool RefusesPartialWrite() { return false; }

  bool owned_ = false;
  bool closed_ = false;
  bool alpha_ = false;
  int32_t width_ = 0, height_ = 0, tile_ = 64;
  float resolution_ = 72.0f / 25.4f;
  int32_t tilesPerRow_ = 0;

 private:
  // ARGB pixels of a rectangle (inclusive corners inside the image).
  bool ReadArgb(int32_t x0, int32_t y0, int32_t x1, int32_t y1, std::vector<uint8_t>& out);
  // The tile byte of each of the request's planes (-1: none).
  static void TileBytes(const FilterRequest& request, int (&bytes)[8]);
  bool WriteArgb(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const std::vector<uint8_t>& pixels);
  void MarkWritten(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  bool TileWritten(int32_t column, int32_t row) const;
  int32_t CopyTile(int32_t column, int32_t row, TSPluginHierarchicalImage& source);
  template <class Pixel>
  int32_t Read(const FilterRequest& request, const FilterBuffer& buffer, float scale, Pixel&& sourceOf);

  std::vector<uint32_t> written_;
  // The pixels of the last read or write, kept for the next one.
  std::vector<uint8_t> argb_;
};

// A FlashPix file seen by a module.
class TSPluginImageFPX : public TSPluginHierarchicalImage {
 public:
  // An existing file, opened for reading and owned.
  explicit TSPluginImageFPX(const FicNom& file);
  // An open FlashPix image (not owned).
  TSPluginImageFPX(PHierarchicalImage* image, const FicNom& file);
  // A new file (kept by Close, deleted by Discard); quality 0-100 when compressed.
  TSPluginImageFPX(const FicNom& file, int32_t width, int32_t height, float pixelsPerMm, bool alpha,
                   bool compress = false, int32_t quality = 0);
  ~TSPluginImageFPX() override;
  bool Close() override;
  void Discard() override;
  bool FoundDiskFull() const override;

 protected:
  bool RefusesPartialWrite() override;

 private:
  FPXImageView* view_ = nullptr;
  bool created_ = false;
  bool compressed_ = false;
};

// A TARN file seen by a module.
class TSPluginImageTARN : public TSPluginHierarchicalImage {
 public:
  // An existing file, opened for reading and owned.
  explicit TSPluginImageTARN(const FicNom& file);
  // An open TARN image (not owned).
  TSPluginImageTARN(PHierarchicalImage* image, const FicNom& file);
  // A new file (kept by Close, deleted by Discard).
  TSPluginImageTARN(const FicNom& file, int32_t width, int32_t height, float pixelsPerMm, bool alpha);
  ~TSPluginImageTARN() override;
  bool Close() override;
  void Discard() override;

 private:
  bool created_ = false;
};

// The plug-in image of a file by its type ("TARN" or "TARC": TARN, "FPix": FlashPix; an open image
// of another type is wrapped as it is): the open image wrapped when one is given, else the file
// opened. Null for a file of another type.
std::unique_ptr<TSPluginHierarchicalImage> OpenForPlugin(const FicNom& file, PHierarchicalImage* open);
// A new file of type "FPix", "TARN" or "TARC"; null for any other type.
std::unique_ptr<TSPluginHierarchicalImage> CreateForPlugin(const FicNom& file, uint32_t type, int32_t width,
                                                           int32_t height, float pixelsPerMm, bool alpha,
                                                           bool compress, int32_t quality);
// Bytes a filter result of the image may take: width x height x 16 / 3.
uint64_t EstimateFileSize(const PSImage::Info& image);

// The selection mask of a photo: the coverage of its outline and of its cutout (either may be
// absent), rasterised with 4 x 4 subsamples per pixel of the image at its level. The mask rectangle
// is the cutout's bounds (the whole image for a photo without a cutout).
class FilterMaskRenderer {
 public:
  // A polygon in image pixels (closed: the last point joins the first).
  using Polygon = std::vector<RealPoint>;

  // levelScale: image pixels at the level per picture pixel (1 / 2^level).
  FilterMaskRenderer(const GraphicObjectRef& object, int32_t width, int32_t height, float levelScale = 1.0f);
  const TqRect16& Rect() const { return rect_; }
  bool HasRegion() const { return region_; }
  float LevelFactor() const { return factor_; }
  // Writes the mask bytes of the request's rectangle inside the mask rectangle; the rest is left.
  int32_t Render(const FilterRequest& request, const FilterBuffer& buffer) const;

  // Coverage (0..4096) of even-odd polygons over a rectangle of pixels, row by row.
  static void Coverage(const std::vector<Polygon>& polygons, int32_t left, int32_t top, int32_t right, int32_t bottom,
                       std::vector<uint16_t>& out);

 private:
  GraphicObjectRef object_;
  TqRect16 rect_{0, 0, 0, 0};
  bool region_ = false;
  float factor_ = 1.0f;
  std::vector<Polygon> outline_, cutout_;
};

// One filter application: the image a module reads, the image it writes, the mask.
class TSFilterImage {
 public:
  virtual ~TSFilterImage() = default;
  // 0 when the images are ready; 1 on failure (status set, Finish already called).
  virtual int Apply() = 0;
  virtual int Finish(bool failed, bool nothingWritten) = 0;
  void DropMask() {
    mask.reset();
    useMask = false;
  }

  bool useMask = false;
  std::string resultFile;
  std::unique_ptr<TSPluginHierarchicalImage> source, destination;
  std::unique_ptr<FilterMaskRenderer> mask;
  int32_t status = 0;
};

// A note in the program's data folder that names the result file a run is writing, from its
// making to its end: the next start removes a result whose run never ended (the program died in it).
class FilterResultNote {
 public:
  FilterResultNote() = default;
  ~FilterResultNote() { End(); }
  FilterResultNote(const FilterResultNote&) = delete;
  FilterResultNote& operator=(const FilterResultNote&) = delete;
  // Notes the file (as it is now: the same file, not only the same name).
  void Begin(const std::string& file);
  void End();

 private:
  std::string note_;
};
// Removes every result noted by a process that is gone, then its note (at the program's start).
void RemoveUnfinishedFilterResults();

class TSFilterImageSingleObject : public TSFilterImage {
 public:
  TSFilterImageSingleObject(TImagePicture* picture, const GraphicObjectRef& object, FilterRunClient* client,
                            bool useMask);
  int Apply() override;
  int Finish(bool failed, bool nothingWritten) override;

 private:
  TImagePicture* picture_;
  GraphicObjectRef object_;
  FilterRunClient* client_;
  FilterResultNote note_;
};

// The next free result name: folder/base_n.fpx for n = 1, 2, ...
std::string NextFilterResultName(const std::string& folder, const std::string& unfilteredFile);
// Removes the image cache's oldest idle entry; false when none is left (set by the application).
void SetPluginCacheEviction(std::function<bool()> evict);

// The filter host interface over one filter application object.
class TSFilterPluginHostIF : public TSPluginHostIF {
 public:
  TSFilterPluginHostIF(PluginHost* host, TSFilterImage* image, FilterRunClient* client);
  ~TSFilterPluginHostIF() override;

  PSImage::Info* GetImage() override;
  int16_t GetFilterCase() const override;
  TqRect16 GetFilterRect() const override;
  int HasMask() const override { return image_->mask != nullptr; }
  void GetInputTileSize(int16_t* width, int16_t* height) const override;
  void GetOutputTileSize(int16_t* width, int16_t* height) const override;
  int32_t CopySourceToDestination() override;
  int32_t ReadImageData(const FilterRequest& request, const FilterBuffer& buffer) override;
  int32_t ReadMaskData(const FilterRequest& request, const FilterBuffer& buffer) override;
  int32_t ReadOutputData(const FilterRequest& request, const FilterBuffer& buffer) override;
  int32_t ReadOutputDataFrom(const FilterRequest& request, const FilterBuffer& buffer,
                             const FilterBuffer& source) override;
  int32_t WriteOutputData(const FilterRequest& request, const FilterBuffer& buffer, bool masked) override;
  void EndFilter(bool failed, bool nothingWritten, bool cannotUndo) override;

  int32_t HostState() const { return state_; }
  int32_t ImageErrorClass() const { return imageClass_; }
  int32_t Detail() const { return detail_; }
  // The run after a Ctrl+F or Ctrl+D is not repeated again.
  void NoMoreRepeats() { allowRepeat_ = false; }

 private:
  TSFilterImage* image_;
  FilterRunClient* client_;
  std::vector<uint8_t> scratchMask_;
  bool sourceCopied_ = false;
  bool allowRepeat_ = true;
  int32_t state_ = 0, imageClass_ = 0, detail_ = 0;
};
