#pragma once
// The document of one open project: its model, file, title, selection and observers, on the undo
// history. At most four exist at a time; each has one project window (1009).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/objects/GraphicObject.h"
#include "framework/views/TUndoDoc.h"
#include "layouts/app/LayoutBindings.h"

class CMenuBar;
class CObjectRWC;
class CView;
class SelectionPayload;
struct IDropSource;
class ProjectImageRegistry;
class ProjectModel;
class ProjectWorkArea;
class TCanvasSetupDialog;
class TVarnekDoc;
class TProgressMonitor;
class TVarnekWin;
struct PaperLayoutRow;

// Told of each change of a project document (codes 1 redraw, 2 geometry, 3 selection, 9 page set-up).
class ProjectObserver {
public:
    virtual ~ProjectObserver() = default;
    virtual void Notify(long code, void* data) = 0;
};

// Services of later subsystems that the project's menus reach; an empty slot leaves its items
// disabled.
struct ProjectToolSlots {
    // Opens a photo tool (7539, 7537, 256, 224) on the selected photo.
    std::function<void(TVarnekDoc*, long command, const GraphicObjectRef& photo)> openPhotoTool;
    // The open tool's commands (OK, Cancel, Reset) sent with its tool document as data: true when
    // the command was one of them.
    std::function<bool(TVarnekDoc*, long command, CObjectRWC* data)> applyPhotoToolResult;
    // Applies (10606 to 11207) or resets (11206) a filter plug-in through the project window.
    std::function<void(TVarnekWin*, long command, const std::string& name)> applyFilter;
    // Whether the selected photo shows a filter result (Reset Filtering).
    std::function<bool(TVarnekDoc*)> canResetFiltering;
    // Inserts image files (type -1: each is identified) as one undoable step; with fitPage the page
    // takes the first photo's size. True when something was placed.
    std::function<bool(TVarnekDoc*, const std::vector<std::string>& files, uint32_t type, bool fitPage)> insertImages;
    // The same into the middle half of an area of the page (drops and insert requests: the part of
    // the page the window shows).
    std::function<bool(TVarnekDoc*, const std::vector<std::string>& files, uint32_t type, const RealRect& area)>
        insertImagesInto;
    // The open dialog for photos to insert: the chosen files and their type (-1 when not chosen);
    // false when cancelled.
    std::function<bool(std::vector<std::string>* files, uint32_t* type)> chooseImages;
    // A picture of another program (a device-independent bitmap: header, colours, rows) saved as
    // a file the user names and inserted as a photo; false when nothing was pasted.
    std::function<bool(TVarnekDoc*, const std::string& bitmap)> pastePicture;
    // The same for a picture dropped on the page: saved, then put at the point (page units) at its
    // pixel size, one pixel a point, as one "Paste" step; false when nothing was put.
    std::function<bool(TVarnekDoc*, const std::string& bitmap, const RealPoint& at)> dropPicture;
    // Gives a new project window its editing tools (palette, control bar, handles).
    std::function<void(TVarnekWin*)> attachEditingTools;
    // The Alignment dialog (1308): the mode word chosen, 0 when cancelled.
    std::function<uint16_t(TVarnekDoc*)> runAlignDialog;
    // The work area's positioning tool applies a fixed placement to the selection (0 and 1 the
    // flips, 2 to 4 the turns; commands 215, 216, 218 to 220).
    std::function<void(TVarnekWin*, int mode)> applyPlacementMode;
    // Delete Cutout Shape (213) through the window's cutout editor.
    std::function<void(TVarnekWin*)> deleteCutoutShape;
    // Opens the cloning window (258) on the selected photo.
    std::function<void(TVarnekDoc*)> openCloning;
    // Opens a photo as a new project showing a reduced picture first: 0 when the photo is not one
    // opened this way (nothing done), 1 opened, -1 not opened. showWindow builds and shows the
    // project window and answers its progress monitor (null without a window).
    std::function<int(TVarnekDoc*, const std::string& file, uint32_t type,
                      const std::function<TProgressMonitor*()>& showWindow)>
        openPhotoReducedFirst;
    // The work area's drop target, kept by the window while it exists.
    std::function<std::shared_ptr<void>(TVarnekWin*)> makeDropTarget;
};
ProjectToolSlots& GetProjectToolSlots();

// The printing services a project reaches through its print layout; empty slots leave Print Setup,
// Print and Print Preview disabled.
class TProgressMonitor;

