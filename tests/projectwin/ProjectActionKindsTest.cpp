// The project window's attribute, correction, set-up and paste actions, run through the window's
// menus and keys as a user runs them: one table over the action kinds, then the cases of paste
// and drop, copy and cut, and the colour and opacity undo.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <Qt>

#include <cstring>
#include <memory>
#include <sstream>

#include "ProjectWindowFixture.h"
#include "foundation/ClipboardRegistry.h"
#include "document/RenderServices.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/Picture.h"
#include "engine/masks/AutoLevels.h"
#include "engine/render/FillCalque.h"
#include "engine/render/Layers.h"
#include "graphics/objects/LayeredImageObject.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "projectwin/ColorActions.h"
#include "projectwin/InsertObjectsAction.h"
#include "projectwin/ProjectActions.h"
#include "projectwin/ProjectClipboard.h"

using namespace pwtest;

namespace {

class ActionKindsTest : public ProjectWindowTest {
public:
    using ProjectWindowTest::Choose;
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        services_.InstallRenderServices();
        // As the application's start-up: the registry with the project objects' holder.
        registry_ = std::make_unique<ClipboardRegistry>(nullptr, nullptr);
        RegisterProjectObjectsHolder(registry_.get());
        doc_ = NewProject(1);
        ASSERT_NE(doc_, nullptr);
        // Photo, shape, photo, shape; 20 mm square, 10 mm apart.
        objects_.push_back(Photo(0, Frame(0)));
        objects_.push_back(Shape(Frame(1), 200, 40, 40));
        objects_.push_back(Photo(1, Frame(2)));
        objects_.push_back(Shape(Frame(3), 40, 40, 200));
        objects_[0]->SetOpacity(1000);
        objects_[1]->SetOpacity(2222);
        objects_[3]->SetOpacity(3001);
        for (const GraphicObjectRef& o : objects_)
            doc_->GetModel()->GetObjectStorage()->AddChild(o);
        doc_->GetModel()->RebuildContentChain();
        xvt_dwin_invalidate_rect(Native(doc_), nullptr);
        Settle();
    }
    void TearDown() override
    {
        InsertObjectsAction::SetProductNameQuery(nullptr);
        GetProjectClipboardSlots() = ProjectClipboardSlots{};
        GetProjectToolSlots().insertImages = nullptr;
        InsertObjectsAction::SetPageOpener(nullptr);
        objects_.clear();
        ProjectWindowTest::TearDown();
        registry_.reset();
        services_.RemoveRenderServices();
    }

    static RealRect Frame(int i) { return RealRect(10 + 30 * i, 20, 30 + 30 * i, 40); }

