#pragma once
// Command messages: requests that reach the program from outside its windows, as text (a code line,
// a count line, one path per line and, for codes from 2000, one extra line) and as the message
// object the command channel hands to its listeners.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Listener.h"

// Codes of the command messages: open each file, insert each file into the front project; take the
// files into a Gallery folder (the extra line names it; "TessalyMail" or "RAZ" without one).
enum : short { kOpenMessage = 1001, kInsertMessage = 1002, kMailReceiveMessage = 2001, kNetworkReceiveMessage = 2002 };

// Longest extra line (a Gallery folder's title) a message may carry.
constexpr std::size_t kMaxExtraLineBytes = 255;
// The most paths one message, or one command file, may hold.
constexpr std::size_t kMaxCommandFilePaths = 256;

// The text cut at line feeds, empty lines skipped.
std::vector<std::string_view> MessageLines(std::string_view text);
// A decimal number without sign of at most nine digits and no more than limit.
bool ParseDecimal(std::string_view s, long limit, long* out);

// A request from outside the program's windows: a code, files and, for codes from 2000, one extra line.
class TCommandMessage : public ListenerMessage {
public:
    short code = 0;
    std::vector<std::string> paths;
    std::string extra;  // codes from 2000 only: the line after the paths, "" without one

    static const MessageKind* Kind();
    const MessageKind* GetKind() const override { return Kind(); }

    // Splits a text at line feeds, skipping empty lines: the code, the count, then that many paths;
    // for codes from 2000 the next line, when there is one, is the extra line.
    // False when the code or count is not a decimal number or fewer paths follow than the count says.
    bool Parse(std::string_view text);
};
