/*
 * Opens a file as an MCI device, sends its picture to the given window if it has video, and starts
 * playback without waiting for the end. The device id is the only thing kept, and it passes to the
 * caller on success. Once the open has succeeded, a failure in a later step closes the device
 * again before 0 is returned.
 */
#include "ui/MediaPlayback.h"

#include "xvt/xvt.h"
#include "xvt/xvt_native.h"

namespace {

void ShowError(long window, MCIERROR error, const char* title)
{
    char text[251] = {};
    if (!mciGetErrorStringA(error, text, sizeof text))
        text[0] = '\0';
    MessageBoxA(window, text, title, MB_OK);
}

}  // namespace

MCIDEVICEID PlayMediaFile(long window, const std::string& path)
{
    MCI_OPEN_PARMSA open{};
    open.dwCallback = uintptr_t(window);
    open.lpstrElementName = path.c_str();
    // The device number is 0 because none exists yet, and no type is named, so MCI picks one from
    // the file's extension.
    if (const MCIERROR e = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_ELEMENT, uintptr_t(&open))) {
        ShowError(window, e, "mci error");
        return 0;
    }
    const MCIDEVICEID device = open.wDeviceID;
    MCI_GETDEVCAPS_PARMS caps{};
    caps.dwItem = MCI_GETDEVCAPS_HAS_VIDEO;
    MCIERROR e = mciSendCommandA(device, MCI_GETDEVCAPS, MCI_GETDEVCAPS_ITEM, uintptr_t(&caps));
    // A failed query leaves e set, which skips both the video and the play steps and ends in the
    // closing error exit at the bottom.
    if (e == 0 && caps.dwReturn) {
        MCI_DGV_WINDOW_PARMSA output{};
        output.hWnd = window;
        MCI_DGV_RECT_PARMS source{};
        e = mciSendCommandA(device, MCI_WINDOW, MCI_DGV_WINDOW_HWND, uintptr_t(&output));
        if (e == 0)
            e = mciSendCommandA(device, MCI_WHERE, MCI_DGV_WHERE_SOURCE, uintptr_t(&source));
        if (e != 0) {
            ShowError(window, e, "mci error");
            CloseMediaDevice(window, device);
            return 0;
        }
        // The window takes the video's size where it stands.
        if (WINDOW w = xvt_native_window(window)) {
            RCT r{};
            xvt_vobj_get_outer_rect(w, &r);
            // For MCI_WHERE, right and bottom hold width and height, not coordinates: a 320 by 240
            // video in a window with left at 50 gives right = 370.
            r.right = short(r.left + source.right);
            r.bottom = short(r.top + source.bottom);
            xvt_vobj_move(w, &r);
        }
    }
    if (e == 0) {
        MCI_PLAY_PARMS play{};
        play.dwCallback = uintptr_t(window);
        e = mciSendCommandA(device, MCI_PLAY, MCI_NOTIFY, uintptr_t(&play));
    }
    if (e != 0) {
        ShowError(window, e, "mci error");
        CloseMediaDevice(window, device);
        return 0;
    }
    return device;
}

void CloseMediaDevice(long window, MCIDEVICEID device)
{
    MCI_GENERIC_PARMS close{};
    close.dwCallback = uintptr_t(window);
    if (const MCIERROR e = mciSendCommandA(device, MCI_CLOSE, 0, uintptr_t(&close)))
        ShowError(window, e, "mci_close error");
}
