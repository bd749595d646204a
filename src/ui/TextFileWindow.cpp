/*
 * Loads a text file into memory and shows it in a read-only edit field. OpenTextFileWindow reads
 * the file before it creates a window, so a failure leaves no empty window behind; ShowLines then
 * joins the lines again and cuts them to the field's limit.
 */
#include "ui/TextFileWindow.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "framework/base/KeyEvent.h"
#include "framework/core/CNativeTextEdit.h"
#include "xvt/xvt.h"

bool ReadTextFileLines(const std::string& path, std::vector<std::string>& lines, std::string& error)
{
    lines.clear();
    // With an error code, status reports failures here instead of throwing.
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        error = "the file does not exist";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = "it is not a file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // The stream need not set errno; EACCES stands in so that the message is not one for
        // success.
        error = std::strerror(errno ? errno : EACCES);
        return false;
    }
    std::string line;
    // A final line without a line end is still delivered, and a line end at the very end adds no
    // empty line: "a\r\nb\n" gives "a" and "b".
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    // Reaching the end sets only the eof and fail bits; bad means a real read error, and the lines
    // read so far are dropped.
    if (in.bad()) {
        lines.clear();
        error = "it could not be read";
        return false;
    }
    return true;
}

TTextFileWindow::TTextFileWindow(CDocument* document, const CRect& frame, const CString& title)
    : CWindow(document, frame, title, kSizable | kCloseable, W_DOC, 0)
{
    const CRect inner(0, 0, frame.Width(), frame.Height());
    field_ = new CNativeTextEdit(this, inner, TX_READONLY | TX_WRAP | TX_AUTOVSCROLL, 0.0f, kTextLimit);
    // Every edge follows the window's, so the text fills the window at any size.
    field_->SetGlue(0x01010101);
}

void TTextFileWindow::ShowLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += '\n';
        text += lines[i];
        // Stops joining once the limit is reached; the last line may overshoot it, which the
        // resize below trims. The limit counts bytes.
        if (text.size() >= static_cast<std::size_t>(kTextLimit))
            break;
    }
    if (text.size() > static_cast<std::size_t>(kTextLimit))
        text.resize(static_cast<std::size_t>(kTextLimit));
    field_->SetText(CString(text.c_str(), text.size()));
}

void TTextFileWindow::DispatchKey(const KeyEvent& key)
{
    if (key.code == 27 && !key.shift && !key.control) {
        // Closed once the key's handling is over, through the close box's event.
        if (WINDOW w = GetOwnXVTWindow()) {
            EVENT close{};
            close.type = E_CLOSE;
            xvt_win_post_event(w, &close);
        }
        return;
    }
    CWindow::DispatchKey(key);
}

TTextFileWindow* OpenTextFileWindow(CDocument* document, const std::string& path, const std::string& title)
{
    std::vector<std::string> lines;
    std::string error;
    // The document is tested first, so without one the file is not touched and error is filled in
    // below.
    if (!document || !ReadTextFileLines(path, lines, error)) {
        if (!document)
            error = "no document is open";
        xvt_dm_post_error("The file \"%s\" could not be shown: %s.", path.c_str(), error.c_str());
        return nullptr;
    }
    auto* window = new TTextFileWindow(document, CRect(60, 60, 620, 480), CString(title.c_str()));
    window->ShowLines(lines);
    return window;
}
