// The control bar of a project window: which controls its mode shows and where, its width (never
// negative), and the attribute actions it posts.
#include <QImage>
#include <cstdlib>

#include "EditingFixture.h"
#include "tools/edit/AttributeBar.h"
#include "projectwin/ColorActions.h"
#include "projectwin/InsertObjectsAction.h"
#include "framework/core/CNativeTextEdit.h"
#include "framework/core/CPicture.h"
#include "framework/views/EditField.h"
#include "ui/ArrowSlider.h"
#include "ui/ColorButton.h"
#include "ui/ColorChooser.h"
#include "ui/SliderViews.h"

using namespace edittest;

namespace {

class AttributeBarTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        bar_ = dynamic_cast<ObjectAttributeBar*>(doc_->GetProjectWindow()->GetLayoutViews().view1537);
        ASSERT_NE(bar_, nullptr);
    }
    // The ids of the shown controls, left to right.
    std::vector<long> Shown() const
    {
        std::vector<std::pair<float, long>> shown;
        for (long id : {1538L, 1543L, 1545L, 1544L, 1546L, 1539L, 1569L, 1554L, 1561L, 1577L})
            if (CView* v = bar_->Control(id); v && v->IsVisible())
                shown.emplace_back(v->GetFrame().left, id);
        std::sort(shown.begin(), shown.end());
        std::vector<long> ids;
        for (const auto& s : shown)
            ids.push_back(s.second);
        return ids;
    }
    std::string UndoName() const
    {
        RWCString name;
        doc_->GetUndoName(name);
        return doc_->CanUndo() ? name.data() : "";
    }
    ObjectAttributeBar* bar_ = nullptr;
};

TEST_F(AttributeBarTest, NothingShownGivesNoWidthNeverANegativeOne)
{
    ASSERT_EQ(bar_->GetMode(), 0x1a);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(bar_->WantedFrame().Width(), 0);
    EXPECT_GE(bar_->GetFrame().Width(), 0);
}

TEST_F(AttributeBarTest, ModesShowTheirControlsInRowOrder)
{
    GraphicObjectRef photo = AddPhoto(RealRect(20, 20, 60, 50));
    const CPoint c = Area()->DocToViewPoint(CPoint(40, 35));
    ClickAt(ViewAt(c.x, c.y));
    ASSERT_EQ(doc_->SelectionCount(), 1);
    // Selection tools on a photo: its thumbnail button, the opacity and feathering sliders, the first
    // at the left margin.
    EXPECT_EQ(Shown(), (std::vector<long>{1543, 1554, 1561}));
    RCT screen{};
    xvt_vobj_get_outer_rect(static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)), &screen);
    EXPECT_EQ(bar_->Control(1543)->GetFrame().left, screen.bottom <= 480 ? 4 : 8);
    EXPECT_GT(bar_->GetFrame().Width(), 0);
    // The edge highlighter's mode: Apply, Cancel, Remove all, then the tool slider.
    bar_->SetToolMode(0x1a1, 0, 0, 0, 0, 1.0f, 10.0f, 5.0f, 0.25f);
    EXPECT_EQ(Shown(), (std::vector<long>{1545, 1544, 1546, 1577}));
    EXPECT_EQ(bar_->applyCancelMode, 1);
    // The hidden sliders' number fields go with them.
    for (long id : {1554L, 1561L}) {
        auto* slider = dynamic_cast<ArrowSlider*>(bar_->Control(id));
        ASSERT_NE(slider, nullptr);
        ASSERT_NE(slider->GetCompanionField(), nullptr);
        EXPECT_FALSE(slider->GetCompanionField()->IsVisible()) << id;
    }
    // The outline tools: tool picture, colour, line width.
    bar_->SetToolMode(0x045, 10193, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Shown().front(), 1538);
    EXPECT_EQ(bar_->applyCancelMode, 0);
    EXPECT_EQ(bar_->GetOpacity(), 100.0);  // hidden slider
}

