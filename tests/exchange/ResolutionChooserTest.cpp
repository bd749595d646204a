// The resolution chooser in a window, driven as a user drives it: clicks on its choices, keys typed
// into its number field, and the value the save-as windows read back.
#include <QImage>
#include <Qt>
#include <cstdlib>

#include "framework/views/AppFixture.h"
#include "framework/core/CRadioGroup.h"
#include "framework/views/EditField.h"
#include "framework/core/CKitViews.h"
#include "framework/views/PAFactory.h"
#include "exchange/dialogs/ResolutionChooser.h"
#include "layouts_app/LayoutFixture.h"

namespace {

// Puts a live chooser inside a document window and checks that its four radio choices, its number
// field and the resolution it reports agree, whichever of them is changed. Input goes in as clicks
// and keys on the native controls, followed by Settle, and results are read back through
// GetChoice, GetResolution and the field's value. SetUp builds application, document, window and
// chooser in that order, since each is constructed on the one before. The last test needs none of
// this: it uses the layout fixture and has the view factory build the chooser from stored layouts.
struct ResolutionChooserTest : AppTest {
    TestDoc* doc = nullptr;
    TestWin* win = nullptr;
    TResolutionChooser* chooser = nullptr;
    void SetUp() override
    {
        AppTest::SetUp();
        doc = new TestDoc(app_, "d");
        win = new TestWin(doc, "w", 3, W_DOC, NULL_WIN, CRect(0, 0, 400, 300));
        chooser = new TResolutionChooser(win, CRect(10, 10, 300, 200));
        xvt_test::Settle();
    }
    // The document is deleted before the base teardown because it was constructed on app_. The
    // window and chooser get no delete of their own here.
    void TearDown() override
    {
        delete doc;
        AppTest::TearDown();
    }
    NRadioButton* Button(int choice) const { return chooser->GetChoices()->ButtonAt(choice); }
    void TypeIntoField(const std::string& text)
    {
        WINDOW tx = chooser->GetField()->GetTextEdit();
        xvt_scr_set_focus_vobj(tx);
        // Selecting everything makes the first key replace the old number; otherwise typing 72
        // over 300 would mix the two.
        chooser->GetField()->SelectAll();
        // Handles only digits and the period: '5' gives Qt::Key_0 + 5, which is Qt::Key_5, while
        // any other character would yield an unrelated key code.
        for (char c : text)
            xvt_test::Key(tx, c == '.' ? Qt::Key_Period : Qt::Key_0 + (c - '0'), std::string(1, c));
        xvt_test::Settle();
    }
};

TEST_F(ResolutionChooserTest, PartsAndTheirTexts)
{
    ASSERT_EQ(chooser->GetChoices()->SubviewCount(), 4u);
    const char* titles[] = {"Screen Resolution", "Print Fast", "Print High Quality", "Custom"};
    // Starting at -1 lets a first choice at top 0 pass the strict comparison.
    float lastTop = -1;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Button(i)->GetTitle().str(), titles[i]);
        const CRect f = Button(i)->GetFrame();
        EXPECT_EQ(f.left, 20) << i;
        EXPECT_GT(f.top, lastTop) << i;
        lastTop = f.top;
    }
    // The initial resolution.
    EXPECT_EQ(chooser->GetChoice(), TResolutionChooser::kPrintHigh);
    EXPECT_FLOAT_EQ(chooser->GetField()->GetValue(), 300.0f);
}

