// The picture confirmation window built from layout 2558 registered here, with a picture from a
// tips folder made for the test: its answer for each way of ending it, the explanations each
// variant shows, and a missing picture.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/ProgramFolder.h"
#include "ui/TShowBitmap.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CDocument.h"
#include "framework/views/PAFactory.h"
#include "layouts/app/AppViewFactory.h"
#include "app/XApplication.h"
#include "foundation/NFSName.h"
#include "foundation/Preferences.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CNativeView.h"
#include "power/CUnits.h"
#include "ui/PictureSubview.h"
#include "win/WinFiles.h"
#include "win/WinRegistry.h"
#include "xvt/xvt.h"
#include "xvt/xvt_native.h"
#include "xvt/xvt_test.h"
#include "../ui/DialogFixture.h"
#include "../ui/TestBmp.h"

namespace {

// Runs the real dialog class on small views that a static object registers for its layout before
// main starts. RunWith opens the dialog through InModalLoop with a callback that first records
// what is visible and then ends the dialog by a click, key, close or command. The dialog deletes
// itself when it ends, so its destructor leaves an entry in a journal shared by the tests, which
// is how they see the deletion without touching a dead pointer. The fixture must write the picture
// and the tips folder setting before a dialog is run.
enum : long {
    kOkButton = 2559,
    kOtherOkButton = 2560,
    kCancelButton = 2561,
    kBox = 2562,
    kPicture = 2572,
};
// The three explanations inside the box, each with a line of text inside it.
const long kExplanations[] = {2565, 2567, 2569};
const long kExplanationLines[] = {2566, 2568, 2570};

std::vector<std::string>& Journal()
{
    // A function-local static is built on first use, so it exists whenever a destructor writes to
    // it. It outlives the single test, which is why SetUp and the case loop clear it.
    static std::vector<std::string> j;
    return j;
}

PAFactory& Factory() { return *EnsureViewFactory(); }

CSubview* Enclosure(CObjectRWC* parent) { return dynamic_cast<CSubview*>(parent); }

template <long Command>
CObjectRWC* MakeButton(PAFactory*, CObjectRWC* parent)
{
    // With consecutive command numbers the buttons start at 10, 100 and 190; being 80 wide, they
    // leave gaps of 10 and a click cannot hit two of them.
    const float x = 10 + 90 * static_cast<float>(Command - TShowBitmap::kOkCommand);
    auto* b = new NButton(Enclosure(parent), CRect(x, 200, x + 80, 225), "Button");
    b->SetCommand(Command);
    return b;
}
CObjectRWC* MakeBox(PAFactory*, CObjectRWC* parent) { return new CSubview(Enclosure(parent), CRect(150, 10, 390, 190)); }
CObjectRWC* MakeExplanation(PAFactory*, CObjectRWC* parent)
{
    // The count is taken before the new view joins the box, so the explanations stack in build
    // order: 10 to 60, 65 to 115 and 120 to 170, all inside the box's height of 180.
    const float top = 10 + 55 * static_cast<float>(Enclosure(parent)->SubviewCount());
    return new CSubview(Enclosure(parent), CRect(5, top, 230, top + 50));
}
CObjectRWC* MakeLine(PAFactory*, CObjectRWC* parent) { return new CView(Enclosure(parent), CRect(2, 2, 200, 20)); }
CObjectRWC* MakePicture(PAFactory*, CObjectRWC* parent)
{
    return new PictureSubview(Enclosure(parent), CRect(10, 10, 140, 190));
}

// The constructor does the work, so the one static instance registers the views once per process
// and every test shares them.
struct Registration {
    Registration()
    {
        PAFactory& f = Factory();
        f.RegisterView(kBox, 20, 3, MakeBox, nullptr, TShowBitmap::kLayoutId, 0, 1, 5, 0);
        f.RegisterView(kPicture, 21, 3, MakePicture, nullptr, TShowBitmap::kLayoutId, 0, 1, 5, 1);
        f.RegisterView(kOkButton, 20952, 3, MakeButton<TShowBitmap::kOkCommand>, nullptr, TShowBitmap::kLayoutId, 0,
                       1, 5, 2);
        f.RegisterView(kOtherOkButton, 20952, 3, MakeButton<TShowBitmap::kOtherOkCommand>, nullptr,
                       TShowBitmap::kLayoutId, 0, 1, 5, 3);
        f.RegisterView(kCancelButton, 20952, 3, MakeButton<TShowBitmap::kCancelCommand>, nullptr,
                       TShowBitmap::kLayoutId, 0, 1, 5, 4);
        // Each explanation hangs under the box and each line under its own explanation. This
        // nesting lets a test check that hiding an explanation hides its content too.
        for (int i = 0; i < 3; ++i) {
            f.RegisterView(kExplanations[i], 20, 3, MakeExplanation, nullptr, kBox, 0, 1, 3, i);
            f.RegisterView(kExplanationLines[i], 22, 3, MakeLine, nullptr, kExplanations[i], 0, 1, 1, 0);
        }
    }
} registration;

// Fixes the frame and title for all tests; the title "Internet" reappears in the note text that
// the last test expects.
struct Dialog : TShowBitmap {
    explicit Dialog(CDocument* doc)
        : TShowBitmap(doc, CRect(0, 0, 400, 240), "Internet", 0x802, W_DOC, 0)
    {
    }
    ~Dialog() override { Journal().push_back("deleted"); }
};



// What the window showed while it ran.
struct Seen {
    bool shown = false;
    bool hasImage = false;
    std::vector<bool> explanations, lines;
};

class TShowBitmapTest : public dialog_test::DialogTest {
protected:
    void SetUp() override
    {
        Journal().clear();
        dir_ = program_folder::MakeSettingsFolder("/tmp/showbmpXXXXXX");
        ASSERT_FALSE(dir_.empty());
        program_folder::PlaceProgram(dir_);
        // The file is called "share" without an extension, exactly the name the tests pass to Run.
        const std::string tips = dir_ + "/tips";
        mkdir(tips.c_str(), 0755);
        test_bmp::WriteBmp(tips + "/share", 16, 12, 0x20, 0x80, 0xF0);
        // Written before DialogTest::SetUp, so the setting is already in place when the base
        // fixture starts. A failed assertion here leaves SetUp early and the test body is skipped.
        PrefKeyRef paths;
        GetPrefSection(paths, "Paths", kPrefMachine);
        ASSERT_TRUE(paths);
        paths->WriteString(String("TipsFolder"), String(tips.c_str()));
        DialogTest::SetUp();
    }
    void TearDown() override
    {
        // The base fixture goes first, while the folder still exists; the folder itself is deleted
        // last.
        DialogTest::TearDown();
        WinSetCommandLine(nullptr);
        ResetNameDataCache();
        WinRegSetFolders("", "");
        system(("rm -rf '" + dir_ + "'").c_str());
    }
    // Runs the dialog; once its modal loop runs, records what it shows, then ends it.
    short RunWith(Dialog* d, const char* picture, std::function<void(Dialog*, WINDOW)> end, Seen* seen)
    {
        // Fetched up front because the dialog is gone once Run has returned.
        WINDOW w = d->GetOwnXVTWindow();
        // Captures by copy, including the pointer to the caller's Seen, which must therefore
        // outlive the run.
        auto look = [=] {
            seen->shown = xvt_vobj_is_visible(w) && d->IsVisible();
            auto* pictureView = dynamic_cast<PictureSubview*>(d->GetBinder().view2572);
            seen->hasImage = pictureView && pictureView->GetImage();
            CObjectRWC* explanations[] = {d->GetBinder().view2565, d->GetBinder().view2567, d->GetBinder().view2569};
            for (CObjectRWC* o : explanations) {
                auto* v = dynamic_cast<CSubview*>(o);
                seen->explanations.push_back(v && v->IsVisible());
                // A view that is absent or of another type counts as not visible instead of
                // crashing the callback.
                seen->lines.push_back(v && v->SubviewAt(0) && v->SubviewAt(0)->IsVisible());
            }
            // Comes last, since ending the dialog may hide or destroy what was just recorded.
            end(d, w);
        };
        return InModalLoop(d, look, [=] { return d->Run(String(picture)); });
    }