struct ProjectPrintSlots {
    // Gives the project's printer device the system's default printer when it has none; false
    // when there is no printer at all.
    std::function<bool(TVarnekDoc*)> ensurePrinter;
    // The print layout's set-up dialog (setup) or print dialog: 0 when confirmed; *changed is set
    // when the layout changed.
    std::function<int(TVarnekDoc*, bool setup, bool* changed)> runDialog;
    // The printer device's number of copies.
    std::function<void(TVarnekDoc*, int16_t copies)> setCopies;
    // Lays the canvas out on sheets, prints them and drops the sheets: 0, -1 when the user stopped,
    // else the error, which has been shown to the user.
    std::function<int16_t(TVarnekDoc*)> print;
    // Opens the print preview window of the document; false when it could not be made.
    std::function<bool(TVarnekDoc*)> openPreview;
    // Gives a new document's print layout its start values.
    std::function<void(TVarnekDoc*)> layoutStartValues;
    // The paper id's sizing mode, scale, spacing and margins for the print layout.
    std::function<void(TVarnekDoc*, const PaperLayoutRow&)> applyPaperLayout;
    // The printer's paper, in millimetres (width, height as the page prints).
    std::function<void(TVarnekDoc*, double width, double height)> setPaperSize;
    // The paper size of the project's printer in millimetres; false when it reports none.
    std::function<bool(TVarnekDoc*, double* width, double* height)> paperSizeMm;
};
ProjectPrintSlots& GetProjectPrintSlots();

// What Save As needs of the file services, which fill these at start-up. Without them the save
// dialog is the toolkit's and offers the project type alone.
struct ProjectSaveSlots {
    // The save dialog: 0 when confirmed, 12040 when cancelled. type and path are in and out;
    // listTypes offers the image types too.
    std::function<int32_t(const std::string& title, uint32_t& type, std::string& path, const std::string& proposed,
                          bool listTypes)>
        askSave;
    // Writes the page as an image file of the type; false when nothing was written (a failure has
    // been shown to the user).
    std::function<bool(TVarnekDoc*, const std::string& path, uint32_t type, TProgressMonitor* progress)> exportPage;
    // Brings up the Gallery and adds a file that Save As wrote to it.
    std::function<void(const std::string& path, uint32_t type)> addToGallery;
};
ProjectSaveSlots& GetProjectSaveSlots();

// The application's clipboard as a project reaches it; an empty slot takes nothing.
struct ProjectClipboardSlots {
    // Puts the selection on the clipboard, the window and its work area being the transfer's
    // source; true when the clipboard took it.
    std::function<bool(TVarnekDoc*, TVarnekWin*, ProjectWorkArea*)> copySelection;
    // The drop source of the system's drag of objects (the caller's reference), and whether the
    // drag tracker's pointer was over a target view when such a drag was cancelled.
    std::function<IDropSource*()> makeDropSource;
    std::function<bool()> overTarget;
};
ProjectClipboardSlots& GetProjectClipboardSlots();

class TVarnekDoc : public TUndoDoc {
public:
    static constexpr long kDescriptionId = 1008;
    static constexpr long kMaxDocuments = 4;
    static constexpr uint32_t kProjectType = 0x564F5832;  // "VOX2"
    static constexpr uint32_t kGenericType = 0xFFFFFFFFu;

    TVarnekDoc(CApplication* application, long id);
    ~TVarnekDoc() override;

    // Project documents in existence.
    static long Count();

    short BuildWindow() override;
    void DoMenuCommand(long command, short shift, short control) override;
    // Commands of dependent documents, with the sender as data: the photo tools' results.
    void DoCommand(long command, CObjectRWC* data) override;
    void UpdateMenus(CMenuBar* bar) override;
    short DoClose() override;
    short DoOpen() override;
    short DoSave() override;
    short DoSaveAs() override;
    // Print Setup and Print of the framework's File menu.
    short DoPageSetup() override;
    short DoPrint() override;

    // A new project through the canvas set-up; its proposed title is "Untitled - number", the
    // number being the application's next one.
    short NewProject(long untitledNumber);
    // Set Up Canvas: the dialog on the page's settings; a confirmed change becomes an undoable step.
    void SetUpCanvas();
    // Writes the project to its file name (through a ".new" file that replaces the old one only
    // when complete); false after reporting the error.
    virtual short WriteProjectFile();
    // Opens the file that the file name and type name.
    virtual short OpenOrInsert();
    // Whether another project window shows the same project.
    bool IsAlreadyOpen();

