// The save-as option windows built from their layouts and run modally: the parts a format does not
// offer are gone and the window shorter, a new resolution gives a new pixel size and estimate, the
// compression buttons follow the object's options, Cancel keeps the clicks and marks the object.
#include <gtest/gtest.h>

#include <QImage>
#include <Qt>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "../ui/DialogFixture.h"
#include "support/Await.h"
#include "framework/core/CRadioGroup.h"
#include "framework/core/CKitViews.h"
#include "framework/core/CNativeView.h"
#include "exchange/dialogs/ResolutionChooser.h"
#include "exchange/dialogs/SaveAsWindows.h"
#include "exchange/formats/ExportFormats.h"
#include "exchange/formats/GifFormat.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "ui/ControlLayoutClasses.h"
#include "xvt/xvt_test.h"

namespace {

// Drives the save-as option windows through bound format objects and checks both what a user sees
// (titles, checked buttons, frames) and what is left in the object. A test builds a format, makes
// a window from its layout and calls Bind, which fits the controls to the object, so much can be
// checked without showing the window. Clicks go through Run: commands are sent inside the modal
// loop, OK or Cancel ends it, and the object is read afterwards. The layout test gathers the
// visible controls and compares their frames pair by pair. The view factory and the layout classes
// are global state, filled before a test and reset after it.
struct SaveAsWindowsTest : dialog_test::DialogTest {
    void SetUp() override
    {
        DialogTest::SetUp();
        AppViewFactory* factory = EnsureViewFactory();
        RegisterApplicationLayouts(factory);
        RegisterControlLayoutClasses();
        RegisterExchangeLayoutClasses();
        factory->SetDefaultLayer(1146);
        factory->SelectLayer(1146);
    }
    void TearDown() override
    {
        // The base class is torn down while the factory and layout classes still exist; resetting
        // them afterwards makes the next SetUp register everything from nothing.
        DialogTest::TearDown();
        ResetViewFactoryForTests();
        ResetLayoutClassesForTests();
    }
    template <class W>
    W* Make(long id)
    {
        // The cast gives null both when no window was made and when the layout built another
        // class. The failure is recorded but the test goes on, so callers check the pointer again
        // before using it.
        auto* w = dynamic_cast<W*>(EnsureViewFactory()->CreateWindow(doc_, id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    // Runs the window modally; act runs inside the loop, then OK or Cancel closes it.
    template <class W>
    short Run(W* w, std::function<void(W*)> act, long closeWith)
    {
        // Gives back the result of RunModal, which the tests below expect to be 1 after OK and 0
        // after Cancel. The closing command follows act even when an ASSERT inside act failed,
        // because that only leaves act itself.
        return InModalLoop(
            w,
            [w, act, closeWith] {
                act(w);
                w->DoCommand(closeWith, nullptr);
                xvt_test::MouseMove(w->GetOwnXVTWindow(), 1, 1);  // input: the queued close runs
            },
            [w] { return w->RunModal(); });
    }
    // The view of the window with that title, searched through the enclosures.
    static CView* Titled(CSubview* in, const std::string& title)
    {
        // Depth first: a view's own title is compared before its children are searched, and the
        // first match wins. The starting view itself is not compared. Hidden views are found too,
        // so a test can look up a group and then ask whether it is visible.
        for (std::size_t i = 0; i < in->SubviewCount(); ++i) {
            CView* v = in->SubviewAt(i);
            if (v->GetTitle().str() == title)
                return v;
            if (auto* sub = dynamic_cast<CSubview*>(v))
                if (CView* found = Titled(sub, title))
                    return found;
        }
        return nullptr;
    }
    // The title of the checked button in the radio group that holds a button of that title.
    static std::string Checked(CSubview* w, const std::string& member)
    {
        // The member title only locates the group and need not be the checked one: asking by "Good
        // Quality / Medium Compression" may well answer "High Quality / Low Compression". The two
        // bracketed results keep a missing group apart from a group with nothing checked.
        CView* button = Titled(w, member);
        auto* group = button ? dynamic_cast<CRadioGroup*>(button->GetEnclosure()) : nullptr;
        if (!group)
            return "(no group)";
        for (std::size_t i = 0; i < group->SubviewCount(); ++i)
            if (group->SubviewAt(i)->GetId() == group->GetSelectedId())
                return group->SubviewAt(i)->GetTitle().str();
        return "(none)";
    }
    NFSName Name(const char* n) { return NFSName((std::string("/tmp/") + n).c_str()); }
};

TEST_F(SaveAsWindowsTest, FlashPixWindowWithoutResolutionIsShorter)
{
    TExportFormat a(Name("a.fpx"), 720, 360, 72.0f), b(Name("b.fpx"), 720, 360, 72.0f);
    auto* with = Make<TSaveAsNiftyWin>(TSaveAsNiftyWin::kLayoutId);
    auto* without = Make<TSaveAsNiftyWin>(TSaveAsNiftyWin::kLayoutId);
    ASSERT_TRUE(with && without);
    // The second argument decides about the resolution chooser here: 1 keeps it, 0 takes it out.
    // Both windows come from the same layout, so the difference in height below is the work of
    // Bind alone.
    with->Bind(&a, 1);
    without->Bind(&b, 0);
    ASSERT_NE(with->GetChooser(), nullptr);
    EXPECT_EQ(without->GetChooser(), nullptr);
    const float shorter = with->GetFrame().Height() - without->GetFrame().Height();
    EXPECT_NEAR(shorter, 161 - 16, 1.0);  // the chooser's top to the compression group's top
    // The buttons moved up with it; they stay inside the window.
    CView* ok = Titled(without, "OK");
    ASSERT_NE(ok, nullptr);
    // The button's top in the layout is 348; taking out the 145 units of the chooser leaves it at
    // 203.
    EXPECT_NEAR(ok->GetFrame().top, 348 - 145, 1.0);
    EXPECT_LE(ok->GetFrame().bottom, without->GetFrame().Height());
    // These windows never ran modally, so no OK or Cancel closes them.
    with->Close();
    without->Close();
}

TEST_F(SaveAsWindowsTest, NewResolutionGivesNewSizeAndEstimate)
{
    TExportFormat fpx(Name("r.fpx"), 720, 360, 72.0f);
    auto* w = Make<TSaveAsNiftyWin>(TSaveAsNiftyWin::kLayoutId);
    ASSERT_NE(w, nullptr);
    w->Bind(&fpx, 1);
    const std::string before = w->GetSizeText()->GetTitle().str();
    EXPECT_EQ(before, "1.1 MB");  // 720 x 360 x 4 x 1.08 bytes
    const short ok = Run<TSaveAsNiftyWin>(
        w,
        [](TSaveAsNiftyWin* win) {
            // Doubling 72 to 144 doubles both sides, so the estimate grows fourfold: 1440 x 720 x
            // 4 x 1.08 = 4478976 bytes, which is 4.27 units of 1048576 and shows as 4.3 MB.
            win->GetChooser()->SetResolution(144.0f);
            win->DoCommand(SaveAsWindow::kResolutionChanged, nullptr);
            EXPECT_EQ(win->GetSizeText()->GetTitle().str(), "4.3 MB");
        },
        SaveAsWindow::kOk);
    EXPECT_EQ(ok, 1);
    // Read after the window has closed: the new size has to be in the format object, not just in
    // the window's text.
    EXPECT_EQ(fpx.GetWidth(), 1440u);
    EXPECT_EQ(fpx.GetHeight(), 720u);
    EXPECT_FLOAT_EQ(fpx.GetResolution(), 144.0f);
    EXPECT_FALSE(fpx.IsCancelled());
}

TEST_F(SaveAsWindowsTest, CompressionButtonFollowsQuality)
{
    // 32 and 33 sit on both sides of the step from low to good quality. The last row has a high
    // quality number but no compression, and there the number must not matter.
    const struct {
        bool compressed;
        int quality;
        const char* button;
    } table[] = {{true, 33, "Good Quality / Medium Compression"},
                 {true, 66, "High Quality / Low Compression"},
                 {true, 32, "Low Quality / High Compression"},
                 {false, 90, "No Compression"}};
    for (const auto& row : table) {
        TExportFormat fpx(Name("q.fpx"), 100, 100, 72.0f);
        // The options are set before Bind, as the window is not run here and the checked button
        // has to be right from binding alone.
        fpx.SetCompression(row.compressed);
        fpx.quality = row.quality;
        auto* w = Make<TSaveAsNiftyWin>(TSaveAsNiftyWin::kLayoutId);
        ASSERT_NE(w, nullptr);
        w->Bind(&fpx, 1);
        EXPECT_EQ(Checked(w, "No Compression"), row.button) << row.quality;
        w->Close();
    }
}

// The compression choices are one stop of the window's keyboard navigation, with the arrow keys of
// the radio group's own navigator: once Tab has brought the focus there, Down checks the next choice
// and Up the one before, wrapping round at the ends; the format follows the choice.
TEST_F(SaveAsWindowsTest, ArrowKeysWalkTheCompressionChoices)
{
    TExportFormat fpx(Name("k.fpx"), 100, 100, 72.0f);
    // Starting uncompressed makes "No Compression" the checked choice, which is where the expected
    // walk below begins.
    fpx.SetCompression(false);
    auto* w = Make<TSaveAsNiftyWin>(TSaveAsNiftyWin::kLayoutId);
    ASSERT_NE(w, nullptr);
    w->Bind(&fpx, 1);
    std::vector<std::string> seen, expected;
    const short ok = Run<TSaveAsNiftyWin>(
        w,
        [&](TSaveAsNiftyWin* win) {
            auto* none = dynamic_cast<CNativeView*>(Titled(win, "No Compression"));
            ASSERT_NE(none, nullptr);
            auto* group = dynamic_cast<CRadioGroup*>(none->GetEnclosure());
            ASSERT_NE(group, nullptr);
            // Finds the place of "No Compression" among the group's buttons instead of fixing it,
            // so the test holds for another order of the choices.
            const long n = long(group->SubviewCount());
            long at = 0;
            while (at < n && group->SubviewAt(std::size_t(at)) != none)
                ++at;
            // Tab brings the focus into the group, on its checked choice.
            const auto inGroup = [&] {
                // The focused view must be a direct child of the group; no focus at all counts as
                // outside it.
                CView* f = CSubview::GetDeepestKeyFocus(win);
                return f && f->GetEnclosure() == group;
            };
            // Keys sent before the window is the active one reach its views wrongly.
            ASSERT_TRUE(Await([&] { return xvt_test::IsActive(win->GetOwnXVTWindow()); }))
                << "the window never became the active one";
            // At most four Tabs are sent, so a group that cannot be reached fails the check below
            // rather than looping for ever.
            for (int i = 0; i < 4 && !inGroup(); ++i) {
                xvt_test::Key(win->GetOwnXVTWindow(), Qt::Key_Tab, "\t");
                xvt_test::Settle();
            }
            ASSERT_TRUE(inGroup());
            ASSERT_EQ(Checked(win, "No Compression"), "No Compression");
            // The walk steps past the start in both directions, so it wraps if the start is at
            // either end. With four choices and a start at 0 the places are 1, 0, 3, 0, 1.
            for (int key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down}) {
                xvt_test::Key(win->GetOwnXVTWindow(), key);
                xvt_test::Settle();
                // Up adds n - 1 rather than taking 1 away, which keeps the remainder from going
                // negative: from 0 with n = 4 it gives 3.
                at = (at + (key == Qt::Key_Down ? 1 : n - 1)) % n;
                expected.push_back(group->SubviewAt(std::size_t(at))->GetTitle().str());
                seen.push_back(Checked(win, "No Compression"));
            }
        },
        SaveAsWindow::kOk);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(seen, expected);
    // An ASSERT that failed inside the loop leaves both lists empty, and they would then compare
    // equal. This catches that case and also guards the call of back() below.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(fpx.IsCompressed(), seen.back() != "No Compression");
}

TEST_F(SaveAsWindowsTest, CancelKeepsTheClicksAndMarksTheObject)
{
    TExportFormat fpx(Name("c.fpx"), 1000, 800, 72.0f);
    auto* w = Make<TSaveAsNiftyWin>(TSaveAsNiftyWin::kLayoutId);
    ASSERT_NE(w, nullptr);
    w->Bind(&fpx, 1);
    EXPECT_EQ(w->GetSizeText()->GetTitle().str(), "3.3 MB");  // 3456000 bytes
    const short ok = Run<TSaveAsNiftyWin>(
        w,
        [](TSaveAsNiftyWin* win) {
            win->DoCommand(SaveAsWindow::kGoodQuality, nullptr);
            // Kilobytes lose their fraction where megabytes are rounded to a tenth: 222993 / 1024
            // is 217.8 and shows as 217, while 3456000 / 1048576 is 3.296 and shows as 3.3.
            EXPECT_EQ(win->GetSizeText()->GetTitle().str(), "217 KB");  // 222993 bytes
        },
        SaveAsWindow::kCancel);
    EXPECT_EQ(ok, 0);
    // Cancel does not roll the object back: the compression flag and the quality of 60 stay from
    // the click. A caller has to ask IsCancelled before it uses the options.
    EXPECT_TRUE(fpx.IsCancelled());
    EXPECT_TRUE(fpx.IsCompressed());
    EXPECT_EQ(fpx.quality, 60);
}

TEST_F(SaveAsWindowsTest, LeadWindowShowsWhatTheFormatOffers)
{
    // JPEG: every group; its quality factor picks the button, a click sets the factor.
    TLeadExportFormat jpeg(Name("j.jpg"), TypeCode("JPEG"), 300u, 200u, 72.0f);
    // This factor runs the other way from the quality of TExportFormat: 50 checks the high quality
    // button, and the click on low quality below sets 200.
    jpeg.SetQuality(50);
    auto* w = Make<TSaveAsLeadWin>(TSaveAsLeadWin::kLayoutId);
    ASSERT_NE(w, nullptr);
    w->Bind(&jpeg, 3);
    EXPECT_EQ(w->GetTitle().str(), "Save As JPEG Options");
    EXPECT_NE(w->GetChooser(), nullptr);
    EXPECT_EQ(Checked(w, "Good Quality / Medium Compression"), "High Quality / Low Compression");
    EXPECT_EQ(Checked(w, "No Stamped Preview"), "No Stamped Preview");
    for (const char* group : {"Compression", "Progressive Display", "Stamped Preview"})
        EXPECT_TRUE(Titled(w, group)->IsVisible()) << group;
    Run<TSaveAsLeadWin>(
        w,
        [](TSaveAsLeadWin* win) {
            win->DoCommand(TSaveAsLeadWin::kLeadLow, nullptr);
            win->DoCommand(TSaveAsLeadWin::kProgressive, nullptr);
            win->DoCommand(TSaveAsLeadWin::kStamp, nullptr);
        },
        SaveAsWindow::kOk);
    EXPECT_EQ(jpeg.Quality(), 200);
    EXPECT_TRUE(jpeg.Interlace());
    EXPECT_TRUE(jpeg.Stamp());

    // No capability bit: the plain caption, no chooser and no group, the size and the buttons.
    TLeadExportFormat fixed(Name("m.jpg"), TypeCode("JPEG"), 72.0f, 127, true);
    // The rest of the test depends on this constructor giving a format without options. The window
    // is still bound with 3, so that argument alone does not bring the chooser back.
    ASSERT_EQ(fixed.OptionBits(), 0);
    auto* plain = Make<TSaveAsLeadWin>(TSaveAsLeadWin::kLayoutId);
    ASSERT_NE(plain, nullptr);
    // Measured before Bind, which shortens the window.
    const float full = plain->GetFrame().Height();
    plain->Bind(&fixed, 3);
    EXPECT_EQ(plain->GetTitle().str(), "Save As Options");
    EXPECT_EQ(plain->GetChooser(), nullptr);
    // The groups are still in the window and can be found by title, only hidden, whereas the
    // chooser is gone altogether.
    for (const char* group : {"Compression", "Progressive Display", "Stamped Preview"})
        EXPECT_FALSE(Titled(plain, group)->IsVisible()) << group;
    EXPECT_NEAR(full - plain->GetFrame().Height(), 442 - 10, 1.0);
    // The window loses 442 - 10 = 432 units of height and the button moves up by as much, from 470
    // to 38.
    EXPECT_NEAR(Titled(plain, "OK")->GetFrame().top, 470 - 432, 1.0);
    plain->Close();
}

TEST_F(SaveAsWindowsTest, NearestIntRoundsHalvesAwayAndSaturates)
{
    // The large values land exactly on the limits after rounding: 2147483646.5 goes up to
    // 2147483647 and -2147483647.5 down to -2147483648, both still in range. 1e12 is far outside
    // and is held at the maximum.
    const struct {
        double in;
        int32_t out;
    } table[] = {{2.5, 3}, {-2.5, -3}, {2.4999, 2}, {2147483646.5, 2147483647}, {-2147483647.5, INT32_MIN}, {1e12, INT32_MAX}};
    for (const auto& row : table)
        EXPECT_EQ(NearestInt(row.in), row.out) << row.in;
}

}  // namespace

namespace {

// The controls of an option window where a user sees them: every visible button, text and field
// inside the window, none over another, each option button inside the group box of its own group
// and every other control clear of the group boxes. With TESSALY_SCREENSHOTS set, each window is
// kept as a picture.
struct Controls {
    // Frames are kept in global coordinates, since the views lie in different enclosures and their
    // own frames could not be compared.
    std::vector<std::pair<CView*, CRect>> leaves, boxes;
};

void Collect(CSubview* in, Controls& out)
{
    for (std::size_t i = 0; i < in->SubviewCount(); ++i) {
        CView* v = in->SubviewAt(i);
        // A hidden view takes its whole subtree with it, so groups that a format does not offer
        // are left out of the checks.
        if (!v->IsVisible())
            continue;
        // Group boxes are sorted out first because option buttons are meant to lie on them; among
        // the leaves they would count as overlaps. Enclosures are walked but not recorded, and an
        // empty one is passed over.
        if (dynamic_cast<NGroupBox*>(v))
            out.boxes.push_back({v, v->GetGlobalFrame()});
        else if (auto* sub = dynamic_cast<CSubview*>(v); sub && sub->SubviewCount() > 0)
            Collect(sub, out);
        else if (!dynamic_cast<CSubview*>(v))
            out.leaves.push_back({v, v->GetGlobalFrame()});
    }
}

bool Overlap(const CRect& a, const CRect& b)
{
    // Frames overlap only if they share more than half a unit both across and down. Edges that
    // touch share 0 and a gap gives a negative number, so neither counts; an overlap of 0.4 is let
    // through as rounding.
    return std::min(a.right, b.right) - std::max(a.left, b.left) > 0.5f &&
           std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > 0.5f;
}

bool Inside(const CRect& in, const CRect& r)
{
    // The first rectangle is the outer one, and the inner one may stick out by half a unit on any
    // side.
    return r.left >= in.left - 0.5f && r.top >= in.top - 0.5f && r.right <= in.right + 0.5f &&
           r.bottom <= in.bottom + 0.5f;
}

void ExpectLaidOut(CWindow* w, const std::string& name)
{
    SCOPED_TRACE(name);
    // The picture is taken before the checks, so a layout that fails them can still be looked at.
    if (const char* dir = std::getenv("TESSALY_SCREENSHOTS"))
        xvt_test::Grab(w->GetOwnXVTWindow()).save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
    RCT client{};
    xvt_vobj_get_client_rect(w->GetOwnXVTWindow(), &client);
    // The client area is moved to start at 0, 0, so only its size counts when frames are compared
    // with it.
    const CRect window(0, 0, client.right - client.left, client.bottom - client.top);
    Controls c;
    Collect(w, c);
    ASSERT_FALSE(c.leaves.empty());
    auto label = [](CView* v) { return std::to_string(v->GetId()) + " \"" + v->GetTitle().str() + "\""; };
    for (std::size_t i = 0; i < c.leaves.size(); ++i) {
        const auto& [v, f] = c.leaves[i];
        EXPECT_TRUE(Inside(window, f)) << label(v) << " outside the window";
        // Starting at i + 1 looks at each pair once and never compares a control with itself.
        for (std::size_t j = i + 1; j < c.leaves.size(); ++j)
            EXPECT_FALSE(Overlap(f, c.leaves[j].second)) << label(v) << " over " << label(c.leaves[j].first);
        auto* group = dynamic_cast<CRadioGroup*>(v->GetEnclosure());
        // Radio buttons within the resolution chooser are not options in this sense: they have no
        // group box and must keep clear of all the boxes, like a plain text or button.
        const bool option = group && !dynamic_cast<TResolutionChooser*>(group->GetEnclosure());
        for (const auto& [box, b] : c.boxes) {
            // A box belongs to an option when it holds the whole radio group, not just this
            // button. A button that sticks out of its box is therefore reported instead of being
            // taken for a stranger to it.
            if (option && Inside(b, group->GetGlobalFrame()))
                EXPECT_TRUE(Inside(b, f)) << label(v) << " outside its box " << label(box);
            else
                EXPECT_FALSE(Overlap(b, f)) << label(v) << " over the box " << label(box);
        }
        // Without this count an option with no box around its group would pass, as it overlaps
        // none. Exactly one is asked for, so two boxes around the same group fail as well.
        if (option) {
            int own = 0;
            for (const auto& [box, b] : c.boxes)
                own += Inside(b, group->GetGlobalFrame()) ? 1 : 0;
            EXPECT_EQ(own, 1) << label(v) << " in no group box of its own";
        }
    }
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
        EXPECT_TRUE(Inside(window, c.boxes[i].second)) << label(c.boxes[i].first) << " outside the window";
        for (std::size_t j = i + 1; j < c.boxes.size(); ++j)
            EXPECT_FALSE(Overlap(c.boxes[i].second, c.boxes[j].second)) << label(c.boxes[i].first);
    }
}

TEST_F(SaveAsWindowsTest, EveryOptionWindowKeepsItsControlsApartAndInside)
{
    // Each window as it is shown: run modally, looked at, then cancelled.
    auto Shown = [this](SaveAsWindow* w, const std::string& name) {
        // The base class is named so that one helper serves all the window types. Pending events
        // are worked off before the look, and the check runs inside the loop while the window is
        // open.
        Run<SaveAsWindow>(
            w, [name](SaveAsWindow* win) { xvt_test::Settle(), ExpectLaidOut(win, name); }, SaveAsWindow::kCancel);
    };
    {
        // The window is bound to the object's address, so the object is declared in the same block
        // and outlives the modal run.
        TExportFormat image(Name("s.fpx"), 720, 360, 72.0f);
        auto* w = Make<TSimpleSaveAsWin>(TSimpleSaveAsWin::kLayoutId);
        ASSERT_NE(w, nullptr);
        w->Bind(&image);
        Shown(w, "save-as-1591-simple");
    }
    // Both forms are looked at, since the controls that move up when the chooser goes could
    // collide or leave the window. The number in the name keeps the two pictures apart.
    for (short chooser : {1, 0}) {
        TGifFormat gif(Name("g.gif"), 300u, 200u, 72.0f);
        auto* w = Make<TSaveAsGifWin>(TSaveAsGifWin::kLayoutId);
        ASSERT_NE(w, nullptr);
        w->Bind(&gif, chooser);
        Shown(w, "save-as-1599-gif-" + std::to_string(chooser));
    }
    {
        TExportFormat image(Name("j.fpx"), 720, 360, 72.0f);
        auto* w = Make<TSaveAsJpegWin>(TSaveAsJpegWin::kLayoutId);
        ASSERT_NE(w, nullptr);
        w->Bind(&image);
        Shown(w, "save-as-1627-jpeg");
    }
    for (short chooser : {1, 0}) {
        TExportFormat fpx(Name("f.fpx"), 720, 360, 72.0f);
        auto* w = Make<TSaveAsNiftyWin>(TSaveAsNiftyWin::kLayoutId);
        ASSERT_NE(w, nullptr);
        w->Bind(&fpx, chooser);
        Shown(w, "save-as-1746-flashpix-" + std::to_string(chooser));
    }
    const std::pair<uint32_t, const char*> types[] = {
        {TypeCode("JPEG"), "JPEG"}, {TypeCode("PNGf"), "PNG"}, {TypeCode("CMPf"), "CMP"}, {TypeCode("TIFF"), "TIFF"}};
    for (const auto& [code, type] : types) {
        // The file name is the same for the four types, so what differs between the windows comes
        // from the type code and not from an extension.
        TLeadExportFormat image(Name("l.img"), code, 300u, 200u, 72.0f);
        auto* w = Make<TSaveAsLeadWin>(TSaveAsLeadWin::kLayoutId);
        ASSERT_NE(w, nullptr);
        w->Bind(&image, 3);
        Shown(w, std::string("save-as-2394-") + type);
    }
}

}  // namespace
