/*
 * Builds and runs a column of picture buttons, six of them frames that open groups of further
 * buttons, and turns a chosen button into a tool or a view mode of the work area. BuildToolPalette
 * must run first: it fills slots_ and groups_ and sets area_ and bar_, which the rest relies on. A
 * choice arrives through OnChoiceChanged or SelectToolByIndex and ends in PaletteToolFactory,
 * which resolves the button to a kind, asks the registered maker for a tool and hands it to the
 * area. building_ silences container notices while the code itself makes a choice, and
 * currentKind_ remembers whose tool was installed last.
 */
#include "tools/edit/ToolPalette.h"

#include <map>

#include "graphics/workarea/XWorkArea.h"
#include "tools/edit/PositioningTool.h"
#include "tools/edit/ProjectCutoutEditor.h"
#include "tools/edit/ToolInterface.h"
#include "ui/HelpContext.h"
#include "ui/PaletteImageButton.h"
#include "ui/PictureFrameView.h"
#include "ui/ToolGroupFrameView.h"
#include "xvt/xvt.h"

namespace {

constexpr COLOR kFace = 0x0AC0C0C0;
constexpr COLOR kWhite = 0x0BFFFFFF;
constexpr COLOR kGrey = 0x09808080;

// A table row is found by using the kind as the index, so rows must never be reordered. Kinds 18
// and 31 are all zero: BuildToolPalette makes no button for them, their slots stay null, and code
// that walks slots_ has to test for that.
struct KindEntry {
    int32_t pictures[3];  // normal, disabled, selected; 0 for a group frame
    long help;
};

// By kind; frames of kinds 10 and 20 keep fixed pictures.
constexpr KindEntry kKindTable[ToolPalette::kKinds] = {
    {{10010, 10011, 10012}, 19044}, {{0, 0, 0}, 19054},         {{10013, 10014, 10015}, 19060},
    {{10016, 10017, 10018}, 19062}, {{10019, 10020, 10021}, 19064}, {{10040, 10040, 10041}, 19072},
    {{0, 0, 0}, 19076},             {{10042, 10042, 10043}, 19078}, {{10044, 10044, 10045}, 19080},
    {{10166, 10166, 10167}, 19186}, {{10160, 10161, 10160}, 19118}, {{10050, 10051, 10052}, 19150},
    {{10053, 10054, 10055}, 19120}, {{10071, 10072, 10073}, 19122}, {{10056, 10057, 10058}, 19126},
    {{10059, 10060, 10061}, 19128}, {{10062, 10063, 10064}, 19132}, {{10065, 10066, 10067}, 19130},
    {{0, 0, 0}, 0},                 {{10068, 10069, 10070}, 19124}, {{10163, 10164, 10163}, 19170},
    {{10150, 10151, 10152}, 19172}, {{10153, 10154, 10155}, 19176}, {{10156, 10157, 10158}, 19180},
    {{10203, 10204, 10205}, 19192}, {{10206, 10207, 10208}, 19194}, {{10100, 10101, 10102}, 19086},
    {{0, 0, 0}, 19088},             {{10110, 10111, 10112}, 19090}, {{10113, 10114, 10115}, 19092},
    {{10116, 10117, 10118}, 19094}, {{0, 0, 0}, 0},                 {{10122, 10123, 10124}, 19096},
    {{10125, 10126, 10127}, 19100}, {{0, 0, 0}, 19104},             {{10128, 10129, 10130}, 19106},
    {{10131, 10132, 10133}, 19108}, {{10134, 10135, 10136}, 19112}, {{10137, 10138, 10139}, 19110},
    {{10140, 10141, 10142}, 19114},
};

// The map is created on the first call, so a tool family may register its kinds from a static
// initializer, whatever order the source files are initialized in.
std::map<int, PaletteToolMaker>& Makers()
{
    static std::map<int, PaletteToolMaker> makers;
    return makers;
}

AutoCorrectRunner gAutoCorrect = nullptr;

bool IsFrameKind(int kind) { return kind == 1 || kind == 6 || kind == 10 || kind == 20 || kind == 27 || kind == 34; }
// The cutout and F/X frames keep their own normal and disabled pictures.
bool IsFixedFrameKind(int kind) { return kind == 10 || kind == 20; }

}  // namespace

