// The Print dialog's layout choice: which three choices it offers and which is pressed for the
// canvas and the layout's sizing mode, clicks, and what OK and Cancel store; then the panel inside
// the real Print dialog, following a change of the paper's orientation made in the dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include <vector>

#include "print/PrintLayoutPanel.h"
#include "print/ProjectPrintFixture.h"
#include "support/WhenShown.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

using namespace project_print_test;

namespace {

class FakeCanvas : public PageCanvas {
public:
    bool larger = false, tile = true, repeat = true;
    bool DoesNotFit(const PrintAreaSource&) const override { return larger; }
    bool AllowsSizingMode(int mode) const override { return mode == 2 ? tile : mode == 3 ? repeat : true; }
};

// The program's bitmaps, with the ids asked for.
struct Loader {
    std::vector<long> ids;
    long missing = 0;
    PrintLayoutPanel::BitmapLoader Get()
    {
        return [this](long id) -> XVT_IMAGE {
            ids.push_back(id);
            return id == missing ? nullptr : xvt_res_get_image(id);
        };
    }
};

}  // namespace

TEST(PrintLayoutPanelTest, ChoicesFollowTheCanvasAndTheStoredMode)
{
    xvt_test::EnsureApp();
    const struct {
        bool larger, tile, repeat;
        int16_t mode;
        std::array<int16_t, 3> looks;
        int16_t selected;
        int16_t stored;
    } cases[] = {
        {false, true, true, 2, {0, 5, 9}, 0, 0},    // Tile is no choice within the area: Center
        {false, true, true, 1, {1, 4, 9}, 1, 1},    // Enlarge
        {false, true, true, 3, {1, 5, 8}, 2, 3},    // Repeat
        {false, true, false, 3, {1, 4, 9}, 1, 1},   // Repeat refused counts as Enlarge
        {true, true, true, 3, {6, 3, 11}, 0, 1},    // Repeat is no choice when larger: Fit
        {true, true, true, 0, {7, 2, 11}, 1, 0},    // Crop
        {true, true, true, 2, {7, 3, 10}, 2, 2},    // Tile
        {true, false, true, 2, {6, 3, 11}, 0, 1},   // Tile refused counts as Fit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.larger << c.tile << c.repeat << " mode " << c.mode);
        FakeCanvas canvas;
        canvas.larger = c.larger;
        canvas.tile = c.tile;
        canvas.repeat = c.repeat;
        TPrintLayout layout;
        layout.SetSizingMode(c.mode);
        Loader loader;
        PrintLayoutPanel panel(&canvas, &layout, loader.Get());
        panel.Initialise(nullptr, layout);
        ASSERT_TRUE(panel.Active());
        EXPECT_EQ(panel.Looks(), c.looks);
        EXPECT_EQ(panel.Selected(), c.selected);
        EXPECT_EQ(panel.TooLarge(), c.larger);
        // The crossed-out looks stand in for a refused Repeat (index 9) or Tile (index 11).
        EXPECT_EQ(loader.ids[9], c.repeat ? 5009 : 5013);
        EXPECT_EQ(loader.ids[11], c.tile ? 5011 : 5012);
        XVT_IMAGE drawn = nullptr;
        EXPECT_TRUE(panel.DrawItem(nullptr, PrintLayoutPanel::kFirstButton + 1, &drawn));
        EXPECT_EQ(drawn, panel.Bitmap(c.looks[1]));
        EXPECT_FALSE(panel.DrawItem(nullptr, 5015, &drawn));
        EXPECT_TRUE(panel.End(nullptr, true));
        EXPECT_EQ(layout.GetSizingMode(), c.stored);
        EXPECT_EQ(panel.Bitmap(0), nullptr);  // the bitmaps go at the end
    }
}

