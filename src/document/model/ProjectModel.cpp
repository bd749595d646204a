/*
 * Keeps a project's page data, reads and writes it as tagged chunks and renders the page into
 * pixel buffers. Read and Write set the info text and hand over to ChunkedDocumentIO, whose hooks
 * are filled in here. The object tree under mRoot is the centre: "SHST" loads it, layers of older
 * files are converted into its children, and RebuildContentChain links its layers into the render
 * list in mContext. Rendering, the stored thumbnail included, draws from that list and not from
 * the tree, so the list has to be rebuilt after the tree's layers change.
 */
#include "document/model/ProjectModel.h"

#include <cmath>
#include <new>
#include <vector>

#include "framework/core/CDocument.h"
#include "engine/images/DibRowWriter.h"
#include "graphics/canvas/CanvasKinds.h"
#include "engine/images/ChunkArchive.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/Picture.h"
#include "engine/images/SharedObjects.h"
#include "engine/render/Calque.h"
#include "engine/render/ImageCalque.h"
#include "foundation/ChunkStream.h"
#include "foundation/FileThumbnail.h"
#include "foundation/Str255.h"
#include "graphics/objects/LayeredImageObject.h"
#include "engine/render/MeshRenderer.h"
#include "graphics/render/MeshPixelBufferTarget.h"

namespace {
constexpr uint32_t kINFO = ChunkTag("INFO");
constexpr uint32_t kTHUM = ChunkTag("THUM");
constexpr uint32_t kIMTH = ChunkTag("IMTH");
constexpr uint32_t kDSET = ChunkTag("DSET");
constexpr uint32_t kPRTS = ChunkTag("PRTS");
constexpr uint32_t kSHST = ChunkTag("SHST");
constexpr uint32_t kNEWF = ChunkTag("NEWF");
// The version tests below compare these tags as numbers and rely on later versions giving higher
// ones.
constexpr uint32_t V(const char (&c)[5]) { return ChunkTag(c); }
constexpr float kPresetDotsPerMm = 12;
// The kind of the page's root record.
constexpr int32_t kRootKind = 5;

// The page renderer writing into the pixel buffer.
bool MeshPixels(RenderContext& context, const PixelBuffer& target, float x, float y, float cellSize) {
  MeshPixelBufferTarget mesh(&context, target);
  // cellSize covers four pixels, so 4 / cellSize is the scale in pixels per page unit again: a
  // cellSize of 2 means 2 pixels per unit.
  return RenderAll(mesh, x, y, 4 / cellSize);
}

PrintLayoutMaker gPrintLayoutMaker = nullptr;
PagePixelRenderer gPagePixelRenderer = &MeshPixels;

// The bitmap row writer renders a model's render list.
const bool gContextSourceSet = (SetModelRenderContextSource([](ProjectModel* model) -> RenderContext* {
                                  return model ? &model->Context() : nullptr;
                                }),
                                true);

uint32_t Left(ChunkStream& s, uint32_t end) { return ChunkBytesLeft(s, end); }
void Damaged(ChunkStream& s) { MarkDamaged(s); }

// The file's full native path, cut to the 255 bytes the chunk's length byte can hold.
String StoredPath(const NFSName& file) {
  if (file.IsNull()) return String();
  MBString path;
  file->GetNativePath(path);
  return String(path.ByteLength() > 255 ? MBString(path.CStr(), 255, 0) : path);
}

// The body of a record nobody here knows how to read, kept for writing back.
class KeptPrintLayout : public PrintLayoutRecord {
 public:
  uint16_t Write(ChunkStream& stream) override {
    if (!body.empty()) stream.Write(body.data(), uint32_t(body.size()));
    return stream.Error();
  }
  uint16_t Read(ChunkStream& stream, uint32_t, uint32_t end) override {
    // Takes what is left of the chunk up to its trailer, whatever the version.
    body.assign(Left(stream, end), 0);
    // After a failed read the body is emptied, so that Write does not put out half-filled bytes.
    if (!body.empty() && stream.Read(body.data(), uint32_t(body.size()))) body.clear();
    return stream.Error();
  }

