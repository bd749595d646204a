/*
 * Builds the application's views from text tables: five tables are parsed into one list of
 * descriptions, and a view factory is told of each described id with two shared callbacks. When
 * the factory makes a view, LayoutCreator and LayoutInitialiser ask it which id and layer it is
 * building, look up the description, and then make or set up the object. Classes come either from
 * a fixed kit list or from creators that other code registers by name, so those have to be
 * registered before the factory builds. The class table, reports, claimed factories and recorded
 * ids are shared state for the whole process, with no locking.
 */
#include "layouts/app/LayoutCatalogue.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "Resources.h"
#include "framework/base/CImage.h"
#include "framework/core/CRadioGroup.h"
#include "framework/core/CScroller.h"
#include "framework/core/CView.h"
#include "framework/core/CWindow.h"
#include "framework/core/CApplication.h"
#include "framework/core/CDocument.h"
#include "framework/core/CSubview.h"
#include "framework/views/PAFactory.h"
#include "framework/core/CKitViews.h"
#include "framework/core/CNativeView.h"
#include "framework/core/CPicture.h"
#include "framework/core/CTextEdits.h"
#include "layouts/app/AppViewFactory.h"
#include "power/CEnvironment.h"
#include "power/CFont.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/CString.h"
#include "xvt/xvt.h"