    // A photo with a gradient of one hue, so that its histograms have a spread to correct.
    GraphicObjectRef Photo(int n, const RealRect& frame)
    {
        const std::string name = File(("photo" + std::to_string(n) + ".fpx").c_str());
        const FicNom ref(NFSName(name.c_str()), FileTypePtr::ConstructFromCode(0x46506978u));  // "FPix"
        {
            auto* v = new FPXImageView(ref, 40, 40, 2.0f, 0, 0xFFFFFF00u, 0, 0, 0);
            EXPECT_EQ(v->errorNumber, 0u);
            std::vector<uint32_t> px(40 * 40);
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 40; ++x) {
                    auto* b = reinterpret_cast<uint8_t*>(&px[std::size_t(y * 40 + x)]);
                    b[1] = uint8_t(60 + 2 * x + 20 * n);
                    b[2] = uint8_t(80 + y);
                    b[3] = uint8_t(70 + x + y);
                }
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
    // A filled shape of a colour.
    static GraphicObjectRef Shape(const RealRect& frame, int16_t r, int16_t g, int16_t b)
    {
        GraphicObjectRef o(2);
        o->SetImageLayer(LayerRef::FromContent(new TFillCalque()));
        o->SetFrame(frame, RealTransform());
        ColorValue c;
        c.Set(r, g, b);
        static_cast<LayeredImageObject*>(o.Get())->SetColourSetting(c, 0);
        return o;
    }

    QPoint At(double x, double y) const
    {
        ProjectWorkArea* area = doc_->GetProjectWindow()->GetWorkArea();
        const CPoint v = area->DocToViewPoint(CPoint(float(x), float(y)));
        const CRect f = area->GetGlobalFrame();
        return QPoint(int(std::lround(f.left + v.x)), int(std::lround(f.top + v.y)));
    }
    void Click(double x, double y, bool shift = false)
    {
        const QPoint p = At(x, y);
        xvt_test::MouseDown(Native(doc_), p.x(), p.y(), 0, shift);
        xvt_test::MouseUp(Native(doc_), p.x(), p.y(), 0, shift);
        Settle();
    }
    // Clicks the listed objects (the first plain, the others with shift); none clicks the page's
    // empty part.
    void Select(std::initializer_list<int> which)
    {
        if (which.size() == 0) {
            Click(100, 100);
            return;
        }
        bool first = true;
        for (int i : which) {
            const RealRect f = Frame(i);
            Click((f.left + f.right) / 2, (f.top + f.bottom) / 2, !first);
            first = false;
        }
    }
    void Press(int qtKey, const std::string& text = {})
    {
        xvt_test::Key(Native(doc_), qtKey, text);
        Settle();
    }
    void Settle()
    {
        xvt_test::Settle();
        app_->ProcessQueuedMessages();
        xvt_test::Settle();
    }
    // A user can choose only what the menu offers.
    void ChooseIfEnabled(MENU_TAG tag)
    {
        if (Enabled(doc_, tag))
            Choose(doc_, tag);
    }
    std::string UndoTitle() { return MenuText(Title(doc_, 32026)); }
    // Which of the four objects are selected.
    std::string Selected() const
    {
        std::string s;
        for (const GraphicObjectRef& o : objects_)
            s += o->Selected() ? '1' : '0';
        return s;
    }

    // What the kinds change, as text.
    std::string Opacities() const
    {
        std::ostringstream s;
        for (const GraphicObjectRef& o : objects_)
            s << o->Opacity() << ' ';
        return s.str();
    }
    std::string Colors() const
    {
        std::ostringstream s;
        for (const GraphicObjectRef& o : objects_) {
            ColorValue c;
            uint8_t invert = 0;
            if (ToolAction::TakesColor(o)) {
                static_cast<LayeredImageObject*>(o.Get())->GetColourSetting(c, invert);
                s << c.Red() << ',' << c.Green() << ',' << c.Blue() << '/' << int(invert) << ' ';
            }
        }
        return s.str();
    }
    std::string Curves() const
    {
        std::ostringstream s;
        for (const GraphicObjectRef& o : objects_) {
            TImagePicture* p = nullptr;
            RealTransform t;
            if (o.Kind() == 2 && static_cast<LayeredImageObject*>(o.Get())->HasPicture()) {
                static_cast<LayeredImageObject*>(o.Get())->GetPictureInfo(&p, &t);
                uint32_t sum = p->curves.valid;
                for (int c = 0; c < 3; ++c)
                    for (int i = 0; i < 256; ++i)
                        sum = sum * 31 + p->curves.tables[c][i];
                s << sum << ' ';
            }
        }
        return s.str();
    }
    std::string PageObjects() const
    {
        std::ostringstream s;
        for (const GraphicObjectRef& o : doc_->GetObjectList()) {
            int k = -1;
            for (std::size_t i = 0; i < objects_.size(); ++i)
                if (o == objects_[i])
                    k = int(i);
            if (k >= 0)
                s << k << ' ';
            else
                s << "new@" << o->GetBounds().left << ' ';
        }
        return s.str();
    }
    std::string PageSetup() const
    {
        const PageSettings& page = doc_->GetModel()->Settings();
        std::ostringstream s;
        s << page.Width(LengthUnit::Millimetre) << 'x' << page.Height(LengthUnit::Millimetre) << '/'
          << page.CanvasKind() << '/' << page.PaperFormat();
        return s.str();
    }
    void SetUpCanvas(bool landscape)
    {
        const auto answered = AnswerCanvasSetup(
            [landscape](TCanvasSetupDialog& d) {
                if (landscape)
                    xvt_test::Click(d.Control(TCanvasSetupDialog::kLandscape));
            },
            TCanvasSetupDialog::kOk);
        Choose(doc_, 179);
    }
    void Recolor(long nameId)
    {
        ColorValue c;
        c.Set(10, 220, 30);
        // As the object attribute bar makes it for a colour picked in its chooser.
        new ToolAction(doc_, c, nameId == ToolAction::kFilterOnId ? 1 : 0, nameId);
        Settle();
    }

    project_render::RenderServices services_;
    std::unique_ptr<ClipboardRegistry> registry_;
    TVarnekDoc* doc_ = nullptr;
    std::vector<GraphicObjectRef> objects_;
};

struct Kind {
    const char* undoName;
    std::vector<int> selection;     // what the user selects before the step
    bool needsSelection;            // with nothing selected no step is recorded
    bool reselectsCaptured;         // undo leaves the captured objects selected
    std::function<void(ActionKindsTest&)> perform;
    std::function<std::string(ActionKindsTest&)> state;
    std::function<void(ActionKindsTest&)> failing;  // a step whose Do fails
};

}  // namespace