 private:
  std::vector<unsigned char> body;
};

// Never answers null, even when a registered maker does, and reading and writing "PRTS" rely on
// that. The maker is asked when a model is constructed, so it must be registered before then.
std::unique_ptr<PrintLayoutRecord> MakePrintLayout() {
  if (gPrintLayoutMaker)
    if (std::unique_ptr<PrintLayoutRecord> record = gPrintLayoutMaker()) return record;
  return std::make_unique<KeptPrintLayout>();
}

// A picture as the file-name list's thumbnail source.
class PictureThumbnail : public ThumbnailPicture {
 public:
  explicit PictureThumbnail(TImagePicture& p) : picture(p) {}
  // The picture's GetSize takes the height first.
  void GetSize(int32_t& width, int32_t& height) override { picture.GetSize(height, width); }
  void DrawThumbnail(uint32_t* pixels, int16_t height, int16_t, int16_t width) override {
    picture.ReadScaledImage(reinterpret_cast<uint8_t*>(pixels), width, width, height);
  }
  void GetFileName(FicNom& out) override { out = picture.GetFileName(); }

 private:
  TImagePicture& picture;
};

bool FinitePositive(double v) { return std::isfinite(v) && v > 0; }

// Reads v when the chunk still holds n bytes; true on failure.
bool ReadByte(ChunkStream& s, uint32_t end, uint8_t& v) {
  if (Left(s, end) < 1) return true;
  return s.Read(&v, 1);
}
// The length test comes first, so the stream is not touched when too few bytes are left.
bool Read16(ChunkStream& s, uint32_t end, uint16_t& v) { return Left(s, end) < 2 || s.ReadBE16(v); }
bool Read32(ChunkStream& s, uint32_t end, uint32_t& v) { return Left(s, end) < 4 || s.ReadBE32(v); }
// The number is stored as text behind a length byte, so its size in the chunk varies.
bool ReadReal(ChunkStream& s, uint32_t end, float& v) {
  Str255 text;
  if (ReadPStringWithin(s, text, end)) return true;
  v = text.ToFloat();
  return false;
}
}  // namespace

void SetPrintLayoutMaker(PrintLayoutMaker maker) { gPrintLayoutMaker = maker; }
void SetPagePixelRenderer(PagePixelRenderer renderer) { gPagePixelRenderer = renderer ? renderer : &MeshPixels; }

ProjectModel::ProjectModel(CDocument* owner)
    : mPrintLayout(MakePrintLayout()), mOwner(owner) {
  Reset();
}

ProjectModel::~ProjectModel() = default;

// Leaves the object tree, settings and info text alone; the constructor runs it too.
void ProjectModel::Reset() {
  // Both services are global, so constructing another model, such as the temporary one in
  // LoadObjects, also resets their numbering.
  if (TSharedObjectTable* table = TSharedObjectTable::Global()) table->ResetStoredIndexes();
  if (TImageFileService* service = TImageFileService::Global()) service->ResetSaveIds();
  RebuildContentChain();
  mFileNames.reset();
}

void ProjectModel::RebuildContentChain() {
  // Cleared first, so that without a root the render list is empty instead of leading to former
  // layers.
  mContext.head = mContext.tail = nullptr;
  if (!mRoot.IsSet()) return;
  LayerList layers;
  mRoot->CollectLayers(&layers, 4096);
  layers.LinkContent(mContext.head, mContext.tail);
}

void ProjectModel::SetInfoFromFile(const NFSName& file) { mInfo = StoredPath(file); }

void ProjectModel::MarkModified() {
  if (mOwner) mOwner->SetModified(1);
}

GraphicObjectRef ProjectModel::ObjectAt(const RealPoint& p, bool useFrame) {
  return mRoot.IsSet() ? mRoot->FindChildAt(p, useFrame) : GraphicObjectRef();
}

// mInfo alone cannot tell, since Read fills it with the file's present path; mInfoRead says that
// the text came out of the file.
std::string ProjectModel::SavedPath() const { return mInfoRead ? std::string(mInfo.CStr()) : std::string(); }

const FileThumbnail* ProjectModel::StoredThumbnail(const NFSName& file) const {
  return mFileNames ? mFileNames->Find(file) : nullptr;
}

uint16_t ProjectModel::Read(ChunkStream& stream, DocumentReadContext* context) {
  // The present path is the default; an "INFO" chunk replaces it with the path stored when the
  // file was written.
  SetInfoFromFile(stream.File());
  mInfoRead = false;
  return ChunkedDocumentIO::Read(stream, context);
}

uint16_t ProjectModel::Write(ChunkStream& stream) {
  // Must come before the base's Write, because WriteBody puts this text into "INFO".
  SetInfoFromFile(stream.File());
  return ChunkedDocumentIO::Write(stream);
}

