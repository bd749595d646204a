// The tool group frame keeps its group's own normal and disabled pictures and follows only the
// current tool's selected picture and commands; the exclusive group variants; String::Append.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/CImage.h"
#include "framework/core/CNAV.h"
#include "ui/ExclusiveGroups.h"
#include "ui/ToolGroupFrameView.h"
#include "foundation/String.h"
#include "support/WidgetWindow.h"
#include "ui/ItemContainerView.h"

namespace {

using widget_window::Filled;

constexpr COLOR kWhite = 0x0BFFFFFF;
constexpr COLOR kGrey = 0x09808080;

struct ToolGroupFrameTest : WidgetWindowTest {
    XVT_IMAGE face = nullptr;
    std::vector<std::unique_ptr<CImage>> lent;
    ItemContainerView* palette = nullptr;
    ItemContainerView* group = nullptr;
    PaletteImageButton* tools[2] = {};
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        face = Filled(20, 20, 0x00FF0000);
        palette = new ItemContainerView(root, CRect(10, 10, 11, 11));
        group = new ItemContainerView(root, CRect(0, 100, 1, 101));
        const int32_t ids[2] = {10062, 10065};
        for (int i = 0; i < 2; ++i) {
            tools[i] = new PaletteImageButton(group, CPoint(0, 0));
            tools[i]->SetUp(ids[i], ids[i] + 1, ids[i] + 2, 3500 + i, 3600 + i, 0, kWhite, kGrey, Lend(), Lend(),
                            Lend());
        }
        group->Setup(1, 0, 3, 1.0f, 0x0AC0C0C0, kWhite, kGrey);
        group->Hide();
    }
    void TearDown() override
    {
        WidgetWindowTest::TearDown();
        xvt_image_destroy(face);
    }
    CImage* Lend() { return lent.emplace_back(new CImage(face)).get(); }
    ToolGroupFrameView* Frame()
    {
        auto* frame = new ToolGroupFrameView(palette, CPoint(0, 0));
        frame->SetUp(group, 10160, 10161, 0, kWhite, kGrey, 0);
        return frame;
    }
};

TEST_F(ToolGroupFrameTest, OnlyTheSelectedLookFollowsTheCurrentTool)
{
    ToolGroupFrameView* frame = Frame();
    struct Ids {
        int32_t normal, disabled, selected;
        long select, deselect;
    };
    auto ids = [&] {
        return Ids{frame->GetNormalId(), frame->GetDisabledId(), frame->GetSelectedId(), frame->GetSelectCommand(),
                   frame->GetDeselectCommand()};
    };
    Ids now = ids();
    EXPECT_EQ(now.normal, 10160);
    EXPECT_EQ(now.disabled, 10161);
    EXPECT_EQ(now.selected, 10064);
    EXPECT_EQ(now.select, 3500);
    EXPECT_EQ(now.deselect, 3600);
    // The frame loaded its own two pictures; the tool's selected picture is only referenced.
    EXPECT_TRUE(frame->OwnsPicture(PaletteImageButton::kNormal));
    EXPECT_TRUE(frame->OwnsPicture(PaletteImageButton::kDisabled));
    EXPECT_FALSE(frame->OwnsPicture(PaletteImageButton::kSelected));
    EXPECT_EQ(frame->GetSelectedPicture(), tools[0]->GetSelectedPicture());

    tools[1]->SelectAndRefresh();
    now = ids();
    EXPECT_EQ(now.normal, 10160);
    EXPECT_EQ(now.disabled, 10161);
    EXPECT_EQ(now.selected, 10067);
    EXPECT_EQ(now.select, 3501);
    EXPECT_EQ(now.deselect, 3601);
}

