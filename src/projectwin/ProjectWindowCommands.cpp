// The project window's commands that reach later subsystems through their slots: scanning,
// substituting a photo, the Gallery's place, the Internet menu; context help; the control bar's
// panel commands and key mode.
#include <string>
#include <vector>

#include "framework/base/BusyCursor.h"
#include "framework/core/CMenuBar.h"
#include "framework/views/RemoveCachedImageTask.h"
#include "framework/views/TCommand.h"
#include "framework/views/WindowPlacer.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CGlobalClassLib.h"
#include "foundation/ErrorReporter.h"
#include "power/CMenus.h"
#include "projectwin/ColorActions.h"
#include "projectwin/ProjectWindowSlots.h"
#include "projectwin/ProjectWorkArea.h"
#include "projectwin/StatusHint.h"
#include "projectwin/TVarnekDoc.h"
#include "projectwin/TVarnekWin.h"
#include "ui/CueCards.h"
#include "ui/HelpContext.h"
#include "ui/PathPreferences.h"
#include "xvt/xvt.h"

namespace {

constexpr uint32_t kFlashPixType = 0x46506978;  // "FPix"

// The text is read into a fixed buffer of 512 bytes, so it never comes out longer than that; a
// resource that cannot be read gives an empty string.
std::string ResText(long id)
{
    char buffer[512] = {};
    if (!xvt_res_get_str(id, buffer, sizeof buffer))
        buffer[0] = '\0';
    return buffer;
}

}  // namespace

// Picks the slot for the command and calls it with the document. The result says whether the
// command belongs to the slots, not whether anything ran: an empty slot still gives true, so the
// caller does not look for another handler.
bool DoSlotDocumentCommand(TVarnekDoc* document, long command)
{
    const ProjectWindowSlots& slots = GetProjectWindowSlots();
    const std::function<void(TVarnekDoc*)>* slot = nullptr;
    switch (command) {
    case 285:
        slot = &slots.sendEmail;
        break;
    case 271:
        slot = &slots.shareWithPictra;
        break;
    case 280:
        slot = &slots.newFilm;
        break;

    default:
        // The films take 99 commands, and the slot gets the distance from the base: 9400 becomes
        // index 0, 9405 index 5 and 9498 index 98. 9499 is outside the range and returns false.
        if (command >= kFilmCommandBase && command <= kFilmCommandBase + 98) {
            if (slots.filmCommand)
                slots.filmCommand(document, int(command - kFilmCommandBase));
            return true;
        }
        return false;
    }
    if (*slot)
        (*slot)(document);
    return true;
}

// Fits the window's own menu bar to the filled slots: one item is taken out, then the scan sources
// and the service's items are put in. Rebuild comes last so that it covers all of these changes.
void TVarnekWin::SetUpSlotMenus()
{
    CMenuBar* bar = GetMenuBar();
    if (!bar)
        return;
    bar->Unshare();
    // The project window does not offer the automatic melt.
    if (CMenuItem* melt = bar->FindMenuItem(257))
        for (CSubmenu* menu : bar->GetItems())
            if (menu->FindItem(257) == melt) {
                menu->RemoveItem(257);
                break;
            }
    const ProjectWindowSlots& slots = GetProjectWindowSlots();
    if (slots.fillScanMenus)
        slots.fillScanMenus(bar);
    if (slots.appendServiceMenuItems)
        slots.appendServiceMenuItems(bar, kServiceMenu);
    bar->Rebuild();
}