// The move happens while the group is still hidden and before the base class handles the
// highlight. A visible group is left alone; moving it again would overwrite saved_ with an already
// shifted frame. With a group bottom at 500 in a client area 480 high, the overflow is 20 and the
// group goes up by 20.
void PaletteGroupHandler::Highlight()
{
    CView* group = GetView();
    if (group && !group->IsVisible()) {
        // The window that holds the group's frame item, in window coordinates like the group.
        RCT client{};
        // A palette that is not itself inside a container has no outer item; the group's own
        // window is measured then.
        PaletteImageButton* outer = GetContainer() ? GetContainer()->GetOuterItem() : nullptr;
        const WINDOW w = outer ? outer->GetXVTWindow() : group->GetXVTWindow();
        if (w) {
            xvt_vobj_get_client_rect(w, &client);
            const float overflow = group->GetGlobalFrame().bottom - float(client.bottom);
            if (overflow > 0) {
                saved_ = group->GetFrame();
                shift_ = overflow;
                CRect moved = saved_;
                moved.Offset(0, -overflow);
                group->Resize(moved);
            }
        }
    }
    ContainerTrackItem::Highlight();
}

// The base class goes first, so the group is put back only after its unhighlighting. A positive
// shift_ also marks saved_ as valid: without a move there is nothing to restore.
void PaletteGroupHandler::Unhighlight()
{
    ContainerTrackItem::Unhighlight();
    if (shift_ > 0) {
        shift_ = 0;
        if (CView* group = GetView())
            group->Resize(saved_);
    }
}

// Registering a kind a second time replaces its earlier maker.
void RegisterPaletteTool(int kind, PaletteToolMaker maker) { Makers()[kind] = maker; }

PaletteToolMaker GetPaletteToolMaker(int kind)
{
    // Looked up with find, since operator[] would add a null entry for each unknown kind asked
    // for.
    auto it = Makers().find(kind);
    return it == Makers().end() ? nullptr : it->second;
}

void SetAutoCorrectRunner(AutoCorrectRunner runner) { gAutoCorrect = runner; }

ToolPalette::ToolPalette(CSubview* parent, const CRect& frame)
    : ItemContainerView(parent, CRect(frame.left, frame.top, frame.right, frame.bottom - 1))
{
    SetId(kViewId);
}

ToolPalette::~ToolPalette()
{
    building_ = true;  // no factory calls while the items go
    Clear();
    for (ShapeRef& s : outlines_)
        s.Reset();
}

// Buttons are deleted before the groups that enclose them, so slots_ is never followed to a button
// whose group has already gone. Each pointer is nulled, which lets BuildToolPalette and the
// destructor both call this, also on a palette that was never built.
void ToolPalette::Clear()
{
    for (TPictureItem*& s : separators_) {
        delete s;
        s = nullptr;
    }
    for (PaletteImageButton*& b : slots_) {
        delete b;
        b = nullptr;
    }
    for (ItemContainerView*& g : groups_) {
        delete g;
        g = nullptr;
    }
}

PaletteImageButton* ToolPalette::MakeButton(CSubview* in, int kind)
{
    const KindEntry& e = kKindTable[kind];
    PaletteImageButton* b = IsFixedFrameKind(kind) ? new FixedPictureFrameView(in, CPoint(0, 2))
                            : IsFrameKind(kind)    ? new PictureFrameView(in, CPoint(0, 2))
                                                   : new PaletteImageButton(in, CPoint(0, 2));
    // The two fixed frames are skipped here although they have pictures: their SetUp also needs
    // the group, which only MakeGroup has. Other frames have no pictures in the table and get
    // their set-up from Attach.
    if (e.pictures[0] && !IsFixedFrameKind(kind))
        b->SetUp(e.pictures[0], e.pictures[1], e.pictures[2], PaletteImageButton::kNoCommand,
                 PaletteImageButton::kNoCommand, 0, kWhite, kGrey, nullptr, nullptr, nullptr);
    slots_[kind] = b;
    return b;
}

