#pragma once
// The document of one open project: its model, file, title, selection and observers, on the undo
// history. At most four exist at a time; each has one project window (1009).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/objects/GraphicObject.h"
#include "XVTCustom/TUndoDoc.h"
#include "layouts/app/LayoutBindings.h"

class CMenuBar;
class ProjectModel;
class TCanvasSetupDialog;
class TVarnekDoc;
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
    // Applies (10606 to 11207) or resets (11206) a filter plug-in through the project window.
    std::function<void(TVarnekWin*, long command, const std::string& name)> applyFilter;
    // Inserts image files (type -1: each is identified) as one undoable step; with fitPage the page
    // takes the first photo's size. True when something was placed.
    std::function<bool(TVarnekDoc*, const std::vector<std::string>& files, uint32_t type, bool fitPage)> insertImages;
    // The open dialog for photos to insert: the chosen files and their type (-1 when not chosen);
    // false when cancelled.
    std::function<bool(std::vector<std::string>* files, uint32_t* type)> chooseImages;
};
ProjectToolSlots& GetProjectToolSlots();

// The printing services a project reaches through its print layout; empty slots leave Print Setup,
// Print and Print Preview disabled.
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
};
ProjectPrintSlots& GetProjectPrintSlots();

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
    // Copy: copies of the selected objects go to the application's clipboard registry and, with
    // publish, onto the system clipboard; true when the clipboard took them.
    bool CopySelection(const void* sourceWindow, bool publish);
    // Cut: the copy, then the selected objects leave the page; nothing is removed (false) when
    // the clipboard did not take the copy.
    bool CutSelection(const void* sourceWindow);
    void RemoveSelectedObjects();
    void TransformSelection(const RealTransform& transform, bool useFrame);
    // The selected objects' opacities as whole percentages, in the selection's order.
    std::vector<int16_t> GetSelectionOpacities() const;
    // Each selected object takes its entry (missing entries leave an object as it is).
    void SetSelectionOpacities(const std::vector<int16_t>& percents);
    // The selected objects' stored opacities (4096 = 100 %), and putting such values back exactly.
    std::vector<int16_t> GetSelectionOpacityValues() const;
    void SetSelectionOpacityValues(const std::vector<int16_t>& values);
    void SetSelectionOpacity(int percent);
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

    std::unique_ptr<ProjectModel> model_;
    CompositeObjectRef selection_;
    std::vector<ProjectObserver*> observers_;
    std::string fileName_;
    uint32_t fileType_ = kGenericType;
    std::string title_;
    std::string sourceFolder_;
};

// The project documents' services for the application shell.
namespace projectwin {
// A new project document without windows.
CDocument* MakeProjectDocument(CApplication* application);
bool NewProject(CDocument* document, long untitledNumber);
// Opens a file in a document without windows; a file that starts like a project file counts as one.
bool OpenProject(CDocument* document, const std::string& title, int32_t type, const std::string& path);
// Whether the file begins as a project file.
bool LooksLikeProjectFile(const std::string& path);
}  // namespace projectwin