// A tool chosen in the palette shows its own picture at the start of the bar, and its slider's
// pictures at the slider's ends.
TEST_F(AttributeBarTest, ToolsChosenInThePaletteShowTheirPictures)
{
    AddPhoto(RealRect(20, 20, 60, 50));
    doc_->SelectAll();
    Settle();
    // Whether a picture view shows the picture resource.
    auto shows = [](CView* view, long id) -> bool {
        auto* picture = dynamic_cast<CPicture*>(view);
        const CImage wanted(id);
        if (!picture || !picture->GetImage() || !wanted.GetXVTImage())
            return false;
        XVT_IMAGE shown = picture->GetImage()->GetXVTImage(), source = wanted.GetXVTImage();
        short w1 = 0, h1 = 0, w2 = 0, h2 = 0;
        xvt_image_get_dimensions(shown, &w1, &h1);
        xvt_image_get_dimensions(source, &w2, &h2);
        if (w1 != w2 || h1 != h2)
            return false;
        for (short y = 0; y < h1; ++y)
            for (short x = 0; x < w1; ++x)
                if ((xvt_image_get_pixel(shown, x, y) & 0xFFFFFF) != (xvt_image_get_pixel(source, x, y) & 0xFFFFFF))
                    return false;
        return true;
    };
    const struct {
        int kind;
        long picture;
        long sliderLeft, sliderRight;  // 0: no tool slider
    } cases[] = {{28, 10193, 0, 0},         {36, 10194, 0, 0}, {21, 10195, 10196, 10197}, {22, 10198, 10199, 10200},
                 {0, 0, 0, 0},              {12, 10191, 0, 0}, {19, 0, 10201, 10202}};
    for (const auto& c : cases) {
        Choose(c.kind);
        Settle();
        EXPECT_EQ(bar_->GetToolPicture(), c.picture) << c.kind;
        CView* picture = bar_->Control(1538);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->IsVisible(), c.picture != 0) << c.kind;
        if (c.picture) {
            EXPECT_TRUE(shows(picture, c.picture)) << c.kind;
            EXPECT_EQ(Shown().front(), 1538) << c.kind;
        }
        CView* slider = bar_->Control(1577);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->IsVisible(), c.sliderLeft != 0) << c.kind;
        if (c.sliderLeft) {
            // The slider's two pictures, left and right of its track.
            std::vector<CPicture*> ends;
            RWOrdered* views = slider->GetSubviews();
            for (std::size_t i = 0; views && i < views->entries(); ++i)
                if (auto* p = dynamic_cast<CPicture*>(views->at(i)))
                    ends.push_back(p);
            std::sort(ends.begin(), ends.end(),
                      [](CPicture* a, CPicture* b) { return a->GetFrame().left < b->GetFrame().left; });
            ASSERT_EQ(ends.size(), 2u) << c.kind;
            EXPECT_TRUE(shows(ends[0], c.sliderLeft)) << c.kind;
            EXPECT_TRUE(shows(ends[1], c.sliderRight)) << c.kind;
        }
    }
}

TEST_F(AttributeBarTest, OpacitySliderPostsATruncatedOpacityStepAndColourOnlyInTheObjectMode)
{
    GraphicObjectRef photo = AddPhoto(RealRect(20, 20, 60, 50));
    const CPoint c = Area()->DocToViewPoint(CPoint(40, 35));
    ClickAt(ViewAt(c.x, c.y));
    auto* slider = dynamic_cast<OpacitySlider*>(bar_->Control(1554));
    ASSERT_NE(slider, nullptr);
    slider->SetSliderValue(37.6f);
    const double shown = bar_->GetOpacity();
    bar_->DoCommand(3511, nullptr);
    Settle();
    EXPECT_EQ(UndoName(), "Opacity");
    EXPECT_EQ(photo->Opacity(), int(shown) * 4096 / 100);
    EXPECT_LT(photo->Opacity(), 4096);
    doc_->Undo();
    Settle();
    EXPECT_EQ(photo->Opacity(), 4096);

    // A colour chosen while an outline tool is current stays in the chooser.
    Choose(29);
    bar_->SetColor(0x10A030);
    bar_->DoCommand(3505, nullptr);
    Settle();
    EXPECT_NE(UndoName(), "Object Color");
    EXPECT_EQ(bar_->GetColor(), 0x10A030u);
}

