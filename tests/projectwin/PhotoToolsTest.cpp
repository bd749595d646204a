// The restore, variations and sharpen/blur tools on a photo of a project, through their windows;
// the photo picture actions they record; the Part's numbers as tables.
#include <Qt>
#include <cstring>

#include "PhotoToolFixture.h"
#include "framework/views/EditField.h"
#include "engine/images/ColorShift.h"
#include "tools/photo/PreviewModePanel.h"
#include "ui/PaletteImageButton.h"
#include "tools/photo/RestoreTool.h"
#include "tools/photo/XCCDynamicTarnPict.h"
#include "tools/photo/SharpenBlurTool.h"
#include "tools/photo/VariationsTool.h"

using namespace pwtest;

namespace {

class PhotoToolsTest : public PhotoToolTest {
protected:
    // The field's text and its command, then the application's queue, which carries out the
    // slider's step, as after the field's own event.
    void Type(CWindow* w, NumericField* field, const char* text, long command)
    {
        ASSERT_NE(field, nullptr);
        field->SetText(text);
        w->DoCommand(command, field);
        Settle();
    }
    // Clicks the middle of a view of the window.
    static void ClickView(CWindow* w, CView* v)
    {
        ASSERT_NE(v, nullptr);
        const CRect f = v->GetGlobalFrame();
        const int x = int((f.left + f.right) / 2), y = int((f.top + f.bottom) / 2);
        xvt_test::MouseDown(w->GetOwnXVTWindow(), x, y);
        xvt_test::MouseUp(w->GetOwnXVTWindow(), x, y);
        xvt_test::Settle();
    }
};

std::vector<int32_t> Rows(const CombinMatrix& m)
{
    std::vector<int32_t> out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            out.push_back(m.At(r, c));
    return out;
}

bool SameMatrix(const CombinMatrix& a, const CombinMatrix& b)
{
    return a.active == b.active && (!a.active || Rows(a) == Rows(b));
}

bool SameTables(const PickedColorSet& a, const PickedColorSet& b)
{
    return a.valid == b.valid && (!a.valid || std::memcmp(a.tables, b.tables, sizeof a.tables) == 0);
}

}  // namespace

TEST(SaturationMatrixTest, RowsForTheAmounts)
{
    struct Case {
        float s;
        std::vector<int32_t> rows;
    } cases[] = {
        {0, {1024, 0, 0, 0, 0, 1024, 0, 0, 0, 0, 1024, 0}},
        {-1, {306, 601, 117, 0, 306, 601, 117, 0, 306, 601, 117, 0}},
        {3, {3177, -1803, -350, 0, -919, 2293, -350, 0, -919, -1803, 3746, 0}},
        {1.5f, {2101, -902, -175, 0, -459, 1658, -175, 0, -459, -902, 2385, 0}},
    };
    for (const Case& c : cases) {
        const SaturationMatrix m(c.s);
        EXPECT_EQ(m.active, 1);
        EXPECT_EQ(Rows(m), c.rows) << c.s;
    }
}