    // Printing. The set-up dialog: true when confirmed; *changed (when given) tells whether the
    // print layout changed.
    bool RunPrintSetup(bool* changed);
    // The print dialog, then the pages; true when they were printed.
    bool PrintProject();
    // The print dialog; true when confirmed (a changed layout marks the project modified).
    bool RunPrintDialog(bool withCanvasPanel);
    // Prints without a dialog; true on success.
    bool Print();
    // Print Preview: the preview window for the project, when there is a printer.
    void PrintPreview();
    // The canvas and print layout, and the printer paper, the page's paper id implies (they do not
    // mark the project modified).
    void ApplyPaperLayout();
    void ApplyPaperSize();

    void SetFileName(const std::string& path) { fileName_ = path; }
    void SetTitle(const std::string& title) { title_ = title; }
    void SetFileType(uint32_t type) { fileType_ = type; }
    const std::string& GetFileName() const { return fileName_; }
    const std::string& GetTitle() const { return title_; }
    uint32_t GetFileType() const { return fileType_; }
    ProjectModel* GetModel() const { return model_.get(); }
    // The image objects the project's filter results use (null without the plug-in host), and the
    // filter steps applied in it (the filter action keeps at most ten).
    ProjectImageRegistry* GetImageRegistry() const { return imageRegistry_.get(); }
    const std::shared_ptr<std::vector<int32_t>>& GetRecentFilterActions() const { return recentFilters_; }
    // The project window, or null.
    TVarnekWin* GetProjectWindow() const;

    // Selection and observers. The selection group's children are the selected page objects
    // (shared, never copied); each object's selected flag equals its membership.
    CompositeObjectRef GetSelection() const { return selection_; }
    int SelectionCount() const;
    void ClearSelection();
    void RebuildSelection();
    // Stores the given group (not a copy) as the selection, its children selected.
    void SetSelection(const CompositeObjectRef& group, bool notify);
    void SelectAll();
    void DeselectAll();
    // The topmost object under a page point, of the selection or of the page; empty for none.
    GraphicObjectRef FindObjectAt(const RealPoint& point, bool withinSelection);
    // A plain click selects only the hit object (or nothing); with extend it toggles the hit one.
    void ClickSelect(const RealPoint& point, bool extend);
    // Toggles every object whose bounds lie wholly inside the page rectangle.
    void MarqueeSelect(const RealRect& rect, bool extend);
    // The object after the highest selected one, wrapping to the first (key 315).
    void SelectNextObject();
    // The object before the lowest selected one, wrapping to the last (Tab).
    void SelectPreviousObject();
    void AddObjects(const CompositeObjectRef& group);
    void RemoveSelectedObjects();
    void TransformSelection(const RealTransform& transform, bool useFrame);
    // The selection onto the clipboard (true when it took it); the cut removes the objects only then.
    bool CopySelection(TVarnekWin* window, ProjectWorkArea* area);
    bool CutSelection(TVarnekWin* window, ProjectWorkArea* area);
    // Whether the selection is one photo whose image is present.
    bool SelectionIsSinglePhoto() const;
    // Edge feathering in percent (4096 is 100 %): set, stepped, one per selected object, read
    // (-1 when mixed or nothing is selected). Each change ends with code 5.
    void SetSelectionFeather(int percent);
    void StepSelectionFeather(int step);
    void SetSelectionFeathers(const std::vector<int16_t>& percents);
    int16_t GetSelectionFeather() const;
    std::vector<int16_t> GetSelectionFeathers() const;
    // The selected objects' feathering as stored, and putting such values back exactly.
    std::vector<int16_t> GetSelectionFeatherValues() const;
    void SetSelectionFeatherValues(const std::vector<int16_t>& values);
    // Shadows: one for every selected object, one each, reset; the selection's own.
    void SetSelectionShadow(const ShadowSpec& shadow);
    void SetSelectionShadows(const std::vector<ShadowSpec>& shadows);
    void RemoveSelectionShadow();
    ShadowSpec GetSelectionShadow() const;
    std::vector<ShadowSpec> GetSelectionShadows() const;
    // Cutouts of the selected objects (no selection test: an empty one changes nothing).
    void SetSelectionCutout(const ShapeRef& shape);
    void RemoveSelectionCutout();
    // The selected objects' opacities as whole percentages, in the selection's order.
    std::vector<int16_t> GetSelectionOpacities() const;
    // Each selected object takes its entry (missing entries leave an object as it is).
    void SetSelectionOpacities(const std::vector<int16_t>& percents);
    // The selected objects' stored opacities (4096 = 100 %), and putting such values back exactly.
    std::vector<int16_t> GetSelectionOpacityValues() const;
    void SetSelectionOpacityValues(const std::vector<int16_t>& values);
    void SetSelectionOpacity(int percent);
    // The selected objects' common opacity in percent; -1 when they differ or nothing is selected.
    int16_t GetSelectionOpacity() const;
    // Adds a step in percent to each selected object's opacity, limited to 0 and 100 %.
    void StepSelectionOpacity(int step);
    // The page's object list in page order, and putting such a list back (sends nothing).
    std::vector<GraphicObjectRef> GetObjectList() const;
    void RestoreObjectList(const std::vector<GraphicObjectRef>& list);
    // Stacking order of the selected objects (each true when something moved).
    bool SendSelectionToBack();
    bool BringSelectionToFront();
    bool MoveSelectionBackward();
    bool MoveSelectionForward();
    ProjectObserver* AddObserver(ProjectObserver* observer);
    ProjectObserver* RemoveObserver(ProjectObserver* observer);
    void NotifyObservers(long code, void* data);
    void NotifyChanged(const RealRect& rect);
    // Code 2, then code 1 with the selection's bounds.
    void NotifyGeometryChanged();
    void NotifySelectionChanged();
    void NotifyPageSetupChanged();
    // Code 5 with the selection's feathering in percent.
    void NotifyFeatherChanged();

