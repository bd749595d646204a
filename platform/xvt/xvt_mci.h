#pragma once
// Media playback, as the multimedia control calls answer them, on Qt Multimedia: a file opened as a
// device, played with a notification to a window and closed. The end of a playback arrives at the
// window's native hook as MM_MCINOTIFY (first: MCI_NOTIFY_SUCCESSFUL, second: the device). Without
// Qt Multimedia every open fails with MCIERR_NO_MEDIA_SUPPORT.
#include <cstdint>

#include "win/WinTypes.h"

typedef UINT MCIDEVICEID;
typedef DWORD MCIERROR;

enum : unsigned int { MM_MCINOTIFY = 0x3B9 };
enum : unsigned int { MCI_NOTIFY_SUCCESSFUL = 1, MCI_NOTIFY_SUPERSEDED = 2, MCI_NOTIFY_ABORTED = 4, MCI_NOTIFY_FAILURE = 8 };

// Commands.
enum : UINT { MCI_OPEN = 0x0803, MCI_CLOSE = 0x0804, MCI_PLAY = 0x0806, MCI_GETDEVCAPS = 0x080B, MCI_WINDOW = 0x0841,
              MCI_WHERE = 0x0843 };
// Flags.
enum : DWORD { MCI_NOTIFY = 0x1, MCI_WAIT = 0x2, MCI_OPEN_ELEMENT = 0x200, MCI_GETDEVCAPS_ITEM = 0x100,
               MCI_DGV_WINDOW_HWND = 0x10000, MCI_DGV_WHERE_SOURCE = 0x20000 };
// Capability items.
enum : DWORD { MCI_GETDEVCAPS_HAS_VIDEO = 3 };
// Errors.
enum : MCIERROR { MCIERR_BASE = 256, MCIERR_INVALID_DEVICE_ID = MCIERR_BASE + 1, MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 5,
                  MCIERR_HARDWARE = MCIERR_BASE + 6, MCIERR_UNSUPPORTED_FUNCTION = MCIERR_BASE + 18,
                  MCIERR_FILE_NOT_FOUND = MCIERR_BASE + 19, MCIERR_NULL_PARAMETER_BLOCK = MCIERR_BASE + 41,
                  MCIERR_INVALID_FILE = MCIERR_BASE + 48, MCIERR_NO_WINDOW = MCIERR_BASE + 90,
                  MCIERR_NO_MEDIA_SUPPORT = MCIERR_BASE + 100 };

struct MCI_OPEN_PARMSA {
  uintptr_t dwCallback;  // the native window handle that gets the notifications
  MCIDEVICEID wDeviceID;  // out
  const char* lpstrDeviceType;
  const char* lpstrElementName;  // the file
  const char* lpstrAlias;
};
struct MCI_GENERIC_PARMS {
  uintptr_t dwCallback;
};
struct MCI_PLAY_PARMS {
  uintptr_t dwCallback;
  DWORD dwFrom;
  DWORD dwTo;
};
struct MCI_GETDEVCAPS_PARMS {
  uintptr_t dwCallback;
  DWORD dwReturn;  // out
  DWORD dwItem;
};
struct MCI_DGV_WINDOW_PARMSA {
  uintptr_t dwCallback;
  long hWnd;  // the native window handle the video shows in
  UINT nCmdShow;
  char* lpstrText;
};
struct MCI_DGV_RECT_PARMS {
  uintptr_t dwCallback;
  LONG left, top, right, bottom;  // out: the source's size in right and bottom
};

// One command to a device (MCI_OPEN: to none, the device comes back in the parameters); 0 on
// success, else an error code.
MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, uintptr_t flags, uintptr_t parameters);
// The text of an error code, cut to size - 1 characters; FALSE for a code without text.
BOOL mciGetErrorStringA(MCIERROR error, char* text, UINT size);
// The number of devices open now.
int xvt_mci_open_devices();