namespace {

// The layout units' hold on the font registry: it lives until the last unit ends at exit, which
// releases the toolkit fonts of every font still alive.
const CFontRegistryInit gFontRegistryHold;

// What the program supplies for one class name. Either pointer may be null: without a creator a
// kit name falls back to the kit's own construction, and without an initialiser no extra setup is
// run.
struct ProgramClass {
    LayoutClassCreator creator = nullptr;
    LayoutClassInitialiser initialiser = nullptr;
};

// Held as a function-local static so that the map is constructed on first use; code that registers
// classes during static initialisation then doesn't depend on the order in which source units are
// initialised.
std::map<std::string, ProgramClass>& ProgramClasses()
{
    static std::map<std::string, ProgramClass> classes;
    return classes;
}

// Keys of the problems already told, which is what keeps Report to one message per key until
// ResetLayoutReports clears them.
std::set<std::string>& Reported()
{
    static std::set<std::string> reported;
    return reported;
}

LayoutReport& Reporter()
{
    static LayoutReport report;
    return report;
}

// Maps an object's address to the layout id it was built for. The address serves purely as a key
// and is not followed here; entries go when recording is switched off, not when an object is
// destroyed.
std::unordered_map<const CObjectRWC*, long>& BuiltIds()
{
    static std::unordered_map<const CObjectRWC*, long> ids;
    return ids;
}

// Guards both id maps: while it is false nothing is added to them, so ordinary building doesn't
// pay for the bookkeeping.
bool gRecording = false;

std::unordered_map<const CObjectRWC*, long>& PictureIds()
{
    static std::unordered_map<const CObjectRWC*, long> ids;
    return ids;
}

void NotePicture(const CObjectRWC* picture, long id)
{
    if (gRecording && picture)
        PictureIds()[picture] = id;
}

// Factory and layer pairs that have already been claimed. The factory is known by its address
// alone, so a new factory at a reused address would count as registered unless
// ForgetLayoutRegistrations was called for the old one.
std::set<std::pair<const PAFactory*, long>>& RegisteredFactories()
{
    static std::set<std::pair<const PAFactory*, long>> factories;
    return factories;
}

// The first argument is the key that decides whether this was told before, the second is the text
// shown. Callers with many similar problems share one key, such as one per missing class, to get a
// single message.
void Report(const std::string& what, const std::string& message)
{
    if (!Reported().insert(what).second)
        return;
    if (Reporter())
        Reporter()(message);
    else
        std::fprintf(stderr, "Tessaly: %s\n", message.c_str());
}

// Class names handled without registration. CApplication, CTaskDoc and CTaskWin are listed
// although LayoutCreator makes nothing for them, so that they are not counted as classes still
// waiting for code.
const std::set<std::string>& KitClasses()
{
    static const std::set<std::string> kit = {
        "CApplication", "CTaskDoc",  "CTaskWin",  "CText",     "NButton",     "CButton",     "CPicture",
        "CRectangle",   "CLine",     "NRadioButton", "CRadioGroup", "NCheckBox", "NGroupBox", "NListButton",
        "NTextEdit",    "NScrollText", "CScroller", "CCircle",  "CStatusBar",  "CSubview",
    };
    return kit;
}

CRect Rect(const float* p) { return CRect(p[0], p[1], p[2], p[3]); }

CPicture* ResourcePicture(CSubview* enclosure, const CPoint& at, long pictureId)
{
    return MakeLayoutPicture(enclosure, at, pictureId);
}

// Reads an optional numeric argument of a description. Base 0 lets the text choose its notation,
// so "16" and "0x10" both give 16, while "010" gives 8. The fallback covers a missing argument
// only; text that isn't a number gives 0.
long ArgOr(const ViewDescription& d, std::size_t i, long fallback)
{
    if (i >= d.args.size())
        return fallback;
    return std::strtol(d.args[i].c_str(), nullptr, 0);
}

float FloatArgOr(const ViewDescription& d, std::size_t i, float fallback)
{
    if (i >= d.args.size())
        return fallback;
    return std::strtof(d.args[i].c_str(), nullptr);
}

// The class the parent must be for the description's kind.
CObjectRWC* Enclosure(const ViewDescription& d, CObjectRWC* parent)
{
    if (!parent)
        return nullptr;
    switch (d.kind) {
    case ViewDescription::kDocument: return PwrIsKindOf<CApplication>(parent) ? parent : nullptr;
    case ViewDescription::kWindow: return PwrIsKindOf<CDocument>(parent) ? parent : nullptr;
    case ViewDescription::kView:
        // A radio button is held to a stricter parent than other views, because its constructor
        // needs the group as well as an enclosure.
        if (d.className == "NRadioButton")
            return PwrIsKindOf<CRadioGroup>(parent) ? parent : nullptr;
        return PwrIsKindOf<CSubview>(parent) ? parent : nullptr;
    default: return nullptr;
    }
}

// Constructs the view with its place and the arguments its constructor demands; titles stay empty
// and most settings wait for LayoutInitialiser. The four place numbers are usually a rectangle,
// but CLine reads them as two end points, CCircle as a centre and a third value, and CPicture and
// CRadioGroup use the first two as a position.
CObjectRWC* CreateKitView(const ViewDescription& d, CSubview* enclosure)
{
    const std::string& c = d.className;
    const CString& none = CGlobalClassLib::GetNullString();
    const CRect frame = Rect(d.place);
    if (c == "CText")
        return new CText(enclosure, frame, none);
    if (c == "NButton")
        return new NButton(enclosure, frame, none, d.flags);
    if (c == "CButton")
        return new CButton(enclosure, frame, 0);
    if (c == "CPicture") {
        return ResourcePicture(enclosure, CPoint(d.place[0], d.place[1]), d.picture);
    }
    if (c == "CRectangle")
        return new CRectangle(enclosure, frame);
    if (c == "CSubview")
        return new CSubview(enclosure, frame);
    if (c == "CLine")
        return new CLine(enclosure, CPoint(d.place[0], d.place[1]), CPoint(d.place[2], d.place[3]));
    if (c == "NRadioButton") {
        // The button belongs to its group; one without it is not made (the class library would end the program).
        auto* group = PwrCast<CRadioGroup>(enclosure);
        if (!group)
            return nullptr;
        return new NRadioButton(group, frame, group, 0, none);
    }
    if (c == "CRadioGroup") {
        // The group is constructed from a point alone, so a described rectangle has to be applied
        // afterwards; with any other frame form the group keeps the size it gave itself.
        auto* group = new CRadioGroup(enclosure, CPoint(d.place[0], d.place[1]), 1);
        if (d.frameForm == ViewDescription::kRect)
            group->SetFrame(frame);
        return group;
    }
    if (c == "NCheckBox")
        return new NCheckBox(enclosure, frame, none, d.flags);
    if (c == "NGroupBox")
        return new NGroupBox(enclosure, frame, none, d.flags);
    if (c == "NListButton")
        return new NListButton(enclosure, frame, std::vector<CString>(), 0, 0);
    // Table arguments are positional, and each one left out takes its own default, so a row may
    // stop early but cannot skip an argument in the middle.
    if (c == "NTextEdit")
        return new NTextEdit(enclosure, frame, static_cast<unsigned short>(ArgOr(d, 0, 16)), FloatArgOr(d, 1, 1000),
                             ArgOr(d, 2, 1000));
    if (c == "NScrollText")
        return new NScrollText(enclosure, frame, static_cast<short>(ArgOr(d, 0, 1)), static_cast<short>(ArgOr(d, 1, 1)),
                               static_cast<unsigned short>(ArgOr(d, 2, 16)), FloatArgOr(d, 3, 1000), ArgOr(d, 4, 1000),
                               static_cast<short>(ArgOr(d, 5, 1)));
    if (c == "CScroller")
        return new CScroller(enclosure, frame, 0, 0);
    if (c == "CCircle")
        return new CCircle(enclosure, CPoint(d.place[0], d.place[1]), d.place[2]);
    if (c == "CStatusBar")
        return d.frameForm == ViewDescription::kRect ? new CStatusBar(enclosure, frame) : new CStatusBar(enclosure);
    return nullptr;
}

// Sets fonts and colours in one of three ways. With neither a font nor an environment described,
// the view is left alone; with a font alone, the view's present environment is copied and only its
// font changes; with a described environment, everything is replaced.
void ApplyEnvironment(const ViewDescription& d, CView* view)
{
    if (d.font.empty() && !d.hasEnvironment)
        return;
    CFont font;
    // A font name that has no descriptor falls back to the font the view already has, so a
    // described environment without a usable font changes the colours but keeps the lettering.
    if (const char* descriptor = FontDescriptor(d.font))
        font.SetDescriptor(CString(descriptor));
    else if (const CEnvironment* own = view->GetEnvironment())
        font = own->GetFont();
    if (!d.hasEnvironment) {
        CEnvironment env;
        if (const CEnvironment* own = view->GetEnvironment())
            env = *own;
        env.SetFont(font);
        view->SetEnvironment(env, 0);
        return;
    }
    const COLOR white = 0x0BFFFFFF, black = 0x07000000;
    CEnvironment env(static_cast<COLOR>(d.back), static_cast<COLOR>(d.fore), static_cast<COLOR>(d.brush),
                     static_cast<PAT_STYLE>(d.brushPattern), static_cast<COLOR>(d.pen),
                     static_cast<PAT_STYLE>(d.penPattern), 1, font, static_cast<DRAW_MODE>(d.drawMode),
                     static_cast<PEN_STYLE>(0), 0, white, black, white, black);
    view->SetEnvironment(env, 0);
}

// Adds the face, commands and fit of a CButton. A picture takes precedence over a text when both
// are described, and faceNone suppresses both.
void InitialiseButton(const ViewDescription& d, CButton* button)
{
    button->SetToggle(d.toggle);
    CView* face = nullptr;
    if (!d.faceNone && d.facePicture)
        face = ResourcePicture(button, CPoint(d.faceAt[0], d.faceAt[1]), d.facePicture);
    else if (!d.faceNone && d.faceText) {
        // A text face is its text alone, sized to it: the button's own face and frame show round it.
        auto* text = new CText(button, CPoint(d.faceAt[0], d.faceAt[1]), CString(d.faceText));
        text->SetOpaque(0);
        face = text;
    }
    if (face && d.faceInset > 0) {
        // A picture face starts at the button's corner and fills it less its border.
        const CRect f = button->GetFrame();
        // The size is the button's own less the inset, taken once from each dimension: a button 32
        // wide and 24 high with an inset of 4 gets a face of 28 by 20.
        face->SetFrame(CRect(0, 0, (f.right - f.left) - d.faceInset, (f.bottom - f.top) - d.faceInset));
        face->SetGlue(static_cast<long>(0xFFFFFFFFu));
    }
    // A described set of four commands is used whole; otherwise only the first slot carries the
    // view's command and the remaining three take 20003.
    if (d.hasButtonCommands)
        button->SetCommands(d.buttonCommands[0], d.buttonCommands[1], d.buttonCommands[2], d.buttonCommands[3]);
    else
        button->SetCommands(d.command, 20003, 20003, 20003);
    // Runs last so that the face created above is already among the contents being arranged.
    if (d.fitted)
        button->ArrangeContents();
}

// Adds the 0x800 bit when the window around the view has it. The search starts at the view itself
// and stops at the nearest window, whether or not that has the bit. For example, attributes 30
// (0x1E) become 0x81E, and a view outside any window keeps what it came with. The cast at the end
// keeps the low 16 bits.
unsigned short WindowTextAttributes(const CView* view, long attributes)
{
    for (const CView* v = view; v; v = v->GetEnclosure())
        if (auto* w = dynamic_cast<const CWindow*>(v)) {
            if (w->GetAttributes() & 0x800)
                attributes |= 0x800;
            break;
        }
    return static_cast<unsigned short>(attributes);
}

// Applies the settings that belong to one kit class. Each branch tests both the object's type and
// the described name, so a program class derived from a kit class is skipped here and left to its
// own initialiser. It must follow SetUpView, since several branches read the enabled state and
// glue back from the view.
void InitialiseKitClass(const ViewDescription& d, CView* view, PAFactory* factory)
{
    const std::string& c = d.className;
    if (auto* text = dynamic_cast<CText*>(view); text && c == "CText") {
        text->SetOpaque(d.opaque);
        text->SetFixedSize(d.align);
        // The place is applied again once the sizing mode is set, so a text with a non-zero align
        // ends up with the described rectangle.
        if (d.align != 0)
            text->SetFrame(Rect(d.place));
    } else if (auto* button = dynamic_cast<CButton*>(view); button && c == "CButton") {
        InitialiseButton(d, button);
    } else if (auto* rect = dynamic_cast<CRectangle*>(view); rect && c == "CRectangle") {
        rect->SetRounding(d.rounding[0], d.rounding[1], d.rounding[2]);
    } else if (auto* line = dynamic_cast<CLine*>(view); line && c == "CLine") {
        line->SetArrows(d.arrows[0], d.arrows[1]);
    } else if (auto* group = dynamic_cast<CRadioGroup*>(view); group && c == "CRadioGroup") {
        group->Initialize(1, group->IsEnabled(), group->GetGlue());
    } else if (auto* box = dynamic_cast<NCheckBox*>(view); box && c == "NCheckBox") {
        box->SetCheckCommand(d.checkCommand);
        box->SetUncheckCommand(d.uncheckCommand);
    } else if (auto* list = dynamic_cast<NListButton*>(view); list && c == "NListButton") {
        std::vector<CString> items;
        // Both ends are included: 100 to 102 loads three strings, with ids 100, 101 and 102. A
        // last id below the first gives an empty list.
        for (long id = d.itemsFirst; d.itemsLast >= d.itemsFirst && id <= d.itemsLast; ++id)
            items.emplace_back(id);
        list->SetItems(items, -1);
    } else if (auto* scroller = dynamic_cast<CScroller*>(view); scroller && c == "CScroller") {
        if (d.hasScroll) {
            scroller->ScrollTo(CPoint(d.scrolledTo[0], d.scrolledTo[1]));
            scroller->SetVirtualSize(d.scrolledArea[0], d.scrolledArea[1]);
            scroller->SetScrollBars(d.scrollBars[0] != 0, d.scrollBars[1] != 0, static_cast<short>(d.scrollBars[2]),
                                    d.scrollBars[3], d.scrollBars[4], scroller->IsEnabled(), scroller->GetGlue());
        }
        if (d.hasVerticalSteps)
            scroller->SetVScrollSteps(d.verticalSteps[0], d.verticalSteps[1]);
    } else if (auto* edit = dynamic_cast<CNativeTextEdit*>(view); edit && (c == "NTextEdit" || c == "NScrollText")) {
        const bool scrolled = c == "NScrollText";
        // Without described text settings the two edit classes differ: NTextEdit gets attributes
        // 4234 and a limit of 24, NScrollText gets 30 and 1000. Both take a margin of 1000.
        const long attributes = d.hasTextEdit ? d.textAttributes : (scrolled ? 30 : 4234);
        const float margin = d.hasTextEdit ? d.textMargin : 1000;
        const long limit = d.hasTextEdit ? d.textLimit : (scrolled ? 1000 : 24);
        // The title, enabled state and glue are the view's own current values handed back, because
        // SetUp takes them together with the text settings and would otherwise need them described
        // twice.
        edit->SetUp(WindowTextAttributes(view, attributes), margin, limit, edit->GetTitle(), 0, edit->IsEnabled(),
                    edit->GetGlue());
        if (auto* scroll = dynamic_cast<NScrollText*>(view)) {
            // The four steps run horizontal pair first, then vertical pair; with none described
            // they are 1 and 10, then 10 and 50.
            const float* s = d.hasBarSteps ? d.barSteps : nullptr;
            scroll->SetHorizontalSteps(s ? s[0] : 1, s ? s[1] : 10);
            scroll->SetVerticalSteps(s ? s[2] : 10, s ? s[3] : 50);
        }
    } else if (auto* bar = dynamic_cast<CStatusBar*>(view); bar && c == "CStatusBar") {
        bar->SetAppearance(d.appearance[0], d.appearance[1], d.appearance[2], d.appearance[3], nullptr, 0x0AC0C0C0,
                           0x0BFFFFFF, 0x09808080);
        for (const ViewDescription::Field& f : d.fields) {
            // Fields name their views by id, so those views must have been created before the
            // status bar is initialised.
            auto* fieldView = dynamic_cast<CView*>(factory->FindCreatedObject(f.view));
            if (fieldView)  // a field whose view was not made is left out
                bar->AddField(f.index, fieldView, f.width, f.flag);
        }
    }
}

// Whether an object is of the class library's class that a description names (or of a class over it).
bool IsOfKitClass(const std::string& c, const CView* v)
{
    if (c == "CText")
        return dynamic_cast<const CText*>(v);
    if (c == "NButton")
        return dynamic_cast<const NButton*>(v);
    if (c == "CButton")
        return dynamic_cast<const CButton*>(v);
    if (c == "CPicture")
        return dynamic_cast<const CPicture*>(v);
    if (c == "CRectangle")
        return dynamic_cast<const CRectangle*>(v);
    if (c == "CSubview")
        return dynamic_cast<const CSubview*>(v);
    if (c == "CLine")
        return dynamic_cast<const CLine*>(v);
    if (c == "NRadioButton")
        return dynamic_cast<const NRadioButton*>(v);
    if (c == "CRadioGroup")
        return dynamic_cast<const CRadioGroup*>(v);
    if (c == "NCheckBox")
        return dynamic_cast<const NCheckBox*>(v);
    if (c == "NGroupBox")
        return dynamic_cast<const NGroupBox*>(v);
    if (c == "NListButton")
        return dynamic_cast<const NListButton*>(v);
    if (c == "NTextEdit" || c == "NScrollText")
        return dynamic_cast<const CNativeTextEdit*>(v);
    if (c == "CScroller")
        return dynamic_cast<const CScroller*>(v);
    if (c == "CCircle")
        return dynamic_cast<const CCircle*>(v);
    if (c == "CStatusBar")
        return dynamic_cast<const CStatusBar*>(v);
    return true;  // the task window: any window
}

// Finds the description of whatever the factory is making at this moment. The answer depends on
// the factory's current id and layer, so it is meaningful only inside a creator or initialiser
// call, and it is null when the catalogue has no such pair.
const ViewDescription* Building(PAFactory* factory)
{
    if (!factory)
        return nullptr;
    return LayoutCatalogue::Get().Find(factory->GetBuildingId(), factory->GetCurrentLayer());
}

}  // namespace