TEST_F(ToolGroupFrameTest, ItsOwnPictureSettersDoNothing)
{
    ToolGroupFrameView* frame = Frame();
    CImage* shown = frame->GetNormalPicture();
    CImage mine(face);
    frame->SetNormalPicture(777, &mine);
    frame->SetDisabledPicture(778, &mine);
    EXPECT_EQ(frame->GetNormalId(), 10160);
    EXPECT_EQ(frame->GetDisabledId(), 10161);
    EXPECT_EQ(frame->GetNormalPicture(), shown);
    delete frame;  // the picture handed in stays ours
    EXPECT_EQ(mine.GetWidth(), 20);
}

TEST_F(ToolGroupFrameTest, APressedFrameShowsTheNewToolAtOnce)
{
    ToolGroupFrameView* frame = Frame();
    palette->Setup(1, 0, 3, 2.0f, 0x0AC0C0C0, kWhite, kGrey);
    ASSERT_TRUE(frame->IsOn());  // the palette's only item
    EXPECT_EQ(frame->PictureId(), 10064);
    tools[1]->SelectAndRefresh();
    EXPECT_EQ(frame->PictureId(), 10067);
    // Not pressed: what it shows stays.
    frame->SetOff();
    EXPECT_EQ(frame->PictureId(), 10160);
    tools[0]->SelectAndRefresh();
    EXPECT_EQ(frame->GetSelectedId(), 10064);
    EXPECT_EQ(frame->PictureId(), 10160);
}

TEST_F(ToolGroupFrameTest, PaletteShowsTheGroupsOwnPictures)
{
    // Two group frames in a palette, as the editing tools' palette makes them.
    auto* effects = new ItemContainerView(root, CRect(0, 150, 1, 151));
    auto* spark = new PaletteImageButton(effects, CPoint(0, 0));
    spark->SetUp(10070, 10071, 10072, 20003, 20003, 0, kWhite, kGrey, Lend(), Lend(), Lend());
    effects->Setup(1, 0, 3, 1.0f, 0x0AC0C0C0, kWhite, kGrey);
    effects->Hide();
    ToolGroupFrameView* cutout = Frame();
    auto* fx = new ToolGroupFrameView(palette, CPoint(0, 0));
    fx->SetUp(effects, 10163, 10164, 0, kWhite, kGrey, 0);
    palette->Setup(0, 0, 3, 2.0f, 0x0AC0C0C0, kWhite, kGrey);
    fx->SelectAndRefresh();  // the F/X frame pressed: it shows its tool's selected picture
    Draw();
    // The cutout frame at (12, 12): its own 24 x 24 picture (light face, dashed outline), and the mark.
    EXPECT_EQ(cutout->GetFrame(), CRect(2, 2, 26, 26));
    EXPECT_EQ(At(13, 13), 0xC0C0C0u);
    EXPECT_EQ(At(16, 17), 0x000000u);  // the dashed outline's corner
    EXPECT_EQ(At(32, 18), 0x000000u);  // the triangle
    // The pressed F/X frame below it shows the tool's picture (red).
    EXPECT_EQ(At(20, 50), 0xFF0000u);
    if (const char* dir = std::getenv("TESSALY_SCREENSHOT_DIR"))
        xvt_test::Grab(win).save(QString::fromUtf8(dir) + "/tool-group-frames.png");
}

// Exclusive group variants.

struct TabTitle : ToggleView {
    CView* panel;
    TabTitle(CSubview* e, const CRect& f, CView* p) : ToggleView(e, f), panel(p) {}
    ExclusiveGroup* CreateGroup() override { return new TTabGroup; }
    void DrawOn(const CRect&) override {}
    void DrawOff(const CRect&) override {}
    void StateChanged() override { static_cast<TTabGroup*>(GetGroup())->TabChanged(this, panel); }
};