TEST_F(PhotoToolsTest, RestoreSliderMapsToTheAmountAndOkRecordsOneStep)
{
    for (MENU_TAG item : {7539, 7537, 256, 224})
        EXPECT_TRUE(Enabled(doc_, item)) << item;
    const QImage before = WorkAreaImage(doc_);
    const CombinMatrix matrixBefore = Picture()->matrix;
    RunTool(7537, [&] {
        auto* tool = Running<TRestoreDoc>();
        ASSERT_NE(tool, nullptr);
        TRestoreWin* w = tool->GetWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->GetAmount(), 0);
        const QImage right0 = Shown(w, w->GetPreviewPair()->GetRightPreview());
        EXPECT_EQ(right0, Shown(w, w->GetPreviewPair()->GetLeftPreview()));
        // Slider position, amount.
        const struct {
            const char* typed;
            float amount;
        } table[] = {{"0", -1}, {"50", 0}, {"100", 3}, {"75", 1.5f}, {"25", -0.5f}};
        for (const auto& row : table) {
            Type(w, w->GetField(), row.typed, TRestoreWin::kTyped);
            EXPECT_FLOAT_EQ(w->GetAmount(), row.amount) << row.typed;
        }
        // Slider at 0: every pixel its luminance grey.
        Type(w, w->GetField(), "0", TRestoreWin::kTyped);
        EXPECT_EQ(Rows(w->PreviewMatrix()), Rows(SaturationMatrix(-1)));
        const QImage grey = Shown(w, w->GetPreviewPair()->GetRightPreview());
        const QRgb c = grey.pixel(grey.width() / 2, grey.height() / 2);
        EXPECT_LE(std::abs(qRed(c) - qGreen(c)), 1);
        EXPECT_LE(std::abs(qGreen(c) - qBlue(c)), 1);
        // Back to 50 with the arrows, then two presses up: 70, amount 1.2.
        PressArrow(w, w->GetSlider(), true, 5);
        EXPECT_EQ(Shown(w, w->GetPreviewPair()->GetRightPreview()), right0);
        PressArrow(w, w->GetSlider(), true, 2);
        EXPECT_FLOAT_EQ(w->GetAmount(), 1.2f);
        ClickButton(w, TRestoreDoc::kOk);
    });
    Settle();
    EXPECT_EQ(Running<TRestoreDoc>(), nullptr);
    ASSERT_EQ(doc_->GetUndoCount(), 1u);
    EXPECT_EQ(MenuText(Title(doc_, 32026)), "Undo Increase/Decrease Color");
    CombinMatrix expected;
    CombinMatrix::Product(expected, SaturationMatrix(1.2f), matrixBefore);
    EXPECT_TRUE(SameMatrix(Picture()->matrix, expected));
    const QImage after = WorkAreaImage(doc_);
    EXPECT_NE(after, before);
    Choose(doc_, 32026);
    EXPECT_TRUE(SameMatrix(Picture()->matrix, matrixBefore));
    EXPECT_EQ(WorkAreaImage(doc_), before);
    Settle();
    Choose(doc_, 172);
    EXPECT_EQ(WorkAreaImage(doc_), after);
}

// A click in a preview zooms both previews in as one "Zoom" step of the tool's history, and a drag
// in the drag mode moves them as one "Drag" step; the Undo item names each and takes it back.
TEST_F(PhotoToolsTest, PreviewZoomAndDragAreStepsOfTheToolsHistory)
{
    RunTool(7537, [&] {
        auto* tool = Running<TRestoreDoc>();
        ASSERT_NE(tool, nullptr);
        TRestoreWin* w = tool->GetWindow();
        XCCDynamicTarnPict* right = w->GetPreviewPair()->GetRightPreview();
        XCCDynamicTarnPict* left = w->GetPreviewPair()->GetLeftPreview();
        ASSERT_NE(right, nullptr);
        ASSERT_NE(left, nullptr);
        const float fit = right->GetZoom();
        CMenuBar* bar = doc_->GetProjectWindow()->GetMenuBar();
        const auto undoItem = [&] {
            tool->UpdateMenus(bar);
            const std::string t = bar->GetItemTitle(32026).data();
            return t.substr(0, t.find('\t'));
        };

        ClickView(w, right);
        Settle();
        EXPECT_FLOAT_EQ(right->GetZoom(), 2 * fit);
        EXPECT_FLOAT_EQ(left->GetZoom(), 2 * fit);
        EXPECT_EQ(tool->GetUndoCount(), 1u);
        EXPECT_EQ(undoItem(), "Undo Zoom");
        const CPoint zoomed = right->GetImageOrigin();

        ClickView(w, w->GetPreviewPair()->GetModePanel()->Entry(TPreviewModePanel::kFourth));
        Settle();
        ASSERT_TRUE(w->GetPreviewPair()->GetModePanel()->IsModeFourOn());
        const CRect f = right->GetGlobalFrame();
        const int x = int((f.left + f.right) / 2), y = int((f.top + f.bottom) / 2);
        const WINDOW native = w->GetOwnXVTWindow();
        xvt_test::MouseDown(native, x, y);
        for (int d = 5; d <= 30; d += 5)
            xvt_test::MouseMove(native, x - d, y - d);
        xvt_test::MouseUp(native, x - 30, y - 30);
        Settle();
        EXPECT_NE(right->GetImageOrigin(), zoomed);
        EXPECT_EQ(tool->GetUndoCount(), 2u);
        EXPECT_EQ(undoItem(), "Undo Drag");

        tool->DoMenuCommand(32026, 0, 0);
        Settle();
        EXPECT_EQ(right->GetImageOrigin(), zoomed);
        EXPECT_EQ(undoItem(), "Undo Zoom");
        tool->DoMenuCommand(32026, 0, 0);
        Settle();
        EXPECT_FLOAT_EQ(right->GetZoom(), fit);
        EXPECT_FLOAT_EQ(left->GetZoom(), fit);
        tool->DoMenuCommand(172, 0, 0);
        Settle();
        EXPECT_FLOAT_EQ(right->GetZoom(), 2 * fit);
        ClickButton(w, TRestoreDoc::kCancel);
    });
    Settle();
    EXPECT_EQ(Running<TRestoreDoc>(), nullptr);
}