// Makes the hidden group with its buttons, then the frame button in the palette that opens it. The
// buttons have to exist before the group's Setup, and the group before the frame is tied to it.
void ToolPalette::MakeGroup(int index, std::initializer_list<int> kinds, int frameKind)
{
    // The group becomes a sibling of the palette where there is an enclosure, so it is not
    // confined to the palette's narrow frame. This is also why Clear deletes the groups
    // explicitly.
    CSubview* parent = GetEnclosure() ? GetEnclosure() : this;
    auto* group = new ItemContainerView(parent, CRect(0, 2, 37, 34), new PaletteGroupHandler);
    groups_[index] = group;
    for (int k : kinds)
        MakeButton(group, k);
    group->Setup(1, 0, 3, 2.0f, kFace, kWhite, kGrey);
    group->Hide();
    PaletteImageButton* frame = MakeButton(this, frameKind);
    if (IsFixedFrameKind(frameKind)) {
        const KindEntry& e = kKindTable[frameKind];
        static_cast<FixedPictureFrameView*>(frame)->SetUp(group, e.pictures[0], e.pictures[1], 0, kWhite, kGrey, 0);
    } else {
        static_cast<PictureFrameView*>(frame)->Attach(group, 0, kWhite, kGrey);
    }
}

// Can be called again, as the old items are cleared first. Everything between the two building_
// assignments may trigger choice notices, which must not make tools while the palette is half
// built.
void ToolPalette::BuildToolPalette(XWorkArea* area, ObjectAttributeBar* bar)
{
    building_ = true;
    Clear();
    area_ = area;
    bar_ = bar;
    RCT screen{};
    xvt_vobj_get_outer_rect(static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)), &screen);
    // Separators take room, so only screens higher than 480 get them: a screen of exactly 480 has
    // none, one of 600 has all three.
    const bool tall = screen.bottom > 480;
    auto separator = [&](int i) {
        if (!tall)
            return;
        separators_[i] = new TPictureItem(this, CRect(0, 2, 37, 34));
        separators_[i]->SetUp(TPictureItem::kDefaultPicture, 0, kWhite, kGrey, nullptr);
    };
    MakeButton(this, 0);
    MakeGroup(0, {2, 3, 4}, 1);
    separator(0);
    MakeButton(this, 5);
    MakeGroup(1, {7, 8, 9}, 6);
    separator(1);
    MakeButton(this, 26);
    MakeGroup(2, {28, 29, 30, 32, 33}, 27);
    MakeGroup(3, {35, 36, 37, 38, 39}, 34);
    separator(2);
    MakeGroup(4, {12, 13, 19, 14, 15, 16, 17, 11}, 10);
    MakeGroup(5, {21, 22, 23, 24, 25}, 20);
    if (HelpManagerBase* help = HelpManagerBase::Get())
        for (int k = 0; k < kKinds; ++k)
            if (slots_[k] && kKindTable[k].help)
                help->SetHelpContext(slots_[k], XHelpContext::FromTexts(HelpEntry(kKindTable[k].help)));
    Setup(0, 3, 1, 2.0f, kFace, kWhite, kGrey);
    building_ = false;
    if (WINDOW w = GetXVTWindow()) {
        RCT r;
        CRectToRct(GetGlobalFrame(), &r);
        xvt_dwin_invalidate_rect(w, &r);
    }
    UpdateButtons(true);
    // Returns early if the set-up has left button 0 on, in which case no tool has been made yet
    // and currentKind_ can still be -1.
    SelectToolByIndex(0);
    // The Selection button was chosen by the set-up already: install its tool now.
    if (currentKind_ == -1)
        ReactivateSelected();
}

void ToolPalette::SetShapeOutlines(const ShapeRef outlines[5])
{
    for (int i = 0; i < 5; ++i)
        outlines_[i] = outlines[i];
}

const ShapeRef& ToolPalette::Outline(int shape) const
{
    // A shared empty outline gives callers a valid reference for an index outside 0 to 4.
    static const ShapeRef none;
    return shape >= 0 && shape < 5 ? outlines_[shape] : none;
}

int ToolPalette::KindOf(const CView* view) const
{
    if (!view)
        return -1;
    for (int k = 0; k < kKinds; ++k)
        if (slots_[k] && slots_[k] == view) {
            // A frame stands for its group's choice: if frame 27 has button 29 chosen, the answer
            // is 29. A frame with no choice, or one that names itself, gives -1, which also keeps
            // the recursion from running forever.
            if (IsFrameKind(k)) {
                TPictureItem* chosen = slots_[k]->GetChoice();
                return chosen && chosen != slots_[k] ? KindOf(chosen) : -1;
            }
            return k;
        }
    return -1;
}

