// The undoable change of a value track in a window of a document with a history: a change by the
// program and a drag of the thumb each become one step, which moves the thumb when the document
// carries it out and moves it back on undo, sending the track's command each time.
#include <algorithm>
#include <vector>

#include "../framework/views/AppSession.h"
#include "framework/core/CWindow.h"
#include "framework/views/PointerCapture.h"
#include "framework/views/TUndoDoc.h"
#include "app/XApplication.h"
#include "support/WidgetWindow.h"
#include "ui/ValueTrack.h"
#include "ui/ValueTrackAction.h"
#include "xvt/xvt_test.h"

namespace {

struct App : XApplication {};

struct Doc : TUndoDoc {
    explicit Doc(CApplication* a) : TUndoDoc(a, 1) {}
    short BuildWindow() override { return 1; }
};

constexpr long kIntensity = 1256;  // the string "Intensity"

class ValueTrackActionTest : public AppSessionTest<App> {
protected:
    void SetUp() override
    {
        AppSessionTest::SetUp();
        doc_ = new Doc(app_);
        window_ = new PointerCapture<CWindow>(doc_, CRect(20, 20, 320, 220), "Track");
        box_ = new widget_window::CommandRecorder(window_, CRect(0, 0, 300, 200));
        track_ = new ValueTrack(box_, CRect(10, 40, 131, 60));
        const CRect line(20, 50, 121, 50);
        track_->SetUp(&line, nullptr, nullptr, nullptr, ValueTrack::Glue{}, 0, 0, 100, 0, 1, 0, 3508, kIntensity, 0,
                      1, 0x0AC0C0C0u, 0x0BFFFFFFu, 0x09808080u, 10, 0, 0x0AC0C0C0u);
        window_->Show();
        xvt_test::Settle();
    }
    void TearDown() override
    {
        doc_->SetModified(0);
        window_->Close();
        delete doc_;
        AppSessionTest::TearDown();
    }
    WINDOW Win() const { return window_->GetOwnXVTWindow(); }
    void Settle()
    {
        xvt_test::Settle();
        app_->ProcessQueuedMessages();
        xvt_test::Settle();
    }
    float Value() { return track_->GetValue().x; }
    // The track's change commands that reached its enclosure.
    int Changes() const
    {
        const std::vector<long> n = box_->Numbers();
        return int(std::count(n.begin(), n.end(), 3508L));
    }

    Doc* doc_ = nullptr;
    CWindow* window_ = nullptr;
    widget_window::CommandRecorder* box_ = nullptr;
    ValueTrack* track_ = nullptr;
};

}  // namespace

TEST_F(ValueTrackActionTest, AChangeIsAStepThatTheDocumentCarriesOutAndUndoes)
{
    track_->SetValue(CPoint(30, 0), 1, 1);
    EXPECT_FLOAT_EQ(Value(), 0);  // not before the document carries the step out
    EXPECT_EQ(Changes(), 0);
    Settle();
    EXPECT_FLOAT_EQ(Value(), 30);
    EXPECT_EQ(Changes(), 1);
    EXPECT_EQ(doc_->GetUndoCount(), 1u);
    EXPECT_TRUE(doc_->IsModified());
    RWCString name;
    EXPECT_STREQ(doc_->GetUndoName(name).data(), "Intensity");

    doc_->Undo();
    EXPECT_FLOAT_EQ(Value(), 0);
    EXPECT_EQ(Changes(), 2);
    doc_->Redo();
    EXPECT_FLOAT_EQ(Value(), 30);
    EXPECT_EQ(Changes(), 3);

    // Not undoable, or without notification: at once, and no step.
    track_->SetValue(CPoint(40, 0), 1, 0);
    EXPECT_FLOAT_EQ(Value(), 40);
    track_->SetValue(CPoint(45, 0), 0, 1);
    EXPECT_FLOAT_EQ(Value(), 45);
    Settle();
    EXPECT_EQ(doc_->GetUndoCount(), 1u);
}

TEST_F(ValueTrackActionTest, ADragIsOneStepFromItsStartToItsEnd)
{
    track_->SetValue(CPoint(30, 0), 0, 0);
    const CPoint h = track_->GetThumbPosition();
    xvt_test::MouseDown(Win(), int(h.x), int(h.y));
    for (int dx = 5; dx <= 25; dx += 5)
        xvt_test::MouseMove(Win(), int(h.x) + dx, int(h.y));
    xvt_test::MouseUp(Win(), int(h.x) + 25, int(h.y));
    Settle();
    EXPECT_FLOAT_EQ(Value(), 55);
    EXPECT_EQ(Changes(), 1);  // once, by the step
    ASSERT_EQ(doc_->GetUndoCount(), 1u);
    doc_->Undo();
    EXPECT_FLOAT_EQ(Value(), 30);
    // A click on the thumb is no drag: no step.
    const CPoint back = track_->GetThumbPosition();
    xvt_test::MouseDown(Win(), int(back.x), int(back.y));
    xvt_test::MouseUp(Win(), int(back.x), int(back.y));
    Settle();
    EXPECT_FLOAT_EQ(Value(), 30);
    EXPECT_EQ(doc_->GetUndoCount(), 0u);
}