TEST_F(PhotoToolsTest, RestoreSetUpLimitsTheAmount)
{
    RunTool(7537, [&] {
        TRestoreWin* w = Running<TRestoreDoc>()->GetWindow();
        TImagePicture* p = Picture();
        w->SetUp(p->Image(), 5, p->curves, p->matrix, 0);
        EXPECT_EQ(w->GetSlider()->GetSliderValue(), 100);
        EXPECT_FLOAT_EQ(w->GetAmount(), 3);
        ClickButton(w, TRestoreDoc::kCancel);
    });
    Settle();
    EXPECT_EQ(doc_->GetUndoCount(), 0u);
}

// Clicks on the variations step the current shift; the tool's own history walks them back.
TEST_F(PhotoToolsTest, VariationsStepsAndTheirHistory)
{
    const QImage before = WorkAreaImage(doc_);
    const PickedColorSet tablesBefore = Picture()->curves;
    RunTool(256, [&] {
        auto* tool = Running<TVariationsDoc>();
        ASSERT_NE(tool, nullptr);
        TVariationsWin* w = tool->GetWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->GetIntensity(), 50);
        EXPECT_EQ(w->Step(), 22);
        using P = TVariationsWin;
        const struct {
            P::Picture picture;
            ColorShift16 shift;
        } table[] = {
            {P::kMoreRedPicture, {0, 22, -5, -5}},   {P::kLessRedPicture, {0, -22, 5, 5}},
            {P::kMoreGreenPicture, {0, -5, 22, -5}}, {P::kLessGreenPicture, {0, 5, -22, 5}},
            {P::kMoreBluePicture, {0, -2, -2, 22}},  {P::kLessBluePicture, {0, 2, 2, -22}},
        };
        for (const auto& row : table)
            EXPECT_EQ(w->ShiftOf(row.picture), row.shift) << int(row.picture);

        // Intensity changes only the six variations.
        const QImage current0 = Shown(w, w->GetPicture(P::kCurrent));
        const QImage red0 = Shown(w, w->GetPicture(P::kMoreRedPicture));
        PressArrow(w, w->GetSlider(), false, 10);  // intensity 0: step 2
        EXPECT_EQ(w->Step(), 2);
        EXPECT_EQ(Shown(w, w->GetPicture(P::kCurrent)), current0);
        EXPECT_NE(Shown(w, w->GetPicture(P::kMoreRedPicture)), red0);
        // Each press is a step of the tool's history, named after the slider; undone, it takes the
        // intensity back by one press.
        EXPECT_EQ(tool->GetUndoCount(), 10u);
        RWCString stepName;
        EXPECT_STREQ(tool->GetUndoName(stepName).data(), "Intensity");
        tool->DoMenuCommand(32026, 0, 0);
        Settle();
        EXPECT_EQ(w->GetIntensity(), 5);
        EXPECT_EQ(w->GetSlider()->GetSliderValue(), 5);
        PressArrow(w, w->GetSlider(), true, 9);
        Settle();
        EXPECT_EQ(w->GetIntensity(), 50);
        EXPECT_EQ(tool->GetUndoCount(), 18u);
        EXPECT_EQ(tool->GetRedoCount(), 0u);

        // Two clicks, two steps; the current picture shows the shift.
        ClickView(w, w->GetPicture(P::kMoreRedPicture));
        Settle();
        EXPECT_EQ(w->GetShift(), (ColorShift16{0, 22, -5, -5}));
        EXPECT_NE(Shown(w, w->GetPicture(P::kCurrent)), current0);
        ClickView(w, w->GetPicture(P::kMoreRedPicture));
        Settle();
        EXPECT_EQ(w->GetShift(), (ColorShift16{0, 44, -10, -10}));
        EXPECT_EQ(tool->GetUndoCount(), 20u);
        RWCString name;
        EXPECT_STREQ(tool->GetUndoName(name).data(), "More Red");
        // A menu bar the tool document updates: "Undo " and the step's name with the shortcut kept,
        // "Redo " alone and disabled.
        CMenuBar* bar = doc_->GetProjectWindow()->GetMenuBar();
        const auto shortcut = [&](short id) {
            const std::string t = bar->GetItemTitle(id).data();
            return t.find('\t') == std::string::npos ? std::string() : t.substr(t.find('\t'));
        };
        const std::string undoKey = shortcut(32026), redoKey = shortcut(172);
        tool->UpdateMenus(bar);
        EXPECT_EQ(std::string(bar->GetItemTitle(32026).data()), "Undo More Red" + undoKey);
        EXPECT_TRUE(bar->IsItemEnabled(32026));
        EXPECT_EQ(std::string(bar->GetItemTitle(172).data()), "Redo " + redoKey);
        EXPECT_FALSE(bar->IsItemEnabled(172));
        tool->DoMenuCommand(32026, 0, 0);
        tool->DoMenuCommand(32026, 0, 0);
        EXPECT_EQ(w->GetShift(), (ColorShift16{0, 0, 0, 0}));
        xvt_test::Settle();
        EXPECT_EQ(Shown(w, w->GetPicture(P::kCurrent)), current0);
        tool->DoMenuCommand(172, 0, 0);
        EXPECT_EQ(w->GetShift(), (ColorShift16{0, 22, -5, -5}));
        // The keys reach the same history from the tool window: Ctrl+Z, Ctrl+Y.
        const WINDOW native = w->GetOwnXVTWindow();
        xvt_test::Key(native, Qt::Key_Z, "", false, true);
        Settle();
        EXPECT_EQ(w->GetShift(), (ColorShift16{0, 0, 0, 0}));
        EXPECT_STREQ(tool->GetUndoName(stepName).data(), "Intensity");  // the clicks' steps all undone
        xvt_test::Key(native, Qt::Key_Y, "", false, true);
        xvt_test::Key(native, Qt::Key_Y, "", false, true);
        Settle();
        EXPECT_EQ(w->GetShift(), (ColorShift16{0, 44, -10, -10}));
        xvt_test::Key(native, Qt::Key_Z, "", false, true);
        Settle();
        EXPECT_EQ(w->GetShift(), (ColorShift16{0, 22, -5, -5}));
        // A channel pushed past 255 stops there.
        const PickedColorSet t = w->TablesFor(ColorShift16{0, 300, -300, 0});
        EXPECT_EQ(t.Table(0)[0], 255);
        EXPECT_EQ(t.Table(1)[255], 0);
        ClickButton(w, TVariationsDoc::kOk);
    });
    Settle();
    EXPECT_EQ(Running<TVariationsDoc>(), nullptr);
    ASSERT_EQ(doc_->GetUndoCount(), 1u);
    EXPECT_EQ(MenuText(Title(doc_, 32026)), "Undo Color change");
    const int16_t shift[4] = {0, 22, -5, -5};
    PickedColorSet expected;
    ComposeColorTables(expected, ColorShiftSet(shift), tablesBefore);
    EXPECT_TRUE(SameTables(Picture()->curves, expected));
    const QImage after = WorkAreaImage(doc_);
    EXPECT_NE(after, before);
    Choose(doc_, 32026);
    EXPECT_EQ(WorkAreaImage(doc_), before);
    Settle();
    Choose(doc_, 172);
    EXPECT_EQ(WorkAreaImage(doc_), after);
}

