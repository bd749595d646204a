// The project document's commands: printing, the menus and their state.
#include "projectwin/TVarnekDoc.h"

#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "framework/base/BusyCursor.h"
#include "framework/core/CMenuBar.h"
#include "framework/core/CWindow.h"
#include "framework/views/WindowPlacer.h"
#include "framework/core/CDesktop.h"
#include "graphics/canvas/CanvasSetupDialog.h"
#include "document/model/ProjectModel.h"
#include "foundation/ChunkStream.h"
#include "layouts/app/AppViewFactory.h"
#include "foundation/ErrorReporter.h"
#include "framework/core/CGlobalClassLib.h"
#include "projectwin/ColorActions.h"
#include "projectwin/PaperTable.h"
#include "projectwin/PageActions.h"
#include "projectwin/PhotoPictureActions.h"
#include "projectwin/ProjectClipboard.h"
#include "projectwin/ProjectActions.h"
#include "projectwin/ProjectWindowSlots.h"
#include "projectwin/ProjectWorkArea.h"
#include "projectwin/TVarnekWin.h"
#include "rw/RWCString.h"
#include "win/SideFiles.h"
#include "ui/CueCards.h"
#include "xvt/xvt.h"
#include "foundation/ToolkitFilePath.h"
#include "ui/PathPreferences.h"
#include "projectwin/TVarnekDocParts.h"

using namespace projectdoc;

// Printing.

namespace {

// The busy cursor for the rest of a print step.
struct BusyPeriod {
    // Tying the cursor to a scope ends it on every way out of the function, early returns
    // included. Declare it after any dialog has closed, so that the user doesn't answer the dialog
    // under a busy cursor.
    BusyPeriod() { BeginBusyCursor(); }
    ~BusyPeriod() { CancelBusyCursor(); }
};

// The envelopes get their cue card before printing or the preview.
void EnvelopeCueCard(TVarnekDoc* doc)
{
    // A document without a model counts as paper 0, which matches neither envelope id, so no card
    // appears.
    const int32_t paper = doc->GetModel() ? doc->GetModel()->Settings().PaperFormat() : 0;
    if (paper == 1200 || paper == 1300)
        ShowCueCard(String("aaae"), doc);
}

}  // namespace

// The change flag isn't needed here, because RunPrintSetup marks the project modified itself.
short TVarnekDoc::DoPageSetup() { return RunPrintSetup(nullptr) ? 1 : 0; }

short TVarnekDoc::DoPrint() { return PrintProject() ? 1 : 0; }

// Ensures a printer, runs the dialog in its set-up form and records a changed layout. *changedOut
// is written only on the confirmed path, so a caller must give it a start value before relying on
// it after a false return.
bool TVarnekDoc::RunPrintSetup(bool* changedOut)
{
    const ProjectPrintSlots& slots = GetProjectPrintSlots();
    if (!slots.ensurePrinter || !slots.runDialog)
        return false;
    // The printer check comes before the dialog, so with no printer at all the user gets the
    // message and never sees the set-up.
    if (!slots.ensurePrinter(this)) {
        xvt_dm_post_error("%s", ResText(20076).c_str());
        return false;
    }
    bool changed = false;
    const int result = slots.runDialog(this, true, &changed);
    BusyPeriod busy;
    // Any result but 0 means not confirmed. The changed flag is then ignored, and the project
    // keeps its modified state.
    if (result != 0)
        return false;
    if (changed)
        SetModified(1);
    if (changedOut)
        *changedOut = changed;
    return true;
}

// Runs the whole print command in order: printer, envelope card, copies, dialog, pages. The copies
// are set before the dialog opens, so that it starts from one copy and the user's own choice there
// is not overwritten.
bool TVarnekDoc::PrintProject()
{
    const ProjectPrintSlots& slots = GetProjectPrintSlots();
    if (!slots.runDialog || !slots.print)
        return false;
    // Without a printer the print dialog reports it.
    if (slots.ensurePrinter)
        slots.ensurePrinter(this);
    EnvelopeCueCard(this);
    if (slots.setCopies)
        slots.setCopies(this, 1);
    // An unconfirmed dialog ends the command before Print is reached, so nothing is sent to the
    // printer.
    if (!RunPrintDialog(true))
        return false;
    return Print();
}