// Per kind: nothing selected records nothing; the step carries the undo name; undo after another
// selection acts on the captured objects; redo gives the changed state again; a failing step
// records nothing.
TEST_F(ActionKindsTest, EveryKindThroughTheWindow)
{
    const Kind kinds[] = {
        {"Opacity", {0, 1, 3}, true, true, [](ActionKindsTest& t) { t.Press(Qt::Key_Plus, "+"); },
         [](ActionKindsTest& t) { return t.Opacities(); }, nullptr},
        {"Object Color", {1, 3}, true, true, [](ActionKindsTest& t) { t.Recolor(ToolAction::kObjectColorId); },
         [](ActionKindsTest& t) { return t.Colors(); },
         [](ActionKindsTest& t) {
             t.Select({0, 2});  // photos only take no colour
             t.Recolor(ToolAction::kFilterOnId);
         }},
        {"Automatic Color Correction", {1, 2, 0}, true, true, [](ActionKindsTest& t) { t.ChooseIfEnabled(223); },
         [](ActionKindsTest& t) { return t.Curves(); },
         [](ActionKindsTest& t) {
             t.Select({1, 3});  // no photo: the command makes nothing
             t.doc_->DoMenuCommand(223, 0, 0);
             t.Settle();
         }},
        {"Paste", {1, 2}, true, false,
         [](ActionKindsTest& t) {
             t.ChooseIfEnabled(32028);
             t.ChooseIfEnabled(32029);
         },
         [](ActionKindsTest& t) { return t.PageObjects(); },
         [](ActionKindsTest& t) {
             // A clipboard another program took over holds nothing to paste.
             const char text[] = "plain text";
             xvt_cb_put_data(CB_TEXT, nullptr, text, long(std::strlen(text)));
             t.doc_->GetProjectWindow()->Paste();
             t.Settle();
         }},
        {"Project Setup", {}, false, false, [](ActionKindsTest& t) { t.SetUpCanvas(true); },
         [](ActionKindsTest& t) { return t.PageSetup(); }, [](ActionKindsTest& t) { t.SetUpCanvas(false); }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.undoName);
        const std::string before = UndoTitle();
        if (k.needsSelection) {
            Select({});
            const std::string unchanged = k.state(*this);
            k.perform(*this);
            EXPECT_EQ(UndoTitle(), before);
            EXPECT_EQ(k.state(*this), unchanged);
        }
        Select({});
        for (std::size_t i = 0; i < k.selection.size(); ++i) {
            const RealRect f = Frame(k.selection[i]);
            Click((f.left + f.right) / 2, (f.top + f.bottom) / 2, i > 0);
        }
        const std::string selected = Selected();
        const std::string s0 = k.state(*this);
        k.perform(*this);
        const std::string s1 = k.state(*this);
        EXPECT_NE(s1, s0);
        EXPECT_EQ(UndoTitle(), std::string("Undo ") + k.undoName);

        Select({2});  // another selection before the undo
        Choose(doc_, 32026);
        EXPECT_EQ(k.state(*this), s0);
        if (k.reselectsCaptured) {
            EXPECT_EQ(Selected(), selected);
        }
        EXPECT_EQ(MenuText(Title(doc_, 172)), std::string("Redo ") + k.undoName);
        Select({0});
        Choose(doc_, 172);
        EXPECT_EQ(k.state(*this), s1);
        EXPECT_EQ(UndoTitle(), std::string("Undo ") + k.undoName);

        if (k.failing) {
            const std::string state = k.state(*this);
            k.failing(*this);
            EXPECT_EQ(UndoTitle(), std::string("Undo ") + k.undoName);
            EXPECT_EQ(k.state(*this), state);
        }
    }
}