void ToolPalette::SelectToolByIndex(int kind)
{
    PaletteImageButton* b = Item(kind);
    if (!b || IsFrameKind(kind))
        return;
    // Being on is enough for a button directly in the palette. A grouped button can be on while
    // the palette's choice lies elsewhere, so it must also be the current choice before the call
    // can be skipped.
    if (b->IsOn() && (!b->GetEnclosure() || dynamic_cast<ItemContainerView*>(b->GetEnclosure()) == this ||
                      GetCurrentChoice() == b))
        return;
    // Enabled first, so a button that UpdateButtons has disabled can still be chosen from code.
    b->EnableItem();
    building_ = true;  // the choice is made here, not through the container's notice
    if (auto* group = dynamic_cast<ItemContainerView*>(b->GetEnclosure()); group && group != this) {
        // The buttons of a closed group are hidden and refuse to be chosen: shown for the choice,
        // hidden again after it.
        const bool hidden = !b->IsVisible();
        if (hidden)
            b->Show();
        b->SelectAndRefresh();
        if (hidden)
            b->Hide();
        // The palette's own choice has to move to the frame that owns the group. No table links
        // the two, so the frame is found by asking which one now reports this button as its
        // choice.
        for (int k = 0; k < kKinds; ++k)
            if (IsFrameKind(k) && slots_[k] && slots_[k]->GetChoice() == b) {
                slots_[k]->SelectAndRefresh();
                break;
            }
    } else {
        b->SelectAndRefresh();
    }
    building_ = false;
    // Called once, after both the group and the palette have settled, in place of the notices that
    // building_ held back.
    PaletteToolFactory(b);
}

void ToolPalette::ReactivateSelected()
{
    // If the chosen kind is already current, the factory makes no new tool but sets the area back
    // to mode 0 with the installed one.
    if (TPictureItem* chosen = GetCurrentChoice())
        PaletteToolFactory(chosen);
}

void ToolPalette::OnChoiceChanged(TPictureItem* choice)
{
    if (!building_)
        PaletteToolFactory(choice);
}

// Kinds 5, 7, 8 and 9 change the view and keep the installed tool, so currentKind_ stays as it
// was. Another kind makes a tool and installs it with replace 1. Choosing the current kind again
// passes the same tool with mode 0: with kind 12 installed, 7 sets mode 1 around that tool and 12
// then returns to it without making a new one.
void ToolPalette::PaletteToolFactory(TPictureItem* item)
{
    const int kind = KindOf(item);
    int mode = 0;
    short replace = 0;
    ToolHandlerInterface* tool = area_ ? area_->GetToolHandler() : nullptr;
    if (kind == 5 || kind == 7 || kind == 8 || kind == 9) {
        // A one-shot tool that has done its work would run again when the mode or the fit ends and
        // activates it, so the Selection tool (whose button shows as chosen) takes its place; one
        // whose window is still open stays with it.
        auto* installed = dynamic_cast<TTool*>(tool);
        if (tool && tool->IsOneShot() && !(installed && installed->IsWorking()))
            if (ToolHandlerInterface* selection = InstallSelectionTool())
                tool = selection;
        if (kind == 5)
            mode = 3;
        else if (kind == 7)
            mode = 1;
        else if (kind == 8)
            mode = 2;
        else if (area_)
            area_->ZoomToFit();
    } else if (kind != currentKind_) {
        // The old tool is dropped from the local variable, so if no maker answers, SetToolMode is
        // not called and both the installed tool and currentKind_ stay as they are.
        tool = nullptr;
        // The correction runs at once and leaves currentKind_ alone, so the same button can be
        // chosen again straight away.
        if (kind == 24 && area_) {
            if (gAutoCorrect)
                gAutoCorrect(area_);
        } else if (PaletteToolMaker make = GetPaletteToolMaker(kind)) {
            tool = make(kind, area_, bar_, this);
        }
        if (tool) {
            replace = 1;
            currentKind_ = kind;
        }
    }
    if (area_ && tool)
        area_->SetToolMode(mode, tool, replace);
    // A one-shot tool (and the colour correction) leave the Selection button looking chosen. Once
    // its work is over the Selection tool takes its place, so that the work area and the control
    // bar act and show as the button does; a tool whose window is still open stays until it closes.
    ToolHandlerInterface* current = area_ ? area_->GetToolHandler() : nullptr;
    // The handler is asked for afresh because kind 24 leaves the local tool null. In pan or zoom
    // the mode type is not 0, and a one-shot tool is left in place.
    const bool oneShot = current && current->IsOneShot() && area_->GetModeType() == 0;
    if (oneShot || kind == 24) {
        auto* installed = dynamic_cast<TTool*>(current);
        const bool working = installed && installed->IsWorking();
        // True when the Selection tool is already active, as after a colour correction started
        // from it; making another would needlessly replace it.
        const bool selection = currentKind_ == 0 && area_ && area_->GetModeType() == 0;
        if (!working && !selection)
            InstallSelectionTool();
        if (slots_[0])
            slots_[0]->SetOn();
        // Its work over, the group it was chosen in closes: the keys go to the project again.
        if (!working)
            EndGroupTracking();
    }
}

