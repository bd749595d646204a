#pragma once
// Keys and clicks for the offscreen tests, each returning once the program has handled it: a read
// of the program's state after one of these sees the input's effect, however busy the machine.
#include <Qt>
#include <string>

#include "support/Await.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace keys {

// A key to win (by default the widget with the keys); returns once it is handled.
inline void Press(int key, const std::string& text = {}, bool shift = false, bool control = false,
                  bool alt = false, WINDOW win = NULL_WIN)
{
    xvt_test::Key(win ? win : xvt_scr_get_focus_vobj(), key, text, shift, control, alt);
    xvt_test::Settle();
}

// Tab, or Back-tab with back: returns once the keys have left the widget that had them (false when
// they never do).
inline bool Tab(bool back = false)
{
    const WINDOW before = xvt_scr_get_focus_vobj();
    xvt_test::Key(before, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? "" : "\t", back);
    return Await([before] { return xvt_scr_get_focus_vobj() != before; });
}

// Each character of text as a key to win (by default the widget with the keys); returns once all
// are handled.
inline void Type(const std::string& text, WINDOW win = NULL_WIN)
{
    for (char c : text) {
        const int key = c >= 'a' && c <= 'z' ? Qt::Key_A + (c - 'a') : c >= 'A' && c <= 'Z' ? Qt::Key_A + (c - 'A') : c;
        xvt_test::Key(win ? win : xvt_scr_get_focus_vobj(), key, std::string(1, c), c >= 'A' && c <= 'Z');
    }
    xvt_test::Settle();
}

}  // namespace keys
