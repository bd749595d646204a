// The keyboard after a menu or a tool window has closed, the shadow window and its preview, the
// pop-out tool groups, and the Rotate tool's outline.
#include <gtest/gtest.h>

#include "x11/ProjectKeysFixture.h"

namespace {

using namespace projectkeystest;

// The keyboard works right after a menu was used: Edit > Select All with the pointer, then Ctrl+D
// duplicates and Ctrl+Z takes it back, without a click on the page first.
TEST_F(ProjectKeysX11Test, ShortcutKeysWorkRightAfterAMenu)
{
    AddPhoto(RealRect(20, 20, 80, 60));
    XClick(At(150, 150));
    XMenu("Edit", "Select All");
    ASSERT_EQ(doc_->SelectionCount(), 1);
    XKeys("ctrl+d");
    EXPECT_EQ(Count(), 2) << "Ctrl+D after the menu did nothing";
    XKeys("ctrl+z");
    EXPECT_EQ(Count(), 1);
}

// Right after the Brightness/Contrast window closes with OK, Ctrl+Z takes its change back and Alt+E
// opens the Edit menu.
TEST_F(ProjectKeysX11Test, KeysReachTheProjectRightAfterAToolWindowClosed)
{
    RegisterPhotoToolLayoutClasses();
    InstallPhotoTools();
    AddPhoto(RealRect(20, 20, 80, 60));
    XClick(At(50, 40));
    ASSERT_EQ(doc_->SelectionCount(), 1);
    bool pressed = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (pressed)
            return;
        // The tool window: a window on screen with an OK button.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            for (QPushButton* b : top->findChildren<QPushButton*>())
                if (b->text().remove('&') == "OK" && b->isVisible()) {
                    pressed = true;
                    poll.stop();
                    // The click lands on the button once its window is on the screen where the
                    // toolkit has it.
                    EXPECT_TRUE(WaitShown(b) && WaitPlaced(b)) << "the tool window never came on the screen";
                    XClickWidgetNoWait(b, b->rect());
                    return;
                }
        }
    });
    poll.start();
    const uint32_t steps = doc_->GetUndoCount();
    XMenu("Photo", "Adjust Brightness/Contrast...");
    ASSERT_TRUE(WaitFor([&] { return pressed; }));
    // The window closes with OK and leaves its step.
    ASSERT_TRUE(WaitFor([&] { return doc_->GetUndoCount() != steps; }));
    const std::string changed = UndoName();
    EXPECT_FALSE(changed.empty());
    XKeys("ctrl+z");
    EXPECT_NE(UndoName(), changed) << "Ctrl+Z after the tool window did nothing";
    XKeys("alt+e");
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    EXPECT_NE(menu, nullptr) << "Alt+E opened no menu";
    if (menu) {
        EXPECT_EQ(menu->title().remove('&').toStdString(), "Edit");
    }
    XKeys("Escape");
    RemovePhotoTools();
}

// Right after the Shadow window's OK, Ctrl+Z takes the shadow back, also when the window was opened
// by a plain click on the group's frame (which had the Shadow tool as its choice), and Edit > "Undo
// Shadow" does so too, without a click on the page first.
TEST_F(ProjectKeysX11Test, TheShadowIsUndoneRightAfterItsWindowClosed)
{
    const GraphicObjectRef photo = AddPhoto(RealRect(20, 20, 80, 60));
    XClick(At(50, 40));
    ASSERT_EQ(doc_->SelectionCount(), 1);
    bool pressed = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TShadowWin* w = pwtest::OpenWindow<TShadowWin>(doc_);
        if (pressed || !w || !w->IsVisible())
            return;
        CNativeView* ok = pwtest::FindButton(w, TShadowWin::kOk);
        QWidget* button = ok ? xvt_native_widget(ok->GetControl()) : nullptr;
        if (!button || !button->isVisible())
            return;
        pressed = true;
        XClickWidgetNoWait(button, button->rect());
    });
    auto group = dynamic_cast<ItemContainerView*>(Palette()->Item(23)->GetEnclosure());
    ASSERT_NE(group, nullptr);
    CView* frame = FrameOfGroup(group);
    ASSERT_NE(frame, nullptr);
    for (const char* how : {"chosen in the group", "the group's frame clicked"}) {
        SCOPED_TRACE(how);
        pressed = false;
        poll.start();
        if (how[0] == 'c')
            XChoose(23);
        else
            XClick(Centre(frame));
        ASSERT_TRUE(WaitFor([&] { return pressed && !pwtest::OpenWindow<TShadowWin>(doc_); }));
        poll.stop();
        Drain();
        ASSERT_TRUE(photo->GetShadow().IsSet());
        ASSERT_EQ(UndoName(), "Shadow");
        XKeys("ctrl+z");
        EXPECT_FALSE(photo->GetShadow().IsSet()) << "Ctrl+Z after the Shadow window did nothing";
        EXPECT_FALSE(group->IsVisible()) << "the group stayed open";
        XKeys("ctrl+y");
        ASSERT_TRUE(photo->GetShadow().IsSet());
        XMenu("Edit", "Undo Shadow");
        EXPECT_FALSE(photo->GetShadow().IsSet()) << "Edit > Undo Shadow did nothing";
    }
}

