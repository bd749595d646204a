/*
 * Tracks a busy period with two shared flags: gBusy says that one is running, gSuspended that its
 * cursor is not on the screen. Hiding and resuming toggle only the second, so the period survives
 * them.
 */
#include "framework/base/BusyCursor.h"

#include "xvt/xvt.h"

namespace {
bool gBusy = false;
bool gSuspended = false;
}  // namespace

void BeginBusyCursor()
{
    gBusy = true;
    // Marks the cursor as off so that ResumeBusyCursor sets it even when a period was already
    // running.
    gSuspended = true;
    ResumeBusyCursor();
}

void ResumeBusyCursor()
{
    if (gSuspended && gBusy) {
        xvt_scr_set_busy_cursor();
        gSuspended = false;
    }
}

void CancelBusyCursor()
{
    // Must come before gBusy is cleared, because HideBusyCursor does nothing outside a period.
    if (gBusy)
        HideBusyCursor();
    gBusy = false;
}

void HideBusyCursor()
{
    if (gSuspended || !gBusy)
        return;
    WINDOW top = xvt_scr_get_focus_topwin();
    if (top) {
        CURSOR own = xvt_win_get_cursor(top);
        if (own != -1)
            xvt_win_set_cursor(top, own);
    }
    gSuspended = true;
}

bool IsBusyCursorOn() { return gBusy; }
bool IsBusyCursorSuspended() { return gSuspended; }

void SetWindowCursor(WINDOW window, CURSOR cursor)
{
    if (cursor < 0)
        return;
    xvt_win_set_cursor(window, cursor);
}

void ResetBusyCursor()
{
    gBusy = false;
    gSuspended = false;
}

int AskWithoutBusyCursor(const char* first, const char* second, const char* third, const char* message)
{
    const bool wasBusy = IsBusyCursorOn();
    if (wasBusy)
        CancelBusyCursor();
    // Passing the message as an argument keeps its percent signs literal.
    const int answer = xvt_dm_post_ask(first, second, third, "%s", message ? message : "");
    if (wasBusy)
        BeginBusyCursor();
    return answer;
}