void ProjectModel::BeginRead() {
  if (!mRoot.IsSet()) return;
  // Gives the page a size from the existing root's frame, mapped through its transform; a "DSET"
  // chunk read later overrides it.
  const RealRect frame = mRoot->FrameTransform().MapRect(mRoot->FrameRect());
  mSettings.SetWidth(float(frame.Width()), LengthUnit::Millimetre);
  mSettings.SetHeight(float(frame.Height()), LengthUnit::Millimetre);
  mSettings.SetResolution(kPresetDotsPerMm, LengthUnit::Millimetre);
}

void ProjectModel::EndRead() {
  ChunkedDocumentIO::EndRead();
  // The chunks read have replaced or extended the tree, so the render list is linked anew. The
  // thumbnails are then dropped, as they serve only while the file is being read.
  RebuildContentChain();
  mFileNames.reset();
}

void ProjectModel::BeginWrite() {
  // Stays at 1 for the length of the write; EndWrite puts it back to 0.
  if (mRoot.IsSet()) mRoot->SetPictureValue(1);
}

void ProjectModel::EndWrite() {
  ChunkedDocumentIO::EndWrite();
  if (mRoot.IsSet()) mRoot->SetPictureValue(0);
}

uint16_t ProjectModel::HandleChunk(ChunkStream& stream, const ChunkInfo& chunk) {
  uint16_t error = 0;
  switch (chunk.tag) {
    case kINFO:
      if (chunk.version >= V("0002")) {
        Str255 text;
        if (!ReadPStringWithin(stream, text, chunk.end)) {
          mInfo = String(MBString(text.Text(), text.Length(), 0));
          mInfoRead = true;
        }
      } else {
        // The record's name must lie inside the chunk like any other stored text.
        FicNom file;
        // The reference reader is not given the chunk's end, so the position is checked
        // afterwards: a name reaching past the end counts as damage even if it was read without an
        // error.
        if (!stream.ReadFileRef(file, kNEWF) && stream.Tell() <= chunk.end) {
          SetInfoFromFile(file);
          mInfoRead = true;
        }
        else
          Damaged(stream);
      }
      break;
    case kPRTS:
      error = mPrintLayout->Read(stream, chunk.version, chunk.end);
      break;
    case kSHST: {
      ChunkArchiveReader reader(stream, chunk.end);
      mRoot.Serialize(&reader, chunk.version);
      // The objects hang under the page's root record: anything else there is damage, not an
      // empty page.
      if (!mRoot.IsSet() || mRoot.Kind() != kRootKind) {
        Damaged(stream);
        // The record of the wrong kind is let go, so that later steps find no root rather than one
        // they cannot use.
        mRoot = RootObjectRef();
      }
      break;
    }
    case kIMTH:
      // With their pixels: the photo locator shows the thumbnail of a photo it cannot find.
      mFileNames = std::make_unique<FileThumbnailList>();
      mFileNames->Read(stream, true);
      break;
    case kDSET:
      error = ReadDSET(stream, chunk);
      break;
    // Other tags are no error. "THUM" ends up here too: the thumbnail is rendered anew at each
    // write and not needed from the file.
    default:
      break;
  }
  // A handler's own error goes before the stream's.
  return error ? error : stream.Error();
}

