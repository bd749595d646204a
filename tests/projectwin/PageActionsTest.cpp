// The undoable page actions as a user reaches them in a project window: each kind is made from its
// menu item (or, for the tools' actions, the way the tool makes it), then undone and redone through
// the Edit menu while other objects are selected; a kind made with nothing selected, or whose Do
// fails, leaves no step in the history.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>

#include <Qt>

#include "ProjectWindowFixture.h"
#include "app/AlignRects.h"
#include "document/RenderServices.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/Picture.h"
#include "graphics/objects/BezierPath.h"
#include "graphics/objects/LayeredImageObject.h"
#include "graphics/render/PageTileCache.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "projectwin/PageActions.h"

using namespace pwtest;

namespace {

// The codes observers hear, with the count of code 3.
struct Codes : ProjectObserver {
    std::vector<long> heard;
    void Notify(long code, void* data) override
    {
        heard.push_back(code == 3 && data ? 30 + *static_cast<int32_t*>(data) : code);
    }
};

class PageActionsTest : public ProjectWindowTest {
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        services_.InstallRenderServices();
        InstallAlignRects();
        doc_ = NewProject(1);
        ASSERT_NE(doc_, nullptr);
        // Five photos 20 mm square, at different heights so that alignment moves them.
        for (int i = 0; i < 5; ++i)
            objects_.push_back(Photo(i, RealRect(10 + 30 * i, 20 + 5 * i, 30 + 30 * i, 40 + 5 * i)));
        for (const GraphicObjectRef& o : objects_)
            doc_->GetModel()->GetObjectStorage()->AddChild(o);
        doc_->GetModel()->RebuildContentChain();
    }
    void TearDown() override
    {
        GetProjectToolSlots().runAlignDialog = nullptr;
        GetProjectToolSlots().applyPlacementMode = nullptr;
        GetProjectClipboardSlots().copySelection = nullptr;
        SetAlignRectangles(nullptr);
        objects_.clear();
        ProjectWindowTest::TearDown();
        services_.RemoveRenderServices();
    }

    GraphicObjectRef Photo(int n, const RealRect& frame)
    {
        const std::string name = File(("p" + std::to_string(n) + ".fpx").c_str());
        const FicNom ref(NFSName(name.c_str()), FileTypePtr::ConstructFromCode(0x46506978u));  // "FPix"
        {
            uint32_t pixel = 0;
            auto* b = reinterpret_cast<uint8_t*>(&pixel);
            b[1] = uint8_t(40 + 40 * n);
            b[2] = uint8_t(200 - 30 * n);
            b[3] = uint8_t(60 + 30 * n);
            auto* v = new FPXImageView(ref, 40, 40, 2.0f, 0, 0xFFFFFF00u, 0, 0, 0);
            std::vector<uint32_t> px(40 * 40, pixel);
            EXPECT_EQ(v->Image()->WriteRectangle(0, 0, 39, 39, reinterpret_cast<uint8_t*>(px.data()), -1, 0), 0);
            v->Close();
            delete v;
        }
        TImagePicture* picture = services_.service->OpenImage(ref, nullptr, nullptr, nullptr, false, false);
        EXPECT_NE(picture, nullptr);
        GraphicObjectRef o(2);
        o->SetFrame(frame, RealTransform());
        if (picture)
            static_cast<LayeredImageObject*>(o.Get())->SetPicture(picture, nullptr, false);
        return o;
    }