// Objects of different opacities (or featherings) selected together: the slider stays shown but
// holds no value; one value shows again once the selection agrees.
TEST_F(AttributeBarTest, MixedValuesLeaveTheSliderWithoutAValue)
{
    GraphicObjectRef a = AddPhoto(RealRect(20, 20, 60, 50));
    GraphicObjectRef b = AddPhoto(RealRect(80, 20, 120, 50));
    a->SetOpacity(4096 * 40 / 100);
    b->SetOpacity(4096 * 70 / 100);
    a->SetFeather(4096 * 10 / 100);
    b->SetFeather(4096 * 30 / 100);
    auto* opacity = dynamic_cast<OpacitySlider*>(bar_->Control(1554));
    auto* feathering = dynamic_cast<FeatheringSlider*>(bar_->Control(1561));
    ASSERT_NE(opacity, nullptr);
    ASSERT_NE(feathering, nullptr);
    auto* opacityField = dynamic_cast<CNativeTextEdit*>(opacity->ValueField());
    auto* featheringField = dynamic_cast<CNativeTextEdit*>(feathering->ValueField());
    ASSERT_NE(opacityField, nullptr);
    ASSERT_NE(featheringField, nullptr);
    ClickAt(At(40, 35));
    ASSERT_EQ(doc_->SelectionCount(), 1);
    EXPECT_EQ(std::string(opacityField->GetText().c_str()), "40");
    ClickAt(At(100, 35), true);
    ASSERT_EQ(doc_->SelectionCount(), 2);
    for (auto* slider : {static_cast<ArrowSlider*>(opacity), static_cast<ArrowSlider*>(feathering)}) {
        EXPECT_TRUE(slider->IsVisible());
        EXPECT_EQ(slider->GetBar()->GetValue(), 0.0f);
    }
    EXPECT_EQ(std::string(opacityField->GetText().c_str()), "");
    EXPECT_EQ(std::string(featheringField->GetText().c_str()), "");
    ClickAt(At(40, 35), true);  // a taken out of the selection
    ASSERT_EQ(doc_->SelectionCount(), 1);
    EXPECT_EQ(std::string(opacityField->GetText().c_str()), "70");
    EXPECT_EQ(std::string(featheringField->GetText().c_str()), "30");
}

TEST_F(AttributeBarTest, ThumbnailFitsItsBoxAndIsBuiltOncePerPicture)
{
    int32_t tw = 0, th = 0;
    float x = 0, y = 0;
    ObjectAttributeBar::ThumbnailSize(400, 100, 50, 40, &tw, &th, &x, &y);
    EXPECT_EQ(tw, 50);
    EXPECT_EQ(th, 12);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 14);
    ObjectAttributeBar::ThumbnailSize(0, 100, 50, 40, &tw, &th, &x, &y);
    EXPECT_EQ(tw, 50);
    EXPECT_EQ(th, 40);

    GraphicObjectRef photo = AddPhoto(RealRect(20, 20, 60, 50));
    const CPoint c = Area()->DocToViewPoint(CPoint(40, 35));
    ClickAt(ViewAt(c.x, c.y));
    CView* first = bar_->GetThumbnailView();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetEnclosure(), bar_->Control(1543));
    bar_->Notify(7);
    bar_->Notify(7);
    EXPECT_EQ(bar_->GetThumbnailView(), first);
}


// Objects put on the page selected (inserted photos, a paste or a drop) show in the bar at once:
// their own thumbnail and opacity, not those of the object selected before.
TEST_F(AttributeBarTest, TheBarFollowsObjectsPutOnThePage)
{
    AddPhoto(RealRect(20, 20, 60, 50), 200, 40, 40);
    ClickAt(At(40, 35));
    ASSERT_EQ(doc_->SelectionCount(), 1);
    ASSERT_NE(bar_->GetThumbnailView(), nullptr);
    ASSERT_DOUBLE_EQ(bar_->GetOpacity(), 100);
    const GraphicObjectRef storage = doc_->GetModel()->GetObjectStorage();
    // A photo of its own, taken off the page again, to be put on it as the two paths do.
    auto fresh = [&](int percent) {
        const GraphicObjectRef photo = AddPhoto(RealRect(80, 60, 120, 90), 40, 40, 200);
        storage->RemoveChild(photo);
        doc_->GetModel()->RebuildContentChain();
        photo->SetOpacity(int16_t(4096 * percent / 100));
        CompositeObjectRef group;
        group->AddChild(photo);
        return group;
    };
    for (const char* how : {"inserted", "dropped"}) {
        SCOPED_TRACE(how);
        const CView* before = bar_->GetThumbnailView();
        const int percent = how[0] == 'i' ? 40 : 70;
        const CompositeObjectRef group = fresh(percent);
        if (how[0] == 'i')
            doc_->AddObjects(group);
        else
            new InsertObjectsAction(doc_, group, 18000);
        Settle();
        ASSERT_EQ(doc_->SelectionCount(), 1);
        EXPECT_NEAR(bar_->GetOpacity(), percent, 1);
        EXPECT_NE(bar_->GetThumbnailView(), before) << "the thumbnail of the object selected before";
    }
}

}  // namespace

