/*
 * Places photo files, or through a subclass the objects of a project file, on a project's page
 * with undo and redo. Do checks each file, InsertImageFile turns it into a photo object gathered
 * in placed_, and the document gets the group in one go at the end. Remove and Place then take off
 * and bring back those same objects without reading the files again. InsertProjectFile fills a
 * group given by its caller and leaves the document alone.
 */
#include "exchange/actions/InsertImagesAction.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "graphics/canvas/PageSettings.h"
#include "document/model/ProjectModel.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/ImageObject.h"
#include "engine/images/Picture.h"
#include "engine/images/ReportSink.h"
#include "exchange/services/FileServices.h"
#include "foundation/ChunkStream.h"
#include "foundation/ErrorReporter.h"
#include "foundation/String.h"
#include "graphics/objects/LayeredImageObject.h"
#include "projectwin/TVarnekDoc.h"

namespace {

RWCString UndoName(long id = TInsertImagesAction::kUndoNameId) {
  String s;
  LoadResString(s, id);
  return RWCString(s.CStr());
}

}  // namespace

// The smaller scale decides. A 50 x 20 extent in a 100 x 80 target has scales 2 and 4, so it
// becomes 100 x 40 with its top 20 below the target's. An extent without area gives the whole
// target back.
RealRect FitInto(const RealRect& t, double ew, double eh) {
  const double tw = t.right - t.left, th = t.bottom - t.top;
  if (ew <= 0 || eh <= 0) return t;
  const double sx = tw / ew, sy = th / eh;
  if (sy >= sx) {
    const double h = eh * sx;
    const double top = (t.top + t.bottom - h) / 2;
    return RealRect(t.left, top, t.right, top + h);
  }
  const double w = ew * sy;
  const double left = (t.left + t.right - w) / 2;
  return RealRect(left, t.top, left + w, t.bottom);
}

TInsertImagesAction::TInsertImagesAction(TVarnekDoc* document, TFileServices* files, TImageFileService* pictures,
                                         ReportSink* reporter, const std::vector<std::string>& names, uint32_t type,
                                         bool skipIdentification, const RealRect& target, bool fitPage)
    : TAction(document, UndoName(), 0, 0),
      document_(document),
      files_(files),
      pictures_(pictures),
      reporter_(reporter),
      names_(names),
      type_(type),
      skipIdentification_(skipIdentification),
      fitPage_(fitPage) {
  // The photos go into the middle half of the area in each direction.
  const double w = target.right - target.left, h = target.bottom - target.top;
  target_ = RealRect(target.left + w / 4, target.top + h / 4, target.right - w / 4, target.bottom - h / 4);
}

// Leaves the services null, so the base Do returns 0 at once: a subclass needs its own Do and has
// to call SetTarget.
TInsertImagesAction::TInsertImagesAction(TVarnekDoc* document, long nameId)
    : TAction(document, UndoName(nameId), 0, 1),
      document_(document),
      files_(nullptr),
      pictures_(nullptr),
      reporter_(nullptr),
      type_(0),
      skipIdentification_(false),
      fitPage_(false) {}

TInsertImagesAction::~TInsertImagesAction() = default;

// Collects and measures first and changes the group last, so a failure leaves the group as it was.
short TInsertImagesAction::InsertProjectFile(const std::string& name, const RealRect& target,
                                             CompositeObjectRef& group) {
  const NFSName file(name.c_str());
  const FileTypePtr type = FileTypePtr::ConstructFromCode(TypeCode("VOX2"));
  const auto report = [&](int32_t code) {
    if (reporter_)
      reporter_->ReportFile(file, type, code, ReportSink::kReportOnly);
    else if (ErrorReporter* r = GetErrorReporter())
      r->Run(file, type, code, 0);
  };
  CompositeObjectRef read;
  uint16_t error = 0;
  {
    ChunkStream stream(FicNom(file, type), BinaryStream::kRead, 0x20000);
    DocumentReadContext context;
    read = ProjectModel::LoadObjects(stream, &context);
    error = stream.Error();
  }
  const int n = read.IsSet() ? read->ChildCount() : 0;
  // A read that failed gives no object and leaves its error in the stream.
  if (n == 0) {
    if (error) report(error);
    return 0;
  }
  // Each object by its outline's extent (what is fitted is the objects, not their shadows); an
  // object without a finite extent is left out.
  std::vector<GraphicObjectRef> objects;
  RealRect bounds;
  for (int i = 0; i < n; ++i) {
    const GraphicObjectRef o = GraphicObjectList::At(read->Children(), uint32_t(i));
    if (!o.IsSet()) continue;
    const RealRect b = o->CutoutTransform().MapRect(o->CutoutRect());
    if (!std::isfinite(b.left) || !std::isfinite(b.top) || !std::isfinite(b.right) || !std::isfinite(b.bottom))
      continue;
    // The first extent is taken as it is, so the default rectangle has no part in the union.
    bounds = objects.empty() ? b : bounds.Union(b);
    objects.push_back(o);
  }
  // One scale for all, the objects' extent fitted and centred in the target (a line by its
  // length, a point as it is).
  const double bw = bounds.right - bounds.left, bh = bounds.bottom - bounds.top;
  const double tw = target.right - target.left, th = target.bottom - target.top;
  double scale = 1;
  // Objects 40 x 10 in a 100 x 50 target give min(2.5, 5) = 2.5; without height the width alone
  // gives 2.5, and a point keeps 1.
  if (bw > 0 && bh > 0)
    scale = std::min(tw / bw, th / bh);
  else if (bw > 0)
    scale = tw / bw;
  else if (bh > 0)
    scale = th / bh;
  // Differences of finite edges can still overflow, and a target without width gives wide objects
  // scale 0; neither may reach the transform.
  if (objects.empty() || !std::isfinite(scale) || !(scale > 0) || !std::isfinite(bw) || !std::isfinite(bh)) {
    report(13032);
    return 0;
  }
  // Read from the last factor: the extent's centre moves to the origin, the objects are scaled,
  // then moved to the target's centre. With bounds 0 to 40 and target 0 to 100, x = 40 goes to (40
  // - 20) x 2.5 + 50 = 100.
  const RealTransform place =
      RealTransform::Translation((target.left + target.right) / 2, (target.top + target.bottom) / 2)
          .Compose(RealTransform::Affine(scale, 0, 0, scale, 0, 0))
          .Compose(RealTransform::Translation(-(bounds.left + bounds.right) / 2, -(bounds.top + bounds.bottom) / 2));
  for (const GraphicObjectRef& object : objects) {
    object->TransformInPage(place, false);
    group->AddChild(object);
  }
  return 1;
}