// The slide from a variation to the current picture; corners less than two pixels apart do not
// divide by zero.
TEST(VariationSlideTest, Steps)
{
    const Rect16 a(0, 0, 10, 10), b(6, 0, 16, 10);
    const std::vector<Rect16> steps = TVariationsWin::SlideSteps(a, b);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0], a);
    EXPECT_EQ(steps[1], Rect16(2, 0, 12, 10));
    EXPECT_EQ(steps[3], b);
    for (const Rect16& near : {Rect16(1, 1, 11, 11), Rect16(0, 0, 10, 10), Rect16(-1, 1, 9, 11)}) {
        const std::vector<Rect16> one = TVariationsWin::SlideSteps(a, near);
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(one[0], a);
    }
}

TEST_F(PhotoToolsTest, SharpenBlurSliderMappingAndOk)
{
    EXPECT_EQ(Picture()->GetFilteringValue(), 0);
    const QImage before = WorkAreaImage(doc_);
    RunTool(224, [&] {
        auto* tool = Running<TSharpenBlurDoc>();
        ASSERT_NE(tool, nullptr);
        TSharpenBlurWin* w = tool->GetWindow();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->HasFilteredView());
        const QImage left = Shown(w, w->GetPreviewPair()->GetLeftPreview());
        EXPECT_EQ(Shown(w, w->GetPreviewPair()->GetRightPreview()), left);
        const struct {
            const char* typed;
            float amount;
        } table[] = {{"0", 0}, {"-100", -20}, {"40", 8}, {"100", 20}, {"-7", -1.4f}};
        for (const auto& row : table) {
            Type(w, w->GetField(), row.typed, TSharpenBlurWin::kTyped);
            EXPECT_FLOAT_EQ(w->GetAmount(), row.amount) << row.typed;
        }
        Type(w, w->GetField(), "0", TSharpenBlurWin::kTyped);
        EXPECT_EQ(Shown(w, w->GetPreviewPair()->GetRightPreview()), left);
        PressArrow(w, w->GetSlider(), false, 10);  // -100: blur 20
        EXPECT_FLOAT_EQ(w->GetAmount(), -20);
        EXPECT_NE(Shown(w, w->GetPreviewPair()->GetRightPreview()), left);
        EXPECT_EQ(Shown(w, w->GetPreviewPair()->GetLeftPreview()), left);
        PressArrow(w, w->GetSlider(), true, 14);  // 40: sharpen 8
        ClickButton(w, TSharpenBlurDoc::kOk);
    });
    Settle();
    ASSERT_EQ(doc_->GetUndoCount(), 1u);
    EXPECT_EQ(MenuText(Title(doc_, 32026)), "Undo Sharpen/Blur");
    EXPECT_FLOAT_EQ(Picture()->GetFilteringValue(), 8);
    const QImage after = WorkAreaImage(doc_);
    Choose(doc_, 32026);
    EXPECT_EQ(Picture()->GetFilteringValue(), 0);
    EXPECT_EQ(WorkAreaImage(doc_), before);
    Settle();
    Choose(doc_, 172);
    EXPECT_FLOAT_EQ(Picture()->GetFilteringValue(), 8);
    EXPECT_EQ(WorkAreaImage(doc_), after);

    // The tool starts from the photo's amount; 25 at set-up shows as the slider's end.
    RunTool(224, [&] {
        TSharpenBlurWin* w = Running<TSharpenBlurDoc>()->GetWindow();
        EXPECT_EQ(w->GetSlider()->GetSliderValue(), 40);
        TImagePicture* p = Picture();
        w->SetUp(p->Image(), 25, p->curves, p->matrix, 0);
        EXPECT_EQ(w->GetSlider()->GetSliderValue(), 100);
        xvt_test::PushButton(0);
        ClickButton(w, TSharpenBlurDoc::kReset);
    });
    Settle();
    ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u);
    EXPECT_EQ(xvt_test::ShownDialogs()[0].text,
              "This will remove the Sharpen or Blur effect that you may have applied to this photo.");
    EXPECT_EQ(MenuText(Title(doc_, 32026)), "Undo Sharpen/Blur Reset");
    EXPECT_EQ(Picture()->GetFilteringValue(), 0);
    Choose(doc_, 32026);
    EXPECT_FLOAT_EQ(Picture()->GetFilteringValue(), 8);
}