// The chunk grew with its versions, and each test below adds the fields of one step: "0004" holds
// the canvas kind, equal margins and fold gaps, but not yet the two-sided byte. Fields are taken
// in stored order, so no test may be moved. The page size and resolution are applied at once and
// stay even if a later field is damaged.
uint16_t ProjectModel::ReadDSET(ChunkStream& s, const ChunkInfo& chunk) {
  const uint32_t v = chunk.version, end = chunk.end;
  float resolution = 0, width = 0, height = 0;
  if (ReadReal(s, end, resolution) || ReadReal(s, end, width) || ReadReal(s, end, height)) {
    Damaged(s);
    return s.Error();
  }
  mSettings.SetResolution(resolution, LengthUnit::Millimetre);
  mSettings.SetWidth(width, LengthUnit::Millimetre);
  mSettings.SetHeight(height, LengthUnit::Millimetre);
  uint16_t labelRows = 0, labelColumns = 0;
  uint8_t printOffsets = 0, equalMargins = 0, foldGaps = 0, twoSided = 0;
  uint32_t kind = 0;
  bool bad = false;
  if (v > V("0001")) bad |= Read32(s, end, kind);
  if (v > V("0002")) bad |= ReadByte(s, end, equalMargins);
  if (v > V("0003")) bad |= ReadByte(s, end, foldGaps);
  if (v > V("0004")) bad |= ReadByte(s, end, twoSided);
  if (v == V("0006")) {
    // Version "0006" comes in two forms, told apart by the room left: four bytes or more hold the
    // label rows and columns, less holds the print offsets byte. The sum is made in 64 bits so
    // that a large position cannot wrap.
    if (uint64_t(s.Tell()) + 4 <= end)
      bad |= Read16(s, end, labelRows) || Read16(s, end, labelColumns);
    else
      bad |= ReadByte(s, end, printOffsets);
  }
  if (v > V("0006")) bad |= Read16(s, end, labelRows) || Read16(s, end, labelColumns) || ReadByte(s, end, printOffsets);
  if (bad) {
    Damaged(s);
    return s.Error();
  }
  if (v > V("0001")) {
    // The two-sided state is fixed when the canvas is made, so the byte has to be read before
    // this. If no canvas comes back, the present one stays and receives the values below.
    std::unique_ptr<PageCanvas> canvas = CreatePageCanvas(int16_t(kind), v > V("0004") && twoSided != 0);
    if (canvas) mSettings.SetCanvas(std::move(canvas), int32_t(kind));
  }
  if (PageCanvas* canvas = mSettings.Canvas(); canvas && v > V("0001")) {
    if (v > V("0002")) canvas->SetEqualMargins(equalMargins != 0);
    if (v > V("0003")) canvas->SetFoldGaps(foldGaps != 0);
    // For the short form of "0006" the label rows and columns are still 0 here, and that is what
    // the canvas gets.
    if (v > V("0005")) {
      canvas->SetLabelGrid(labelRows, labelColumns);
      canvas->SetUsePrintOffsets(printOffsets != 0);
    }
  }
  if (v > V("0007")) {
    uint16_t tileRows = 0, tileColumns = 0;
    uint32_t paper = 0;
    // Read even when there is no canvas, because the paper format and the option flag follow in
    // the stream.
    if (Read16(s, end, tileRows) || Read16(s, end, tileColumns) || Read32(s, end, paper)) {
      Damaged(s);
      return s.Error();
    }
    if (PageCanvas* canvas = mSettings.Canvas()) canvas->SetTileGrid(tileRows, tileColumns);
    mSettings.SetPaperFormat(int32_t(paper));
  }
  if (v > V("0008")) {
    uint8_t flag = 0;
    if (ReadByte(s, end, flag)) {
      Damaged(s);
      return s.Error();
    }
    mSettings.SetOptionFlag(flag);
  }
  return s.Error();
}

// Writes the "0009" layout, field for field in the order ReadDSET takes it. Without a canvas,
// zeros hold the places so that the later fields keep their positions. A change here needs a new
// version in WriteTail and a matching test in ReadDSET.
void ProjectModel::WriteDSET(ChunkStream& s) {
  s.WriteFloat(mSettings.Resolution(LengthUnit::Millimetre));
  s.WriteFloat(mSettings.Width(LengthUnit::Millimetre));
  s.WriteFloat(mSettings.Height(LengthUnit::Millimetre));
  s.WriteBE32(uint32_t(mSettings.CanvasKind()));
  const PageCanvas* canvas = mSettings.Canvas();
  auto byte = [&s](bool b) {
    const uint8_t v = b ? 1 : 0;
    s.Write(&v, 1);
  };
  byte(canvas && canvas->EqualMargins());
  byte(canvas && canvas->FoldGaps());
  byte(canvas && canvas->IsTwoSided());
  s.WriteBE16(canvas ? canvas->LabelRows() : 0);
  s.WriteBE16(canvas ? canvas->LabelColumns() : 0);
  byte(canvas && canvas->UsePrintOffsets());
  s.WriteBE16(canvas ? canvas->TileRows() : 0);
  s.WriteBE16(canvas ? canvas->TileColumns() : 0);
  s.WriteBE32(uint32_t(mSettings.PaperFormat()));
  // The file has one byte for the flag, so only the low eight bits are kept: 0x101 is stored as 1.
  const uint8_t flag = uint8_t(mSettings.OptionFlag() & 0xFF);
  s.Write(&flag, 1);
}