    QPoint At(double x, double y) const
    {
        ProjectWorkArea* area = doc_->GetProjectWindow()->GetWorkArea();
        const CPoint v = area->DocToViewPoint(CPoint(float(x), float(y)));
        const CRect f = area->GetGlobalFrame();
        return QPoint(int(std::lround(f.left + v.x)), int(std::lround(f.top + v.y)));
    }
    // Selects the given objects (numbers 0 to 4) by clicks, shift-clicks after the first.
    void Select(std::initializer_list<int> which)
    {
        bool first = true;
        for (int i : which) {
            const RealRect b = objects_[std::size_t(i)]->GetBounds();
            const QPoint p = At((b.left + b.right) / 2, (b.top + b.bottom) / 2);
            xvt_test::MouseDown(Native(doc_), p.x(), p.y(), 0, !first);
            xvt_test::MouseUp(Native(doc_), p.x(), p.y(), 0, !first);
            first = false;
            Settle();
        }
        if (which.size() == 0) {
            doc_->DeselectAll();
            Settle();
        }
    }
    void Settle()
    {
        xvt_test::Settle();
        app_->ProcessQueuedMessages();
        xvt_test::Settle();
    }
    std::string Selected() const
    {
        std::string s;
        for (const GraphicObjectRef& o : objects_)
            s += o->Selected() ? '1' : '0';
        return s;
    }
    // The page: each object in page order by number (or "c" for any other), its bounds to 0.01 mm,
    // feathering and whether it has a shadow.
    std::string Page() const
    {
        std::ostringstream out;
        for (const GraphicObjectRef& o : doc_->GetObjectList()) {
            std::string id = "c";
            for (std::size_t i = 0; i < objects_.size(); ++i)
                if (o == objects_[i])
                    id = std::to_string(i + 1);
            const RealRect b = o->GetBounds();
            out << id << "(" << std::lround(b.left * 100) << "," << std::lround(b.top * 100) << ","
                << std::lround(b.right * 100) << "," << std::lround(b.bottom * 100) << " f" << o->Feather()
                << (o->Shadow().IsSet() ? " s" : "") << ") ";
        }
        return out.str();
    }
    std::string UndoText() { return MenuText(Title(doc_, 32026)); }

    project_render::RenderServices services_;
    TVarnekDoc* doc_ = nullptr;
    std::vector<GraphicObjectRef> objects_;
};

ShadowSpec SomeShadow()
{
    ShadowSpec s;
    s.opacity = 2048;
    s.softness = 1000;
    s.offset = RealPoint{2, 2};
    return s;
}

// Each kind of action: how the user makes it (a menu item, or the tool's way for the kinds that no
// menu offers) and its undo name.
struct Kind {
    const char* undo;
    MENU_TAG command;  // 0: made by the maker below
    std::function<void(TVarnekDoc*)> make;
};

}  // namespace