// When the photo's file cannot be opened a second time the window shows empty pictures; OK then
// keeps the photo's amount instead of reading a field that never got it.
TEST_F(PhotoToolsTest, SharpenBlurWithoutAFilteredViewKeepsTheAmount)
{
    {
        new SharpenBlurAction(doc_, 6.0f, 17098);
        Settle();
    }
    ASSERT_FLOAT_EQ(Picture()->GetFilteringValue(), 6);
    std::filesystem::remove(File("photo.fpx"));
    RunTool(224, [&] {
        TSharpenBlurWin* w = Running<TSharpenBlurDoc>()->GetWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->HasFilteredView());
        ClickButton(w, TSharpenBlurDoc::kOk);
    });
    Settle();
    EXPECT_FLOAT_EQ(Picture()->GetFilteringValue(), 6);
}

// A picture that refuses a new filtering value: the action records nothing and keeps no value the
// picture does not have.
TEST_F(PhotoToolsTest, SharpenBlurActionLooksAtThePicturesAnswer)
{
    // A second photo on the same file shares the image; with the file gone no own view can be made.
    GraphicObjectRef twin = OpenPhoto(File("photo.fpx"), RealRect(20, 150, 60, 180));
    std::filesystem::remove(File("photo.fpx"));
    // Opened again from the image-file service the two share one image.
    TImagePicture* p = Picture();
    if (TImagePicture::PictureCount(p->Image()) < 2)
        GTEST_SKIP() << "the service gave the second photo an image of its own";
    new SharpenBlurAction(doc_, 5.0f, 17098);
    Settle();
    EXPECT_EQ(doc_->GetUndoCount(), 0u);
    EXPECT_EQ(p->GetFilteringValue(), 0);
}

