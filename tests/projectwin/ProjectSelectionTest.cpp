// The selection as a user makes it in the project window: clicks and marquees of the mouse in the
// work area, Tab and back-tab, Delete and its undo, the stacking commands; what the document's
// observers hear of each.
#include <Qt>

#include "ProjectWindowFixture.h"
#include "document/RenderServices.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/Picture.h"
#include "engine/images/SharedObjects.h"
#include "engine/render/GridCodecs.h"
#include "graphics/objects/LayeredImageObject.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/flashpix/FPXImageView.h"

using namespace pwtest;

namespace {

struct Heard {
    long code;
    double value;  // the count of code 3, the rectangle's left of code 1
};

struct Recorder : ProjectObserver {
    std::vector<Heard> heard;
    void Notify(long code, void* data) override
    {
        double value = 0;
        if (code == 3 && data)
            value = *static_cast<int32_t*>(data);
        if (code == 1 && data)
            value = static_cast<RealRect*>(data)->left;
        heard.push_back({code, value});
    }
    std::vector<long> Codes() const
    {
        std::vector<long> out;
        for (const Heard& h : heard)
            out.push_back(h.code);
        return out;
    }
};

class SelectionTest : public ProjectWindowTest {
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        services_.InstallRenderServices();
        doc_ = NewProject(1);
        ASSERT_NE(doc_, nullptr);
        // Five photos 20 mm square in a row, 10 mm apart.
        for (int i = 0; i < 5; ++i)
            objects_.push_back(Photo(i, RealRect(10 + 30 * i, 20, 30 + 30 * i, 40)));
        for (const GraphicObjectRef& o : objects_)
            doc_->GetModel()->GetObjectStorage()->AddChild(o);
        doc_->GetModel()->RebuildContentChain();
        doc_->AddObserver(&recorder_);
        doc_->AddObserver(&recorder_);  // once only
    }
    void TearDown() override
    {
        if (doc_)
            doc_->RemoveObserver(&recorder_);
        objects_.clear();
        ProjectWindowTest::TearDown();
        services_.RemoveRenderServices();
    }