TEST_F(PageActionsTest, EveryKindWorksOnItsCapturedObjectsThroughUndoAndRedo)
{
    // The clipboard takes every copy; the dialog answers "left edges"; the positioning tool applies
    // its flip about the selection's centre.
    int copies = 0;
    GetProjectClipboardSlots().copySelection = [&](TVarnekDoc*, TVarnekWin*, ProjectWorkArea*) {
        ++copies;
        return true;
    };
    GetProjectToolSlots().runAlignDialog = [](TVarnekDoc*) { return uint16_t(1); };
    GetProjectToolSlots().applyPlacementMode = [](TVarnekWin* w, int mode) {
        TVarnekDoc* d = w->GetProjectDocument();
        // As the tool: no flip without objects (a placement made then would be a step of its own).
        if (d->SelectionCount() == 0)
            return;
        const RealRect b = d->GetSelection()->GetBounds();
        const double cx = (b.left + b.right) / 2;
        const RealTransform flip = RealTransform::Translation(cx, 0)
                                       .Compose(RealTransform::Affine(-1, 0, 0, 1, 0, 0))
                                       .Compose(RealTransform::Translation(-cx, 0));
        new PlacementAction(d, flip, false, mode == 0 ? 17064 : 17066);
    };
    const Kind kinds[] = {
        {"Delete", 32030, {}},
        {"Cut", 32027, {}},
        {"Move To Front", 7528, {}},
        {"Send To Back", 7527, {}},
        {"Duplicate", 173, {}},
        {"Alignment", 7533, {}},
        {"Horizontal Flip", 215, {}},
        {"Shadow", 0, [](TVarnekDoc* d) { new SetShadowAction(d, SomeShadow()); }},
        {"Edge feathering", 0, [](TVarnekDoc* d) { new SetFeatheringAction(d, 35); }},
    };
    std::string previous = "Redo ";
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.undo);
        const auto make = [&] {
            if (k.command)
                Choose(doc_, k.command);
            else {
                k.make(doc_);
                Settle();
            }
        };
        // Nothing selected: the item is off, and the command (or the tool's action) records nothing.
        Select({});
        const std::string empty = Page();
        if (k.command) {
            doc_->GetProjectWindow()->UpdateMenus(doc_->GetProjectWindow()->GetMenuBar());
            EXPECT_FALSE(Enabled(doc_, k.command));
            doc_->GetProjectWindow()->DoMenuCommand(k.command, 0, 0);
            Settle();
        } else {
            make();
        }
        EXPECT_EQ(Page(), empty);
        EXPECT_FALSE(doc_->CanUndo());
        EXPECT_EQ(MenuText(Title(doc_, 172)), previous);  // a recorded step would have dropped it

        // The second and fourth object; Do changes the page.
        Select({1, 3});
        const std::string before = Page();
        make();
        const std::string after = Page();
        const std::vector<GraphicObjectRef> done = doc_->GetObjectList();
        EXPECT_NE(after, before);
        EXPECT_EQ(UndoText(), std::string("Undo ") + k.undo);

        // Others selected before the undo: the captured two come back as they were, selected.
        Select({4});
        Choose(doc_, 32026);
        EXPECT_EQ(Page(), before);
        EXPECT_EQ(Selected(), "01010");
        EXPECT_EQ(MenuText(Title(doc_, 172)), std::string("Redo ") + k.undo);

        // Redo, again after another selection: the same objects (duplicate's very copies) as after Do.
        Select({0});
        Choose(doc_, 172);
        EXPECT_EQ(Page(), after);
        EXPECT_TRUE(doc_->GetObjectList() == done);
        // Undone again, for the next kind.
        Choose(doc_, 32026);
        EXPECT_EQ(Page(), before);
        previous = std::string("Redo ") + k.undo;
    }
    EXPECT_EQ(copies, 2);  // the cut and its redo
}