// Two pastes of one copy are two steps with objects of their own; what was copied is what the
// objects were at the copy; the system clipboard carries the own format and a PNG picture.
TEST_F(ActionKindsTest, PastesAreIndependentCopiesOfWhatWasCopied)
{
    Select({0});
    Choose(doc_, 32028);
    EXPECT_FALSE(doc_->CanUndo());  // copying changes nothing
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(xvt_cb_has_format(CB_APPL, kProjectObjectsFormat));
    ASSERT_TRUE(mime->hasFormat("image/png"));
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(mime->data("image/png"), "PNG"));
    // Drawn at the window's zoom.
    EXPECT_NEAR(picture.width(), 20 * doc_->GetProjectWindow()->GetWorkArea()->GetZoom(), 2);
    const QColor middle(picture.pixel(picture.width() / 2, picture.height() / 2));
    // The photo's gradient (about 100, 100, 110) at its opacity of 1000 over white.
    EXPECT_NEAR(middle.red(), 255 - (255 - 100) * 1000 / 4096, 12);
    EXPECT_NEAR(middle.green(), 255 - (255 - 100) * 1000 / 4096, 12);
    EXPECT_LT(middle.red(), 240);

    Press(Qt::Key_Minus, "-");  // the original changes after the copy
    ASSERT_NE(objects_[0]->Opacity(), 1000);
    Choose(doc_, 32029);
    Choose(doc_, 32029);
    const std::vector<GraphicObjectRef> page = doc_->GetObjectList();
    ASSERT_EQ(page.size(), 6u);
    const GraphicObjectRef first = page[4], second = page[5];
    EXPECT_NE(first, second);
    for (const GraphicObjectRef& o : {first, second}) {
        EXPECT_NE(o, objects_[0]);
        EXPECT_EQ(o->Opacity(), 1000);
    }
    // Pasted into the window they came from: each paste 16 screen pixels further.
    const float unit = 1.0f / doc_->GetProjectWindow()->GetWorkArea()->GetZoom();
    EXPECT_NEAR(first->GetBounds().left, Frame(0).left + 16 * unit, 1e-3);
    EXPECT_NEAR(second->GetBounds().left, Frame(0).left + 32 * unit, 1e-3);
    EXPECT_TRUE(second->Selected());
    EXPECT_FALSE(first->Selected());
    first->SetOpacity(100);
    EXPECT_EQ(second->Opacity(), 1000);

    Choose(doc_, 32026);
    EXPECT_EQ(doc_->GetObjectList().size(), 5u);
    EXPECT_EQ(doc_->SelectionCount(), 0);
    Choose(doc_, 172);
    ASSERT_EQ(doc_->GetObjectList().size(), 6u);
    EXPECT_EQ(doc_->GetObjectList()[5], second);  // the same object, not a new copy
    EXPECT_TRUE(second->Selected());
    EXPECT_EQ(doc_->SelectionCount(), 1);

    // Another program takes the clipboard: nothing of ours to paste.
    EXPECT_TRUE(Enabled(doc_, 32029));
    xvt_cb_put_data(CB_TEXT, nullptr, "x", 1);
    Click(100, 100);  // the menus follow at the user's next event
    EXPECT_FALSE(Enabled(doc_, 32029));
}

