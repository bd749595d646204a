#pragma once
// Filter commands on the project document: one undoable step that runs a filter module over the
// selected photo and shows the result file in its place (or shows the unfiltered file again, for
// "Reset Filtering"), and the registry of the result files a project document uses.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/views/TCommand.h"
#include "graphics/objects/GraphicObject.h"
#include "plugins/host/FilterHost.h"
#include "projectwin/ProjectWindowSlots.h"

class ReportSink;
class TVarnekDoc;
class TVarnekWin;

// The result files of one project document with their use counts.
class OpenImageRegistry : public ProjectImageRegistry {
 public:
  struct RegistryEntry {
    std::string file;
    int32_t count = 0;
    bool saved = false;  // a saved project or the Gallery names it: never deleted
  };
  ~OpenImageRegistry() override = default;
  void Acquire(const std::string& file);
  // The last use gone, the file is deleted (unless an open picture still shows it, or a saved
  // project names it).
  void Release(const std::string& file);
  void CloseUnused() override;
  // After a save: the results still in use are the saved project's, kept for good from now on, and
  // go to the open Gallery; false when none is open.
  bool HandToGallery() override;
  void RecompressFiltered() override;

  // The photo file a result was made from, before any filter (the file itself when it is no result).
  std::string UnfilteredOf(const std::string& file) const;
  void RecordResult(const std::string& result, const std::string& unfiltered) { unfiltered_[result] = unfiltered; }
  // The photo as it was before its first filter (with every correction of its own), by the result
  // file shown in its place; none when not known.
  GraphicObjectRef UnfilteredPhotoOf(const std::string& file) const;
  void RecordUnfilteredPhoto(const std::string& result, const GraphicObjectRef& photo) { unfilteredPhoto_[result] = photo; }
  const std::vector<RegistryEntry>& Entries() const { return entries_; }

 private:
  bool DeleteIfUnused(const RegistryEntry& entry);
  std::vector<RegistryEntry> entries_;
  std::map<std::string, std::string> unfiltered_;
  std::map<std::string, GraphicObjectRef> unfilteredPhoto_;
};

// Recompresses each registered result file in place (JPEG tiles, quality 50), last entry first,
// with a progress window; stops at the first failure, which puts that file back as it was.
void CompressFilteredImages(OpenImageRegistry& registry);

// What filter results need of the Gallery and of the application (filled at start-up).
struct FilterResultSlots {
  // Whether an album window is open.
  std::function<bool()> galleryOpen;
  // Adds a FlashPix file to the open album's current folder.
  std::function<void(const std::string& file)> addToGallery;
  // What shows the errors of a recompression (null: nothing shown).
  std::function<ReportSink*()> reporter;
};
FilterResultSlots& GetFilterResultSlots();

class FilterAction : public TAction, public FilterRunClient {
 public:
  FilterAction(TVarnekWin* window, TVarnekDoc* document, long commandId, const std::string& name, short post = 1);
  ~FilterAction() override;

  short Do() override;
  void Undo() override;
  void Redo() override;
  void Discard() override { Abandon(); }
  short StepFailed() const override { return failed_; }

  std::string FilterName() const override { return name_; }
  std::string UnfilteredFile() const override { return unfiltered_; }
  // Kept and shown in the project window's status line.
  void SetProgressText(const std::string& text) override;
  const std::string& ProgressText() const { return progressText_; }
  const std::string& ResultFile() const { return result_; }

  void Abandon();

  // The document's filter steps whose results it shows, newest first (at most ten).
  static std::vector<FilterAction*> AppliedFilters(TVarnekDoc* document);

 private:
  bool Substitute(const GraphicObjectRef& out, const GraphicObjectRef& in);
  void PutFront();
  void RemoveFromApplied();

  TVarnekDoc* document_;
  TVarnekWin* window_;
  long command_;
  std::string name_;
  std::string unfiltered_, input_, result_;
  std::string progressText_;
  GraphicObjectRef old_, new_;
  int32_t serial_;
  bool abandoned_ = false;
  short failed_ = 0;
};

// Fills the project documents' filter slot and image registry slot.
void InstallFilterCommands();
void RemoveFilterCommands();
// Whether the document's selected photo shows a filter result (Reset Filtering applies).
bool SelectionIsFiltered(TVarnekDoc* document);