    // A photo of one colour (by its number) over the page rectangle.
    GraphicObjectRef Photo(int n, const RealRect& frame)
    {
        const std::string name = File(("p" + std::to_string(n) + ".fpx").c_str());
        const FicNom ref(NFSName(name.c_str()), FileTypePtr::ConstructFromCode(0x46506978u));  // "FPix"
        {
            static const uint8_t colours[5][3] = {{200, 40, 40}, {40, 160, 40}, {40, 40, 200}, {220, 180, 0}, {120, 0, 160}};
            uint32_t pixel = 0;
            auto* b = reinterpret_cast<uint8_t*>(&pixel);
            b[1] = colours[n][0];
            b[2] = colours[n][1];
            b[3] = colours[n][2];
            auto* v = new FPXImageView(ref, 40, 40, 2.0f, 0, 0xFFFFFF00u, 0, 0, 0);
            EXPECT_EQ(v->errorNumber, 0u);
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

    // The window point of a page point (millimetres).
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
    void Drag(double x0, double y0, double x1, double y1, bool shift = false)
    {
        const QPoint a = At(x0, y0), b = At(x1, y1);
        xvt_test::MouseDown(Native(doc_), a.x(), a.y(), 0, shift);
        xvt_test::MouseMove(Native(doc_), (a.x() + b.x()) / 2, (a.y() + b.y()) / 2, shift);
        xvt_test::MouseMove(Native(doc_), b.x(), b.y(), shift);
        xvt_test::MouseUp(Native(doc_), b.x(), b.y(), 0, shift);
        Settle();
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
    // Which of the five objects are selected, as a string of 0 and 1; the group agrees.
    std::string Selected() const
    {
        std::string s;
        int members = 0;
        for (const GraphicObjectRef& o : objects_) {
            s += o->Selected() ? '1' : '0';
            members += o->Selected() ? 1 : 0;
        }
        EXPECT_EQ(doc_->SelectionCount(), members);
        return s;
    }
    // The page order as object numbers 1 to 5.
    std::string Order() const
    {
        std::string s;
        for (const GraphicObjectRef& o : doc_->GetObjectList())
            for (std::size_t i = 0; i < objects_.size(); ++i)
                if (o == objects_[i])
                    s += char('1' + i);
        return s;
    }

    project_render::RenderServices services_;
    TVarnekDoc* doc_ = nullptr;
    std::vector<GraphicObjectRef> objects_;
    Recorder recorder_;
};

}  // namespace

TEST_F(SelectionTest, ClicksSelectAndShiftClicksToggle)
{
    Click(20, 30);
    EXPECT_EQ(Selected(), "10000");
    ASSERT_EQ(recorder_.heard.size(), 1u);  // the observer was added once
    EXPECT_EQ(recorder_.heard[0].code, 3);
    EXPECT_EQ(recorder_.heard[0].value, 1);

    Click(80, 30, true);
    EXPECT_EQ(Selected(), "10100");
    Click(20, 30, true);
    EXPECT_EQ(Selected(), "00100");
    Click(110, 30);
    EXPECT_EQ(Selected(), "00010");

    // A plain click on empty page clears the selection and says so with a count of 0.
    recorder_.heard.clear();
    Click(100, 100);
    EXPECT_EQ(Selected(), "00000");
    ASSERT_EQ(recorder_.heard.size(), 1u);
    EXPECT_EQ(recorder_.heard[0].code, 3);
    EXPECT_EQ(recorder_.heard[0].value, 0);
}

TEST_F(SelectionTest, MarqueeSelectsWhatLiesWhollyInsideAndShiftToggles)
{
    // Around the second and third photo, cutting through the fourth.
    Drag(35, 15, 105, 45);
    EXPECT_EQ(Selected(), "01100");
    EXPECT_TRUE(doc_->GetProjectWindow()->GetWorkArea()->GetMarquee().IsEmpty());
    // With shift, a marquee around a selected photo and an unselected one toggles both.
    Drag(65, 15, 125, 45, true);
    EXPECT_EQ(Selected(), "01010");
    // Without shift, a marquee over nothing clears.
    Drag(5, 60, 50, 90);
    EXPECT_EQ(Selected(), "00000");
}

TEST_F(SelectionTest, TabAndBackTabStepThroughThePageAndWrap)
{
    Press(Qt::Key_Tab);  // nothing selected: the first
    EXPECT_EQ(Selected(), "10000");
    Press(Qt::Key_Tab);  // before the first: the last
    EXPECT_EQ(Selected(), "00001");
    Press(Qt::Key_Tab);
    EXPECT_EQ(Selected(), "00010");
    Press(Qt::Key_Backtab);
    EXPECT_EQ(Selected(), "00001");
    Press(Qt::Key_Backtab);  // after the last: the first
    EXPECT_EQ(Selected(), "10000");
    Click(50, 30, true);
    Press(Qt::Key_Backtab);  // after the highest selected
    EXPECT_EQ(Selected(), "00100");
    for (const auto& h : recorder_.heard)
        EXPECT_EQ(h.code, 3);
}

TEST_F(SelectionTest, TabOnAnEmptyPageSendsNothing)
{
    for (const GraphicObjectRef& o : objects_)
        doc_->GetModel()->GetObjectStorage()->RemoveChild(o);
    Press(Qt::Key_Tab);
    Press(Qt::Key_Backtab);
    EXPECT_TRUE(recorder_.heard.empty());
}

// Delete two of five, undo, redo: the same objects go and come back at their places, with the
// notifications in the order the observers rely on.
TEST_F(SelectionTest, DeleteKeyRemovesTheSelectionAndUndoBringsItBack)
{
    Click(50, 30);
    Click(110, 30, true);
    ASSERT_EQ(Selected(), "01010");
    recorder_.heard.clear();
    Press(Qt::Key_Delete);
    EXPECT_EQ(Order(), "135");
    EXPECT_EQ(Selected(), "00000");
    EXPECT_TRUE(doc_->IsModified());
    ASSERT_EQ(recorder_.Codes(), (std::vector<long>{2, 1, 3}));
    EXPECT_EQ(recorder_.heard[1].value, 40);  // the removed objects' area
    EXPECT_EQ(recorder_.heard[2].value, 0);
    EXPECT_EQ(MenuText(Title(doc_, 32026)), "Undo Delete");

    recorder_.heard.clear();
    Click(20, 30);  // another selection before the undo
    Choose(doc_, 32026);
    EXPECT_EQ(Order(), "12345");
    EXPECT_EQ(Selected(), "01010");
    ASSERT_EQ(recorder_.Codes(), (std::vector<long>{3, 3, 1}));
    EXPECT_EQ(recorder_.heard[1].value, 2);

    Choose(doc_, 172);  // Redo
    EXPECT_EQ(Order(), "135");
    EXPECT_EQ(Selected(), "00000");

    // Backspace and the menu's Delete do the same; with nothing selected no step is recorded.
    Click(20, 30);
    Press(Qt::Key_Backspace);
    EXPECT_EQ(Order(), "35");
    Click(80, 30);
    Choose(doc_, 32030);
    EXPECT_EQ(Order(), "5");
    Click(100, 100);
    Press(Qt::Key_Delete);
    EXPECT_EQ(Order(), "5");
    EXPECT_EQ(MenuText(Title(doc_, 32026)), "Undo Delete");
}

// The stacking commands of the Object menu on O1 to O5 with O2 and O4 selected, each undone.
TEST_F(SelectionTest, StackingCommandsMoveTheSelectedObjects)
{
    const struct {
        MENU_TAG command;
        const char* order;
        const char* undo;
    } rows[] = {
        {7527, "24135", "Undo Send To Back"},
        {7528, "13524", "Undo Move To Front"},
        {7529, "21435", "Undo Move Backward"},
        {7530, "13254", "Undo Move Forward"},
    };
    for (const auto& r : rows) {
        Click(50, 30);
        Click(110, 30, true);
        Choose(doc_, r.command);
        EXPECT_EQ(Order(), r.order) << r.command;
        EXPECT_EQ(MenuText(Title(doc_, 32026)), r.undo);
        Click(140, 30);  // select another, then undo: the captured two come back selected
        Choose(doc_, 32026);
        EXPECT_EQ(Order(), "12345") << r.command;
        EXPECT_EQ(Selected(), "01010") << r.command;
    }
    // Every object selected: nothing moves and nothing is heard but the selection.
    Choose(doc_, 32031);
    recorder_.heard.clear();
    EXPECT_FALSE(doc_->SendSelectionToBack());
    EXPECT_TRUE(recorder_.heard.empty());
}

// The selection's frame is drawn over the page; it goes with the selection.
TEST_F(SelectionTest, TheSelectionFrameIsDrawnOnThePage)
{
    xvt_dwin_invalidate_rect(Native(doc_), nullptr);  // the photos were put on the page in code
    const QImage none = WorkAreaImage(doc_);
    Click(20, 30);
    const QImage one = WorkAreaImage(doc_);
    ASSERT_EQ(none.size(), one.size());
    EXPECT_NE(none, one);
    Click(100, 100);
    EXPECT_EQ(WorkAreaImage(doc_), none);
}

// "+" and "-" (also the keypad's) step the selected objects' opacity by 10 %, each object limited
// on its own; undo brings back the former opacities exactly as they were stored.
TEST_F(SelectionTest, PlusAndMinusKeysStepTheOpacity)
{
    objects_[1]->SetOpacity(1000);  // 24.4 %
    objects_[3]->SetOpacity(4000);
    Click(50, 30);
    Click(110, 30, true);
    ASSERT_EQ(Selected(), "01010");
    recorder_.heard.clear();
    Press(Qt::Key_Plus, "+");
    EXPECT_EQ(objects_[1]->Opacity(), 1000 + 409);
    EXPECT_EQ(objects_[3]->Opacity(), 4096);
    EXPECT_EQ(objects_[0]->Opacity(), 4096);
    EXPECT_TRUE(doc_->IsModified());
    EXPECT_EQ(recorder_.Codes(), (std::vector<long>{2, 1, 4}));
    EXPECT_EQ(MenuText(Title(doc_, 32026)), "Undo Opacity");

    Choose(doc_, 32026);
    EXPECT_EQ(objects_[1]->Opacity(), 1000);  // not 983 through whole percentages
    EXPECT_EQ(objects_[3]->Opacity(), 4000);
    Choose(doc_, 172);
    EXPECT_EQ(objects_[1]->Opacity(), 1000 + 409);
    EXPECT_EQ(objects_[3]->Opacity(), 4096);

    const struct {
        int key;
        bool keypad;
        int16_t expected;
    } steps[] = {{Qt::Key_Minus, false, 4096 - 409}, {Qt::Key_Minus, true, 4096 - 818}, {Qt::Key_Plus, true, 4096 - 409}};
    for (const auto& s : steps) {
        if (s.keypad)
            xvt_test::KeypadKey(Native(doc_), s.key);
        else
            Press(s.key, s.key == Qt::Key_Plus ? "+" : "-");
        Settle();
        EXPECT_EQ(objects_[3]->Opacity(), s.expected) << s.key << " " << s.keypad;
    }
    // Nothing selected: no step is recorded.
    Click(20, 100);
    ASSERT_EQ(Selected(), "00000");
    Press(Qt::Key_Minus, "-");
    EXPECT_EQ(objects_[0]->Opacity(), 4096);
}

// A busy window takes no clicks, keys or menu commands until the operation ends.
TEST_F(SelectionTest, ABusyWindowIgnoresInput)
{
    TVarnekWin* window = doc_->GetProjectWindow();
    window->BeginBusy();
    Click(50, 30);
    EXPECT_EQ(Selected(), "00000");
    Choose(doc_, 32031);
    EXPECT_EQ(Selected(), "00000");
    doc_->SelectAll();
    Press(Qt::Key_Delete);
    Press(Qt::Key_Escape);
    EXPECT_EQ(Order(), "12345");
    window->EndBusy();
    window->EndBusy();
    Press(Qt::Key_Delete);
    EXPECT_EQ(Order(), "");
    Click(50, 30);
    Choose(doc_, 32026);
    Click(50, 30);
    EXPECT_EQ(Selected(), "01000");
}