// Pasted content that names the product opens its page only after the user agreed, once, in Do;
// another letter case is another name.
TEST_F(ActionKindsTest, PastedContentNeverLaunchesWithoutConfirmation)
{
    std::string name = InsertObjectsAction::kProductName;
    InsertObjectsAction::SetProductNameQuery([&name](const CompositeObjectRef&) { return name; });
    std::vector<std::vector<std::string>> launched;
    InsertObjectsAction::SetPageOpener([&launched](const std::string& page) {
        launched.push_back({page});
        return true;
    });
    Select({2});
    Choose(doc_, 32028);
    xvt_test::ClearShownDialogs();

    xvt_test::PushButton(1);  // Cancel
    Choose(doc_, 32029);
    EXPECT_EQ(UndoTitle(), "Undo Paste");
    ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u);
    EXPECT_EQ(xvt_test::ShownDialogs()[0].kind, "ask");
    EXPECT_NE(xvt_test::ShownDialogs()[0].text.find(InsertObjectsAction::kProductPage), std::string::npos);
    EXPECT_TRUE(launched.empty());

    xvt_test::PushButton(0);  // Open
    Choose(doc_, 32029);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].back(), InsertObjectsAction::kProductPage);
    Choose(doc_, 32026);
    Choose(doc_, 172);  // redo asks nothing
    EXPECT_EQ(xvt_test::ShownDialogs().size(), 2u);
    EXPECT_EQ(launched.size(), 1u);

    name = "curio case 2.0";
    Choose(doc_, 32029);
    EXPECT_EQ(xvt_test::ShownDialogs().size(), 2u);
    EXPECT_EQ(launched.size(), 1u);
}

// Cut copies, then removes; when the clipboard does not take the copy the objects stay.
TEST_F(ActionKindsTest, CutKeepsTheObjectsWhenTheClipboardDidNotTakeThem)
{
    Select({1, 3});
    ASSERT_EQ(Selected(), "0101");
    registry_.reset();
    TVarnekWin* window = doc_->GetProjectWindow();
    EXPECT_FALSE(doc_->CutSelection(window, window->GetWorkArea()));
    EXPECT_EQ(doc_->GetObjectList().size(), 4u);
    EXPECT_EQ(doc_->SelectionCount(), 2);
    registry_ = std::make_unique<ClipboardRegistry>(nullptr, nullptr);
    RegisterProjectObjectsHolder(registry_.get());
    EXPECT_TRUE(doc_->CutSelection(window, window->GetWorkArea()));
    EXPECT_EQ(PageObjects(), "0 2 ");
    EXPECT_TRUE(ProjectObjectsOnClipboard());
    Settle();
    Choose(doc_, 32029);
    EXPECT_EQ(doc_->GetObjectList().size(), 4u);
}

// Melt into background: the first selected photo is the reference and stays as it is; the other
// photos take tables matched to it; undo gives both their own back.
TEST_F(ActionKindsTest, MeltMatchesFurtherPhotosToTheFirst)
{
    Select({1, 2, 0});
    // The reference: the first photo in the selection group's order.
    const CompositeObjectRef group = doc_->GetSelection();
    int reference = -1;
    for (int i = 0; i < group->ChildCount() && reference < 0; ++i) {
        const GraphicObjectRef o = GraphicObjectList::At(group->Children(), uint32_t(i));
        if (o == objects_[0])
            reference = 0;
        else if (o == objects_[2])
            reference = 1;
    }
    ASSERT_GE(reference, 0);
    const std::string before = Curves();
    doc_->DoMenuCommand(257, 0, 0);
    Settle();
    ASSERT_EQ(UndoTitle(), "Undo Automatic Melt into Background");
    const std::string after = Curves();
    std::istringstream b(before), a(after);
    std::string photoBefore[2], photoAfter[2];
    b >> photoBefore[0] >> photoBefore[1];
    a >> photoAfter[0] >> photoAfter[1];
    EXPECT_EQ(photoAfter[reference], photoBefore[reference]);
    EXPECT_NE(photoAfter[1 - reference], photoBefore[1 - reference]);
    Select({3});
    Choose(doc_, 32026);
    EXPECT_EQ(Curves(), before);
    EXPECT_EQ(Selected(), "1110");
    Choose(doc_, 172);
    EXPECT_EQ(Curves(), after);
}

