/*
 * Reads open and insert requests that reach the program as text, either as one bracketed line or
 * as messages made of a code line, a count line and the paths. CheckRequest passes a line through
 * ParseDdeExecute, while ReadCommandFile reads a file of limited size and gives it to
 * ReadCommandText. Both routes let a path through only if AcceptablePath agrees, and its file test
 * can be replaced through RequestChecks. BuildCommandMessage writes a message with one path, and
 * ParseCommandMessage reads such a text back but checks only its structure, not the paths.
 */
#include "app/CommandMessage.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

// Only the text is raised to upper case, so the keyword must be given in capitals. It matches a
// prefix, and a text that ends early fails before anything behind its end is read.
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

bool ParseNumber(std::string_view s, long limit, long* out)
{
    // Nine digits at most keep the sum within a 32-bit long: 999999999 is still below 2147483647.
    // Signs and blanks are refused by the digit test.
    if (s.empty() || s.size() > 9)
        return false;
    long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v > limit)
        return false;
    *out = v;
    return true;
}

// Splits at line feeds, empty lines skipped.
std::vector<std::string_view> Lines(std::string_view text)
{
    // The views point into the caller's text, which must outlive them. "5\n1\n\n/a" gives the
    // three lines "5", "1" and "/a".
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        if (!line.empty())
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool AcceptablePath(std::string_view path, const RequestChecks& checks)
{
    if (path.empty() || path.size() > kMaxCommandLineBytes || path.front() != '/')
        return false;
    // The cast keeps bytes from 0x80 up, as in UTF-8 names, from turning negative and passing for
    // control characters.
    for (char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    auto isFile = checks.isRegularFile ? checks.isRegularFile : &IsExistingRegularFile;
    return isFile(std::string(path));
}

}  // namespace

// Answers 1 only for a complete request: in "[OPEN(/a/b.x)]" the name is the six characters up to
// the first ")", and "]" must follow. Without that "]" the answer is 0 although kind and name are
// already filled, so a caller must test the result first.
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
    const std::size_t length = std::strcspn(p, ")");
    if (p[length] != ')')
        return 0;
    if (name && size > 0) {
        // A name too long for the buffer is cut to leave room for the terminating zero.
        const std::size_t n = length < size - 1 ? length : size - 1;
        std::memcpy(name, p, n);
        name[n] = '\0';
    }
    *kind = k;
    return p[length + 1] == ']' ? 1 : 0;
}

std::string BuildCommandMessage(short code, std::string_view path)
{
    // Large enough for every short: "-32768" with "\n1\n" and the terminating zero takes 10 bytes.
    char head[16];
    std::snprintf(head, sizeof head, "%d\n1\n", static_cast<int>(code));
    std::string text = head;
    text.append(path);
    text += '\n';
    return text;
}

bool ParseCommandMessage(std::string_view text, CommandMessage* out)
{
    const std::vector<std::string_view> lines = Lines(text);
    long code = 0, count = 0;
    if (lines.size() < 2 || !ParseNumber(lines[0], 32767, &code) ||
        !ParseNumber(lines[1], static_cast<long>(kMaxCommandFilePaths), &count))
        return false;
    // Fewer paths than announced refuse the whole message, while extra lines are ignored. The
    // result is written only after this last test.
    if (lines.size() < static_cast<std::size_t>(count) + 2)
        return false;
    out->code = static_cast<short>(code);
    out->paths.clear();
    for (long i = 0; i < count; ++i)
        out->paths.emplace_back(lines[2 + i]);
    return true;
}

bool IsExistingRegularFile(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<CommandMessage> ReadCommandText(std::string_view text, const RequestChecks& checks)
{
    std::vector<CommandMessage> result;
    if (text.size() > kMaxCommandFileBytes)
        return result;
    const std::vector<std::string_view> lines = Lines(text);
    std::size_t taken = 0;
    std::size_t i = 0;
    while (i + 1 < lines.size() && taken < kMaxCommandFilePaths) {
        long code = 0, count = 0;
        if (!ParseNumber(lines[i], 32767, &code) ||
            !ParseNumber(lines[i + 1], static_cast<long>(kMaxCommandFilePaths), &count)) {
            ++i;  // not the head of a message: look further on
            continue;
        }
        const std::size_t first = i + 2;
        const std::size_t end = first + static_cast<std::size_t>(count) <= lines.size()
                                    ? first + static_cast<std::size_t>(count)
                                    : lines.size();
        CommandMessage message;
        message.code = static_cast<short>(code);
        const bool known = code == kOpenMessage || code == kInsertMessage;
        // The limit on paths covers all messages together. The paths of an unknown code are passed
        // over as a block, so they are not searched for another head.
        for (std::size_t k = first; k < end && taken < kMaxCommandFilePaths; ++k) {
            if (known && AcceptablePath(lines[k], checks)) {
                message.paths.emplace_back(lines[k]);
                ++taken;
            }
        }
        if (known && !message.paths.empty())
            result.push_back(std::move(message));
        // Always at least two lines further on, so the loop ends even when a message announces no
        // paths.
        i = end;
    }
    return result;
}

bool ReadCommandFile(const std::string& path, std::vector<CommandMessage>* out, const RequestChecks& checks)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::size_t>(st.st_size) > kMaxCommandFileBytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // One byte more than allowed is requested, so a file that has grown since its size was tested
    // is still noticed and refused.
    std::string text(kMaxCommandFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxCommandFileBytes)
        return false;
    *out = ReadCommandText(text, checks);
    return true;
}

short CheckRequest(std::string_view line, std::string* name, const RequestChecks& checks)
{
    // A zero byte is refused because the parser works on a C string and would see only the part
    // before it.
    if (line.empty() || line.size() > kMaxRequestBytes || line.find('\0') != std::string_view::npos)
        return -1;
    char text[kMaxRequestBytes + 1];
    std::memcpy(text, line.data(), line.size());
    text[line.size()] = '\0';
    // As large as the whole line, so the name cannot be cut short before its path is checked.
    char buffer[kMaxRequestBytes + 1];
    short kind = -1;
    if (!ParseDdeExecute(text, &kind, buffer, sizeof buffer))
        return -1;
    if (!AcceptablePath(buffer, checks))
        return -1;
    *name = buffer;
    return kind;
}
