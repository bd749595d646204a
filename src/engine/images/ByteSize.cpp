#include "engine/images/ByteSize.h"

#include <clocale>

#include "Resources.h"

namespace {

// String-table pattern, or the program's own text when the table has none.
std::string Pattern(long id, const char* fallback) {
  const std::string* s = resources::String(id);
  return (s && !s->empty()) ? *s : std::string(fallback);
}

// A whole number, or one with one decimal, with the current locale's decimal point.
std::string Number(uint64_t whole, int tenths) {
  std::string text = std::to_string(whole);
  if (tenths >= 0) {
    const lconv* lc = std::localeconv();
    text += (lc && lc->decimal_point && *lc->decimal_point) ? lc->decimal_point : ".";
    text += char('0' + tenths);
  }
  return text;
}

// value / unit with one decimal, rounded to nearest.
std::string OneDecimal(uint64_t value, uint64_t unit) {
  uint64_t tenths = (value * 10 + unit / 2) / unit;
  return Number(tenths / 10, int(tenths % 10));
}

std::string Fill(const std::string& pattern, const std::string& number) {
  std::string out = pattern;
  size_t at = out.find("%s");
  if (at == std::string::npos) return out;
  out.replace(at, 2, number);
  return out;
}

}  // namespace

void FormatByteSize(std::string& text, uint64_t bytes) {
  const std::string bytesPattern = Pattern(1514, "%s bytes");
  const std::string kbPattern = Pattern(1336, "%s KB");
  const std::string mbPattern = Pattern(1370, "%s MB");
  if (bytes < 1024)
    text = Fill(bytesPattern, Number(bytes, -1));
  else if (bytes < 10240)
    text = Fill(kbPattern, OneDecimal(bytes, 1024));
  else if (bytes < 1048576)
    text = Fill(kbPattern, Number(bytes / 1024, -1));
  else if (bytes < 10485760)
    text = Fill(mbPattern, OneDecimal(bytes, 1048576));
  else
    text = Fill(mbPattern, Number(bytes / 1048576, -1));
}