// The longer side gets 80 and the other follows: a canvas of 210 x 297 gives 80 * 210 / 297 =
// 56.57, so 57 x 80. Rounding up also keeps a very narrow page from reaching 0. Without a usable
// size it stays 80 x 80.
void ProjectModel::ThumbnailSize(int32_t* width, int32_t* height) const {
  double w = kThumbnailSide, h = kThumbnailSide;
  const double cw = mSettings.CanvasWidth(), ch = mSettings.CanvasHeight();
  if (FinitePositive(cw) && FinitePositive(ch)) {
    if (cw > ch)
      h = kThumbnailSide * ch / cw;
    else
      w = kThumbnailSide * cw / ch;
  }
  *width = int32_t(std::ceil(w));
  *height = int32_t(std::ceil(h));
}

void ProjectModel::WriteTHUM(ChunkStream& s) {
  int32_t w = 0, h = 0;
  ThumbnailSize(&w, &h);
  std::vector<uint32_t> pixels;
  try {
    // Filled with zeros, so that a thumbnail that cannot be rendered is still stored at its
    // announced size.
    pixels.assign(size_t(w) * size_t(h), 0);
  } catch (const std::bad_alloc&) {
    // Without memory an empty thumbnail of 0 x 0 is stored and the write goes on.
    s.WriteBE32(0);
    s.WriteBE32(0);
    return;
  }
  s.WriteBE32(uint32_t(w));
  s.WriteBE32(uint32_t(h));
  PixelBuffer target;
  target.pixels = pixels.data();
  target.width = target.stride = w;
  target.height = h;
  RenderThumbnail(target);
  std::vector<unsigned char> bytes(pixels.size() * 4);
  // Fixes the byte order in the file, whatever the processor's own.
  for (size_t i = 0; i < pixels.size(); ++i) PutBE32(&bytes[i * 4], pixels[i]);
  if (!bytes.empty()) s.Write(bytes.data(), uint32_t(bytes.size()));
}

void ProjectModel::WriteIMTH(ChunkStream& s) {
  FileThumbnailList names;
  if (mRoot.IsSet()) {
    mRoot->CollectPictures(&names);
    // The pictures of the photo objects, each file once (the list keeps one entry a file).
    LayerList layers;
    mRoot->CollectLayers(&layers, 4096);
    const PictureContentHooks& hooks = GetPictureContentHooks();
    // Without the hook there is no way from a layer to its picture, so just the pictures collected
    // above are stored.
    for (int32_t i = 0; hooks.getPicture && i < layers.Count(); ++i) {
      TCalque* content = LayeredImageObject::ContentOf(layers.At(i));
      TImagePicture* picture = content ? hooks.getPicture(content) : nullptr;
      if (!picture || picture->GetFileName().IsNull()) continue;
      // The adapter lives for one round and refers to the picture, so Ensure has to be done with
      // it on return.
      PictureThumbnail thumbnail(*picture);
      names.Ensure(thumbnail);
    }
  }
  names.Write(s);
}

uint16_t ProjectModel::WriteBody(ChunkStream& s) {
  s.BeginChunk(kINFO, V("0002"));
  Str255 info;
  // A Pascal string's length byte reaches 255, so a longer text is cut there.
  info.AppendBytes(mInfo.CStr(), mInfo.ByteLength() < 255 ? mInfo.ByteLength() : 255);
  s.WritePString(info);
  s.EndChunk();
  s.BeginChunk(kTHUM, V("0001"));
  WriteTHUM(s);
  s.EndChunk();
  s.BeginChunk(kIMTH, V("0001"));
  WriteIMTH(s);
  s.EndChunk();
  return s.Error();
}

uint16_t ProjectModel::WriteTail(ChunkStream& s) {
  s.BeginChunk(kDSET, V("0009"));
  WriteDSET(s);
  s.EndChunk();
  s.BeginChunk(kPRTS, V("0001"));
  // The error is kept while the objects are still written, so a failing print layout does not cost
  // the file its "SHST" chunk.
  uint16_t error = mPrintLayout->Write(s);
  s.EndChunk();
  s.BeginChunk(kSHST, V("0003"));
  ChunkArchiveWriter writer(s);
  // Must be the version given to BeginChunk, since reading passes the chunk's version to the same
  // Serialize.
  mRoot.Serialize(&writer, V("0003"));
  s.EndChunk();
  return error ? error : s.Error();
}

LayerRef ProjectModel::ReadLayerList(ChunkStream& stream, const ChunkInfo& chunk) {
  LayerRef list = ChunkedDocumentIO::ReadLayerList(stream, chunk);
  // The list is still returned as read; the conversion adds objects to the root beside it.
  ConvertLayers(list);
  return list;
}