// Registering a name again replaces the earlier pair. The name passes through LayoutClassName
// first, and HasLayoutClass does the same for its lookup.
void RegisterLayoutClass(const std::string& className, LayoutClassCreator creator, LayoutClassInitialiser initialiser)
{
    ProgramClasses()[LayoutClassName(className)] = ProgramClass{creator, initialiser};
}

void ResetLayoutClassesForTests() { ProgramClasses().clear(); }

bool HasLayoutClass(const std::string& className)
{
    return KitClasses().count(className) || ProgramClasses().count(LayoutClassName(className));
}

bool IsKitLayoutClass(const std::string& className) { return KitClasses().count(className) != 0; }

LayoutCatalogue& LayoutCatalogue::Get()
{
    static LayoutCatalogue catalogue;
    return catalogue;
}

// Parses the whole table before storing anything, so a table with an error adds no rows. Room at
// least doubles when it must grow: with 90 rows in a capacity of 100, a table of 20 reserves 200
// rather than 110.
bool LayoutCatalogue::Add(std::string_view text, int unit, long layer, std::string* error)
{
    std::vector<ViewDescription> rows;
    if (!ParseLayoutTable(text, unit, layer, &rows, error))
        return false;
    // Grown at most once per table: each growth is fresh memory the start touches again.
    if (rows_.capacity() < rows_.size() + rows.size())
        rows_.reserve(std::max(rows_.size() + rows.size(), 2 * rows_.capacity()));
    for (ViewDescription& d : rows)
        Add(std::move(d));
    return true;
}