// In the options windows' frame (17, 16, 313, 151): the heading "Resolution" stands wholly above the
// first choice as drawn on the screen, and the four choices one under the other inside the frame.
TEST_F(ResolutionChooserTest, TheHeadingStandsAboveTheChoices)
{
    auto* placed = new TResolutionChooser(win, CRect(17, 16, 313, 151));
    xvt_test::Settle();
    // Draws explicitly so that the optional screenshot and the positions measured below reflect a
    // painted window.
    win->DoDraw(win->GetVisibleFrame());
    if (const char* shots = std::getenv("TESSALY_SCREENSHOT_DIR"))
        xvt_test::Grab(win->GetOwnXVTWindow()).save(QString(shots) + "/resolution-chooser.png");
    CText* heading = placed->GetHeading();
    ASSERT_NE(heading, nullptr);
    const CRect h = heading->GetGlobalFrame();
    // A frame lower than its text would let the heading pass the position checks while its letters
    // were cut off.
    EXPECT_GE(h.Height(), heading->GetTextHeight());
    // Carries the lowest edge so far: first the heading's bottom, then each choice's, so an
    // overlap of any two neighbours fails.
    float below = h.bottom;
    for (int i = 0; i < 4; ++i) {
        NRadioButton* b = placed->GetChoices()->ButtonAt(i);
        const CRect f = b->GetGlobalFrame();
        EXPECT_GE(f.top, below) << i;
        // The control as shown: at least its frame's top.
        RCT shown{};
        xvt_vobj_get_outer_rect(b->GetControl(), &shown);
        // The native control is compared with the heading only, with half a unit allowed for
        // rounding between whole and fractional coordinates.
        EXPECT_GE(shown.top, h.bottom - 0.5f) << i;
        EXPECT_LE(f.bottom, placed->GetGlobalFrame().bottom) << i;
        below = f.bottom;
    }
}

// The number field stands clear of the Custom choice as the native button shows it, its mark and
// its whole title (drawn in a face of the control's own, not the window's), with a little room between.
TEST_F(ResolutionChooserTest, TheFieldStandsClearOfTheCustomChoice)
{
    const CRect custom = Button(TResolutionChooser::kCustom)->GetGlobalFrame();
    const int shown = xvt_ctl_get_fit_width(WC_RADIOBUTTON, "Custom");
    // A width of zero would make the next check pass even with the field on top of the title. With
    // a left edge of 20 and a width of 60, the field must start at 82 or later.
    ASSERT_GT(shown, 0);
    EXPECT_GE(chooser->GetField()->GetGlobalFrame().left, custom.left + shown + 2);
}

TEST_F(ResolutionChooserTest, SetResolutionSelectsTheMatchingChoice)
{
    struct Case {
        float dpi;
        int choice;
    };
    // The pairs around 72 and 300 pin the tolerance to about a thousandth of the preset: 72.07 is
    // within 0.072 of 72 but 72.08 is not, and 300.3 is within 0.3 but 300.31 is not. Zero,
    // negative and very large values fall to Custom.
    const Case cases[] = {
        {150, TResolutionChooser::kPrintFast}, {299.8f, TResolutionChooser::kPrintHigh},
        {200, TResolutionChooser::kCustom},    {72, TResolutionChooser::kScreen},
        {72.07f, TResolutionChooser::kScreen}, {72.08f, TResolutionChooser::kCustom},
        {300.3f, TResolutionChooser::kPrintHigh}, {300.31f, TResolutionChooser::kCustom},
        {0, TResolutionChooser::kCustom},      {-150, TResolutionChooser::kCustom},
        {5000, TResolutionChooser::kCustom},
    };
    for (const Case& c : cases) {
        chooser->SetResolution(c.dpi);
        EXPECT_EQ(chooser->GetChoice(), c.choice) << c.dpi;
        // The margin leaves room for a field that rounds to one decimal, which can be off by up to
        // 0.05.
        EXPECT_NEAR(chooser->GetField()->GetValue(), c.dpi, 0.051) << c.dpi;
    }
}

TEST_F(ResolutionChooserTest, ClickingAChoiceWritesItsResolution)
{
    chooser->SetResolution(200);
    struct Case {
        int choice;
        float dpi;
    };
    // Order matters: Custom follows 300 and must keep it, showing that this choice writes no value
    // of its own. The final click proves a preset still takes over from Custom.
    const Case cases[] = {{0, 72}, {1, 150}, {2, 300}, {3, 300}, {1, 150}};
    for (const Case& c : cases) {
        xvt_test::Click(Button(c.choice)->GetOwnXVTWindow());
        xvt_test::Settle();
        EXPECT_EQ(chooser->GetChoice(), c.choice) << c.choice;
        EXPECT_FLOAT_EQ(chooser->GetResolution(), c.dpi) << c.choice;
    }
    for (long command : doc->commands)
        EXPECT_FALSE(command >= 18340 && command <= 18344) << "the chooser keeps its own commands";
}