    // The history's messages: OK or Cancel before a step that cannot be undone (true for OK), and
    // the warning that steps could not be kept.
    short ConfirmIrreversible() override;
    void ReportHistoryLost() override;

    // The system's drag of the copied objects out of the view: result 1 when another window took
    // them, 2 when it was cancelled over a target view, else 0. False when there is no drop source.
    bool DragSelection(SelectionPayload* objects, CView* from, int* result);
    // Set only while the system's drag runs.
    bool DragInProgress() const { return dragInProgress_; }

    // The canvas set-up dialog while it runs (tests answer it through its controls).
    static TCanvasSetupDialog* RunningCanvasDialog();
    // Whether the user's measurement system is the U.S. one (the display unit is then the inch).
    static bool UsesInches();
    // Tests: the measurement system (-1 the locale's, 0 metric, 1 U.S.).
    static void SetMeasurementForTests(int system);

private:
    VarnekDocData windows_;  // the window of the document's description
    void RetitleWindows();
    void OpenPhotoTool(long command);
    void ApplyFilter(long command);
    // The Save / Discard / Cancel question, naming the project: 0, 1 or 2.
    int AskSaveChanges();
    int AskToSaveChanges() override { return AskSaveChanges(); }
    void ReportFileError(int32_t code);
    GraphicObjectRef PageRoot() const;
    // After a change of the page's objects: modified, layers re-collected, geometry announced.
    void PageChanged();
    // After a change of the selected objects' opacities: modified, redrawn, codes 2, 1 and 4.
    void OpacityChanged();
    // The stacking walks: step backward (true) or forward the objects the rule picks.
    bool Restack(int mode);

    std::unique_ptr<ProjectImageRegistry> imageRegistry_;
    std::shared_ptr<std::vector<int32_t>> recentFilters_ = std::make_shared<std::vector<int32_t>>();
    std::unique_ptr<ProjectModel> model_;
    CompositeObjectRef selection_;
    std::vector<ProjectObserver*> observers_;
    std::string fileName_;
    uint32_t fileType_ = kGenericType;
    std::string title_;
    std::string sourceFolder_;
    bool dragInProgress_ = false;
};

// The project documents' services for the application shell.
namespace projectwin {
// A new project document without windows (the layout's creator); null at the project limit.
CDocument* MakeProjectDocument(CApplication* application);
bool NewProject(CDocument* document, long untitledNumber);
// Opens a file in a document without windows; a file that starts like a project file counts as one.
bool OpenProject(CDocument* document, const std::string& title, int32_t type, const std::string& path);
// Whether the file begins as a project file.
bool LooksLikeProjectFile(const std::string& path);
}  // namespace projectwin