void LayoutCatalogue::Add(ViewDescription d)
{
    // The row's future position is recorded before the push, when size() still equals it. An id
    // and layer already present keep their entry, so Find returns the first description while the
    // duplicate stays in rows_ for Register to report. Positions are stored instead of pointers
    // because growth moves the rows.
    index_.emplace(std::make_pair(d.id, d.layer), rows_.size());
    rows_.push_back(std::move(d));
}

// Works in two passes: the first fetches the five texts and counts their lines, the second parses
// them. A completed load makes later calls return at once; a failed one leaves loaded_ false, and
// tables added before the failure remain.
bool LayoutCatalogue::Load(std::string* error)
{
    if (loaded_)
        return true;
    // These only view the bytes, so the resource data has to stay alive until the second loop has
    // parsed it.
    std::string_view texts[5];
    std::size_t lines = 0;
    for (int unit = 1; unit <= 5; ++unit) {
        const std::string name = "layout-unit" + std::to_string(unit) + ".tsv";
        texts[unit - 1] = resources::File(name);
        // The extra one covers a last line without a newline. An overestimate costs only spare
        // room.
        lines += std::size_t(std::count(texts[unit - 1].begin(), texts[unit - 1].end(), '\n')) + 1;
    }
    // Room for the five units and the default set made from them, so that neither moves the rows.
    rows_.reserve(rows_.size() + 2 * lines);
    for (int unit = 1; unit <= 5; ++unit) {
        if (texts[unit - 1].empty()) {
            if (error)
                *error = "the layout table layout-unit" + std::to_string(unit) + ".tsv is missing";
            return false;
        }
        if (!Add(texts[unit - 1], unit, 1146, error))
            return false;
    }
    loaded_ = true;
    return true;
}

