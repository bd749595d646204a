#pragma once
// Places a list of photo files on the page of a project as one undoable step ("Image
// Insertion"): each file is identified, test-opened, fitted into the middle half of the target
// rectangle and added; with the fit-page flag the page takes the first photo's size instead.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/geometry/Geometry.h"
#include "graphics/objects/GraphicObject.h"
#include "framework/views/TCommand.h"

class ReportSink;
class TFileServices;
class TImageFileService;
class TVarnekDoc;

class TInsertImagesAction : public TAction {
 public:
  static constexpr long kUndoNameId = 17042;

  // target: the area (millimetres) the photos go into; its middle half is used.
  TInsertImagesAction(TVarnekDoc* document, TFileServices* files, TImageFileService* pictures,
                      ReportSink* reporter, const std::vector<std::string>& names, uint32_t type,
                      bool skipIdentification, const RealRect& target, bool fitPage);
  ~TInsertImagesAction() override;

  // 1 when at least one file was placed (the project then holds them).
  short Do() override;
  void Undo() override;
  void Redo() override;

  virtual short InsertImageFile(const std::string& name, uint32_t type, const RealRect& target);
  // Reads the objects of a project file into the group, scaled alike to fit the target and centred
  // in it; false (after reporting why) when the file cannot be read or holds no object.
  virtual short InsertProjectFile(const std::string& name, const RealRect& target, CompositeObjectRef& group);

  const RealRect& Target() const { return target_; }
  const CompositeObjectRef& Placed() const { return placed_; }

 protected:
  // For the subclasses: the document and the undo name; queued at once.
  TInsertImagesAction(TVarnekDoc* document, long nameId);
  TVarnekDoc* Document() const { return document_; }
  void SetTarget(const RealRect& target) { target_ = target; }
  // Ends the run after the current file: nothing of it goes into the project.
  void StopRun() { stopped_ = true; }

 private:
  void Place();
  void Remove();

  TVarnekDoc* document_;
  TFileServices* files_;
  TImageFileService* pictures_;
  ReportSink* reporter_;
  std::vector<std::string> names_;
  uint32_t type_;
  bool skipIdentification_;
  RealRect target_;
  bool fitPage_;
  bool stopped_ = false;
  CompositeObjectRef placed_;
};

// The fitted rectangle of an extent inside a target: the full width (centred vertically) when the
// height allows it, else the full height (centred horizontally).
RealRect FitInto(const RealRect& target, double extentWidth, double extentHeight);
