#pragma once
// Playing a sound or video file with a notification to a window: the window's native hook gets
// MM_MCINOTIFY with MCI_NOTIFY_SUCCESSFUL and the device when the playback has ended.
#include <string>

#include "xvt/xvt_mci.h"

// Opens the file as a device and plays it; a video is shown in the window, which takes the
// video's size. Each failure shows the device's error text in a box titled "mci error" (a device
// already open is closed again). Answers the device, 0 when nothing plays.
MCIDEVICEID PlayMediaFile(long nativeWindow, const std::string& path);
// Closes the device; a failure shows its text in a box titled "mci_close error".
void CloseMediaDevice(long nativeWindow, MCIDEVICEID device);