// The pointer leads into rows_, so it must not be kept across an Add that grows the list or across
// Reset.
const ViewDescription* LayoutCatalogue::Find(long id, long layer) const
{
    auto it = index_.find(std::make_pair(id, layer));
    return it == index_.end() ? nullptr : &rows_[it->second];
}

// Tells the factory of each description in the layer, in table order, all with the same two
// callbacks. Later duplicates of an id are not registered; a message for each is returned so that
// the caller decides how to report it.
std::vector<std::string> LayoutCatalogue::Register(PAFactory* factory, long layer) const
{
    std::vector<std::string> dropped;
    std::set<long> seen;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const ViewDescription& d = rows_[i];
        if (d.layer != layer)
            continue;
        if (!seen.insert(d.id).second) {
            const ViewDescription& first = *Find(d.id, layer);
            dropped.push_back("view " + std::to_string(d.id) + " of layer " + std::to_string(layer) +
                              " is described twice (unit " + std::to_string(d.unit) + ", line " +
                              std::to_string(d.line) + "); the first, unit " + std::to_string(first.unit) +
                              ", line " + std::to_string(first.line) + ", is kept");
            continue;
        }
        ViewRegistration(factory, d.id, d.classId, d.kind, &LayoutCreator, &LayoutInitialiser, d.parentId, d.layer,
                         d.withParent, d.childCount, d.childIndex);
    }
    return dropped;
}

