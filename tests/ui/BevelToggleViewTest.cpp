// Bevelled tiles that switch pages, pressed through a toolkit window: the tile on grows and shows
// a dotted inner frame, its page shows and the page of the tile that went off hides.
#include <QImage>
#include <string>
#include <vector>

#include "support/WidgetWindow.h"
#include "ui/BevelToggleView.h"

namespace {

struct BevelToggleViewTest : WidgetWindowTest {
    CSubview* row = nullptr;
    std::vector<BevelToggleView*> tiles;
    std::vector<CSubview*> pages;

    // Tiles "A", "B" (and "C" without a page) 40 x 20 in a row at (10, 10); pages "A" and "B" below.
    void SetUpRow()
    {
        row = new CSubview(root, CRect(10, 10, 200, 50));
        for (int i = 0; i < 3; ++i) {
            auto* t = new BevelToggleView(row, CRect(10 + 50.0f * i, 10, 50 + 50.0f * i, 30));
            t->SetTitle(std::string(1, char('A' + i)).c_str());
            tiles.push_back(t);
        }
        for (int i = 0; i < 2; ++i) {
            auto* p = new CSubview(root, CRect(10, 60, 200, 200));
            p->SetTitle(std::string(1, char('A' + i)).c_str());
            pages.push_back(p);
        }
        SubviewBase::InitializeSubviews(row);
    }
    void Click(BevelToggleView* t)
    {
        const CRect g = t->GetGlobalFrame();
        xvt_test::MouseDown(win, int(g.left + g.Width() / 2), int(g.top + g.Height() / 2));
        xvt_test::MouseUp(win, int(g.left + g.Width() / 2), int(g.top + g.Height() / 2));
        xvt_test::Settle();
    }
};

TEST_F(BevelToggleViewTest, TilesJoiningOffHideTheirPagesAndATileWithoutOneHasNone)
{
    SetUpRow();
    EXPECT_EQ(tiles[0]->GetPage(), pages[0]);
    EXPECT_EQ(tiles[1]->GetPage(), pages[1]);
    EXPECT_EQ(tiles[2]->GetPage(), nullptr);
    EXPECT_FALSE(pages[0]->IsVisible());
    EXPECT_FALSE(pages[1]->IsVisible());
    ASSERT_NE(dynamic_cast<PageSwitchGroup*>(tiles[0]->GetGroup()), nullptr);
    EXPECT_EQ(tiles[0]->GetGroup(), tiles[2]->GetGroup());
}

TEST_F(BevelToggleViewTest, PressingATileGrowsItShowsItsPageAndHidesTheOther)
{
    SetUpRow();
    Click(tiles[0]);
    EXPECT_TRUE(tiles[0]->IsOn());
    EXPECT_EQ(tiles[0]->GetFrame(), CRect(8, 8, 52, 32));
    EXPECT_TRUE(pages[0]->IsVisible());
    EXPECT_EQ(row->SubviewAt(row->SubviewCount() - 1), tiles[0]);  // moved to the end
    Click(tiles[1]);
    EXPECT_FALSE(tiles[0]->IsOn());
    EXPECT_EQ(tiles[0]->GetFrame(), CRect(10, 10, 50, 30));
    EXPECT_FALSE(pages[0]->IsVisible());
    EXPECT_TRUE(pages[1]->IsVisible());
    // A tile without a page switches the other page off and nothing on.
    Click(tiles[2]);
    EXPECT_FALSE(pages[1]->IsVisible());
    EXPECT_FALSE(pages[0]->IsVisible());
}

TEST_F(BevelToggleViewTest, TheOnLookHasADottedFrameThreeInsideTopLeftAndFourInsideBottomRight)
{
    SetUpRow();
    Click(tiles[0]);
    const CRect g = tiles[0]->GetGlobalFrame();
    EXPECT_EQ(tiles[0]->GetFocusRect(), CRect(g.left + 3, g.top + 3, g.right - 4, g.bottom - 4));
    tiles[0]->DoDraw(g);
    const QImage& img = xvt_test::BackingImage(win);
    // Along the top edge of the dotted frame both black and fill pixels appear.
    int black = 0, other = 0;
    for (int x = int(g.left) + 4; x < int(g.right) - 5; ++x)
        (img.pixel(x, int(g.top) + 3) & 0xFFFFFF) == 0 ? ++black : ++other;
    EXPECT_GT(black, 3);
    EXPECT_GT(other, 3);
    // The off look has no frame there.
    tiles[1]->DoDraw(tiles[1]->GetGlobalFrame());
    const CRect h = tiles[1]->GetGlobalFrame();
    int blackOff = 0;
    for (int x = int(h.left) + 4; x < int(h.right) - 5; ++x)
        blackOff += (img.pixel(x, int(h.top) + 3) & 0xFFFFFF) == 0;
    EXPECT_EQ(blackOff, 0);
}

TEST_F(BevelToggleViewTest, AHiddenTileTurnedOnGrowsButShowsNoPage)
{
    SetUpRow();
    tiles[1]->Hide();
    tiles[1]->TurnOn();
    EXPECT_EQ(tiles[1]->GetFrame(), CRect(58, 8, 102, 32));
    EXPECT_EQ(row->SubviewAt(row->SubviewCount() - 1), tiles[1]);
    auto* group = dynamic_cast<PageSwitchGroup*>(tiles[1]->GetGroup());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetPageToShow(), nullptr);
}

}  // namespace