TEST(PrintLayoutPanelTest, ClicksMoveThePressedLookAndCancelKeepsTheMode)
{
    xvt_test::EnsureApp();
    FakeCanvas canvas;
    canvas.larger = true;
    TPrintLayout layout;
    layout.SetSizingMode(3);
    PrintLayoutPanel panel(&canvas, &layout);
    panel.Initialise(nullptr, layout);
    EXPECT_TRUE(panel.Command(nullptr, PrintLayoutPanel::kFirstButton + 1, layout));
    EXPECT_EQ(panel.Looks(), (std::array<int16_t, 3>{7, 2, 11}));
    EXPECT_EQ(panel.Selected(), 1);
    // A click on the pressed button, or another notification, is not the panel's.
    EXPECT_FALSE(panel.Command(nullptr, PrintLayoutPanel::kFirstButton + 1, layout));
    EXPECT_FALSE(panel.Command(nullptr, (1u << 16) | (PrintLayoutPanel::kFirstButton + 2), layout));
    EXPECT_EQ(panel.Selected(), 1);
    // Any other command is left to the dialog; the area is the same, so nothing moves.
    EXPECT_FALSE(panel.Command(nullptr, 1139, layout));
    EXPECT_EQ(panel.Selected(), 1);
    panel.End(nullptr, false);
    EXPECT_EQ(layout.GetSizingMode(), 3);
}

// One bitmap missing: the panel does nothing at all, and OK leaves the layout alone.
TEST(PrintLayoutPanelTest, AMissingBitmapDisablesThePanel)
{
    xvt_test::EnsureApp();
    FakeCanvas canvas;
    TPrintLayout layout;
    layout.SetSizingMode(2);
    Loader loader;
    loader.missing = 5007;
    PrintLayoutPanel panel(&canvas, &layout, loader.Get());
    panel.Initialise(nullptr, layout);
    EXPECT_FALSE(panel.Active());
    XVT_IMAGE drawn = nullptr;
    EXPECT_FALSE(panel.DrawItem(nullptr, PrintLayoutPanel::kFirstButton, &drawn));
    EXPECT_FALSE(panel.Command(nullptr, PrintLayoutPanel::kFirstButton + 2, layout));
    EXPECT_TRUE(panel.End(nullptr, true));
    EXPECT_EQ(layout.GetSizingMode(), 2);
}

namespace {

// The real Print dialog, driven from inside its modal loop.
class PrintPanelDialogTest : public ProjectPrintTest {
protected:
    void SetUp() override
    {
        ProjectPrintTest::SetUp();
        xvt_test::SetRealPrintDialogs(true);
    }
    void TearDown() override
    {
        xvt_test::SetRealPrintDialogs(false);
        ProjectPrintTest::TearDown();
    }
    static QPrintDialog* Dialog() { return static_cast<QPrintDialog*>(xvt_print_dialog_widget()); }
    static QWidget* Control(int id) { return Dialog()->findChild<QWidget*>(QString::number(id)); }
    // The pictures the three buttons show, compared with the bitmaps of the looks.
    static std::vector<int> ShownLooks()
    {
        std::vector<int> looks;
        for (int b = 0; b < 3; ++b) {
            const QImage shown = Control(PrintLayoutPanel::kFirstButton + b)->grab().toImage();
            int found = -1;
            for (int i = 0; i < 14 && found < 0; ++i) {
                XVT_IMAGE bitmap = xvt_res_get_image(5000 + i);
                bool same = shown.width() >= 48 && shown.height() >= 47;
                for (int y = 0; same && y < 47; y += 3)
                    for (int x = 0; same && x < 48; x += 3)
                        same = (shown.pixel(x, y) & 0xFFFFFF) == (uint32_t(xvt_image_get_pixel(bitmap, short(x), short(y))) & 0xFFFFFF);
                xvt_image_destroy(bitmap);
                if (same)
                    found = 5000 + i;
            }
            looks.push_back(found);
        }
        return looks;
    }
    // Runs the project's Print dialog; act runs inside it once it is shown.
    int RunDialog(TVarnekDoc* doc, std::function<void()> act)
    {
        WhenReady answer([] { return Dialog() && Dialog()->isVisible(); }, act, [] { return Reject(Dialog()); },
                         "the Print dialog");
        bool changed = false;
        const int result = GetProjectPrintSlots().runDialog(doc, false, &changed);
        EXPECT_TRUE(answer.Acted()) << "the Print dialog did not run";
        return result;
    }
    // The modal dialog shown over the Print dialog, or null.
    static QDialog* ShownOverDialog()
    {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        return d && d != Dialog() && d->isVisible() ? d : nullptr;
    }
    // Rejects a dialog that is still open; whether it was.
    static bool Reject(QDialog* d)
    {
        if (!d || !d->isVisible())
            return false;
        d->reject();
        return true;
    }
};

}  // namespace