// Lists, for each class name with neither kit support nor a registration, the ids in the layer
// that use it.
std::map<std::string, std::vector<long>> LayoutCatalogue::Waiting(long layer) const
{
    std::map<std::string, std::vector<long>> waiting;
    for (const ViewDescription& d : rows_)
        if (d.layer == layer && !HasLayoutClass(d.className))
            waiting[d.className].push_back(d.id);
    return waiting;
}

// Claims are dropped along with the rows, so a factory can be registered again after a fresh Load.
// Registered classes and the record of told problems stay.
void LayoutCatalogue::Reset()
{
    rows_.clear();
    index_.clear();
    loaded_ = false;
    RegisteredFactories().clear();
}

// Returns true just once for a factory and layer, and the caller that gets true is the one to
// register. A null factory is refused.
bool ClaimLayoutRegistration(const PAFactory* factory, long layer)
{
    return factory && RegisteredFactories().insert(std::make_pair(factory, layer)).second;
}

void ReportLayoutProblem(const std::string& key, const std::string& message) { Report(key, message); }

void RegisterApplicationLayouts(PAFactory* factory)
{
    if (!ClaimLayoutRegistration(factory, 1146))
        return;
    LayoutCatalogue& catalogue = LayoutCatalogue::Get();
    std::string error;
    // A failed load is reported but doesn't end the registration: the rows that did get in are
    // still registered below.
    if (!catalogue.Load(&error))
        Report("load", error);
    for (const std::string& message : catalogue.Register(factory, 1146))
        Report(message, message);
}