// A Do that fails leaves the page as it was and no step in the history.
TEST_F(PageActionsTest, AFailedDoRecordsNothing)
{
    bool clipboardTakes = false;
    GetProjectClipboardSlots().copySelection = [&](TVarnekDoc*, TVarnekWin*, ProjectWorkArea*) {
        return clipboardTakes;
    };
    uint16_t answer = 0;
    GetProjectToolSlots().runAlignDialog = [&](TVarnekDoc*) { return answer; };
    const struct {
        const char* what;
        std::function<void()> make;
    } rows[] = {
        // The clipboard did not take the copy: the objects stay on the page.
        {"cut refused", [&] { Choose(doc_, 32027); }},
        // The Alignment dialog was cancelled.
        {"alignment cancelled", [&] { Choose(doc_, 7533); }},
        // A transform without an inverse could not be undone: it is not applied.
        {"singular placement", [&] { new PlacementAction(doc_, RealTransform::Affine(0, 0, 0, 0, 5, 5), false, 17002); }},
        {"projective placement without inverse",
         [&] {
             RealTransform t;
             t.px = 1;  // the first column and the last row alike
             t.m00 = 1;
             t.tx = 1;
             t.m01 = 0;
             t.py = 0;
             new PlacementAction(doc_, t, false, 17002);
         }},
        // Alignment of a single object.
        {"alignment of one", [&] {
             Select({2});
             answer = 1;
             new AlignAction(doc_);
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Select({1, 3});
        const std::string before = Page();
        r.make();
        Settle();
        EXPECT_EQ(Page(), before);
        EXPECT_FALSE(doc_->CanUndo());
        EXPECT_EQ(UndoText(), "Undo ");
    }
    EXPECT_FALSE(PlacementAction::HasInverse(RealTransform::Affine(1, 2, 2, 4, 0, 0)));
    EXPECT_TRUE(PlacementAction::HasInverse(RealTransform::Affine(0, -1, 1, 0, 3, 4)));
    // The clipboard takes it now: the same command cuts.
    clipboardTakes = true;
    Select({1, 3});
    Choose(doc_, 32027);
    EXPECT_EQ(doc_->GetObjectList().size(), 3u);
    EXPECT_EQ(UndoText(), "Undo Cut");
}

// A placement made with nothing selected is a step all the same: it is recorded under its name,
// and its undo and redo change nothing on the page.
TEST_F(PageActionsTest, APlacementWithNothingSelectedIsRecordedAndChangesNothing)
{
    Select({});
    const std::string before = Page();
    new PlacementAction(doc_, RealTransform::Translation(5, 0), false, 17002);
    Settle();
    EXPECT_EQ(Page(), before);
    EXPECT_EQ(UndoText(), "Undo Move");
    Choose(doc_, 32026);
    EXPECT_EQ(Page(), before);
    EXPECT_EQ(Selected(), "00000");
    EXPECT_EQ(MenuText(Title(doc_, 172)), "Redo Move");
    Choose(doc_, 172);
    EXPECT_EQ(Page(), before);
    EXPECT_EQ(UndoText(), "Undo Move");
}

// Undo of a feathering change gives each object exactly its stored value back, also one that is
// not a whole percentage; observers hear code 5 with the selection's percentage after each step.
TEST_F(PageActionsTest, FeatheringUndoRestoresTheExactValues)
{
    struct Heard : ProjectObserver {
        std::vector<int> fives, fours;
        void Notify(long code, void* data) override
        {
            if (code == 5)
                fives.push_back(data ? *static_cast<int16_t*>(data) : -100);
            if (code == 4)
                fours.push_back(data ? *static_cast<int16_t*>(data) : -100);
        }
    } heard;
    doc_->AddObserver(&heard);
    objects_[1]->SetFeather(1000);  // 24.4 %
    objects_[3]->SetFeather(2458);  // 60 %
    Select({1, 3});
    new SetFeatheringAction(doc_, 35);
    Settle();
    EXPECT_EQ(objects_[1]->Feather(), 35 * 4096 / 100);
    EXPECT_EQ(objects_[3]->Feather(), 35 * 4096 / 100);
    // A photo without a cutout stays within its frame, its edge softened (it once lost its mask and
    // covered the whole plane).
    const RealRect soft = objects_[1]->GetBounds();
    EXPECT_GT(soft.left, 35);
    EXPECT_LT(soft.right, 65);
    for (int round = 0; round < 3; ++round) {
        Choose(doc_, 32026);
        EXPECT_EQ(objects_[1]->Feather(), 1000);
        EXPECT_EQ(objects_[3]->Feather(), 2458);
        Choose(doc_, 172);
        EXPECT_EQ(objects_[1]->Feather(), 1433);
    }
    EXPECT_EQ(heard.fives, (std::vector<int>{35, -1, 35, -1, 35, -1, 35}));
    // The opacity's code 4 carries the selection's opacity the same way.
    doc_->SetSelectionOpacity(40);
    objects_[1]->SetOpacity(100);
    doc_->SetSelectionOpacityValues({4096, 2048});
    EXPECT_EQ(heard.fours, (std::vector<int>{40, -1}));
    doc_->RemoveObserver(&heard);
}

// Two objects with different shadows get the same one; undo gives each its own back, and Shadow
// Reset is undone and redone under its own name.
TEST_F(PageActionsTest, ShadowUndoGivesEachObjectItsOwnShadow)
{
    ShadowSpec other = SomeShadow();
    other.offset = RealPoint{-3, 1};
    objects_[3]->SetShadow(other);
    Select({1, 3});
    new SetShadowAction(doc_, SomeShadow());
    Settle();
    EXPECT_EQ(objects_[1]->GetShadow(), SomeShadow());
    EXPECT_EQ(objects_[3]->GetShadow(), SomeShadow());
    // The shadow lies under the photo, offset by 2 mm (not over the whole plane).
    const RealRect shaded = objects_[1]->GetBounds();
    EXPECT_NEAR(shaded.left, 40, 0.5);  // the photo itself
    EXPECT_NEAR(shaded.right, 62, 2.5);  // softened
    Choose(doc_, 32026);
    EXPECT_FALSE(objects_[1]->GetShadow().IsSet());
    EXPECT_EQ(objects_[3]->GetShadow(), other);

    Codes codes;
    doc_->AddObserver(&codes);
    new ShadowResetAction(doc_);
    Settle();
    doc_->RemoveObserver(&codes);
    // Only the old area is redrawn: the reset shadow made it no larger.
    EXPECT_EQ(codes.heard, (std::vector<long>{2, 1}));
    EXPECT_FALSE(objects_[3]->GetShadow().IsSet());
    EXPECT_EQ(UndoText(), "Undo Shadow Reset");
    Choose(doc_, 32026);
    EXPECT_EQ(objects_[3]->GetShadow(), other);
    Choose(doc_, 172);
    EXPECT_FALSE(objects_[3]->GetShadow().IsSet());
}

// Align three objects, undo: each returns to its whole former placement; redo aligns them again
// without asking.
TEST_F(PageActionsTest, AlignmentUndoRestoresWholePlacementsAndRedoDoesNotAsk)
{
    int asked = 0;
    GetProjectToolSlots().runAlignDialog = [&](TVarnekDoc*) {
        ++asked;
        return uint16_t(3 | 256);  // centres in x, top edges
    };
    // One of them turned and scaled, so that a restore of offsets only would show.
    objects_[2]->TransformInPage(RealTransform::Affine(0, -1.5, 1.5, 0, 120, -40), false);
    std::vector<RealTransform> placed;
    for (int i : {0, 2, 4})
        placed.push_back(objects_[std::size_t(i)]->CutoutTransform());
    Select({0, 2, 4});
    Codes codes;
    doc_->AddObserver(&codes);
    Choose(doc_, 7533);
    doc_->RemoveObserver(&codes);
    ASSERT_EQ(asked, 1);
    // The area before and after the change, then the selection (30 + its count).
    EXPECT_EQ(codes.heard, (std::vector<long>{2, 1, 2, 1, 33}));
    const RealRect a = objects_[0]->GetBounds(), c = objects_[4]->GetBounds();
    EXPECT_NEAR((a.left + a.right) / 2, (c.left + c.right) / 2, 1e-9);
    EXPECT_NEAR(a.top, c.top, 1e-9);
    Choose(doc_, 32026);
    for (std::size_t k = 0; k < 3; ++k) {
        const RealTransform& t = objects_[k * 2]->CutoutTransform();
        for (auto [x, y] : {std::pair{t.m00, placed[k].m00}, {t.m01, placed[k].m01}, {t.tx, placed[k].tx},
                            {t.ty, placed[k].ty}, {t.m10, placed[k].m10}, {t.m11, placed[k].m11}})
            EXPECT_NEAR(x, y, 1e-9) << k;
    }
    Choose(doc_, 172);
    EXPECT_EQ(asked, 1);
    EXPECT_NEAR(objects_[0]->GetBounds().top, objects_[4]->GetBounds().top, 1e-9);
}

// Duplicating copies the selection, offset right and down, as new objects at the end of the page
// order; duplicating again copies the copies.
TEST_F(PageActionsTest, DuplicateAddsOffsetCopiesAtTheEnd)
{
    Select({1, 3});
    Choose(doc_, 173);
    const std::vector<GraphicObjectRef> page = doc_->GetObjectList();
    ASSERT_EQ(page.size(), 7u);
    const double step = 16 / double(doc_->GetProjectWindow()->GetWorkArea()->GetZoom());
    for (std::size_t k = 0; k < 2; ++k) {
        const RealRect s = objects_[1 + 2 * k]->GetBounds(), c = page[5 + k]->GetBounds();
        EXPECT_NEAR(c.left - s.left, step, 1e-4);
        EXPECT_NEAR(c.top - s.top, step, 1e-4);
        EXPECT_TRUE(page[5 + k]->Selected());
    }
    EXPECT_EQ(Selected(), "00000");
    // Undo takes the copies off (the selection empty), then selects the sources again.
    Codes codes;
    doc_->AddObserver(&codes);
    Choose(doc_, 32026);
    doc_->RemoveObserver(&codes);
    EXPECT_EQ(codes.heard, (std::vector<long>{2, 1, 30, 32}));
    EXPECT_EQ(doc_->GetObjectList().size(), 5u);
    EXPECT_EQ(Selected(), "01010");
    doc_->GetProjectWindow()->UpdateMenus(doc_->GetProjectWindow()->GetMenuBar());
    Choose(doc_, 172);
    EXPECT_TRUE(doc_->GetObjectList() == page);
    Choose(doc_, 173);
    ASSERT_EQ(doc_->GetObjectList().size(), 9u);
    EXPECT_NEAR(doc_->GetObjectList()[7]->GetBounds().left - objects_[1]->GetBounds().left, 2 * step, 1e-4);
}

// A step that cannot be undone runs only after the project's question is answered with OK; a
// history that has to be dropped is announced.
TEST_F(PageActionsTest, HistoryMessagesAskAndWarn)
{
    struct Once : TCommand {
        Once(TUndoDoc* d, int* runs) : TCommand(d, RWCString("once"), 0, 1), runs_(runs) {}
        short Do() override { return short(++*runs_); }
        int* runs_;
    };
    int runs = 0;
    xvt_test::ClearShownDialogs();
    xvt_test::PushButton(1);  // Cancel
    new Once(doc_, &runs);
    Settle();
    EXPECT_EQ(runs, 0);
    ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u);
    EXPECT_EQ(xvt_test::ShownDialogs()[0].kind, "ask");
    EXPECT_EQ(xvt_test::ShownDialogs()[0].text, "This action can not be undone... Do you wish to proceed anyway ?");
    EXPECT_EQ(xvt_test::ShownDialogs()[0].buttons, (std::vector<std::string>{"OK", "Cancel"}));
    xvt_test::PushButton(0);  // OK
    new Once(doc_, &runs);
    Settle();
    EXPECT_EQ(runs, 1);

    Select({1});
    new SetFeatheringAction(doc_, 50);
    Settle();
    ASSERT_TRUE(doc_->CanUndo());
    xvt_test::ClearShownDialogs();
    doc_->ReduceHistory(0, 1);
    ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u);
    EXPECT_EQ(xvt_test::ShownDialogs()[0].kind, "warning");
    EXPECT_EQ(xvt_test::ShownDialogs()[0].text, "Undo / Redo operations couldn't be kept... Sorry !");
}