// Runs the same dialog slot as RunPrintSetup, but with setup false and without a printer check of
// its own; PrintProject makes that call beforehand.
bool TVarnekDoc::RunPrintDialog(bool withCanvasPanel)
{
    // The print dialog always carries the canvas layout panel (the printing code adds it).
    (void)withCanvasPanel;
    const ProjectPrintSlots& slots = GetProjectPrintSlots();
    if (!slots.runDialog)
        return false;
    bool changed = false;
    if (slots.runDialog(this, false, &changed) != 0)
        return false;
    BusyPeriod busy;
    if (changed)
        SetModified(1);
    return true;
}

// Prints with the layout as it stands. False covers missing services, a missing model, a print
// error and also a stop by the user, since the slot answers -1 for that; a caller can't tell these
// apart.
bool TVarnekDoc::Print()
{
    const ProjectPrintSlots& slots = GetProjectPrintSlots();
    if (!slots.print || !model_)
        return false;
    // Events still waiting, for example from a dialog that has just closed, are handled before the
    // print call takes over.
    xvt_app_process_pending_events();
    BusyPeriod busy;
    return slots.print(this) == 0;
}

void TVarnekDoc::PrintPreview()
{
    const ProjectPrintSlots& slots = GetProjectPrintSlots();
    if (!slots.openPreview || !slots.ensurePrinter)
        return;
    // Without any printer (not even the PDF printer) the user is told why nothing opens.
    if (!slots.ensurePrinter(this)) {
        xvt_dm_post_error("%s", ResText(20076).c_str());
        return;
    }
    EnvelopeCueCard(this);
    if (slots.setCopies)
        slots.setCopies(this, 1);
    bool opened = false;
    {
        // The inner block exists to end the busy cursor before the error box below can open.
        BusyPeriod busy;
        opened = slots.openPreview(this);
    }
    if (!opened)
        xvt_dm_post_error("%s", ResText(20000).c_str());
}

// Menus.

void TVarnekDoc::DoMenuCommand(long command, short shift, short control)
{
    switch (command) {
    case 32026:
        Undo();
        return;
    case 172:
        Redo();
        return;
    case 32031:
        SelectAll();
        return;
    case 7527:
    case 7528:
    case 7529:
    case 7530:
        // The four commands map to consecutive modes and to every second resource id: 7527 gives
        // mode 0 and 17056, 7529 gives mode 2 and 17060. The command numbers must therefore stay
        // consecutive and in this order.
        new ArrangeAction(this, int(command - 7527), 17056 + 2 * (command - 7527));
        return;
    case 7533:
        new AlignAction(this);
        return;
    case 175: {
        const ProjectToolSlots& slots = GetProjectToolSlots();
        std::vector<std::string> files;
        uint32_t type = kGenericType;
        // Both slots are tested before the chooser runs, so no dialog opens when its result could
        // not be inserted. The type stays kGenericType unless the chooser sets it, which leaves
        // each file to be identified, and the last argument false keeps the page size.
        if (slots.chooseImages && slots.insertImages && slots.chooseImages(&files, &type) && !files.empty())
            slots.insertImages(this, files, type, false);
        return;
    }
    // Swallowed here, so it reaches neither the slot commands nor the framework's handler.
    // DoCommand does the same for this number.
    case 20003:
        return;
    case 179:
        SetUpCanvas();
        return;
    case 213:
        if (GetProjectToolSlots().deleteCutoutShape && GetProjectWindow())
            GetProjectToolSlots().deleteCutoutShape(GetProjectWindow());
        return;
    // Both commands share one action class and differ in the mode and the id they pass: 223 uses 0
    // with kCorrectionId, 257 uses 2 with kMeltId.
    case 223:
    case 257:
        // Made only when the selection holds a photo.
        if (AutoCorrectAction::SelectionHasPhoto(this))
            new AutoCorrectAction(this, command == 223 ? 0 : 2,
                                  command == 223 ? AutoCorrectAction::kCorrectionId : AutoCorrectAction::kMeltId);
        return;
    case 180:
        PrintPreview();
        return;
    case 7539:
    case 7537:
    case 256:
    case 224:
        OpenPhotoTool(command);
        return;
    case 258:
        if (auto& open = GetProjectToolSlots().openCloning; open && PictureOfGroup(selection_))
            open(this);
        return;
    default:
        break;
    }
    // The range is inclusive and contains 11206, the reset, which ApplyFilter tells apart. A new
    // command numbered inside it would be taken for a filter unless the switch above returns
    // first.
    if (command >= 10606 && command <= 11207) {
        ApplyFilter(command);
        return;
    }
    // The slot commands are asked before the framework, so a command they handle never reaches
    // TUndoDoc.
    if (DoSlotDocumentCommand(this, command))
        return;
    TUndoDoc::DoMenuCommand(command, shift, control);
}

