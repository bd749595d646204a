#pragma once
// A read-only window that shows the lines of a text file (the Technical Support text, for one).

#include <string>
#include <vector>

#include "framework/core/CWindow.h"

class CNativeTextEdit;

// Reads the file's lines ("\n" or "\r\n" ends a line). False, with the reason in error, when the
// file is missing, is not a regular file, or cannot be read.
bool ReadTextFileLines(const std::string& path, std::vector<std::string>& lines, std::string& error);

class TTextFileWindow : public CWindow {
public:
    // Characters the field holds at most; longer texts are cut there.
    static constexpr long kTextLimit = 1L << 20;

    TTextFileWindow(CDocument* document, const CRect& frame, const CString& title);

    void ShowLines(const std::vector<std::string>& lines);
    CNativeTextEdit* GetField() const { return field_; }
    // Esc closes the window, as its close box does.
    void DispatchKey(const KeyEvent& key) override;

private:
    CNativeTextEdit* field_ = nullptr;
};

// Opens a window titled title showing the file's text. When the file cannot be read, posts an
// error naming the file and the reason and returns null.
TTextFileWindow* OpenTextFileWindow(CDocument* document, const std::string& path, const std::string& title);