TEST_F(ToolGroupFrameTest, TabsShowOnePanelAndHideTheOther)
{
    auto* strip = new CSubview(root, CRect(0, 0, 200, 30));
    CView* panels[2];
    TabTitle* tabs[2];
    for (int i = 0; i < 2; ++i) {
        panels[i] = new CSubview(root, CRect(0, 40, 200, 200));
        panels[i]->Hide();
        tabs[i] = new TabTitle(strip, CRect(10 + 60.0 * i, 5, 60 + 60.0 * i, 25), panels[i]);
    }
    SubviewBase::InitializeSubviews(strip);
    Click(30, 15);
    EXPECT_TRUE(panels[0]->IsVisible());
    EXPECT_FALSE(panels[1]->IsVisible());
    EXPECT_EQ(tabs[0]->GetFrame(), CRect(8, 3, 62, 27));  // grown by 2
    Click(90, 15);
    EXPECT_FALSE(panels[0]->IsVisible());
    EXPECT_TRUE(panels[1]->IsVisible());
    EXPECT_EQ(tabs[0]->GetFrame(), CRect(10, 5, 60, 25));
    EXPECT_EQ(tabs[1]->GetFrame(), CRect(68, 3, 122, 27));
    auto* group = static_cast<TTabGroup*>(tabs[0]->GetGroup());
    EXPECT_EQ(group->GetPageToShow(), nullptr);  // cleared after each refresh
    EXPECT_EQ(group->GetPageToHide(), nullptr);
}

TEST_F(ToolGroupFrameTest, ArrowKeyMaps)
{
    struct Case {
        unsigned code;
        bool control;
        long textAngle;  // -1: no direction
        long tabAngle;
    } cases[] = {
        {301, false, 90, -1},  {302, false, 270, -1}, {303, false, 0, 0},   {304, false, 180, 180},
        {313, true, 180, -1},  {314, true, 0, -1},    {301, true, 90, -1},  {302, true, 270, -1},
        {303, true, -1, -1},   {313, false, -1, -1},
    };
    std::unique_ptr<CNAV> text(TTextOptionGroup().CreateNavigatorGroup());
    std::unique_ptr<CNAV> tabs(TAlbumTabGroup().CreateNavigatorGroup());
    std::unique_ptr<CNAV> album(TAlbumItemGroup().CreateNavigatorGroup());
    for (const Case& c : cases) {
        const KeyEvent key = ArrowKey(c.code, c.control);
        NavDirection t = text->FindKeyDirection(key), a = tabs->FindKeyDirection(key);
        EXPECT_EQ(t.kind ? t.angle : -1, c.textAngle) << c.code << " " << c.control;
        EXPECT_EQ(a.kind ? a.angle : -1, c.tabAngle) << c.code << " " << c.control;
        if (t.kind) {
            EXPECT_EQ(t.kind, 1);
        }
        EXPECT_EQ(album->FindKeyDirection(key), t) << c.code << " " << c.control;
    }
}

struct AlbumItem : ToggleView {
    using ToggleView::ToggleView;
    ExclusiveGroup* CreateGroup() override { return new TAlbumItemGroup; }
    void DrawOn(const CRect&) override {}
    void DrawOff(const CRect&) override {}
    void StateChanged() override {}
};

// The album's order, here the reverse of the order in which the items joined.
struct ReversedAlbum : AlbumEntryOrder {
    std::vector<ToggleView*> items;
    std::vector<ToggleView*> selected;
    std::size_t Count() const override { return items.size(); }
    ToggleView* EntryAt(std::size_t i) const override { return items[items.size() - 1 - i]; }
    void SelectEntry(ToggleView* entry, short on) override
    {
        selected.push_back(entry);
        if (on)
            entry->TurnOn();
    }
};

