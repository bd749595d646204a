#pragma once
// Open and insert requests: execute strings ("[OPEN(name)]"), command-message texts (code line,
// count line, one path per line) and command files, each checked before anything acts on it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/services/TCommandMessage.h"

// Longest request the server reads, terminator excluded; a longer one is refused whole.
constexpr std::size_t kMaxRequestBytes = 255;
// Longest line of a command file, and the most bytes such a file may hold.
constexpr std::size_t kMaxCommandLineBytes = 4096;
constexpr std::size_t kMaxCommandFileBytes = 65536;

// "[" then "OPEN(" (kind 0) or "INSERT(" (kind 1), case ignored, then the name up to the first ")",
// which "]" must follow at once. The name is cut to size - 1 characters and always terminated.
// Answers 1 for a valid request; kind is -1 for anything else.
short ParseDdeExecute(const char* text, short* kind, char* name, std::size_t size);

// "%d\n1\n" then the path and "\n": the message of one file (code 1001 open, 1002 insert).
std::string BuildCommandMessage(short code, std::string_view path);

// What the checks of a request or command file let through.
struct RequestChecks {
    // A path names an existing regular file (tests may replace it).
    bool (*isRegularFile)(const std::string& path) = nullptr;
};

// The default check: stat() says regular file.
bool IsExistingRegularFile(const std::string& path);

// A command file's text as the B switch reads it: command messages one after another. Only the
// open, insert and Gallery codes are taken (a Gallery message's extra line is the line after its
// paths unless that line reads as a number, which starts the next message; it must hold no control
// character and stay within kMaxExtraLineBytes, else the message is dropped); every path must be absolute, hold no control character, stay
// within the line limit and name an existing regular file. Anything else is dropped with its
// message; the answer holds what passed, at most kMaxCommandFilePaths paths in all.
std::vector<TCommandMessage> ReadCommandText(std::string_view text, const RequestChecks& checks);

// Reads a command file from disk (a regular file of at most kMaxCommandFileBytes) and checks it.
// False when the file cannot be read or is too large.
bool ReadCommandFile(const std::string& path, std::vector<TCommandMessage>* out, const RequestChecks& checks);

// Why a path cannot be opened: "" when it names an existing regular file that may be read, else
// kPathNotFound, kPathIsFolder, kPathNotFile or kPathUnreadable.
enum PathRefusal : int { kPathOk = 0, kPathNotFound, kPathIsFolder, kPathNotFile, kPathUnreadable };
PathRefusal CheckOpenablePath(const std::string& path);

// Requests of the instance socket, as a second start hands its files over: a line each, at most
// kMaxRequestBytes before its line feed: "[OPEN(" or "[INSERT(", the path escaped, then ")]" and
// nothing after. "%", "(", ")", "[", "]" and every byte below 0x20 or 0x7F travel as "%" and two
// hex digits. A path too long for one line goes ahead in pieces, each on a line "[MORE(" piece ")]".
constexpr std::size_t kMaxRequestPathBytes = 4096;
std::vector<std::string> EncodeRequest(short kind, std::string_view path);

// Reads the request lines of one connection in order.
class RequestAssembler {
public:
    enum State { kPiece, kRequest, kRefused };
    struct Result {
        State state = kRefused;
        short kind = -1;
        std::string path;
        std::string reason;  // why it was refused
    };
    // One line, its line feed removed. A piece is kept for the request that follows; a request
    // answers its whole path; a line that is not a well-formed request, or a request whose
    // pieces were refused, is refused.
    Result Take(std::string_view line);

private:
    std::string pending_;
    bool spoiled_ = false;
};
