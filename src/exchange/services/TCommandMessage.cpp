/*
 * Turns request text into a code, paths and an extra line: MessageLines cuts it into views,
 * ParseDecimal checks the two numbers, and Parse fills the message only when its checks have
 * passed.
 */
#include "exchange/services/TCommandMessage.h"

namespace {

const MessageKind kCommandMessageKind(nullptr);

}  // namespace

std::vector<std::string_view> MessageLines(std::string_view text)
{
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

// Nine digits stay below 1,000,000,000 and so fit even a 32-bit long, which keeps the sum from
// overflowing before it is compared with limit. On failure *out is left alone.
bool ParseDecimal(std::string_view s, long limit, long* out)
{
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

const MessageKind* TCommandMessage::Kind() { return &kCommandMessageKind; }

bool TCommandMessage::Parse(std::string_view text)
{
    const std::vector<std::string_view> lines = MessageLines(text);
    long number = 0, count = 0;
    if (lines.size() < 2)
        return false;
    // The code is a signed 16-bit number; the count never has a sign.
    const bool negative = !lines[0].empty() && lines[0][0] == '-';
    if (!ParseDecimal(negative ? lines[0].substr(1) : lines[0], negative ? 32768 : 32767, &number) ||
        !ParseDecimal(lines[1], static_cast<long>(kMaxCommandFilePaths), &count))
        return false;
    if (negative)
        number = -number;
    if (lines.size() < static_cast<std::size_t>(count) + 2)
        return false;
    code = static_cast<short>(number);
    paths.clear();
    for (long i = 0; i < count; ++i)
        paths.emplace_back(lines[2 + i]);
    extra.clear();
    // With code 2001 and count 1, lines[2] is the path and lines[3], when present, the extra line.
    // Below 2000 a surplus line is ignored.
    if (number >= 2000 && lines.size() > static_cast<std::size_t>(count) + 2)
        extra = lines[static_cast<std::size_t>(count) + 2];
    return true;
}