namespace {

// With a photo selected, the opacity and the feathering sliders both show on the window where the
// bar placed them: the pictures at their two ends are drawn inside each slider's frame.
TEST_F(AttributeBarTest, OpacityAndFeatheringSlidersAreDrawnWhereTheyArePlaced)
{
    GraphicObjectRef photo = AddPhoto(RealRect(20, 20, 60, 50));
    const CPoint c = Area()->DocToViewPoint(CPoint(40, 35));
    ClickAt(ViewAt(c.x, c.y));
    ASSERT_EQ(doc_->SelectionCount(), 1);
    Settle();
    xvt_test::Settle();
    const QImage shot = xvt_test::Grab(Win()).convertToFormat(QImage::Format_RGB32);
    if (const char* dir = std::getenv("TESSALY_SCREENSHOT_DIR"))
        shot.save(QString::fromUtf8(dir) + "/control-bar-sliders.png");
    // The grab holds the menu bar above the client area.
    RCT client{};
    xvt_vobj_get_client_rect(Win(), &client);
    const int menuHeight = shot.height() - (client.bottom - client.top);
    for (long id : {1554L, 1561L}) {
        CView* slider = bar_->Control(id);
        ASSERT_NE(slider, nullptr);
        ASSERT_TRUE(slider->IsVisible()) << id;
        // The number field inside the slider shows the value (100 % opacity, no feathering).
        auto* arrow = dynamic_cast<ArrowSlider*>(slider);
        ASSERT_NE(arrow, nullptr);
        ASSERT_NE(arrow->GetCompanionField(), nullptr);
        EXPECT_TRUE(arrow->GetCompanionField()->IsVisible()) << id;
        EXPECT_TRUE(arrow->GetCompanionField()->IsEnabled()) << id;
        EXPECT_EQ(arrow->GetCompanionField()->GetValue(), id == 1554L ? 100 : 0) << id;
        // The slider's frame in the grabbed window's coordinates.
        const CRect g = slider->GetGlobalFrame();
        PNT corner = {short(g.top), short(g.left)};
        xvt_vobj_translate_points(slider->GetXVTWindow(), Win(), &corner, 1);
        corner.v = short(corner.v + menuHeight);
        const QRgb background = shot.pixel(corner.h + 1, corner.v + 1);
        // The end pictures lie at (0, 15, 23, 38) and (137, 15, 160, 38) of the slider.
        for (int left : {0, 137}) {
            int drawn = 0;
            for (int y = 15; y < 38; ++y)
                for (int x = left; x < left + 23; ++x)
                    drawn += shot.pixel(corner.h + x, corner.v + y) != background;
            EXPECT_GT(drawn, 100) << "slider " << id << " at " << corner.h << ", " << corner.v
                                  << ": no picture at " << left;
        }
    }
}

// Two filled shapes drawn in two colours, the filter switched on for the second: selecting one
// shows its colour and switch in the chooser; an undone colour change shows the colour before it.
TEST_F(AttributeBarTest, ChooserFollowsTheSelectedObjectsColour)
{
    auto* chooser = dynamic_cast<ColorChooser*>(bar_->Control(1539));
    ASSERT_NE(chooser, nullptr);
    ASSERT_NE(chooser->GetFilterButton(), nullptr);
    struct Shape {
        uint32_t colour;
        short filter;
        int left;
    } shapes[] = {{0x2040C0, 0, 150}, {0xC08010, 1, 320}};
    for (const Shape& s : shapes) {
        Choose(35);
        bar_->SetColor(s.colour);
        DragFromTo(ViewAt(s.left, 150), ViewAt(s.left + 100, 230));
        ASSERT_EQ(Palette()->CurrentKind(), 0);
    }
    // The second shape is selected: its filter switched on through the chooser.
    ASSERT_EQ(bar_->GetFilter(), 0);
    ASSERT_EQ(doc_->SelectionCount(), 1);
    ASSERT_TRUE(chooser->IsVisible());
    // The swatch and the filter button show and work with the chooser: a click on the button.
    ASSERT_TRUE(chooser->GetSwatch()->IsVisible());
    ASSERT_TRUE(chooser->GetSwatch()->IsEnabled());
    ASSERT_TRUE(chooser->GetFilterButton()->IsVisible());
    ASSERT_TRUE(chooser->GetFilterButton()->IsEnabled());
    ClickAt(Centre(chooser->GetFilterButton()));
    ASSERT_EQ(UndoName(), "Filter On");
    ClickAt(ViewAt(600, 400));  // nothing selected
    ASSERT_EQ(doc_->SelectionCount(), 0);
    for (const Shape& s : shapes) {
        bar_->SetColor(0x000000);
        chooser->SetFilter(s.filter ? 0 : 1);
        ClickAt(ViewAt(s.left + 50, 190));
        ASSERT_EQ(doc_->SelectionCount(), 1) << s.left;
        EXPECT_EQ(bar_->GetColor(), s.colour) << s.left;
        EXPECT_EQ(bar_->GetFilter(), s.filter) << s.left;
        EXPECT_TRUE(chooser->IsVisible()) << s.left;
    }
    // A colour chosen for the second (as the colour window's OK does), then undone and redone.
    chooser->SetColor(0x00FF00);
    chooser->DoCommand(ColorChooser::kChanged, nullptr);
    Settle();
    ASSERT_EQ(UndoName(), "Object Color");
    bar_->SetColor(0x000000);
    doc_->Undo();
    Settle();
    EXPECT_EQ(bar_->GetColor(), 0xC08010u);
    bar_->SetColor(0x000000);
    doc_->Redo();
    Settle();
    EXPECT_EQ(bar_->GetColor(), 0x00FF00u);
}

struct ProbeHelp : HelpManagerBase {
    std::string GetHelpFile() override { return {}; }
    void OpenHelpFile(const std::string&, long, long) override {}
};

TEST_F(AttributeBarTest, BuildRegistersTheDefaultHelpTexts)
{
    ProbeHelp help;
    bar_->Build(doc_);
    auto first = [&](CView* v) {
        CView* owner = nullptr;
        XHelpContext* c = v ? help.FindHelpContext(v, &owner) : nullptr;
        return c && owner == v ? c->Entry(0).Evaluate(v, CPoint(), 0, 0, 0) : 0L;
    };
    auto* opacity = dynamic_cast<OpacitySlider*>(bar_->Control(1554));
    auto* feathering = dynamic_cast<FeatheringSlider*>(bar_->Control(1561));
    ASSERT_NE(opacity, nullptr);
    ASSERT_NE(feathering, nullptr);
    const std::pair<CView*, long> cases[] = {
        {opacity, 19002},     {opacity->ValueField(), 19006}, {feathering, 19004},
        {feathering->ValueField(), 19008},   {bar_->Control(1545), 19026}, {bar_->Control(1544), 19028},
        {bar_->Control(1546), 19030}, {bar_->Control(1543), 19000},
    };
    for (const auto& [view, text] : cases) {
        ASSERT_NE(view, nullptr) << text;
        EXPECT_EQ(first(view), text);
    }
    // The line-width chooser, when the layout has one.
    if (CView* width = bar_->Control(1569)) {
        EXPECT_EQ(first(width), 19020);
    }
}

}  // namespace

