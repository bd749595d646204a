// The start window and the cue cards, run modally while scripted input arrives: each choice hands
// its option on after the window has gone, Esc and the close box choose 0 like Cancel, the cue-card
// switch is stored when the window closes; cards are shown, silenced and skipped as their settings
// and bitmaps say.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <QWidget>
#include <Qt>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ControlLayoutsWindow.h"
#include "support/ProgramFolder.h"
#include "../ui/DialogFixture.h"
#include "../ui/TestBmp.h"
#include "framework/core/CKitViews.h"
#include "framework/core/CNativeView.h"
#include "foundation/NFSName.h"
#include "foundation/Preferences.h"
#include "ui/CueCards.h"
#include "ui/StartWindow.h"
#include "ui/ControlLayoutClasses.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "ui/PictureSubview.h"
#include "ui/TipsFolder.h"
#include "win/WinFiles.h"
#include "win/WinRegistry.h"
#include "xvt/xvt_native.h"
#include "xvt/xvt_test.h"

namespace {

struct StartWindowTest : dialog_test::DialogTest {
    std::string dir;
    std::vector<short> posted;

    void SetUp() override
    {
        DialogTest::SetUp();
        InstallControlLayouts();
        dir = program_folder::MakeSettingsFolder("/tmp/startXXXXXX");
        ASSERT_FALSE(dir.empty());
        WinRegReset();
        program_folder::PlaceProgram(dir);
        StartWindow::SetOptionPoster([this](short option) {
            posted.push_back(option);
            return true;
        });
    }
    void TearDown() override
    {
        StartWindow::SetOptionPoster(nullptr);
        program_folder::Remove(dir);
        DialogTest::TearDown();
        RemoveControlLayouts();
    }
    // Runs a start window; act runs inside its modal loop.
    void Run(std::function<void(StartWindow*, WINDOW)> act)
    {
        auto* w = dynamic_cast<StartWindow*>(EnsureViewFactory()->CreateWindow(doc_, StartWindow::kLayoutId));
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->GetOptionButton(2), nullptr);
        ASSERT_NE(w->GetCancelButton(), nullptr);
        ASSERT_NE(w->GetCheckBox(), nullptr);
        InModalLoop(w, [w, act] { act(w, w->GetOwnXVTWindow()); }, [w] { w->LoadShowAllCueCards(); });
    }
    static int16_t ReadProductShort(const char* name, int16_t fallback)
    {
        PrefKeyRef product;
        GetPrefSection(product, "Tessaly", kPrefUser);
        int16_t v = 0;
        product->ReadShort(String(name), v, fallback);
        return v;
    }
    static int16_t CardValue(const char* tag)
    {
        PrefKeyRef product, cards;
        GetPrefSection(product, "Tessaly", kPrefUser);
        product->GetChild(cards, String("CueCards"));
        int16_t v = 0;
        cards->ReadShort(String(tag), v, -1);
        return v;
    }
    void MakeTips(const char* tag)
    {
        mkdir((dir + "/app/TipsFolder").c_str(), 0755);
        test_bmp::WriteBmp(dir + "/app/TipsFolder/" + tag, 40, 30, 0x20, 0x80, 0xF0);
    }
};

void ClickButton(CButton* b)
{
    const CRect f = b->GetGlobalFrame();
    xvt_test::MouseDown(b->GetXVTWindow(), int(f.left) + 5, int(f.top) + 5);
    xvt_test::MouseUp(b->GetXVTWindow(), int(f.left) + 5, int(f.top) + 5);
}

