#pragma once
// The data of one open project: page settings, the print layout record, the tree of page objects
// under one storage root and an info text, stored as the project file's chunks "INFO", "THUM",
// "IMTH", "DSET", "PRTS" and "SHST" around the base's "VERS" and "MGVT".
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/canvas/PageSettings.h"
#include "document/model/ChunkedDocumentIO.h"
#include "engine/images/PixelBuffer.h"
#include "engine/images/ProjectImageSource.h"
#include "foundation/String.h"
#include "graphics/objects/GraphicObject.h"

class CDocument;
class FileThumbnailList;

// The print layout record kept in "PRTS"; the printing code registers the real record. Without
// one the body is kept as read and written back unchanged.
class PrintLayoutRecord {
 public:
  virtual ~PrintLayoutRecord() = default;
  virtual uint16_t Write(ChunkStream& stream) = 0;
  // The stream is at the body, which ends (its trailer) at end.
  virtual uint16_t Read(ChunkStream& stream, uint32_t version, uint32_t end) = 0;
};
using PrintLayoutMaker = std::unique_ptr<PrintLayoutRecord> (*)();
void SetPrintLayoutMaker(PrintLayoutMaker maker);

// Renders a render list into 32-bit pixels with pixel (0, 0) at page point (x, y) and cellSize
// page units for four pixels; false when nothing could be rendered. The mesh renderer by default;
// null restores it.
using PagePixelRenderer = bool (*)(RenderContext& context, const PixelBuffer& target, float x, float y,
                                   float cellSize);
void SetPagePixelRenderer(PagePixelRenderer renderer);
// Renders a render list through the page renderer: pixel (0, 0) at page point (x, y), scale in
// pixels per page unit; false when nothing could be rendered.
bool RenderListToPixels(RenderContext& context, const PixelBuffer& target, float x, float y, float scale);

class ProjectModel : public ChunkedDocumentIO, public ProjectPageSource {
 public:
  static constexpr int32_t kThumbnailSide = 80;

  explicit ProjectModel(CDocument* owner = nullptr);
  ~ProjectModel() override;

  uint16_t Read(ChunkStream& stream, DocumentReadContext* context) override;
  uint16_t HandleChunk(ChunkStream& stream, const ChunkInfo& chunk) override;
  void BeginRead() override;
  void EndRead() override;
  LayerRef ReadLayerList(ChunkStream& stream, const ChunkInfo& chunk) override;
  LayerRef ReadMGVT(ChunkStream& stream, const ChunkInfo& chunk, uint16_t* error) override;
  uint16_t Write(ChunkStream& stream) override;
  uint16_t WriteBody(ChunkStream& stream) override;
  uint16_t WriteTail(ChunkStream& stream) override;
  void BeginWrite() override;
  void EndWrite() override;
  // The colour read from "MGVT" is dropped: the page stays as the model has it.
  void SetBackgroundColor(const ColorValue&) override {}
  void MarkModified() override;
  // The path the info text holds when the file being read stored one.
  std::string SavedPath() const override;
  const FileThumbnail* StoredThumbnail(const NFSName& file) const override;

  void Reset();
  void RebuildContentChain();
  // Reads a whole project file into a new composite of its root's children; none after a failed read.
  static CompositeObjectRef LoadObjects(ChunkStream& stream, DocumentReadContext* context);
  GraphicObjectRef GetObjectStorage() const { return mRoot; }
  GraphicObjectRef ObjectAt(const RealPoint& p, bool useFrame);
  // The info text becomes the file's full path (at most 255 bytes).
  void SetInfoFromFile(const NFSName& file);

  // Page rendering: pixel (0, 0) at page point (x, y) millimetres, scale in pixels per millimetre.
  bool RenderToPixels(const PixelBuffer& target, float x, float y, float scale);
  // The whole page, fitted, from its top-left corner.
  bool RenderThumbnail(const PixelBuffer& target);
  // Thumbnail size for the canvas: 80 x 80 shrunk to the page's proportions, rounded outward.
  void ThumbnailSize(int32_t* width, int32_t* height) const;

  // The page as an image source (export and printing through the raster engine).
  float Resolution() override { return mSettings.Resolution(LengthUnit::Inch); }
  double PageWidthInches() override { return mSettings.Width(LengthUnit::Inch); }
  double PageHeightInches() override { return mSettings.Height(LengthUnit::Inch); }
  bool RenderPage(const PixelBuffer& buffer, double leftMm, double topMm, double pixelsPerMm) override {
    return RenderToPixels(buffer, float(leftMm), float(topMm), float(pixelsPerMm));
  }
  bool RenderPageFitted(const PixelBuffer& buffer, double pixelsPerMm) override {
    return RenderToPixels(buffer, 0, 0, float(pixelsPerMm));
  }

  PageSettings& Settings() { return mSettings; }
  const PageSettings& Settings() const { return mSettings; }
  const String& Info() const { return mInfo; }
  PrintLayoutRecord* PrintLayout() const { return mPrintLayout.get(); }
  CDocument* Owner() const { return mOwner; }
  // The file name list read from "IMTH" (present only during a read).
  const FileThumbnailList* FileNames() const { return mFileNames.get(); }

 private:
  uint16_t ReadDSET(ChunkStream& stream, const ChunkInfo& chunk);
  void WriteDSET(ChunkStream& stream);
  void WriteTHUM(ChunkStream& stream);
  void WriteIMTH(ChunkStream& stream);
  // Turns the layers of an older file into photo objects under the root.
  void ConvertLayers(const LayerRef& list);
  void ConvertLayer(const LayerRef& layer);

  std::unique_ptr<PrintLayoutRecord> mPrintLayout;
  PageSettings mSettings;
  RootObjectRef mRoot;
  std::unique_ptr<FileThumbnailList> mFileNames;
  CDocument* mOwner;
  String mInfo;
  bool mInfoRead = false;  // the file being read stored the info text
};