// The Shadow window's preview dragged with the X server's pointer: the shadow follows the pointer's
// way, goes back to where it was while the pointer is well outside, follows again inside, and OK
// gives the photo that offset as one "Shadow" step, which Ctrl+Z takes back whole and Ctrl+Y brings
// again.
TEST_F(ProjectKeysX11Test, TheShadowDraggedInItsPreviewIsOneStep)
{
    const GraphicObjectRef photo = AddPhoto(RealRect(20, 20, 80, 60));
    XClick(At(50, 40));
    ASSERT_EQ(doc_->SelectionCount(), 1);
    ASSERT_FALSE(photo->GetShadow().IsSet());
    const float zoom = Area()->GetZoom();
    // Each tick of the window's modal loop takes the next step once the last one was handled.
    enum Step { kOpen, kPressed, kMoved, kOutside, kBack, kReleased, kDone };
    Step step = kOpen;
    CPoint start, moved, ended;
    std::string failure;
    QPoint press;
    const QPoint way(-30, 20);
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TShadowWin* w = pwtest::OpenWindow<TShadowWin>(doc_);
        ShadowMaker* pad = w ? w->GetPreview() : nullptr;
        if (step == kDone || !pad || !w->IsVisible())
            return;
        const auto near = [](const CPoint& a, const CPoint& b) {
            return std::fabs(a.x - b.x) < 1e-3 && std::fabs(a.y - b.y) < 1e-3;
        };
        const CPoint way2(way.x(), way.y());
        switch (step) {
        case kOpen: {
            QWidget* shown = xvt_native_widget(w->GetOwnXVTWindow());
            if (!shown || !shown->isVisible())
                return;
            start = pad->GetShownOffset();
            const CRect f = pad->GetGlobalFrame();
            PNT pt{short(f.top + f.Height() / 2), short(f.left + f.Width() / 2)};
            xvt_vobj_translate_points(w->GetOwnXVTWindow(),
                                      static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)), &pt, 1);
            press = QPoint(pt.h, pt.v);
            XdotoolNoWait("mousemove --sync " + Arg(press) + " mousedown 1");
            step = kPressed;
            return;
        }
        case kPressed:
            if (!pad->GetTracker())
                return;
            XdotoolNoWait("mousemove --sync " + Arg(press + way));
            step = kMoved;
            return;
        case kMoved:
            if (!near(pad->GetShownOffset(), start + way2))
                return;
            moved = pad->GetShownOffset();
            // Well right of the preview.
            XdotoolNoWait("mousemove --sync " + Arg(press + QPoint(300, 0)));
            step = kOutside;
            return;
        case kOutside:
            if (!near(pad->GetShownOffset(), start))
                return;
            XdotoolNoWait("mousemove --sync " + Arg(press + way));
            step = kBack;
            return;
        case kBack:
            if (!near(pad->GetShownOffset(), start + way2))
                return;
            XdotoolNoWait("mouseup 1");
            step = kReleased;
            return;
        case kReleased: {
            if (pad->GetTracker())
                return;
            ended = pad->GetShownOffset();
            CNativeView* ok = pwtest::FindButton(w, TShadowWin::kOk);
            QWidget* button = ok ? xvt_native_widget(ok->GetControl()) : nullptr;
            if (!button) {
                failure = "no OK button";
                return;
            }
            step = kDone;
            XClickWidgetNoWait(button, button->rect());
            return;
        }
        case kDone:
            return;
        }
    });
    poll.start();
    XChoose(23);
    const bool closed = WaitFor([&] { return step == kDone && !pwtest::OpenWindow<TShadowWin>(doc_); });
    poll.stop();
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_TRUE(closed) << "the drag stopped at step " << int(step);
    Drain();
    EXPECT_NEAR(moved.x, start.x + way.x(), 1e-3);
    EXPECT_NEAR(moved.y, start.y + way.y(), 1e-3);
    EXPECT_NEAR(ended.x, start.x + way.x(), 1e-3);
    EXPECT_NEAR(ended.y, start.y + way.y(), 1e-3);
    ShadowSpec made = photo->GetShadow();
    ASSERT_TRUE(made.IsSet());
    EXPECT_NEAR(made.offset.x, ended.x / zoom, 1e-3);
    EXPECT_NEAR(made.offset.y, ended.y / zoom, 1e-3);
    ASSERT_EQ(UndoName(), "Shadow");
    XKeys("ctrl+z");
    EXPECT_FALSE(photo->GetShadow().IsSet()) << "Ctrl+Z left the dragged shadow";
    XKeys("ctrl+y");
    ASSERT_TRUE(photo->GetShadow().IsSet()) << "Ctrl+Y did not bring the shadow back";
    EXPECT_NEAR(photo->GetShadow().offset.x, ended.x / zoom, 1e-3);
    EXPECT_NEAR(photo->GetShadow().offset.y, ended.y / zoom, 1e-3);
}