TEST_F(ResolutionChooserTest, TypingSelectsCustomWhateverTheValue)
{
    const char* typed[] = {"72", "150", "640"};
    for (const char* t : typed) {
        // Goes back to a preset before each entry, so Custom can only come from the typing. 72 and
        // 150 equal presets and must still not select them.
        chooser->SetResolution(300);
        TypeIntoField(t);
        EXPECT_EQ(chooser->GetChoice(), TResolutionChooser::kCustom) << t;
        EXPECT_FLOAT_EQ(chooser->GetResolution(), std::stof(t)) << t;
    }
}

TEST_F(ResolutionChooserTest, ResolutionsAboveTheLimitAreRefused)
{
    struct Case {
        const char* typed;
        float want;
        bool refused;
    };
    // The limit itself is accepted. 99999 shows that the finished number is checked, not each key:
    // a refusal at 9999 would clear the field and the last key would leave 9, not 0.
    const Case cases[] = {{"5000", 5000, false}, {"5001", 0, true}, {"99999", 0, true}, {"4999.5", 4999.5f, false}};
    for (const Case& c : cases) {
        xvt_test::ClearShownDialogs();
        // The answer is queued before typing so that it is ready whenever the error dialog opens.
        if (c.refused)
            xvt_test::PushButton(0);
        TypeIntoField(c.typed);
        // Read before the dialogs are counted, so one raised by this call is included too.
        EXPECT_FLOAT_EQ(chooser->GetResolution(), c.want) << c.typed;
        const auto& shown = xvt_test::ShownDialogs();
        if (c.refused) {
            ASSERT_EQ(shown.size(), 1u) << c.typed;
            EXPECT_EQ(shown[0].kind, "error");
            EXPECT_EQ(shown[0].text, "You can't enter a resolution greater than 5000 dpi.");
            EXPECT_FLOAT_EQ(chooser->GetField()->GetValue(), 0) << "the field is cleared";
        } else {
            EXPECT_TRUE(shown.empty()) << c.typed;
        }
        // A leftover answer would mean the expected dialog never asked for it, and it would leak
        // into the next case.
        EXPECT_EQ(xvt_test::PendingAnswers(), 0u);
    }
}

TEST_F(ResolutionChooserTest, DisablingTheChooserDisablesItsParts)
{
    chooser->Disable();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(Button(i)->IsEnabled()) << i;
    EXPECT_FALSE(chooser->GetField()->IsEnabled());
    chooser->Enable();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Button(i)->IsEnabled()) << i;
    EXPECT_TRUE(chooser->GetField()->IsEnabled());
}

}  // namespace

namespace {

// The save-as windows' layouts build the chooser with their frame and initial resolution.
TEST_F(LayoutTest, SaveAsLayoutsBuildTheResolutionChooser)
{
    // Must come before CreateSubview, so that the factory knows the chooser's class when a layout
    // names it.
    RegisterExchangeLayoutClasses();
    struct Case {
        long id;
        CRect frame;
    };
    const Case cases[] = {{1592, CRect(17, 16, 278, 151)}, {1600, CRect(17, 16, 278, 151)}, {1747, CRect(17, 16, 313, 151)}};
    for (const Case& c : cases) {
        auto* host = new CWindow(doc_, CRect(0, 0, 400, 300), CString("save"));
        auto* chooser = dynamic_cast<TResolutionChooser*>(factory_->CreateSubview(host, c.id));
        ASSERT_NE(chooser, nullptr) << c.id;
        EXPECT_EQ(chooser->GetFrame().left, c.frame.left) << c.id;
        EXPECT_EQ(chooser->GetFrame().bottom, c.frame.bottom) << c.id;
        EXPECT_EQ(chooser->GetChoice(), TResolutionChooser::kPrintHigh) << c.id;
        EXPECT_FLOAT_EQ(chooser->GetResolution(), 300.0f) << c.id;
    }
    // Other reports are tolerated; the first one, if there is any, must not concern the chooser.
    // The empty test comes first to guard the index.
    EXPECT_TRUE(reports_.empty() || reports_[0].find("TResolutionChooser") == std::string::npos);
}

}  // namespace