// The photo-matching modes against the first photo: 1 the overall brightness, 2 the colours.
TEST_F(ActionKindsTest, PhotoMatchingModesMatchBrightnessOrColour)
{
    const auto picture = [](const GraphicObjectRef& o) {
        TImagePicture* p = nullptr;
        RealTransform t;
        static_cast<LayeredImageObject*>(o.Get())->GetPictureInfo(&p, &t);
        return p;
    };
    for (const int16_t mode : {1, 2}) {
        SCOPED_TRACE(mode);
        Select({0, 2});
        const CompositeObjectRef group = doc_->GetSelection();
        const GraphicObjectRef first = GraphicObjectList::At(group->Children(), 0);
        const GraphicObjectRef other = first == objects_[0] ? objects_[2] : objects_[0];
        TImagePicture* reference = picture(first);
        TImagePicture* photo = picture(other);
        ASSERT_TRUE(reference && photo && reference->Image() && photo->Image());
        TPhotoPair pair;
        pair.referenceImage = reference->Image();
        pair.referenceTables = &reference->curves;
        pair.image = photo->Image();
        pair.tables = &photo->curves;
        const PickedColorSet brightness = MatchBrightness(pair), colour = MatchColor(pair);
        ASSERT_NE(0, std::memcmp(brightness.tables, colour.tables, sizeof brightness.tables)) << "the modes agree here";
        const PickedColorSet& wanted = mode == 1 ? brightness : colour;
        const PickedColorSet referenceBefore = reference->curves;
        new AutoCorrectAction(doc_, mode, AutoCorrectAction::kMeltId);
        Settle();
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(0, std::memcmp(photo->curves.tables[c], wanted.tables[c], 256)) << "channel " << c;
            EXPECT_EQ(0, std::memcmp(reference->curves.tables[c], referenceBefore.tables[c], 256));
        }
        Choose(doc_, 32026);
    }
}

TEST(ClipboardMarkerTest, OnlyAnExactMarkerIsTaken)
{
    uint8_t marker[kMarkerSize];
    WriteClipboardMarker(marker, 0x01020304u, 0x0A0B0C0D0E0F1011ull);
    uint32_t process = 0;
    uint64_t serial = 0;
    ASSERT_TRUE(ReadClipboardMarker(marker, kMarkerSize, &process, &serial));
    EXPECT_EQ(process, 0x01020304u);
    EXPECT_EQ(serial, 0x0A0B0C0D0E0F1011ull);
    EXPECT_FALSE(ReadClipboardMarker(marker, kMarkerSize - 1, &process, &serial));
    EXPECT_FALSE(ReadClipboardMarker(nullptr, kMarkerSize, &process, &serial));
    uint8_t longer[kMarkerSize + 1] = {};
    std::memcpy(longer, marker, kMarkerSize);
    EXPECT_FALSE(ReadClipboardMarker(longer, sizeof longer, &process, &serial));
    marker[3] = 'X';
    EXPECT_FALSE(ReadClipboardMarker(marker, kMarkerSize, &process, &serial));
    WriteClipboardMarker(marker, 1, 0);  // serial 0 names no content
    EXPECT_FALSE(ReadClipboardMarker(marker, kMarkerSize, &process, &serial));
}

// A drop hands the action a group: the page gets copies of its objects; an empty drop records
// nothing.
TEST_F(ActionKindsTest, DroppedObjectsArePutOnThePageAsCopies)
{
    CompositeObjectRef dropped;
    dropped->AddChild(objects_[0]);
    new InsertObjectsAction(doc_, dropped, 18000);
    Settle();
    ASSERT_EQ(doc_->GetObjectList().size(), 5u);
    const GraphicObjectRef copy = doc_->GetObjectList()[4];
    EXPECT_NE(copy, objects_[0]);
    EXPECT_EQ(copy->Opacity(), objects_[0]->Opacity());
    EXPECT_EQ(UndoTitle(), "Undo Copy");
    EXPECT_EQ(doc_->SelectionCount(), 1);
    new InsertObjectsAction(doc_, CompositeObjectRef(), InsertObjectsAction::kPasteId);
    new InsertObjectsAction(doc_, GraphicObjectRef(), InsertObjectsAction::kPasteId);
    Settle();
    EXPECT_EQ(UndoTitle(), "Undo Copy");
    EXPECT_EQ(doc_->GetObjectList().size(), 5u);
}

