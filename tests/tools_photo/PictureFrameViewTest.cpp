// Group frame buttons in a palette, through a toolkit window: the triangle mark, the look taken
// from the group's selected button, the group placed at the frame's middle, and choosing inside
// the group that pops out from it.
#include <memory>
#include <vector>

#include "framework/base/CImage.h"
#include "support/WidgetWindow.h"
#include "ui/PictureFrameView.h"
#include "ui/ItemContainerView.h"

namespace {

using widget_window::CommandRecorder;
using widget_window::Filled;

constexpr COLOR kWhite = 0x0BFFFFFF;
constexpr COLOR kGrey = 0x09808080;

struct PictureFrameViewTest : WidgetWindowTest {
    CommandRecorder* host = nullptr;
    std::vector<XVT_IMAGE> images;
    std::vector<std::unique_ptr<CImage>> lent;
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        host = new CommandRecorder(root, CRect(0, 0, 300, 240));
    }
    void TearDown() override
    {
        WidgetWindowTest::TearDown();
        for (XVT_IMAGE im : images)
            xvt_image_destroy(im);
    }
    CImage* Picture(short w, short h, COLOR c)
    {
        images.push_back(Filled(w, h, c));
        return lent.emplace_back(new CImage(images.back())).get();
    }
    // A 20 x 20 button whose three pictures have the given ids and colours.
    PaletteImageButton* Button(CSubview* in, int32_t firstId, COLOR normal, COLOR selected, long command)
    {
        auto* b = new PaletteImageButton(in, CPoint(0, 0));
        b->SetUp(firstId, firstId + 1, firstId + 2, command, command + 1, 0, kWhite, kGrey,
                 Picture(20, 20, normal), Picture(20, 20, 0x00808080), Picture(20, 20, selected));
        return b;
    }
};

TEST_F(PictureFrameViewTest, TriangleMarksTheTopRightCorner)
{
    auto* frame = new PictureFrameView(host, CPoint(0, 2));
    frame->SetUp(1, 2, 3, 20003, 20003, 0, kWhite, kGrey, Picture(37, 32, 0x00FFFF00), Picture(37, 32, 0x00FFFF00),
                 Picture(37, 32, 0x00FFFF00));
    EXPECT_EQ(frame->GetFrame(), CRect(0, 2, 37, 34));
    EXPECT_TRUE(frame->IsSelectable());
    EXPECT_FALSE(frame->IsSelected());
    EXPECT_EQ(frame->ActiveButton(), frame);  // no group: it stands for itself
    EXPECT_EQ(frame->PopOutView(), nullptr);
    struct Case {
        bool enabled;
        QRgb mark;
    } cases[] = {{true, 0x000000}, {false, 0x808080}};
    for (const Case& c : cases) {
        if (c.enabled)
            frame->EnableItem();
        else
            frame->DisableItem();
        Draw();
        // Tip at (35, 8), base from (31, 4) to (31, 12).
        EXPECT_EQ(At(33, 8), c.mark) << c.enabled;
        EXPECT_EQ(At(32, 6), c.mark) << c.enabled;
        EXPECT_EQ(At(32, 10), c.mark) << c.enabled;
        EXPECT_EQ(At(29, 8), 0xFFFF00u) << c.enabled;
        EXPECT_EQ(At(33, 4), 0xFFFF00u) << c.enabled;
        EXPECT_EQ(At(36, 8), 0xFFFF00u) << c.enabled;
    }
    // Selecting a hidden frame leaves it unselected.
    frame->Hide();
    frame->EnableItem();
    frame->SetOn();
    EXPECT_FALSE(frame->IsSelected());
}

