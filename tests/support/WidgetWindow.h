#pragma once
// A toolkit window whose events reach a tree of views, for tests that press, drag and type
// through the window and read back what it drew.

#include <gtest/gtest.h>

#include <QImage>

#include <utility>
#include <vector>

#include "framework/core/CSubview.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/CUnits.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace widget_window {

inline CSubview*& Root()
{
    static CSubview* root = nullptr;
    return root;
}

inline long Dispatch(WINDOW w, EVENT* ev)
{
    if (Root())
        CSwitchBoard::DispatchViewEvent(Root(), w, ev);
    return 0;
}

// An image of one colour.
inline XVT_IMAGE Filled(short w, short h, COLOR c)
{
    XVT_IMAGE im = xvt_image_create(XVT_IMAGE_RGB, w, h, 0);
    for (short y = 0; y < h; ++y)
        for (short x = 0; x < w; ++x)
            xvt_image_set_pixel(im, x, y, c);
    return im;
}

// A view that records the commands reaching it instead of passing them on.
struct CommandRecorder : CSubview {
    std::vector<std::pair<long, CObjectRWC*>> commands;
    using CSubview::CSubview;
    void DoCommand(long command, CObjectRWC* data) override { commands.emplace_back(command, data); }
    std::vector<long> Numbers() const
    {
        std::vector<long> out;
        for (const auto& c : commands)
            out.push_back(c.first);
        return out;
    }
};

}  // namespace widget_window

class WidgetWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CUnits::SetCurrent(nullptr);
        lib_ = new CGlobalClassLib;
        xvt_test::EnsureApp();
        RCT r{0, 0, 300, 240};
        win = xvt_win_create(W_DOC, &r, "widgets", 0, NULL_WIN, 0, EM_ALL, widget_window::Dispatch, 0);
        ASSERT_NE(win, NULL_WIN);
        xvt_dwin_clear(win, 0x00FFFFFF);
        root = new CSubview(nullptr, CRect(0, 0, 300, 240));
        root->SetOwnXVTWindow(win);
        widget_window::Root() = root;
        xvt_test::Settle();
    }
    void TearDown() override
    {
        widget_window::Root() = nullptr;
        delete root;
        xvt_test::Reset();
        delete lib_;
        CUnits::SetCurrent(nullptr);
    }
    // Presses and releases the primary button at a window point.
    void Click(int x, int y)
    {
        xvt_test::MouseDown(win, x, y);
        xvt_test::MouseUp(win, x, y);
        xvt_test::Settle();
    }
    void Draw() { root->DoDraw(CGlobalClassLib::GetNullRect()); }
    QRgb At(int x, int y) const { return xvt_test::BackingImage(win).pixel(x, y) & 0xFFFFFFu; }

    CGlobalClassLib* lib_ = nullptr;
    WINDOW win = NULL_WIN;
    CSubview* root = nullptr;
};