// A lower opacity shows: the photo lets the white page through; undo shows it as before.
TEST_F(ActionKindsTest, AnOpacityStepShowsOnThePage)
{
    objects_[0]->SetOpacity(4096);
    doc_->GetModel()->RebuildContentChain();
    xvt_dwin_invalidate_rect(Native(doc_), nullptr);
    Select({0});
    const QImage before = WorkAreaImage(doc_);
    const QPoint p = At(20, 30) - QPoint(int(doc_->GetProjectWindow()->GetWorkArea()->GetGlobalFrame().left),
                                         int(doc_->GetProjectWindow()->GetWorkArea()->GetGlobalFrame().top));
    for (int i = 0; i < 5; ++i)
        Press(Qt::Key_Minus, "-");
    ASSERT_EQ(objects_[0]->Opacity(), 4096 - 5 * 409);
    const QImage after = WorkAreaImage(doc_);
    const QColor a(before.pixel(p)), b(after.pixel(p));
    EXPECT_GT(b.red() + b.green() + b.blue(), a.red() + a.green() + a.blue() + 150) << a.name().toStdString() << " "
                                                                                    << b.name().toStdString();
    for (int i = 0; i < 5; ++i)
        Choose(doc_, 32026);
    EXPECT_EQ(objects_[0]->Opacity(), 4096);
    EXPECT_EQ(QColor(WorkAreaImage(doc_).pixel(p)), a);
}

// A picture another program copied is pasted as a photo: the user saves it as a file first, and
// the file is inserted; cancelling the save pastes nothing.
TEST_F(ActionKindsTest, APictureOfAnotherProgramIsSavedThenInserted)
{
    std::vector<std::string> inserted;
    GetProjectToolSlots().insertImages = [&](TVarnekDoc*, const std::vector<std::string>& files, uint32_t type,
                                             bool fitPage) {
        EXPECT_EQ(type, TVarnekDoc::kGenericType);
        EXPECT_FALSE(fitPage);
        inserted.insert(inserted.end(), files.begin(), files.end());
        return true;
    };
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(QColor(10, 120, 230));
    auto* mime = new QMimeData;
    mime->setImageData(image);
    QGuiApplication::clipboard()->setMimeData(mime);
    Click(100, 100);
    ASSERT_TRUE(Enabled(doc_, 32029));

    xvt_test::PushAnswer({0, false, {}});  // the save dialog cancelled
    Choose(doc_, 32029);
    EXPECT_TRUE(inserted.empty());

    const std::string path = File("pasted");
    xvt_test::PushAnswer({0, true, path});
    Choose(doc_, 32029);
    ASSERT_EQ(inserted, std::vector<std::string>{path + ".bmp"});
    QImage saved;
    ASSERT_TRUE(saved.load(QString::fromStdString(inserted[0]), "BMP"));
    EXPECT_EQ(saved.size(), image.size());
    EXPECT_EQ(QColor(saved.pixel(5, 5)), QColor(10, 120, 230));
    EXPECT_FALSE(std::filesystem::exists(path + ".bmp.new"));
}

// Cut from the menu puts the objects on the clipboard; paste brings copies; undoing both brings the
// page back, and the clipboard still holds the cut objects.
TEST_F(ActionKindsTest, CutThenPasteThroughTheMenus)
{
    Select({1, 3});
    ASSERT_TRUE(Enabled(doc_, 32027));
    Choose(doc_, 32027);
    EXPECT_EQ(PageObjects(), "0 2 ");
    EXPECT_EQ(UndoTitle(), "Undo Cut");
    Choose(doc_, 32029);
    EXPECT_EQ(doc_->GetObjectList().size(), 4u);
    EXPECT_EQ(UndoTitle(), "Undo Paste");
    Choose(doc_, 32026);
    Choose(doc_, 32026);
    EXPECT_EQ(PageObjects(), "0 1 2 3 ");
    EXPECT_TRUE(ProjectObjectsOnClipboard());
    EXPECT_TRUE(Enabled(doc_, 32029));
}