    std::string dir_;
};

WINDOW ButtonWindow(Dialog* d, long command)
{
    // Looks only at direct children, which is enough because the buttons are registered under the
    // layout itself and not inside the box.
    for (std::size_t i = 0; i < d->SubviewCount(); ++i)
        if (auto* b = dynamic_cast<NButton*>(d->SubviewAt(i)); b && b->GetCommand() == command)
            return b->GetOwnXVTWindow();
    return NULL_WIN;
}

// A command sent to the dialog; the next event through its filter runs the queued close.
void Command(Dialog* d, WINDOW w, long command)
{
    d->DoCommand(command, nullptr);
    xvt_test::MouseMove(w, 1, 1);
}

TEST_F(TShowBitmapTest, RunAnswersOneForOkAndZeroForCancel)
{
    auto click = [](long command) {
        // The inner lambda holds the command by value, so it stays usable after click has returned
        // and the table keeps it.
        return [command](Dialog* d, WINDOW) { xvt_test::Click(ButtonWindow(d, command)); };
    };
    struct Case {
        const char* name;
        std::function<void(Dialog*, WINDOW)> end;
        short result;
    };
    // Both OK buttons must answer 1, while the close box and Esc must answer 0 just as Cancel
    // does.
    const Case cases[] = {
        {"18501", click(TShowBitmap::kOkCommand), 1},
        {"18502", click(TShowBitmap::kOtherOkCommand), 1},
        {"18503", click(TShowBitmap::kCancelCommand), 0},
        {"close box", [](Dialog*, WINDOW w) { xvt_native_widget(w)->close(); }, 0},
        {"Esc", [](Dialog*, WINDOW w) { xvt_test::Key(w, Qt::Key_Escape); }, 0},
        {"command", [](Dialog* d, WINDOW w) { Command(d, w, TShowBitmap::kOkCommand); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal().clear();
        Seen seen;
        // Each case needs a new dialog, because the previous one has deleted itself.
        EXPECT_EQ(RunWith(new Dialog(doc_), "share", c.end, &seen), c.result);
        EXPECT_TRUE(seen.shown);
        EXPECT_TRUE(seen.hasImage);
        // Exactly one entry shows that the dialog was neither leaked nor deleted twice.
        EXPECT_EQ(Journal(), std::vector<std::string>{"deleted"});
        EXPECT_EQ(Desktop()->GetModalStack().entries(), 0u);
        EXPECT_EQ(doc_->HasWindows(), 1);
    }
}

TEST_F(TShowBitmapTest, VariantChoosesTheExplanationsShown)
{
    struct Case {
        short variant;
        std::vector<bool> visible;  // 2565, 2567, 2569
    };
    // Variant 0 shows only the middle explanation, variant 1 the two others.
    for (const Case& c : {Case{0, {false, true, false}}, Case{1, {true, false, true}}}) {
        SCOPED_TRACE(c.variant);
        auto* d = new Dialog(doc_);
        // Set before the run, as the callback reads the visibility as soon as the modal loop
        // starts.
        d->SetVariant(c.variant);
        Seen seen;
        RunWith(d, "share", [](Dialog* dd, WINDOW w) { Command(dd, w, TShowBitmap::kCancelCommand); }, &seen);
        EXPECT_EQ(seen.explanations, c.visible);
        EXPECT_EQ(seen.lines, c.visible);  // hidden with everything inside
    }
}

TEST_F(TShowBitmapTest, MissingPictureClosesUnseenAndAnswersCancel)
{
    auto* d = new Dialog(doc_);
    WINDOW w = d->GetOwnXVTWindow();
    bool loopRan = false;
    // A zero timer fires in any event loop that gets to run, so a flag still false after Run shows
    // that no modal loop was entered.
    QTimer::singleShot(0, [&] { loopRan = true; });
    EXPECT_EQ(d->Run(String("absent")), 0);
    EXPECT_FALSE(loopRan);
    EXPECT_FALSE(xvt_vobj_is_valid(w));
    EXPECT_EQ(Journal(), std::vector<std::string>{"deleted"});
    EXPECT_EQ(doc_->HasWindows(), 1);
    // The timer still refers to loopRan, so it has to fire before this scope ends.
    xvt_test::Settle();
}

TEST_F(TShowBitmapTest, DialogConventionsForNotesAndIgnoredCommands)
{
    // This dialog is never run; commands go straight to its handlers, so no modal loop is
    // involved.
    auto* d = new Dialog(doc_);
    d->DoNotify(0, 20003, nullptr);
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
    // The answer is prepared before the call that opens the note, which would otherwise wait for a
    // button.
    xvt_test::PushButton(0);
    d->DoNotify(0, 20004, nullptr);
    ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u);
    EXPECT_EQ(xvt_test::ShownDialogs()[0].kind, "note");
    EXPECT_EQ(xvt_test::ShownDialogs()[0].text, "Command (20004) not handled in dependent window Internet");

    for (long ignored : {20002L, 20003L})
        d->DoCommand(ignored, nullptr);
    d->DoMenuCommand(20003, 0, 0);
    // An ignored command must neither mark the dialog as closing nor queue a message that would
    // close it later.
    EXPECT_EQ(d->IsClosing(), 0);
    EXPECT_FALSE(app_->HasQueuedMessages());
    d->DoMenuCommand(32003, 0, 0);  // the File menu's Close cancels
    EXPECT_EQ(d->IsClosing(), 1);
    // Closing is marked at once, but the deletion is left to the message queue, so the journal is
    // read only after the queue has run.
    app_->ProcessQueuedMessages();
    EXPECT_EQ(Journal(), std::vector<std::string>{"deleted"});
}

}  // namespace