// The Shadow window's presets with the X server's pointer: a press on the presets picture pops out
// the strip of four pictures, a release over one of them puts the shadow in that corner and closes
// the strip; the next press opens it again. OK gives the photo the last corner chosen.
TEST_F(ProjectKeysX11Test, EachShadowPresetChosenFromItsPopOutStripPutsTheShadowInItsCorner)
{
    const GraphicObjectRef photo = AddPhoto(RealRect(20, 20, 80, 60));
    XClick(At(50, 40));
    ASSERT_EQ(doc_->SelectionCount(), 1);
    const float zoom = Area()->GetZoom();
    struct Choice {
        int value;
        CPoint offset;
    };
    // Ends away from the first use's corner (down and to the right), so that OK shows a change.
    const Choice choices[] = {{1, CPoint(-5, 5)}, {2, CPoint(-5, -5)}, {0, CPoint(5, 5)}, {3, CPoint(5, -5)}};
    const std::size_t count = std::size(choices);
    enum Step { kOpen, kPressed, kReleased, kDone };
    Step step = kOpen;
    std::size_t at = 0;
    CPoint shown;
    std::string failure;
    // The window's modal loop runs inside XChoose: a step that never comes closes the window with
    // Cancel, so that the test fails instead of waiting for ever.
    QElapsedTimer sinceStep;
    sinceStep.start();
    const auto next = [&](Step s) {
        step = s;
        sinceStep.restart();
    };
    const auto onScreen = [](TShadowWin* w, CView* v) {
        const CRect f = v->GetGlobalFrame();
        PNT pt{short(f.top + f.Height() / 2), short(f.left + f.Width() / 2)};
        xvt_vobj_translate_points(w->GetOwnXVTWindow(), static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)),
                                  &pt, 1);
        return QPoint(pt.h, pt.v);
    };
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TShadowWin* w = pwtest::OpenWindow<TShadowWin>(doc_);
        ShadowMaker* pad = w ? w->GetPreview() : nullptr;
        PopupChoiceButton* presets = w ? w->GetPresets() : nullptr;
        PictureChoiceStrip* strip = presets ? presets->GetStrip() : nullptr;
        if (step == kDone || !pad || !strip || !presets->GetFrameView() || !w->IsVisible())
            return;
        QWidget* shownWindow = xvt_native_widget(w->GetOwnXVTWindow());
        if (!shownWindow || !shownWindow->isVisible())
            return;
        if (sinceStep.elapsed() > kPatienceSeconds * 1000) {
            failure = "no progress at step " + std::to_string(int(step)) + " of the choice of preset " +
                      std::to_string(choices[at].value) + " (preview offset " + std::to_string(pad->GetOffset().x) +
                      ", " + std::to_string(pad->GetOffset().y) + ")";
            if (step == kPressed)
                XdotoolNoWait("mouseup 1");
            CNativeView* cancel = pwtest::FindButton(w, TShadowWin::kCancel);
            QWidget* button = cancel ? xvt_native_widget(cancel->GetControl()) : nullptr;
            next(kDone);
            if (button)
                XClickWidgetNoWait(button, button->rect());
            return;
        }
        switch (step) {
        case kOpen:
            if (strip->IsVisible())
                return;
            XdotoolNoWait("mousemove --sync " + Arg(onScreen(w, presets->GetFrameView())) + " mousedown 1");
            next(kPressed);
            return;
        case kPressed: {
            if (!strip->IsVisible())
                return;
            const QPoint b = onScreen(w, strip->Button(choices[at].value));
            XdotoolNoWait("mousemove --sync " + Arg(b + QPoint(2, 0)) + " mousemove --sync " + Arg(b) + " mouseup 1");
            next(kReleased);
            return;
        }
        case kReleased: {
            const CPoint o = pad->GetOffset();
            if (strip->IsVisible() || std::fabs(o.x - choices[at].offset.x) > 1e-3 ||
                std::fabs(o.y - choices[at].offset.y) > 1e-3)
                return;
            if (at + 1 < count) {
                ++at;
                next(kOpen);
                return;
            }
            shown = pad->GetShownOffset();
            CNativeView* ok = pwtest::FindButton(w, TShadowWin::kOk);
            QWidget* button = ok ? xvt_native_widget(ok->GetControl()) : nullptr;
            if (!button) {
                failure = "no OK button";
                return;
            }
            next(kDone);
            XClickWidgetNoWait(button, button->rect());
            return;
        }
        case kDone:
            return;
        }
    });
    poll.start();
    XChoose(23);
    const bool closed = WaitFor([&] { return step == kDone && !pwtest::OpenWindow<TShadowWin>(doc_); });
    poll.stop();
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_TRUE(closed) << "stopped at step " << int(step) << " of the choice of preset " << choices[at].value;
    Drain();
    const ShadowSpec made = photo->GetShadow();
    ASSERT_TRUE(made.IsSet());
    EXPECT_NEAR(made.offset.x, shown.x / zoom, 1e-3);
    EXPECT_NEAR(made.offset.y, shown.y / zoom, 1e-3);
    EXPECT_GT(made.offset.x, 0);
    EXPECT_LT(made.offset.y, 0);
    EXPECT_EQ(UndoName(), "Shadow");
}