void ToolPalette::EndGroupTracking()
{
    // Groups end their tracking before the palette that opened them. A handler without a tracker
    // is not tracking and is passed over.
    for (ItemContainerView* group : groups_)
        if (group && group->GetTrackItem() && group->GetTrackItem()->GetTracker())
            group->GetTrackItem()->EndTracking();
    if (GetTrackItem() && GetTrackItem()->GetTracker())
        GetTrackItem()->EndTracking();
}

void ToolPalette::OneShotFinished(ToolHandlerInterface* tool)
{
    // The pointer is compared with the installed handler before it is used, so a late notice from
    // a tool that has since been replaced is ignored without touching that tool.
    if (!tool || !area_ || area_->GetToolHandler() != tool || !tool->IsOneShot() || area_->GetModeType() != 0)
        return;
    InstallSelectionTool();
    if (slots_[0])
        slots_[0]->SetOn();
}

// currentKind_ becomes 0 only when a tool was really installed. Because it no longer names the
// one-shot kind, choosing that kind again makes a new tool.
ToolHandlerInterface* ToolPalette::InstallSelectionTool()
{
    PaletteToolMaker make = area_ ? GetPaletteToolMaker(0) : nullptr;
    ToolHandlerInterface* selection = make ? make(0, area_, bar_, this) : nullptr;
    if (selection) {
        area_->SetToolMode(0, selection, 1);
        currentKind_ = 0;
    }
    return selection;
}

void ToolPalette::SetKindEnabled(int kind, bool enabled)
{
    if (PaletteImageButton* b = Item(kind))
        enabled ? b->EnableItem() : b->DisableItem();
}

// Sets the buttons from the current selection, from the general case to the narrow one, each
// return ending a case. It has to be called again whenever the selection or the editing state
// changes, since nothing here watches them.
void ToolPalette::UpdateButtons(bool enable)
{
    if (!area_)
        return;
    if (!enable) {
        // Disabling a frame is enough to close off its group, so the grouped buttons are not
        // listed. Button 0 is left as it is.
        for (int k : {1, 5, 6, 26, 27, 34, 10, 20})
            SetKindEnabled(k, false);
        return;
    }
    SetKindEnabled(5, true);
    SetKindEnabled(6, true);
    auto* positioning = dynamic_cast<TPositioningTool*>(area_->GetCompanion());
    const int count = positioning ? positioning->SelectionCount() : 0;
    const bool photo = positioning && positioning->SingleSelectionIsPhoto();
    ProjectCutoutEditor* cutouts = ProjectCutoutEditor::Of(area_);
    // While a photo is positioned inside its frame, the kinds that work on the whole project are
    // off, whatever the selection count says.
    if (positioning && positioning->InImagePositioning()) {
        SetKindEnabled(0, photo);
        SetKindEnabled(1, photo);
        if (cutouts && cutouts->Editor().IsActive()) {
            SetKindEnabled(10, true);
            SetKindEnabled(11, cutouts->Editor().HasBezierOutline());
            SetKindEnabled(19, photo);
        } else {
            SetKindEnabled(10, false);
        }
        for (int k : {26, 27, 34, 20})
            SetKindEnabled(k, false);
        return;
    }
    for (int k : {0, 26, 27, 34})
        SetKindEnabled(k, true);
    if (count == 0) {
        for (int k : {1, 10, 20})
            SetKindEnabled(k, false);
        return;
    }
    for (int k : {1, 20, 23})
        SetKindEnabled(k, true);
    // With several objects selected, frame 20 stays enabled but only button 23 in its group can be
    // used; the other four need a single photo.
    if (count != 1) {
        for (int k : {10, 22, 21, 24, 25})
            SetKindEnabled(k, false);
        return;
    }
    if (cutouts && cutouts->Editor().HasBezierOutline()) {
        SetKindEnabled(10, true);
        SetKindEnabled(11, cutouts->Editor().HasOutline());
    } else {
        SetKindEnabled(10, false);
    }
    for (int k : {19, 22, 21, 24, 25})
        SetKindEnabled(k, photo);
}