// What the page shows before and after aligning, spreading and shadowing, chosen from the menus
// (saved as pictures when TESSALY_SCREENSHOTS names a folder).
TEST_F(PageActionsTest, ThePageShowsAlignmentSpreadAndShadow)
{
    uint16_t mode = 0;
    GetProjectToolSlots().runAlignDialog = [&](TVarnekDoc*) { return mode; };
    // Uneven gaps and heights.
    objects_[1]->TransformInPage(RealTransform::Translation(-12, 30), false);
    objects_[3]->TransformInPage(RealTransform::Translation(8, 60), false);
    xvt_dwin_invalidate_rect(Native(doc_), nullptr);
    const auto save = [&](const char* name) {
        const QImage shown = WorkAreaImage(doc_);
        if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
            shown.save(QString::fromStdString(std::string(out) + "/" + name));
        return shown;
    };
    const QImage before = save("page-before.png");
    Select({0, 1, 2, 3, 4});
    mode = 768;  // centres in y
    Choose(doc_, 7533);
    const QImage aligned = save("page-aligned.png");
    for (const GraphicObjectRef& o : objects_) {
        const RealRect b = o->GetBounds();
        EXPECT_NEAR((b.top + b.bottom) / 2, (objects_[0]->GetBounds().top + objects_[0]->GetBounds().bottom) / 2, 1e-6);
    }
    mode = 5;  // equal gaps in x
    Choose(doc_, 7533);
    const QImage spread = save("page-spread.png");
    const double gap = objects_[1]->GetBounds().left - objects_[0]->GetBounds().right;
    for (int i = 2; i < 5; ++i)
        EXPECT_NEAR(objects_[std::size_t(i)]->GetBounds().left - objects_[std::size_t(i - 1)]->GetBounds().right, gap, 1e-6);
    new SetShadowAction(doc_, SomeShadow());
    Settle();
    const QImage shadowed = save("page-shadow.png");
    EXPECT_NE(before, aligned);
    EXPECT_NE(aligned, spread);
    EXPECT_NE(spread, shadowed);
    // Undone three times, the page shows as before.
    for (int i = 0; i < 3; ++i) {
        doc_->GetProjectWindow()->UpdateMenus(doc_->GetProjectWindow()->GetMenuBar());
        Choose(doc_, 32026);
    }
    Select({});
    EXPECT_EQ(save("page-undone.png"), before);
}