// A pop-out group opened by a click on its frame closes once a tool is clicked in it, and on Esc.
// The choice ends the tracking: the next drag on the page draws with the tool chosen.
TEST_F(ProjectKeysX11Test, AnOpenPopOutGroupClosesOnAChoiceAndOnEscape)
{
    auto group = dynamic_cast<ItemContainerView*>(Palette()->Item(35)->GetEnclosure());
    ASSERT_NE(group, nullptr);
    CView* frame = FrameOfGroup(group);
    ASSERT_NE(frame, nullptr);
    XClick(Centre(frame));
    ASSERT_TRUE(WaitFor([&] { return group->IsVisible(); })) << "a click on the frame opened no group";
    XClick(Centre(Palette()->Item(36)));
    EXPECT_TRUE(WaitFor([&] { return !group->IsVisible(); })) << "the group stayed open after a choice";
    EXPECT_EQ(Palette()->CurrentKind(), 36);
    const QPoint a = Screen(At(30, 30)), b = Screen(At(90, 80));
    ASSERT_TRUE(XdotoolTaken("mousemove --sync " + Arg(a) + " mousedown 1 mousemove --sync " + Arg(a + QPoint(8, 6)) +
                             " mousemove --sync " + Arg(b) + " mouseup 1"));
    ASSERT_TRUE(WaitFor([&] { return Count() == 1; })) << "the drag right after the choice drew nothing";
    EXPECT_EQ(UndoName(), "Filled Shape");

    XClick(Centre(frame));
    ASSERT_TRUE(WaitFor([&] { return group->IsVisible(); }));
    XKeys("Escape");
    EXPECT_TRUE(WaitFor([&] { return !group->IsVisible(); })) << "Esc left the group open";
    // The keys reach the project again.
    AddPhoto(RealRect(20, 20, 80, 60));
    XKeys("ctrl+a");
    EXPECT_EQ(doc_->SelectionCount(), 2);
}