TEST_F(PictureFrameViewTest, TakesTheLookOfTheGroupsSelectedButton)
{
    auto* palette = new ItemContainerView(host, CRect(10, 10, 11, 11));
    auto* frame = new PictureFrameView(palette, CPoint(0, 0));
    frame->SetUp(1, 2, 3, 20003, 20003, 0, kWhite, kGrey, Picture(20, 20, 0), Picture(20, 20, 0), Picture(20, 20, 0));
    palette->Setup(1, 0, 3, 2.0f, 0x0AC0C0C0, kWhite, kGrey);
    auto* group = new ItemContainerView(host, CRect(0, 100, 1, 101));
    PaletteImageButton* a = Button(group, 40, 0x00FF0000, 0x000000FF, 500);
    PaletteImageButton* b = Button(group, 50, 0x0000FF00, 0x00FF00FF, 600);
    group->Setup(1, 0, 3, 1.0f, 0x0AC0C0C0, kWhite, kGrey);
    group->Hide();

    frame->Attach(group, 0, kWhite, kGrey);
    EXPECT_EQ(group->GetOuterItem(), frame);
    EXPECT_EQ(group->GetTrackItem()->GetParent(), palette->GetTrackItem());
    EXPECT_EQ(frame->ActiveButton(), a);
    EXPECT_EQ(frame->GetNormalId(), 40);
    EXPECT_EQ(frame->GetSelectedId(), 42);
    EXPECT_EQ(frame->GetSelectCommand(), 500);
    EXPECT_EQ(frame->PopOutView(), group->GetTrackItem());
    // The group's top-left corner at the frame's centre: frame (12, 12)-(32, 32) in the window.
    EXPECT_EQ(group->GetFrame().TopLeft(), CPoint(22, 22));
    frame->Resize(CRect(40, 2, 60, 22));
    EXPECT_EQ(group->GetFrame().TopLeft(), CPoint(10 + 50, 10 + 12));

    // A new choice in the group changes the frame's look.
    b->SelectAndRefresh();
    EXPECT_EQ(frame->ActiveButton(), b);
    EXPECT_EQ(frame->GetNormalId(), 50);
    EXPECT_EQ(frame->GetDeselectCommand(), 601);
    // A disabled frame opens nothing.
    frame->DisableItem();
    EXPECT_EQ(frame->PopOutView(), nullptr);
    frame->EnableItem();
    // Without a selected button the frame stands for none and is switched off.
    a->DisableItem();
    b->DisableItem();
    EXPECT_EQ(frame->ActiveButton(), nullptr);
    EXPECT_FALSE(frame->IsOn());
    // Destroying the frame unlinks the group.
    delete frame;
    EXPECT_EQ(group->GetOuterItem(), nullptr);
    EXPECT_EQ(group->GetTrackItem()->GetParent(), nullptr);
}

TEST_F(PictureFrameViewTest, ChoosingInThePopOutGroupThroughTheWindow)
{
    auto* palette = new ItemContainerView(host, CRect(10, 10, 11, 11));
    auto* plain = Button(palette, 10, 0x00FFFFFF, 0x00000000, 700);
    auto* frame = new PictureFrameView(palette, CPoint(0, 0));
    frame->SetUp(1, 2, 3, 20003, 20003, 0, kWhite, kGrey, Picture(20, 20, 0), Picture(20, 20, 0), Picture(20, 20, 0));
    palette->Setup(1, 0, 3, 2.0f, 0x0AC0C0C0, kWhite, kGrey);
    auto* group = new ItemContainerView(host, CRect(0, 100, 1, 101));
    Button(group, 40, 0x00FF0000, 0x000000FF, 500);
    PaletteImageButton* second = Button(group, 50, 0x0000FF00, 0x00FF00FF, 600);
    group->Setup(1, 0, 3, 1.0f, 0x0AC0C0C0, kWhite, kGrey);
    group->Hide();
    frame->Attach(group, 0, kWhite, kGrey);
    // Palette at (10, 10): plain at window 12..32, the frame at 32..52; the group opens at (42, 22).
    EXPECT_EQ(group->GetFrame().TopLeft(), CPoint(42, 22));
    xvt_test::MouseDown(win, 40, 20);  // press on the frame: the group pops out
    EXPECT_TRUE(group->IsVisible());
    xvt_test::MouseMove(win, 70, 30);  // onto the group's second button (window 63..83)
    EXPECT_EQ(group->GetCurrentItem(), second);
    EXPECT_EQ(palette->GetCurrentItem(), frame);
    xvt_test::MouseUp(win, 70, 30);
    xvt_test::Settle();
    EXPECT_FALSE(group->IsVisible());
    EXPECT_EQ(frame->ActiveButton(), second);
    EXPECT_EQ(frame->GetSelectedId(), 52);
    // The palette's choice moved from the plain button to the frame, which now sends the tool's command.
    EXPECT_EQ(host->Numbers(), (std::vector<long>{701, 600}));
    (void)plain;
}

}  // namespace
