// The Gallery window driven through the toolkit: its tabs, folder strip and thumbnail grid over
// real photo files, selection by clicks and the marquee, titles edited in place, the organising
// mode and the docking beside the other windows.
#include <QImage>

#include "GalleryWindowFixture.h"
#include "classlib/CKitViews.h"

using namespace gwtest;

namespace {

void Dump(CView* v, int depth = 0)
{
    const CRect f = v->GetGlobalFrame();
    std::printf("%*s%s '%s' vis=%d (%g,%g,%g,%g)\n", depth * 2, "", typeid(*v).name(), v->GetTitle().c_str(),
                int(v->IsVisible()), f.left, f.top, f.right, f.bottom);
    RWOrdered* subs = v->GetSubviews();
    for (std::size_t i = 0; subs && i < subs->entries(); ++i)
        Dump(static_cast<CView*>(static_cast<CObjectRWC*>(subs->at(i))), depth + 1);
}

}  // namespace

TEST_F(GalleryWindowTest, Debug)
{
    TAlbumWin* w = Show();
    ASSERT_NE(w, nullptr);
    xvt_test::Pump(50);
    xvt_test::BackingImage(Native()).save("/tmp/g2a/unit.png");
    {
        IntRect a = Access()->AppDesktop::GetPlacementArea();
        RCT o{};
        xvt_vobj_get_outer_rect(Native(), &o);
        std::printf("area %d %d %d %d outer %d %d %d %d task %p\n", a.left, a.top, a.right, a.bottom, o.left, o.top, o.right, o.bottom,
                    (void*)xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
    }
    w->DoCommand(8504, nullptr);
    xvt_test::Pump(50);
    xvt_test::Key(Native(), Qt::Key_B, "", false, true);
    xvt_test::Pump(20);
    for (char c : std::string("Trip"))
        xvt_test::Key(Native(), Qt::Key_A + (std::toupper(c) - 'A'), std::string(1, c));
    xvt_test::Key(Native(), Qt::Key_Return, "\r");
    xvt_test::Pump(20);
    Chosen() = {Photo("red.jpg", Qt::red), Photo("green.jpg", Qt::green), Photo("blue.jpg", Qt::blue)};
    xvt_test::Key(Native(), Qt::Key_T, "", false, true);
    xvt_test::Pump(20);
    RunIdle();
    w->Invalidate(w->GetSizeRect());
    xvt_test::Pump(50);
    xvt_test::BackingImage(Native()).save("/tmp/g2a/unit2.png");
    Dump(w);
    w->DoCommand(8505, nullptr);
    xvt_test::Pump(50);
    xvt_test::BackingImage(Native()).save("/tmp/g2a/unit3.png");
}