TEST_F(ToolGroupFrameTest, AlbumRangesFollowTheAlbumsOrder)
{
    auto* view = new CSubview(root, CRect(0, 0, 250, 40));
    ReversedAlbum album;
    for (int i = 0; i < 4; ++i)
        album.items.push_back(new AlbumItem(view, CRect(10 + 50.0 * i, 10, 50 + 50.0 * i, 30)));
    SubviewBase::InitializeSubviews(view);
    auto* group = dynamic_cast<TAlbumItemGroup*>(album.items[0]->GetGroup());
    ASSERT_NE(group, nullptr);
    auto states = [&] {
        std::string s;
        for (ToggleView* t : album.items)
            s += t->IsOn() ? '1' : '0';
        return s;
    };
    // Without the album's order, the group's own.
    Click(30, 20);
    xvt_test::MouseDown(win, 130, 20, 0, true, false);
    xvt_test::MouseUp(win, 130, 20, 0, true, false);
    EXPECT_EQ(states(), "1110");
    EXPECT_TRUE(album.selected.empty());
    // With it: from whichever comes first in the album (R), each entry selected up to P.
    group->SetAlbumEntries(&album);
    Click(30, 20);
    xvt_test::MouseDown(win, 130, 20, 0, true, false);
    xvt_test::MouseUp(win, 130, 20, 0, true, false);
    EXPECT_EQ(states(), "1110");
    EXPECT_EQ(album.selected, (std::vector<ToggleView*>{album.items[2], album.items[1], album.items[0]}));
}

TEST(StringAppendTest, AppendsAfterTheLastCharacter)
{
    String text("abc");
    MBStringRep* rep = text.Rep();
    EXPECT_EQ(&text.Append(String()), &text);
    EXPECT_STREQ(text.CStr(), "abc");
    EXPECT_EQ(text.Rep(), rep);
    // A string without a representation shares the other's.
    String none;
    String other("xyz");
    none.Append(other);
    EXPECT_EQ(none.Rep(), other.Rep());
    // A shared representation is copied before it changes.
    String a("one");
    String b(a);
    a.Append(String("two"));
    EXPECT_STREQ(a.CStr(), "onetwo");
    EXPECT_STREQ(b.CStr(), "one");
    // Two-byte characters: the text goes after the last character, not after a byte count.
    String wide("\xC3\xA9\xC3\xA8", kUtf8CodePage);
    wide.Append(String("z", kUtf8CodePage));
    EXPECT_STREQ(wide.CStr(), "\xC3\xA9\xC3\xA8z");
    EXPECT_EQ(wide.CharCount(), 3u);
}

// A group and its frame in a palette die in either order; a committed choice that was one of the
// group's buttons is forgotten when the button goes.
TEST_F(ToolGroupFrameTest, GroupFramePaletteAndButtonsDieInAnyOrder)
{
    // The group made before the palette dies first with the window: the frame must not reach it.
    auto* early = new ItemContainerView(root, CRect(0, 120, 1, 121));
    auto* tool = new PaletteImageButton(early, CPoint(0, 0));
    tool->SetUp(10070, 10071, 10072, 3700, 3800, 0, kWhite, kGrey, Lend(), Lend(), Lend());
    early->Setup(1, 0, 3, 1.0f, 0x0AC0C0C0, kWhite, kGrey);
    auto* late = new ItemContainerView(root, CRect(0, 140, 1, 141));
    auto* frame = new ToolGroupFrameView(late, CPoint(0, 0));
    frame->SetUp(early, 10160, 10161, 0, kWhite, kGrey, 0);
    late->Setup(1, 0, 3, 2.0f, 0x0AC0C0C0, kWhite, kGrey);
    delete early;
    EXPECT_EQ(frame->GetGroup(), nullptr);
    delete late;

    // The palette committed the group's first tool; that tool goes, then the choice is refreshed.
    ToolGroupFrameView* f = Frame();
    palette->Setup(1, 0, 3, 2.0f, 0x0AC0C0C0, kWhite, kGrey);
    ASSERT_EQ(palette->GetCurrentChoice(), tools[0]);
    delete tools[0];
    tools[0] = nullptr;
    palette->RefreshChoice();
    EXPECT_EQ(palette->GetCurrentChoice(), group->GetCurrentChoice());

    // The frame goes first, then the tool it stood for.
    tools[1]->SelectAndRefresh();
    ASSERT_EQ(palette->GetCurrentChoice(), tools[1]);
    delete f;
    delete tools[1];
    tools[1] = nullptr;
    palette->RefreshChoice();
    EXPECT_EQ(palette->GetCurrentChoice(), nullptr);
}

}  // namespace
