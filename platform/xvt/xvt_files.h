#pragma once
// The common open and save dialogs as the file dialogs of the program use them: a list of filters
// (a description and patterns each), the chosen filter, a start folder, single or multiple
// selection, and a preview pane that the caller draws for the selected file.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "xvt/xvt.h"

struct XvtFileFilter {
  std::string description;
  std::string pattern;  // "*.jpg" or several joined by ';': "*.jpg;*.png"
};

// What the preview pane shows for a file: 0x00RRGGBB pixels (width x height) and a line of text.
struct XvtPreviewImage {
  std::vector<uint32_t> pixels;
  int32_t width = 0;
  int32_t height = 0;
  std::string text;
};
// Draws the preview of a file into at most width x height pixels; false when there is none.
using XvtPreviewProc = std::function<bool(const std::string& path, int32_t width, int32_t height, XvtPreviewImage* out)>;

struct XvtFileChoice {
  std::string title;
  std::vector<XvtFileFilter> filters;
  int32_t filterIndex = 1;  // 1-based, in and out
  std::string folder;       // empty: where the dialog chooses
  std::string initialName;  // save dialogs
  bool save = false;
  bool multiple = false;
  XvtPreviewProc preview;  // empty: no preview pane
  std::vector<std::string> chosen;  // out: full paths in the order chosen
};

// FL_OK with the choice filled, FL_CANCEL when the user cancelled. Tests answer it with a scripted
// answer whose text holds the paths one a line (and whose button, when above 0, is the filter).
extern "C" {
FL_STATUS xvt_dm_post_file_choice(XvtFileChoice* choice);

// The dialog of the last xvt_dm_post_file_choice while it runs (tests drive it), else null.
void* xvt_file_choice_widget();
// Draws the progress bar of the running dialog's preview at done of total; hides it without shown.
void xvt_file_choice_progress(int shown, uint32_t done, uint32_t total);
}