// Percentages and the stored edge feathering (4096 is 100 %): set values are limited, read values
// are rounded to the nearest percent, a step limits each object on its own.
TEST_F(PageActionsTest, FeatheringPercentagesAndSteps)
{
    Select({1});
    const struct {
        int percent;
        int16_t stored;
    } sets[] = {{50, 2048}, {33, 1351}, {-5, 0}, {120, 4096}, {0, 0}, {100, 4096}};
    for (const auto& s : sets) {
        doc_->SetSelectionFeather(s.percent);
        EXPECT_EQ(objects_[1]->Feather(), s.stored) << s.percent;
    }
    const struct {
        int16_t stored;
        int16_t percent;
    } reads[] = {{2048, 50}, {4095, 100}, {1, 0}, {20, 0}, {21, 1}};
    for (const auto& r : reads) {
        objects_[1]->SetFeather(r.stored);
        EXPECT_EQ(doc_->GetSelectionFeather(), r.percent) << r.stored;
    }
    Select({1, 3});
    doc_->SetSelectionFeatherValues({2048, 300});
    doc_->StepSelectionFeather(-10);
    EXPECT_EQ(objects_[1]->Feather(), 1639);
    EXPECT_EQ(objects_[3]->Feather(), 0);
    EXPECT_EQ(doc_->GetSelectionFeather(), -1);
    EXPECT_EQ(doc_->GetSelectionFeathers(), (std::vector<int16_t>{40, 0}));
    // Nothing selected: nothing to read or change.
    Select({});
    EXPECT_EQ(doc_->GetSelectionFeather(), -1);
    doc_->SetSelectionFeather(80);
    EXPECT_EQ(objects_[1]->Feather(), 1639);
}