// A press outside an open pop-out group only closes it, whether a click or the start of a drag
// over the photo selected on the page: the photo stays selected and the filled-shape tool that the
// click on the group's frame chose draws nothing.
TEST_F(ProjectKeysX11Test, APressOutsideAnOpenPopOutGroupOnlyClosesIt)
{
    auto group = dynamic_cast<ItemContainerView*>(Palette()->Item(35)->GetEnclosure());
    ASSERT_NE(group, nullptr);
    CView* frame = FrameOfGroup(group);
    ASSERT_NE(frame, nullptr);
    AddPhoto(RealRect(20, 20, 80, 60));
    XClick(At(50, 40));
    ASSERT_EQ(doc_->SelectionCount(), 1);
    for (bool drag : {false, true}) {
        SCOPED_TRACE(drag ? "drag" : "click");
        XClick(Centre(frame));
        ASSERT_TRUE(WaitFor([&] { return group->IsVisible(); })) << "a click on the frame opened no group";
        const QPoint a = Screen(At(50, 40)), b = Screen(At(90, 70));
        ASSERT_TRUE(XdotoolTaken("mousemove --sync " + Arg(a) + " mousedown 1" +
                                 (drag ? " mousemove --sync " + Arg(a + QPoint(8, 6)) + " mousemove --sync " + Arg(b)
                                       : std::string()) +
                                 " mouseup 1"));
        Drain();
        EXPECT_FALSE(group->IsVisible()) << "a press outside left the group open";
        EXPECT_EQ(doc_->SelectionCount(), 1) << "the press that closed the group deselected the photo";
        EXPECT_EQ(Count(), 1) << "the press that closed the group drew on the page too";
    }
}

// Alt+P opens the Photo menu, as Alt and the underlined letter open every menu of the bar.
TEST_F(ProjectKeysX11Test, AltAndPOpensThePhotoMenu)
{
    XClick(At(150, 150));
    XKeys("alt+p");
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "Alt+P opened no menu";
    EXPECT_EQ(menu->title().remove('&').toStdString(), "Photo");
    XKeys("Escape");
}

// A plain click on a pop-out group's frame chooses the group's tool: once a click beside the page
// has closed the group, a drag on the page draws a filled shape. A click with the zoom tool (after
// the click that closes its group) shows the new zoom in the status text.
TEST_F(ProjectKeysX11Test, AClickOnAPopOutGroupChoosesItsToolForTheNextDrag)
{
    XClick(Centre(Palette()->Item(34)));
    XClick(At(150, 150));
    ASSERT_EQ(Count(), 0);
    const QPoint a = Screen(At(30, 30)), b = Screen(At(90, 80));
    Xdotool("mousemove --sync " + Arg(a) + " mousedown 1 mousemove --sync " + Arg(a + QPoint(8, 6)) +
            " mousemove --sync " + Arg((a + b) / 2) + " mousemove --sync " + Arg(b) + " mouseup 1");
    ASSERT_TRUE(WaitFor([&] { return Count() == 1; })) << "the drag after the click drew nothing";
    EXPECT_EQ(UndoName(), "Filled Shape");

    auto* status = dynamic_cast<CView*>(doc_->GetProjectWindow()->GetLayoutViews().view1536);
    ASSERT_NE(status, nullptr);
    const std::string before = status->GetTitle().c_str();
    const float zoom = Area()->GetZoom();
    XClick(Centre(Palette()->Item(6)));
    XClick(At(150, 150));
    ASSERT_EQ(Area()->GetZoom(), zoom) << "the click that closed the zoom group zoomed";
    XClick(At(100, 100));
    ASSERT_TRUE(WaitFor([&] { return Area()->GetZoom() != zoom; })) << "the zoom tool did not zoom";
    Drain();
    EXPECT_NE(std::string(status->GetTitle().c_str()), before) << "the status text kept the old zoom";
}