void ForgetLayoutRegistrations(const PAFactory* factory)
{
    // Goes through all layers claimed by this factory. The iterator is taken from erase after a
    // removal, since the erased one can't be advanced.
    for (auto it = RegisteredFactories().begin(); it != RegisteredFactories().end();)
        it = it->first == factory ? RegisteredFactories().erase(it) : std::next(it);
}

// Called by the factory to make one object; null means that nothing was made here. A registered
// creator is tried before the kit, so the program can replace a kit class by registering its name.
CObjectRWC* LayoutCreator(PAFactory* factory, CObjectRWC* parent)
{
    const ViewDescription* d = Building(factory);
    if (!d || d->noCreator)
        return nullptr;
    // The attribute is set on NULL_WIN, for the toolkit as a whole. It has to come before the
    // return below, because the application's description produces no object.
    if (d->className == "CApplication" && d->hasToolkitAttribute)
        xvt_vobj_set_attr(NULL_WIN, d->toolkitAttribute[0], d->toolkitAttribute[1]);
    if (d->className == "CApplication" || d->className == "CTaskDoc" || d->className == "CTaskWin")
        return nullptr;  // these exist before the factory is asked
    CObjectRWC* enclosure = Enclosure(*d, parent);
    CObjectRWC* made = nullptr;
    auto program = ProgramClasses().find(d->className);
    if (program != ProgramClasses().end() && program->second.creator) {
        made = program->second.creator(*d, enclosure);
    } else if (IsKitLayoutClass(d->className)) {
        // The kit builds views only; a document or window under a kit name yields null without a
        // report.
        if (d->kind == ViewDescription::kView)
            made = CreateKitView(*d, dynamic_cast<CSubview*>(enclosure));
    } else {
        // The key holds the class and not the view, so ten views of one unknown class give one
        // message, which names the first of them.
        Report("class " + d->className, "the view class " + d->className + " is not built yet; view " +
                                            std::to_string(d->id) + " and the views of its class are left out");
        return nullptr;
    }
    if (made && gRecording)
        BuiltIds()[made] = d->id;
    return made;
}