// The top bar that holds the control bar is set up once the window is built: raised, a white and
// grey frame one unit wide, filled in its light blue-grey, nothing selected.
TEST_F(AttributeBarTest, TheTopBarIsSetUpRaisedAndFilled)
{
    auto* top = dynamic_cast<VarnekTopBar*>(doc_->GetProjectWindow()->GetLayoutViews().view1535);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetFrameStyle(), VarnekTopBar::kRaised);
    EXPECT_EQ(top->GetBorderWidth(), 1.0f);
    EXPECT_EQ(top->GetLightColor(), 0x0BFFFFFFu);
    EXPECT_EQ(top->GetDarkColor(), 0x09808080u);
    EXPECT_EQ(top->IsFilled(), 1);
    EXPECT_EQ(top->GetFillColor(), 0x00A0A0C0u);
    EXPECT_EQ(top->GetSelectedView(), nullptr);
    // The control bar inside it: raised, no border width, filled light grey.
    EXPECT_EQ(bar_->GetFrameStyle(), ObjectAttributeBar::kRaised);
    EXPECT_EQ(bar_->GetBorderWidth(), 0.0f);
    EXPECT_EQ(bar_->GetLightColor(), 0x0BFFFFFFu);
    EXPECT_EQ(bar_->GetDarkColor(), 0x09808080u);
    EXPECT_EQ(bar_->IsFilled(), 1);
    EXPECT_EQ(bar_->GetFillColor(), 0x0AC0C0C0u);
}