TEST_F(StartWindowTest, EachWayOfClosingHandsOnItsOption)
{
    struct Case {
        const char* name;
        std::function<void(StartWindow*, WINDOW)> act;
        short option;
    };
    const Case cases[] = {
        {"option 1", [](StartWindow* s, WINDOW) { ClickButton(s->GetOptionButton(0)); }, 1},
        {"option 2", [](StartWindow* s, WINDOW) { ClickButton(s->GetOptionButton(1)); }, 2},
        {"option 3", [](StartWindow* s, WINDOW) { ClickButton(s->GetOptionButton(2)); }, 3},
        {"Cancel", [](StartWindow* s, WINDOW) { xvt_test::Click(s->GetCancelButton()->GetOwnXVTWindow()); }, 0},
        {"Esc", [](StartWindow*, WINDOW w) { xvt_test::Key(w, Qt::Key_Escape); }, 0},
        {"close box", [](StartWindow*, WINDOW w) { xvt_native_widget(w)->close(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        posted.clear();
        Run(c.act);
        EXPECT_EQ(posted, std::vector<short>{c.option});
        EXPECT_EQ(doc_->HasWindows(), 1);  // only the anchor is left
    }
}

TEST_F(StartWindowTest, TheCueCardSwitchIsStoredWhenTheWindowCloses)
{
    Run([this](StartWindow* s, WINDOW) {
        EXPECT_FALSE(s->GetCheckBox()->IsChecked());  // missing reads as 0
        WINDOW box = s->GetCheckBox()->GetOwnXVTWindow();
        xvt_test::Click(box);
        EXPECT_EQ(StartWindow::ShowAllFlag(), 1);
        EXPECT_EQ(ReadProductShort("ShowAllCueCards", -1), 0);  // not stored before the window closes
        xvt_test::Click(box);
        xvt_test::Click(box);
        xvt_test::Click(s->GetCancelButton()->GetOwnXVTWindow());
    });
    EXPECT_EQ(ReadProductShort("ShowAllCueCards", -1), 1);
    // The next window shows the stored state.
    Run([](StartWindow* s, WINDOW) {
        EXPECT_TRUE(s->GetCheckBox()->IsChecked());
        ClickButton(s->GetOptionButton(2));
    });
    EXPECT_EQ(posted, (std::vector<short>{0, 3}));
}

TEST_F(StartWindowTest, CueCardsFollowTheirSettingsAndBitmaps)
{
    // No bitmap: no card, no window; the card's value is made 1 all the same.
    ShowCueCard(String("aaad"), doc_);
    EXPECT_EQ(CardValue("aaad"), 1);
    EXPECT_EQ(doc_->HasWindows(), 1);

    MakeTips("aaad");
    bool shown = false;
    // Confirming with the box cleared leaves the card on.
    InModalLoop(
        nullptr,
        [&] {
            auto* card = dynamic_cast<TTipWindow*>(Desktop()->GetFrontWindow());
            ASSERT_NE(card, nullptr);
            shown = card->GetCardView() && card->GetCardView()->GetImage() != nullptr;
            card->DoCommand(TTipWindow::kOk, nullptr);  // the OK button's command
            xvt_test::MouseMove(card->GetOwnXVTWindow(), 1, 1);  // input: the queued close runs
        },
        [this] { ShowCueCard(String("aaad"), doc_); });
    EXPECT_TRUE(shown);
    EXPECT_EQ(CardValue("aaad"), 1);
    // Confirming with the box checked silences it.
    InModalLoop(
        nullptr,
        [&] {
            auto* card = dynamic_cast<TTipWindow*>(Desktop()->GetFrontWindow());
            ASSERT_NE(card, nullptr);
            xvt_test::Click(card->GetCheckBox()->GetOwnXVTWindow());
            card->DoCommand(TTipWindow::kOk, nullptr);
            xvt_test::MouseMove(card->GetOwnXVTWindow(), 1, 1);
        },
        [this] { ShowCueCard(String("aaad"), doc_); });
    EXPECT_EQ(CardValue("aaad"), 0);
    EXPECT_FALSE(IsCueCardShown(String("aaad")));
    // "Show All Cue Cards" shows it again without reading its own value.
    WriteShowAllCueCards(1);
    EXPECT_TRUE(IsCueCardShown(String("aaad")));
    EXPECT_EQ(CardValue("aaad"), 0);
}

// The cards and pictures that come with the program: each card the program names is drawn at the
// size of the card window's picture area, with its text, and shows when its point is reached; the
// pictures of the Internet confirmation and of the print windows have their views' sizes.
TEST_F(StartWindowTest, TheShippedCardsShowWithTheirTexts)
{
    mkdir((dir + "/app/TipsFolder").c_str(), 0755);
    const auto ship = [&](const char* tag) {
        std::ifstream in(std::string(TESSALY_SOURCE_DIR) + "/resources/TipsFolder/" + tag, std::ios::binary);
        ASSERT_TRUE(in) << tag;
        std::ofstream(dir + "/app/TipsFolder/" + tag, std::ios::binary) << in.rdbuf();
    };
    struct Picture {
        const char* tag;
        short width, height;
    };
    const Picture pictures[] = {{"aiaa", 476, 290}, {"dspl", 476, 314}, {"dspp", 476, 314}, {"psslh", 200, 260},
                                {"pssph", 200, 260}, {"psslv", 200, 260}, {"psspv", 200, 260}};
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.tag);
        ship(p.tag);
        XVT_IMAGE image = LoadTipsFolderBitmap(String(p.tag));
        ASSERT_NE(image, nullptr);
        short w = 0, h = 0;
        xvt_image_get_dimensions(image, &w, &h);
        EXPECT_EQ(w, p.width);
        EXPECT_EQ(h, p.height);
        xvt_image_destroy(image);
    }
    for (const char* tag : {"aaaa", "aaab", "aaac", "aaad", "aaae"}) {
        SCOPED_TRACE(tag);
        ship(tag);
        short w = 0, h = 0;
        QImage img;
        CRect area;
        // Only the grab inside the card's loop (a loop that never ends is ended by force); the pixels
        // are counted afterwards.
        InModalLoop(
            nullptr,
            [&] {
                auto* card = dynamic_cast<TTipWindow*>(Desktop()->GetFrontWindow());
                ASSERT_NE(card, nullptr);
                if (card->GetCardView() && card->GetCardView()->GetImage()) {
                    xvt_image_get_dimensions(card->GetCardView()->GetImage(), &w, &h);
                    area = card->GetCardView()->GetGlobalFrame();
                    img = xvt_test::Grab(card->GetOwnXVTWindow());
                }
                card->DoCommand(TTipWindow::kOk, nullptr);
                xvt_test::MouseMove(card->GetOwnXVTWindow(), 1, 1);
            },
            [this, tag] { ShowCueCard(String(tag), doc_); });
        if (const char* shots = std::getenv("TESSALY_SCREENSHOT_DIR"))
            img.save(QString(shots) + "/card-" + tag + ".png");
        // The text: dark pixels over the card's light ground.
        int inked = 0;
        for (int y = int(area.top) + 40; y < int(area.bottom) && y < img.height(); ++y)
            for (int x = int(area.left); x < int(area.right) && x < img.width(); ++x)
                inked += qGray(img.pixel(x, y)) < 100;
        EXPECT_EQ(w, 382);
        EXPECT_EQ(h, 266);
        EXPECT_GT(inked, 400);
    }
}

}  // namespace
