// Media playback: each open file is a device of the module "media" (XvtMediaModule.h), loaded when
// a file is first opened.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "win/ProgramModules.h"
#include "xvt/XvtMediaModule.h"
#include "xvt/xvt_native.h"

namespace {

const struct {
  MCIERROR code;
  const char* text;
} kErrors[] = {
    {MCIERR_INVALID_DEVICE_ID, "Invalid device ID. Use the ID given to the device when the device was opened."},
    {MCIERR_UNRECOGNIZED_COMMAND, "The driver cannot recognize the specified command."},
    {MCIERR_HARDWARE, "The specified device is not ready or is not available."},
    {MCIERR_UNSUPPORTED_FUNCTION, "The media device does not support the requested function."},
    {MCIERR_FILE_NOT_FOUND, "Cannot find the specified file. Make sure the path and filename are correct."},
    {MCIERR_NULL_PARAMETER_BLOCK, "A null parameter block was passed to the media device."},
    {MCIERR_INVALID_FILE, "The specified file cannot be played on the media device. The file may be corrupt or in "
                          "an unsupported format."},
    {MCIERR_NO_WINDOW, "There is no display window."},
    {MCIERR_NO_MEDIA_SUPPORT, "Media playback is not available on this system."},
};

std::atomic<const XvtMediaCalls*> gLoaded{nullptr};

// The module's functions, loaded on the first call; null when it is missing (or was not built:
// Qt Multimedia not installed).
const XvtMediaCalls* Media() {
  static const XvtMediaCalls* calls = [] {
    static const XvtMediaHost host = {xvt_native_post};
    const XvtMediaCalls* c =
        programmodule::Table<XvtMediaCalls>(kXvtMediaModule, kXvtMediaEntry, kXvtMediaCallsVersion, &host);
    gLoaded = c;
    return c;
  }();
  return calls;
}

}  // namespace

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, uintptr_t flags, uintptr_t parameters) {
  // Only opening a file loads the module: before that no device exists.
  const XvtMediaCalls* media = message == MCI_OPEN ? Media() : gLoaded.load();
  if (!media) return message == MCI_OPEN ? MCIERR_NO_MEDIA_SUPPORT : MCIERR_INVALID_DEVICE_ID;
  return media->command(device, message, DWORD(flags), parameters);
}

BOOL mciGetErrorStringA(MCIERROR error, char* text, UINT size) {
  if (!text || size == 0) return FALSE;
  text[0] = '\0';
  for (const auto& e : kErrors)
    if (e.code == error) {
      std::snprintf(text, size, "%s", e.text);
      return TRUE;
    }
  return FALSE;
}

int xvt_mci_open_devices() {
  const XvtMediaCalls* media = gLoaded;
  return media ? media->openDevices() : 0;
}