void TVarnekDoc::DoCommand(long command, CObjectRWC* data)
{
    if (command == 20003)
        return;
    // The control bar's mail button sends what Internet > Send E-mail sends.
    if (command == 285 && DoSlotDocumentCommand(this, command))
        return;
    // The open photo tool gets the command before the framework does. An empty slot, or an answer
    // of false, passes it on to TUndoDoc.
    if (auto& apply = GetProjectToolSlots().applyPhotoToolResult; apply && apply(this, command, data))
        return;
    TUndoDoc::DoCommand(command, data);
}

void TVarnekDoc::OpenPhotoTool(long command)
{
    // Only one selected photo has a picture to work on; any other selection gets an error.
    const GraphicObjectRef photo = SelectionCount() == 1 ? GraphicObjectList::At(selection_->Children(), 0)
                                                          : GraphicObjectRef();
    // With none or several objects selected the reference is empty, and it ends in the same error
    // as a single object that isn't a photo.
    if (!IsPhoto(photo)) {
        xvt_dm_post_error("%s", ResText(21300).c_str());
        return;
    }
    if (auto& open = GetProjectToolSlots().openPhotoTool)
        open(this, command, photo);
}

void TVarnekDoc::ApplyFilter(long command)
{
    // The project window: the last window of the desktop that is this document's.
    TVarnekWin* window = nullptr;
    if (CDesktop* desktop = Desktop()) {
        const RWOrdered& list = desktop->WindowList();
        // Counting down with the test before the decrement visits index 0 too without the unsigned
        // index wrapping inside the loop: three entries give 2, 1, 0. The walk stops at the first
        // match, which is the last one in the list.
        for (std::size_t i = list.entries(); i-- > 0 && !window;) {
            auto* w = dynamic_cast<TVarnekWin*>(static_cast<CWindow*>(list.at(i)));
            if (w && w->GetProjectDocument() == this)
                window = w;
        }
    }
    const GraphicObjectRef photo = SelectionCount() == 1 ? GraphicObjectList::At(selection_->Children(), 0)
                                                          : GraphicObjectRef();
    // The name comes from the window's menu bar: without a window (or a photo) there is nothing
    // to filter through.
    if (!window || !window->GetMenuBar() || !IsPhoto(photo)) {
        xvt_dm_post_error("%s", ResText(21302).c_str());
        return;
    }
    std::string name;
    // The reset has a fixed step name; every other command takes its name from the menu item's
    // title.
    if (command == 11206) {
        name = ResText(17081);
    } else {
        // Ampersands are dropped, as they only mark the shortcut letter in a menu title:
        // "&Blur..." becomes "Blur..." here and "Blur" after the trimming below. The cast to short
        // is lossless, because filter commands end at 11207.
        for (char c : GetPhotoMenuItemTitle(window->GetMenuBar(), short(command)))
            if (c != '&')
                name += c;
        // "Posterize..." names the step "Posterize".
        while (!name.empty() && (name.back() == '.' || name.back() == ' '))
            name.pop_back();
        // A title may instead end in the single ellipsis character, which is three bytes in UTF-8
        // and so isn't caught by the loop over plain dots.
        if (name.size() >= 3 && name.compare(name.size() - 3, 3, "\xE2\x80\xA6") == 0)
            name.erase(name.size() - 3);
        // A missing or fully trimmed title still gives the step a name.
        if (name.empty())
            name = ResText(17082);
    }
    if (auto& apply = GetProjectToolSlots().applyFilter)
        apply(window, command, name);
}