short TInsertImagesAction::Do() {
  if (!document_ || !files_ || !pictures_) return 0;
  bool placed = false;
  for (const std::string& name : names_) {
    const NFSName file(name.c_str());
    FileTypePtr type = FileTypePtr::ConstructFromCode(type_);
    // The type handed to the constructor counts just when identification is skipped.
    if (!skipIdentification_) type = files_->IdentifyFile(file);
    // Projects placed into projects are not offered here.
    if (!type.Get() || type->GetTypeCode() == TypeCode("VOX2")) {
      if (reporter_) reporter_->ReportFile(file, type, 13030, ReportSink::kReportOnly);
      continue;
    }
    if (!files_->CanOpenImage(file, type, reporter_)) continue;
    if (InsertImageFile(name, type->GetTypeCode(), target_)) placed = true;
    if (stopped_) break;
  }
  // A stopped run answers 0 even with photos gathered, and as Place is not reached the document
  // gets none of them.
  if (!placed || stopped_) return 0;
  Place();
  return 1;
}

short TInsertImagesAction::InsertImageFile(const std::string& name, uint32_t typeCode, const RealRect& target) {
  const NFSName file(name.c_str());
  const FileTypePtr type = FileTypePtr::ConstructFromCode(typeCode);
  uint32_t width = 0, height = 0;
  float dpi = 72.0f;
  {
    // This object serves for the size and resolution and is destroyed by the scope before
    // OpenImage opens the file again.
    std::unique_ptr<TImageObject> object(files_->OpenImageObject(file, type));
    if (!object) {
      if (reporter_) reporter_->ReportFile(file, type, 13030, ReportSink::kReportOnly);
      return 0;
    }
    const int32_t err = object->OpenAsSource();
    if (err != 0) {
      object->ReportError(err, reporter_, ReportSink::kReportOnly);
      return 0;
    }
    width = object->GetWidth();
    height = object->GetHeight();
    if (object->IsResolutionKnown() && object->GetResolution() > 0) dpi = object->GetResolution();
  }
  if (width == 0 || height == 0) return 0;
  // Pixels to millimetres: 3000 pixels at 300 dpi are 254 mm; an unknown resolution counts as 72.
  const double ew = double(width) * 25.4 / dpi, eh = double(height) * 25.4 / dpi;
  RealRect area = target;
  ProjectModel* model = document_->GetModel();
  if (!model) return 0;
  // The count stays 0 until a photo has been added, so the photos after it use the target area.
  if (fitPage_ && placed_->ChildCount() == 0) {
    // The page takes the photo's size at its resolution, and the photo fills it.
    PageSettings& page = model->Settings();
    page.SetResolution(float(dpi / 25.4), LengthUnit::Millimetre);
    page.SetWidth(float(ew), LengthUnit::Millimetre);
    page.SetHeight(float(eh), LengthUnit::Millimetre);
    area = RealRect(0, 0, ew, eh);
  }
  if (reporter_) reporter_->ClearCode();
  TImagePicture* picture = pictures_->OpenImage(FicNom(file, type), nullptr, nullptr, reporter_, false, false);
  if (!picture) return 0;
  GraphicObjectRef photo(2);
  photo->SetFrame(FitInto(area, ew, eh), RealTransform());
  // The cast relies on kind 2 above being a layered image.
  static_cast<LayeredImageObject*>(photo.Get())->SetPicture(picture, nullptr, false);
  placed_->AddChild(photo);
  return 1;
}

void TInsertImagesAction::Place() { document_->AddObjects(placed_); }

void TInsertImagesAction::Remove() {
  ProjectModel* model = document_->GetModel();
  if (!model) return;
  const GraphicObjectRef root = model->GetObjectStorage();
  // Measured before the removal, for the notification at the end.
  const RealRect bounds = placed_->ChildCount() ? placed_->GetBounds() : RealRect();
  // Cleared first so that the selection does not keep objects that are leaving the page.
  document_->ClearSelection();
  // The objects leave the root but stay in placed_, which keeps them for Redo and keeps this index
  // valid.
  for (int i = 0, n = placed_->ChildCount(); i < n; ++i)
    root->RemoveChild(GraphicObjectList::At(placed_->Children(), uint32_t(i)));
  model->RebuildContentChain();
  document_->SetModified(1);
  document_->NotifyObservers(2, nullptr);
  RealRect changed = bounds;
  document_->NotifyObservers(1, &changed);
}

void TInsertImagesAction::Undo() { Remove(); }
void TInsertImagesAction::Redo() { Place(); }