TEST_F(PhotoToolsTest, ColorChangeKeepsItsPhotoAndSwapsExactly)
{
    const PickedColorSet original = Picture()->curves;
    const CombinMatrix originalMatrix = Picture()->matrix;
    const int16_t shift[4] = {0, 40, 0, -40};
    const ColorShiftSet tables(shift);
    const SaturationMatrix matrix(0.5f);
    TImagePicture* picture = Picture();
    new ColorChangeAction(doc_, tables, matrix, 17080);  // queued
    doc_->DeselectAll();
    Settle();
    ASSERT_EQ(doc_->GetUndoCount(), 1u);
    EXPECT_TRUE(SameTables(picture->curves, tables));
    EXPECT_TRUE(SameMatrix(picture->matrix, matrix));
    EXPECT_EQ(doc_->SelectionCount(), 1);  // the kept photo is selected again
    for (int i = 0; i < 3; ++i) {
        doc_->Undo();
        EXPECT_TRUE(SameTables(picture->curves, original));
        EXPECT_TRUE(SameMatrix(picture->matrix, originalMatrix));
        doc_->Redo();
        EXPECT_TRUE(SameTables(picture->curves, tables));
        EXPECT_TRUE(SameMatrix(picture->matrix, matrix));
    }
}

// The cloning overlay goes back and forth with undo and redo; after the photo's picture was
// replaced the action finds the picture the photo has now.
TEST_F(PhotoToolsTest, CloningExchangesTheOverlayOfThePhotosPictureAsItIsNow)
{
    struct Overlay : TRefObject {};
    PSmartPtr before(new Overlay), painted(new Overlay);
    Picture()->cloningOverlay = before;
    Picture()->cloningOverlay = painted;  // what the cloning window leaves in the picture
    new CloningAction(doc_, before, painted, 17102);
    Settle();
    ASSERT_EQ(doc_->GetUndoCount(), 1u);
    EXPECT_EQ(MenuText(Title(doc_, 32026)), "Undo Cloning");
    doc_->Undo();
    EXPECT_EQ(Picture()->cloningOverlay.Get(), before.Get());
    doc_->Redo();
    EXPECT_EQ(Picture()->cloningOverlay.Get(), painted.Get());

    // The photo gets another picture (its old one is closed); undo reaches the new one.
    TImagePicture* replacement =
        services_.service->OpenImage(project_render::FileRef(File("photo.fpx"), "FPix"), nullptr, nullptr, nullptr,
                                     false, false);
    ASSERT_NE(replacement, nullptr);
    static_cast<LayeredImageObject*>(photo_.Get())->SetPicture(replacement, nullptr, false);
    ASSERT_EQ(Picture(), replacement);
    doc_->Undo();
    EXPECT_EQ(replacement->cloningOverlay.Get(), before.Get());
    EXPECT_EQ(doc_->GetRedoCount(), 1u);

    // Reset: no overlay, undone gives it back.
    new CloningAction(doc_, before, PSmartPtr(), 17104);
    replacement->cloningOverlay = PSmartPtr();
    Settle();
    EXPECT_EQ(MenuText(Title(doc_, 32026)), "Undo Cloning Reset");
    doc_->Undo();
    EXPECT_EQ(replacement->cloningOverlay.Get(), before.Get());
}