void TVarnekDoc::UpdateMenus(CMenuBar* bar)
{
    // The framework sets its states first, so the calls below override them for the items both
    // handle. It also runs when bar is null.
    TUndoDoc::UpdateMenus(bar);
    if (!bar)
        return;
    const int count = SelectionCount();
    const bool selected = count > 0, several = count > 1;
    // Stays empty unless exactly one object is selected, so the tests on it below also fail for a
    // mixed or larger selection.
    const GraphicObjectRef only = count == 1 ? GraphicObjectList::At(selection_->Children(), 0) : GraphicObjectRef();
    const bool onePhoto = IsPhoto(only);
    bool anyPhoto = false;
    for (int i = 0; i < count; ++i)
        anyPhoto = anyPhoto || IsPhoto(GraphicObjectList::At(selection_->Children(), uint32_t(i)));
    const GraphicObjectRef root = model_ ? model_->GetObjectStorage() : GraphicObjectRef();
    const bool pageObjects = root.IsSet() && root->ChildCount() > 0;
    for (short id : {179, 32005, 32003})
        bar->SetItemEnabled(id, true);
    // The print items need the print layout's services.
    const ProjectPrintSlots& print = GetProjectPrintSlots();
    // These three conditions match the slot tests at the start of RunPrintSetup, PrintProject and
    // PrintPreview. Change them together, or an enabled item would do nothing when chosen.
    bar->SetItemEnabled(32007, print.ensurePrinter && print.runDialog);
    bar->SetItemEnabled(32008, print.runDialog && print.print);
    bar->SetItemEnabled(180, print.ensurePrinter && print.openPreview);
    bar->SetItemEnabled(32004, IsModified() != 0);
    // Revert to Saved does nothing: it is never offered.
    bar->SetItemEnabled(32006, false);
    for (short id : {32030, 7527, 7528, 7529, 7530, 32028, 32027, 173, 214, 217})
        bar->SetItemEnabled(id, selected);
    bar->SetItemEnabled(32031, pageObjects);
    // Paste is offered for the project's own objects, or for another program's content when the
    // image service is there to insert it.
    bar->SetItemEnabled(32029, ProjectObjectsOnClipboard() ||
                                   (TClipboardService::Get().CanPasteForeign() && GetProjectToolSlots().insertImages));
    // Alignment asks for its mode in the Alignment dialog.
    bar->SetItemEnabled(7533, several && GetProjectToolSlots().runAlignDialog);
    bar->SetItemEnabled(222, selected && !several);
    // The cutout must belong to the one selected object; with several selected the item is off
    // even if each has a cutout.
    bar->SetItemEnabled(213, GetProjectToolSlots().deleteCutoutShape && selected && only.IsSet() && only->HasOwnCutout());
    const bool tools = static_cast<bool>(GetProjectToolSlots().openPhotoTool);
    for (short id : {7539, 7537, 256, 224})
        bar->SetItemEnabled(id, tools && selected && onePhoto && !several);
    // The plug-in filters work on one photo; resetting needs a filter applied to it, which only
    // the plug-in host records.
    SetPhotoMenuFiltersEnabled(bar, selected && onePhoto && !several);
    const auto& canReset = GetProjectToolSlots().canResetFiltering;
    // The slot is tested before it is called, and it is asked only once a single photo is known to
    // be selected.
    SetResetFilteringEnabled(bar, selected && onePhoto && !several && canReset && canReset(this));
    bar->SetItemEnabled(258, GetProjectToolSlots().openCloning && selected && onePhoto && !several);
    // This uses the same test that DoMenuCommand makes before creating the action, so the items
    // and the commands agree. The photo found in the loop above is required first, which skips the
    // call for selections without one.
    const bool correctable = anyPhoto && AutoCorrectAction::SelectionHasPhoto(this);
    bar->SetItemEnabled(223, correctable);
    bar->SetItemEnabled(257, correctable);
    // Undo and Redo carry the newest step's name, and keep the shortcut after the tab.
    SetUndoRedoItems(bar, this);
}