// Brings the enabled state of the slot items in line with the filled slots, the selection and the
// busy flag. It also switches the palette and the mail button, so it has effects beyond the bar it
// is given.
void TVarnekWin::UpdateSlotMenus(CMenuBar* bar)
{
    const ProjectWindowSlots& slots = GetProjectWindowSlots();
    if (slots.appendServiceMenuItems)
        slots.appendServiceMenuItems(bar, kServiceMenu);
    const bool selected = document_ && document_->SelectionCount() > 0;
    const bool one = document_ && document_->SelectionCount() == 1;
    // Substituting needs exactly one selected object, and both the file choice and the
    // replacement, since SubstituteImage does nothing with only one of them.
    bar->SetItemEnabled(222, one && slots.chooseSubstitute && slots.substitute);
    // The scan item needs more than its slots: its submenu must exist and hold at least one entry,
    // otherwise there would be no source to pick.
    CMenuItem* scan = bar->FindMenuItem(182);
    bar->SetItemEnabled(182, slots.fillScanMenus && slots.selectScanSource && slots.acquireScan &&
                                 GetProjectToolSlots().insertImages && scan && scan->GetSubmenu() &&
                                 !scan->GetSubmenu()->GetItems().empty());
    // The application enables Reposition Gallery while the Gallery is open.
    bar->SetItemEnabled(187, slots.resetGallery && bar->IsItemEnabled(187));
    bar->SetItemEnabled(285, static_cast<bool>(slots.sendEmail));
    bar->SetItemEnabled(271, static_cast<bool>(slots.shareWithPictra));
    bar->SetItemEnabled(280, static_cast<bool>(slots.newFilm));
    bar->SetItemEnabled(kServiceMenu, slots.newFilm || slots.filmCommand);
    // Enabled as soon as one of these four slots is filled.
    bar->SetItemEnabled(265, slots.sendEmail || slots.shareWithPictra || slots.newFilm || slots.filmCommand);
    (void)selected;
    // The palette works only while the window is not busy.
    if (slots.enablePalette)
        slots.enablePalette(this, !busy_);
    // The mail button gives way to the control bar's Apply and Cancel.
    if (auto* mail = dynamic_cast<CView*>(data_.view2170)) {
        // The button changes only when the wanted state differs from mailButtonShown_, so repeated
        // menu updates cause no repainting.
        const bool show = !AttributeBarKeyMode();
        if (show != mailButtonShown_) {
            mailButtonShown_ = show;
            show ? mail->Show() : mail->Hide();
            if (WINDOW w = GetOwnXVTWindow()) {
                // The invalid area is the button's frame grown by 1 on each side, and it is set
                // after hiding as well as after showing, so the place is repainted both ways.
                CRect f = mail->GetGlobalFrame();
                f.Inflate(1, 1);
                RCT r{};
                CRectToRct(f, &r);
                xvt_dwin_invalidate_rect(w, &r);
            }
        }
    }
}

// An empty slot counts as no key mode.
bool TVarnekWin::AttributeBarKeyMode()
{
    const auto& mode = GetProjectWindowSlots().attributeBarKeyMode;
    return mode && mode(this);
}

// Handles the panel commands, the automatic correction and two ignored commands here; the rest go
// to CaptureWindow. Panel commands without a work area are dropped, not handed to the base class.
void TVarnekWin::DoCommand(long command, CObjectRWC* data)
{
    switch (command) {
    case 3501:
        ShowCueCard(String("aaaa"));
        [[fallthrough]];
    case 3503:
    case 3508:
    case 3509:
    case 3516:
        if (workArea_)
            workArea_->RoutePanelCommand(command, data);
        return;
    case 223:
        // The first photo of the selection decides; without one nothing is made.
        if (document_ && AutoCorrectAction::SelectionHasPhoto(document_))
            new AutoCorrectAction(document_, 0, AutoCorrectAction::kCorrectionId);
        return;
    case 20002:
    // Swallowed here, so that the base class never sees them.
    case 20003:
        return;
    default:
        CaptureWindow::DoCommand(command, data);
    }
}