// A cutout given to the selected photo narrows what it shows to the outline; removing it gives the
// photo its frame back. Observers hear the area before and after each change.
TEST_F(PageActionsTest, SelectionCutoutIsSetAndRemoved)
{
    Select({1});  // 40..60 x 25..45
    const RealRect whole = objects_[1]->GetBounds();
    ShapeRef rect(BezierPath::MakeRectangle(RealRect(45, 30, 55, 40)));
    ShapeRef cutout(new CutoutShape(*rect->AsBezierPath()));
    Codes codes;
    doc_->AddObserver(&codes);
    doc_->SetSelectionCutout(cutout);
    EXPECT_TRUE(objects_[1]->HasCutout());
    const RealRect cut = objects_[1]->GetBounds();
    EXPECT_NEAR(cut.left, 45, 0.5);
    EXPECT_NEAR(cut.right, 55, 0.5);
    EXPECT_TRUE(doc_->IsModified());
    doc_->RemoveSelectionCutout();
    doc_->RemoveObserver(&codes);
    EXPECT_FALSE(objects_[1]->HasCutout());
    EXPECT_EQ(codes.heard, (std::vector<long>{2, 1, 2, 1, 2, 1, 2, 1}));
    const RealRect back = objects_[1]->GetBounds();
    EXPECT_NEAR(back.left, whole.left, 0.5);
    EXPECT_NEAR(back.right, whole.right, 0.5);
}

