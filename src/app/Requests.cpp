/*
 * Turns requests into checked paths and paths into requests, in two separate routes. A command
 * file goes through ReadCommandFile, which bounds its size, to ReadCommandText, which cuts the
 * text into messages and keeps the paths that pass the checks. Socket lines are written by
 * EncodeRequest and read back by RequestAssembler::Take. Take carries earlier pieces from call to
 * call, so lines must reach it in the order EncodeRequest returned them, with one assembler for
 * each connection.
 */
#include "app/Requests.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

// Only the text is folded to upper case, so the keyword itself must be given in capitals. A text
// that ends early fails here before anything past its terminator is read.
bool KeywordAt(const char* text, const char* keyword)
{
    for (std::size_t i = 0; keyword[i]; ++i) {
        if (!text[i])
            return false;
        if (std::toupper(static_cast<unsigned char>(text[i])) != keyword[i])
            return false;
    }
    return true;
}

// Within the limit and free of control characters.
bool PlainLine(std::string_view line, std::size_t limit)
{
    if (line.size() > limit)
        return false;
    for (char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

bool AcceptablePath(std::string_view path, const RequestChecks& checks)
{
    // The text checks come first, so the file check below never sees a relative path or one with
    // an embedded zero byte.
    if (path.empty() || path.front() != '/' || !PlainLine(path, kMaxCommandLineBytes))
        return false;
    auto isFile = checks.isRegularFile ? checks.isRegularFile : &IsExistingRegularFile;
    return isFile(std::string(path));
}

}  // namespace

short ParseDdeExecute(const char* text, short* kind, char* name, std::size_t size)
{
    *kind = -1;
    if (!text || text[0] != '[')
        return 0;
    const char* p = text + 1;
    short k;
    if (KeywordAt(p, "OPEN(")) {
        k = 0;
        p += 5;
    } else if (KeywordAt(p, "INSERT(")) {
        k = 1;
        p += 7;
    } else {
        return 0;
    }
    // For "[OPEN(a.fpx)]" the length is 5, p[5] is the ")" and p[6] the "]". Without a ")" the
    // count stops at the terminator, which the next test catches.
    const std::size_t length = std::strcspn(p, ")");
    if (p[length] != ')')
        return 0;
    if (name && size > 0) {
        // One byte is kept for the terminator: a size of 4 takes three characters of a longer
        // name.
        const std::size_t n = length < size - 1 ? length : size - 1;
        std::memcpy(name, p, n);
        name[n] = '\0';
    }
    *kind = k;
    return p[length + 1] == ']' ? 1 : 0;
}

std::string BuildCommandMessage(short code, std::string_view path)
{
    // The longest head, "-32768\n1\n", needs 10 bytes with its terminator.
    char head[16];
    std::snprintf(head, sizeof head, "%d\n1\n", static_cast<int>(code));
    std::string text = head;
    text.append(path);
    text += '\n';
    return text;
}

bool IsExistingRegularFile(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<TCommandMessage> ReadCommandText(std::string_view text, const RequestChecks& checks)
{
    std::vector<TCommandMessage> result;
    if (text.size() > kMaxCommandFileBytes)
        return result;
    const std::vector<std::string_view> lines = MessageLines(text);
    std::size_t taken = 0;
    std::size_t i = 0;
    while (i + 1 < lines.size() && taken < kMaxCommandFilePaths) {
        long code = 0, count = 0;
        if (!ParseDecimal(lines[i], 32767, &code) ||
            !ParseDecimal(lines[i + 1], static_cast<long>(kMaxCommandFilePaths), &count)) {
            ++i;  // not the head of a message: look further on
            continue;
        }
        const std::size_t first = i + 2;
        // A count larger than the lines left is cut to them, so a truncated message still yields
        // the paths it has.
        const std::size_t end = first + static_cast<std::size_t>(count) <= lines.size()
                                    ? first + static_cast<std::size_t>(count)
                                    : lines.size();
        TCommandMessage message;
        message.code = static_cast<short>(code);
        // An unknown code keeps no paths, but its lines are still stepped over as one message, so
        // they aren't mistaken for heads.
        const bool known = code == kOpenMessage || code == kInsertMessage || code == kMailReceiveMessage ||
                           code == kNetworkReceiveMessage;
        for (std::size_t k = first; k < end && taken < kMaxCommandFilePaths; ++k) {
            if (known && AcceptablePath(lines[k], checks)) {
                message.paths.emplace_back(lines[k]);
                ++taken;
            }
        }
        bool extraAccepted = true;
        std::size_t after = end;
        long next = 0;
        if (code >= 2000 && end < lines.size() && !ParseDecimal(lines[end], 32767, &next)) {
            extraAccepted = PlainLine(lines[end], kMaxExtraLineBytes);
            message.extra = lines[end];
            after = end + 1;
        }
        if (known && extraAccepted && !message.paths.empty())
            result.push_back(std::move(message));
        // This lies at least two lines beyond the old position, even for a count of 0, so the loop
        // always ends.
        i = after;
    }
    return result;
}

bool ReadCommandFile(const std::string& path, std::vector<TCommandMessage>* out, const RequestChecks& checks)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::size_t>(st.st_size) > kMaxCommandFileBytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // The spare byte shows when the file holds more than the limit by the time it is read, even
    // though the size passed the check above.
    std::string text(kMaxCommandFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxCommandFileBytes)
        return false;
    *out = ReadCommandText(text, checks);
    return true;
}

PathRefusal CheckOpenablePath(const std::string& path)
{
    struct stat st{};
    // EACCES here means that a folder on the way can't be searched, so whether the file exists is
    // unknown.
    if (::stat(path.c_str(), &st) != 0)
        return errno == EACCES ? kPathUnreadable : kPathNotFound;
    if (S_ISDIR(st.st_mode))
        return kPathIsFolder;
    if (!S_ISREG(st.st_mode))
        return kPathNotFile;
    if (::access(path.c_str(), R_OK) != 0)
        return kPathUnreadable;
    return kPathOk;
}

namespace {

bool Escaped(unsigned char c)
{
    // Brackets and parentheses delimit a request, "%" starts an escape, and a raw line feed would
    // end the line early.
    return c < 0x20 || c == 0x7F || c == '%' || c == '(' || c == ')' || c == '[' || c == ']';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Undoes the escapes; false on a "%" without two hex digits or a byte that must have been escaped.
bool Unescape(std::string_view text, std::string* out)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            // Both digits must lie inside the text: "%41" passes with i at 0, while "%4" is
            // refused.
            if (i + 2 >= text.size())
                return false;
            const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            out->push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else if (Escaped(c)) {
            return false;
        } else {
            out->push_back(static_cast<char>(c));
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> EncodeRequest(short kind, std::string_view path)
{
    static const char kHex[] = "0123456789ABCDEF";
    const std::string head = kind == 1 ? "[INSERT(" : "[OPEN(";
    const std::string more = "[MORE(";
    std::vector<std::string> lines;
    std::string piece;
    // The loop takes one extra turn at path.size() to settle the last piece. An escape is added
    // whole, so it's never split and each piece can be unescaped on its own. For kind 0, a plain
    // path of 300 bytes gives a "[MORE(" line with 247 bytes, filling all 255, and then an
    // "[OPEN(" line with 53.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        std::string next;
        if (i < path.size()) {
            const unsigned char c = static_cast<unsigned char>(path[i]);
            if (Escaped(c)) {
                next = {'%', kHex[c >> 4], kHex[c & 15]};
            } else {
                next = std::string(1, static_cast<char>(c));
            }
        }
        // The last piece must fit the request's own head; earlier ones the continuation's.
        if (i == path.size() || head.size() + piece.size() + next.size() + 2 > kMaxRequestBytes) {
            if (i == path.size() && head.size() + piece.size() + 2 <= kMaxRequestBytes)
                break;
            lines.push_back(more + piece + ")]");
            piece.clear();
            if (i == path.size())
                break;
        }
        piece += next;
    }
    lines.push_back(head + piece + ")]");
    return lines;
}

RequestAssembler::Result RequestAssembler::Take(std::string_view line)
{
    Result r;
    short kind = -1;
    std::string escaped;
    // A zero byte is refused because ParseDdeExecute would take it for the end of the line.
    if (line.size() <= kMaxRequestBytes && line.find('\0') == std::string_view::npos) {
        const std::string text(line);
        if (text.size() > 1 && text[0] == '[' && KeywordAt(text.c_str() + 1, "MORE(")) {
            // A piece: "[MORE(" piece ")]" and nothing after.
            const std::size_t close = text.find(')', 6);
            if (close != std::string::npos && close + 2 == text.size() && text[close + 1] == ']') {
                kind = 2;
                escaped = text.substr(6, close - 6);
            }
        } else {
            // An open or insert request is an execute string with nothing after its "]".
            char name[kMaxRequestBytes + 1];
            short k = -1;
            // The brackets and keyword take 8 characters for an open and 10 for an insert, so
            // "[OPEN(/a)]" must be 2 + 8 long. Text after the "]" makes the lengths differ.
            if (ParseDdeExecute(text.c_str(), &k, name, sizeof name) &&
                text.size() == std::strlen(name) + (k == 1 ? 10 : 8)) {
                kind = k;
                escaped = name;
            }
        }
    }
    std::string name;
    if (kind < 0 || !Unescape(escaped, &name)) {
        kind = -1;
        r.reason = "malformed request";
    }
    if (kind < 0) {
        // A refused line spoils the pieces before it.
        pending_.clear();
        spoiled_ = false;
        return r;
    }
    // The limit counts unescaped bytes over all pieces: 4000 kept and 200 more exceed 4096. The
    // mark lasts until the closing request, so that request is refused rather than answered with a
    // path missing its beginning.
    if (!spoiled_ && pending_.size() + name.size() > kMaxRequestPathBytes) {
        spoiled_ = true;
        pending_.clear();
    }
    if (kind == 2) {
        if (!spoiled_)
            pending_ += name;
        r.state = kPiece;
        return r;
    }
    if (spoiled_) {
        r.reason = "path too long";
    } else {
        r.state = kRequest;
        r.kind = kind;
        r.path = pending_ + name;
    }
    // The closing request uses up the pieces whether it succeeded or not, so the next one on this
    // connection starts empty.
    pending_.clear();
    spoiled_ = false;
    return r;
}