// Sets up an object after its creation, from general to particular: environment, common view
// settings, key focus, kit settings, then the program's initialiser, which can therefore override
// what came before it. Only the picture frame and brush background follow it.
void LayoutInitialiser(PAFactory* factory, CObjectRWC* object, long)
{
    const ViewDescription* d = Building(factory);
    if (!d || !object || d->noInitialiser)
        return;
    if (d->kind == ViewDescription::kDocument || d->kind == ViewDescription::kApplication)
        return;  // documents and the application take no settings
    auto* view = dynamic_cast<CView*>(object);
    if (!view)
        return;
    if (d->kind == ViewDescription::kWindow && !dynamic_cast<CWindow*>(view))
        return;
    if (IsKitLayoutClass(d->className) && !IsOfKitClass(d->className, view))
        return;  // an object of another class is left as it is
    ApplyEnvironment(*d, view);
    // A title id of zero stands for no title and gives an empty string instead of a resource
    // lookup.
    SetUpView(view, d->titleId ? CString(d->titleId) : CString(""), d->command, d->secondCommand, d->enabled,
              d->visible, d->activate, d->glue, d->sizable, d->draggable);
    // Only views described as hidden get a toggle, and only when the factory is an AppViewFactory.
    if (!d->visible)
        if (auto* app = dynamic_cast<AppViewFactory*>(factory))
            app->MakeVisibilityToggle(view);
    if (d->keyFocus)
        if (auto* sub = dynamic_cast<CSubview*>(view))
            if (auto* focus = dynamic_cast<CView*>(factory->FindCreatedObject(d->keyFocus)))
                sub->SetKeyFocus(focus);
    InitialiseKitClass(*d, view, factory);
    auto program = ProgramClasses().find(d->className);
    if (program != ProgramClasses().end() && program->second.initialiser)
        program->second.initialiser(*d, object, factory);
    // A picture is created from a position alone, so a described frame is applied here, after the
    // other settings.
    if (d->className == "CPicture" && d->hasFrame)
        view->SetFrame(Rect(d->frame));
    // A negative value means that no background is described, which leaves zero usable as a real
    // one.
    if (auto* window = dynamic_cast<CWindow*>(view); window && d->brushBackground >= 0)
        window->SetBrushBackground(d->brushBackground);
}

CPicture* MakeLayoutPicture(CSubview* enclosure, const CPoint& at, long pictureId)
{
    // The picture holds the resource's shared image (pictures never change their image), so that
    // building many views does not copy the same pixels once per view.
    auto* picture = new CPicture(enclosure, at, CImage());
    picture->SetImage(new CImage(pictureId));
    NotePicture(picture, pictureId);
    return picture;
}

// An empty report brings back the default of writing to stderr.
void SetLayoutReport(LayoutReport report) { Reporter() = std::move(report); }

void ResetLayoutReports() { Reported().clear(); }

// Gives 0 for an object that was not recorded, including one built before recording was switched
// on.
long LayoutIdOf(const CObjectRWC* object)
{
    auto it = BuiltIds().find(object);
    return it == BuiltIds().end() ? 0 : it->second;
}

// Lets code that makes objects outside LayoutCreator enter them under a layout id; an address
// already present gets the new id.
void NoteLayoutObject(const CObjectRWC* object, long id)
{
    if (gRecording)
        BuiltIds()[object] = id;
}

long LayoutPictureOf(const CObjectRWC* picture)
{
    auto it = PictureIds().find(picture);
    return it == PictureIds().end() ? 0 : it->second;
}

// Must be switched on before the views are built, as existing objects are not added later.
// Switching off empties both maps, so addresses of destroyed objects don't carry over into the
// next recording.
void SetLayoutObjectRecording(bool on)
{
    gRecording = on;
    if (!on) {
        BuiltIds().clear();
        PictureIds().clear();
    }
}