LayerRef ProjectModel::ReadMGVT(ChunkStream& stream, const ChunkInfo& chunk, uint16_t* error) {
  LayerRef list = ChunkedDocumentIO::ReadMGVT(stream, chunk, error);
  ConvertLayers(list);
  return list;
}

void ProjectModel::ConvertLayers(const LayerRef& list) {
  LayerList* layers = list.Get() ? list->AsLayerList() : nullptr;
  if (!layers) return;
  for (int32_t i = 0; i < layers->Count(); ++i) {
    const LayerRef layer = layers->At(i);
    // Kind 1 is a nested list. It is walked in place, so groups are flattened and their layers
    // become direct children of the root in reading order.
    if (layer.Kind() == 1)
      ConvertLayers(layer);
    else
      ConvertLayer(layer);
  }
}

void ProjectModel::ConvertLayer(const LayerRef& layer) {
  GraphicObjectRef object(2);
  // With no root there is nowhere to put the photo object, so the layer is passed over.
  if (!object.IsSet() || !mRoot.IsSet()) return;
  object->SetImageLayer(layer);
  RealRect rect;
  RealTransform transform;
  VOXALayer* voxa = layer.Get() ? layer->AsVOXALayer() : nullptr;
  TCalque* content =
      voxa && voxa->Content() ? static_cast<OperatorBase*>(voxa->Content())->AsCalque() : nullptr;
  if (content) {
    auto* image = dynamic_cast<TImageCalque*>(content);
    if (image && image->GetPicture()) {
      PerspectiveMatrix m;
      image->GetTransform(m);
      int32_t height = 0, width = 0;
      image->GetPicture()->GetSize(height, width);
      rect = RealRect(0, 0, width, height);
      // The image's matrix and the object's transform run in opposite directions, hence the
      // inverse; the rectangle itself stays in picture pixels from (0, 0).
      transform = RealTransform::FromPerspectiveMatrix(m).Inverse();
    } else {
      ContentBounds b;
      // GetBounds answers 0 on success. If it fails, or there is no content at all, the object is
      // still added, with the default rectangle.
      if (content->GetBounds(b) == 0) rect = RealRect(b.left, b.top, b.right, b.bottom);
    }
  }
  object->SetFrame(rect, transform);
  object->SetCutoutRect(rect, transform);
  mRoot->AddChild(object);
}

CompositeObjectRef ProjectModel::LoadObjects(ChunkStream& stream, DocumentReadContext* context) {
  // A model of its own without an owner, so reading leaves the caller's tree and settings alone
  // and marks no document as modified.
  ProjectModel temporary(nullptr);
  const uint16_t error = stream.Error() ? stream.Error() : temporary.Read(stream, context);
  CompositeObjectRef composite;
  // A damaged file's objects are never half taken: the caller finds the read's answer in the stream.
  if (error) {
    // Read can answer a handler's error that the stream does not hold, so it is put there for the
    // caller to find.
    stream.SetError(error);
    return composite;
  }
  GraphicObjectRef root = temporary.GetObjectStorage();
  if (root.IsSet() && composite.IsSet())
    composite->AddChildren(root->Children());
  return composite;
}

bool RenderListToPixels(RenderContext& context, const PixelBuffer& target, float x, float y, float scale) {
  // Checked here for all renderers: a positive, finite scale is also what the division by it below
  // needs.
  if (!gPagePixelRenderer || !target.pixels || target.width <= 0 || target.height <= 0) return false;
  if (!FinitePositive(scale) || !std::isfinite(x) || !std::isfinite(y)) return false;
  return gPagePixelRenderer(context, target, x, y, 4 / scale);
}

bool ProjectModel::RenderToPixels(const PixelBuffer& target, float x, float y, float scale) {
  return RenderListToPixels(mContext, target, x, y, scale);
}

bool ProjectModel::RenderThumbnail(const PixelBuffer& target) {
  const double w = mSettings.Width(LengthUnit::Millimetre), h = mSettings.Height(LengthUnit::Millimetre);
  if (!FinitePositive(w) || !FinitePositive(h)) return false;
  // The smaller ratio makes the whole page fit: 210 x 297 mm into 57 x 80 pixels gives min(0.2714,
  // 0.2694), so the height fills the target and the width takes about 56.6 pixels.
  const double scale = std::min(target.width / w, target.height / h);
  return RenderToPixels(target, 0, 0, float(scale));
}