// Runs one scan from the choice of source to the inserted photo. The two scan slots and the
// insertion must all be there before the menus are touched, so the early return leaves nothing to
// restore.
void TVarnekWin::AcquireAndInsert(long command)
{
    const ProjectWindowSlots& slots = GetProjectWindowSlots();
    const auto& insert = GetProjectToolSlots().insertImages;
    if (!slots.selectScanSource || !slots.acquireScan || !insert)
        return;
    CMenuBar* bar = GetMenuBar();
    // The states saved here go back at the end of the method, whether the source was refused, the
    // scan cancelled or the photo inserted. A return added in between would leave the menus as set
    // here.
    std::vector<int16_t> saved = SaveAndSetMenuItemStates(bar, false, true);
    BeginBusyCursor();
    // The source number is the command less 9000: command 9003 selects source 3.
    if (slots.selectScanSource(int(command - kScanCommandBase))) {
        ShowStatusText(ResText(19182));
        std::string file, cacheFile;
        // This type stands unless the acquisition sets another one.
        uint32_t type = kFlashPixType;
        if (slots.acquireScan(this, &file, &type, &cacheFile) && !file.empty()) {
            insert(document_, {file}, type, false);
            // Posted after the insertion: the cached copy is let go once the photo holds it.
            if (slots.imageCache && !cacheFile.empty()) {
                auto* forget = new RemoveCachedImageTask(document_, slots.imageCache(), NFSName(cacheFile.c_str()));
                // A task without an owner after its construction was not taken over, so it is run
                // and deleted here. With an owner it must not be deleted here.
                if (!forget->GetOwner()) {
                    forget->Do();
                    delete forget;
                }
            }
        }
        RestoreStatusText();
    }
    RestoreMenuItemStates(bar, saved);
}

// Three outcomes: code 0 replaces the photo, 13032 with a path reports the unsuitable file, and
// any other code ends silently as a cancelled choice.
void TVarnekWin::SubstituteImage()
{
    const ProjectWindowSlots& slots = GetProjectWindowSlots();
    if (!slots.chooseSubstitute || !slots.substitute || !document_)
        return;
    std::string path;
    uint32_t type = TVarnekDoc::kGenericType;
    const int32_t code = slots.chooseSubstitute(&path, &type, GetProgressMonitor());
    if (code == 0) {
        slots.substitute(document_, GetProgressMonitor(), path, type);
        return;
    }
    if (code != 13032 || path.empty())
        return;
    // A project file has no image to put in a photo's place; another file is not valid for its
    // type, and says so (not that its type is unknown).
    const bool project = type == TVarnekDoc::kProjectType || projectwin::LooksLikeProjectFile(path);
    const NFSName name(path.c_str());
    const FileTypePtr shown = FileTypePtr::ConstructFromCode(project ? TVarnekDoc::kProjectType : type);
    // Stands in when the window has no reporter, so the message is given in either case.
    ErrorReporter local;
    ErrorReporter* reporter = GetErrorReporter() ? GetErrorReporter() : &local;
    // A project file is reported with 13031, another file with 13032.
    reporter->Run(name, shown, project ? 13031 : 13032, 0);
}

// Asks for help on the deepest view at the stored pointer position, with the stored button and
// modifier state, so the command needs no mouse event of its own.
void TVarnekWin::ShowContextHelp()
{
    HelpManagerBase* help = HelpManagerBase::Get();
    if (!help)
        return;
    help->ShowHelpForView(FindDeepestView(pointerAt_), pointerAt_, pointerButton_, pointerShift_, pointerControl_);
}

void TVarnekWin::DoActivate()
{
    if (workArea_)
        workArea_->Activate();
    CaptureWindow::DoActivate();
    ShowHintAtPointer();
}

// Takes the same view and pointer state as ShowContextHelp but passes the result to statusHint_;
// without a help manager or a hint target nothing happens.
void TVarnekWin::ShowHintAtPointer()
{
    if (HelpManagerBase* help = HelpManagerBase::Get(); help && statusHint_)
        help->ShowHintForView(FindDeepestView(pointerAt_), pointerAt_, pointerButton_, pointerShift_, pointerControl_,
                              statusHint_.get());
}

// Resets the Gallery first, then fits this window into the placement area. The slot's result is
// not used, so the window is moved even when no Gallery is open.
void TVarnekWin::RepositionGallery()
{
    const auto& reset = GetProjectWindowSlots().resetGallery;
    if (!reset)
        return;
    reset();
    CGlobalClassLib* g = CGlobalClassLib::Get();
    auto* placer = g ? dynamic_cast<WindowPlacer*>(g->GetDesktop()) : nullptr;
    if (!placer)
        return;
    placer->SetFrontWindow(this);
    WindowPlacer::MoveOuterRect(this, placer->GetPlacementArea());
}
