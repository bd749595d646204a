#pragma once
// Media playback from the program's module "media" (on Qt Multimedia), loaded when a file is first
// played: the program's start loads no multimedia library.
#include <cstdint>

#include "xvt/xvt_mci.h"

// What the module asks of the toolkit: the end of a playback posted to a window's native hook.
struct XvtMediaHost {
  void (*post)(long window, unsigned int message, unsigned long first, long second);
};

struct XvtMediaCalls {
  int32_t version;
  // An MCI command to a device (MCI_OPEN makes one).
  MCIERROR (*command)(MCIDEVICEID device, UINT message, DWORD flags, uintptr_t parameters);
  // The devices open now.
  int (*openDevices)();
};

// Raised whenever XvtMediaHost or XvtMediaCalls changes.
constexpr int32_t kXvtMediaCallsVersion = 1;
constexpr const char* kXvtMediaModule = "media";
// extern "C" const XvtMediaCalls* tessaly_media_calls(const XvtMediaHost* host);
constexpr const char* kXvtMediaEntry = "tessaly_media_calls";