// A canvas wider than the upright A4 sheet: Fit pressed, the "larger" text shown. Turning the paper
// in the printer's properties makes it fit: Center, Enlarge and Repeat, Center pressed, the other
// text. Enlarge clicked, OK stores it.
TEST_F(PrintPanelDialogTest, ThePanelFollowsThePaperTurnedInTheDialog)
{
    TVarnekDoc* doc = PrintableProject();
    ASSERT_NE(doc, nullptr);
    TPrintLayout* layout = GetPrintLayout(*doc->GetModel());
    doc->GetModel()->Settings().Canvas()->SetPageRect(RealRect(0, 0, 250, 180));
    std::vector<int> before, after;
    bool largerText = false, fitsText = false, fitsAfter = false, largerAfter = true;
    RunDialog(doc, [&] {
        before = ShownLooks();
        largerText = !Control(PrintLayoutPanel::kTextLarger)->isHidden();
        fitsText = !Control(PrintLayoutPanel::kTextFits)->isHidden();
        // The printer's properties: landscape, OK.
        WhenReady answer([] { return ShownOverDialog() != nullptr; }, [] {
            QDialog* properties = ShownOverDialog();
            auto* landscape = properties->findChild<QRadioButton*>(QStringLiteral("landscape"));
            ASSERT_NE(landscape, nullptr);
            landscape->click();
            properties->accept();
        }, [] { return Reject(ShownOverDialog()); }, "the printer's properties");
        Dialog()->findChild<QPushButton*>(QStringLiteral("properties"))->click();
        EXPECT_TRUE(answer.Acted()) << "the printer's properties did not show";
        QTimer::singleShot(0, [&] {
            after = ShownLooks();
            fitsAfter = !Control(PrintLayoutPanel::kTextFits)->isHidden();
            largerAfter = !Control(PrintLayoutPanel::kTextLarger)->isHidden();
            if (const char* shot = std::getenv("TESSALY_SCREENSHOT_PRINT_PANEL"))
                Dialog()->grab().save(shot);
            static_cast<QAbstractButton*>(Control(PrintLayoutPanel::kFirstButton + 1))->click();
            Dialog()->accept();
        });
    });
    EXPECT_EQ(before, (std::vector<int>{5006, 5003, 5011}));  // Fit pressed, Crop, Tile
    EXPECT_TRUE(largerText);
    EXPECT_FALSE(fitsText);
    EXPECT_EQ(after, (std::vector<int>{5000, 5005, 5009}));  // Center pressed, Enlarge, Repeat
    EXPECT_TRUE(fitsAfter);
    EXPECT_FALSE(largerAfter);
    EXPECT_EQ(layout->GetSizingMode(), 1);
}

// Cancel after a click leaves the stored mode as it was.
TEST_F(PrintPanelDialogTest, CancelKeepsTheMode)
{
    TVarnekDoc* doc = PrintableProject();
    ASSERT_NE(doc, nullptr);
    TPrintLayout* layout = GetPrintLayout(*doc->GetModel());
    const int16_t mode = layout->GetSizingMode();
    std::vector<int> pressed;
    const int result = RunDialog(doc, [&] {
        static_cast<QAbstractButton*>(Control(PrintLayoutPanel::kFirstButton + 1))->click();
        pressed = ShownLooks();
        Dialog()->reject();
    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(pressed.size(), 3u);
    EXPECT_EQ(layout->GetSizingMode(), mode);
}