// A selection made from the menu of a project window that is not the desktop's front window (a
// popup menu or another window took the front) still brings that window's menus up to date: after
// Select All the Alignment item is on.
TEST_F(PageActionsTest, MenusFollowACommandInAWindowThatIsNotInFront)
{
    GetProjectToolSlots().runAlignDialog = [](TVarnekDoc*) { return uint16_t(1); };
    TVarnekDoc* other = NewProject(2);
    ASSERT_NE(other, nullptr);
    Select({1});
    CGlobalClassLib::Get()->GetDesktop()->SetFrontWindow(other->GetProjectWindow());
    doc_->GetProjectWindow()->UpdateMenus(doc_->GetProjectWindow()->GetMenuBar());
    EXPECT_FALSE(Enabled(doc_, 7533));
    Choose(doc_, 32031);
    EXPECT_EQ(doc_->SelectionCount(), 5);
    EXPECT_TRUE(Enabled(doc_, 7533));
}

// The work area's tiles render in full where the page's objects are after each change, its undo and
// redo: a tile over the place they moved to, not one over the place they left.
TEST_F(PageActionsTest, TheTilesFollowTheObjectsThroughChangesUndoAndRedo)
{
    PageTileCache* tiles = doc_->GetProjectWindow()->GetWorkArea()->GetPageTiles();
    ASSERT_NE(tiles, nullptr);
    // The five photos lie within (10, 20)-(150, 60); moved by (30, 180) within (40, 200)-(180, 240).
    const CRect left(12, 22, 16, 26), reached(160, 205, 170, 215);
    const auto full = [&](const CRect& r) { return tiles->IsProgressive(CRect(), r) != 0; };
    EXPECT_TRUE(full(left));
    EXPECT_FALSE(full(reached));

    Select({0, 1, 2, 3, 4});
    new PlacementAction(doc_, RealTransform::Translation(30, 180), false, 17002);
    Settle();
    EXPECT_FALSE(full(left));
    EXPECT_TRUE(full(reached));
    Choose(doc_, 32026);
    EXPECT_TRUE(full(left));
    EXPECT_FALSE(full(reached));
    Choose(doc_, 172);
    EXPECT_FALSE(full(left));
    EXPECT_TRUE(full(reached));

    // Deleted: no tile holds an object; back with the undo.
    Choose(doc_, 32030);
    EXPECT_FALSE(full(left));
    EXPECT_FALSE(full(reached));
    Choose(doc_, 32026);
    EXPECT_TRUE(full(reached));

    // An object added to the page's storage directly counts too.
    EXPECT_FALSE(full(CRect(14, 102, 16, 104)));
    doc_->GetModel()->GetObjectStorage()->AddChild(Photo(5, RealRect(12, 100, 20, 110)));
    EXPECT_TRUE(full(CRect(14, 102, 16, 104)));
}