// The Rotate tool's corner handle dragged by the X server's pointer across the palette: the outline
// is drawn inside the work area only; the palette, the control bar and the rest of the window stay
// as they were in the X server's own picture of the window (xwd) during the drag and after it.
TEST_F(ProjectKeysX11Test, RotationOutlineStaysInsideTheWorkArea)
{
    Area()->SetZoom(CPoint(50, 50), 2.0f, 1);
    WaitPainted();
    const CPoint a = Area()->ViewToDocPoint(CPoint(5, 100)), b = Area()->ViewToDocPoint(CPoint(205, 400));
    AddPhoto(RealRect(a.x, a.y, b.x, b.y));
    XClick(At((a.x + b.x) / 2, (a.y + b.y) / 2));
    ASSERT_EQ(doc_->SelectionCount(), 1);
    XChoose(2);
    ASSERT_TRUE(WaitFor([&] { return dynamic_cast<TRotateTool*>(Area()->GetToolHandler()) != nullptr; }));
    WaitPainted();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage before = XCapture(dir.path(), "before");
    ASSERT_FALSE(before.isNull());
    const CRect area = Area()->GetGlobalFrame();
    std::vector<CRect> others{Palette()->GetGlobalFrame()};
    if (CView* bar = dynamic_cast<CView*>(doc_->GetProjectWindow()->GetLayoutViews().view1537))
        others.push_back(bar->GetGlobalFrame());
    const auto outside = [&](const QImage& shot) {
        int changed = 0;
        for (int y = 0; y < std::min(shot.height(), before.height()); ++y)
            for (int x = 0; x < std::min(shot.width(), before.width()); ++x) {
                bool off = !(x >= area.left && x < area.right && y >= area.top && y < area.bottom);
                for (const CRect& r : others)
                    off = off || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
                if (off)
                    changed += shot.pixel(x, y) != before.pixel(x, y);
            }
        return changed;
    };
    TPositioningTool* positioning = dynamic_cast<TPositioningTool*>(Area()->GetCompanion());
    ASSERT_NE(positioning, nullptr);
    const RealPoint c = positioning->HandlePoint(9), h1 = positioning->HandlePoint(1);
    const RealPoint v = h1 - c;
    const auto turned = [&](double angle) {
        return Screen(ViewAt(c.x + v.x * std::cos(angle) - v.y * std::sin(angle),
                             c.y + v.x * std::sin(angle) + v.y * std::cos(angle)));
    };
    EXPECT_TRUE(XdotoolTaken("mousemove --sync " + Arg(turned(0)) + " mousedown 1"));
    WaitPainted();
    int during = 0;
    for (int i = 1; i <= 4; ++i) {
        EXPECT_TRUE(XdotoolTaken("mousemove --sync " + Arg(turned(-0.6 * i / 4))));
        WaitPainted();
        const QImage shot = XCapture(dir.path(), "during" + QString::number(i));
        ASSERT_FALSE(shot.isNull());
        during += outside(shot);
        if (const char* out = std::getenv("TESSALY_SCREENSHOT_DIR"); out && i == 4)
            shot.save(QString::fromUtf8(out) + "/x11-rotation-during.png");
    }
    Xdotool("mouseup 1");
    ASSERT_TRUE(WaitFor([&] { return UndoName() == "Rotation"; })) << "the drag did not rotate";
    WaitPainted();
    const QImage after = XCapture(dir.path(), "after");
    ASSERT_FALSE(after.isNull());
    if (const char* out = std::getenv("TESSALY_SCREENSHOT_DIR"))
        after.save(QString::fromUtf8(out) + "/x11-rotation-after.png");
    EXPECT_EQ(during, 0) << "the outline was drawn outside the work area";
    EXPECT_EQ(outside(after), 0);
}

}  // namespace
