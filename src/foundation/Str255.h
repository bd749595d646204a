#pragma once
// Str255: a 256-byte text with a leading length byte (0 to 255), copied by value. One extra
// byte after the record leaves room for the zero of a terminated 255-character text.
#include <cstdint>

class Str255 {
 public:
  Str255() { mData[0] = 0; }
  explicit Str255(const char* text) { AssignCString(text); }

  uint8_t Length() const { return mData[0]; }
  const char* Text() const { return reinterpret_cast<const char*>(mData + 1); }
  char* Text() { return reinterpret_cast<char*>(mData + 1); }
  const unsigned char* Bytes() const { return mData; }
  // Writes the zero after the text and returns it.
  const char* CStr() {
    mData[mData[0] + 1] = 0;
    return Text();
  }
  void SetLength(uint8_t n) { mData[0] = n; }

  void Clear() { mData[0] = 0; }
  void Assign(const Str255& other);
  void AssignTerminated(const Str255& other);
  void AssignCString(const char* text);
  void Append(const Str255& other);
  void AppendCString(const char* text);
  void AppendBytes(const char* text, uint32_t n);

  // The value as text under the "C" numeric locale: "%.*f" below precision 9, else "%g" with a
  // three-digit exponent; the point becomes `decimal` (unless 0 or '.'); trailing zeros of the
  // fraction are cut when there is no exponent.
  void FormatFloat(double value, int16_t precision, char decimal);
  float ToFloat();
  // Replaces the first "^0" by the replacement text (cut at 255 characters).
  void ReplaceMarker(const Str255& replacement);

 private:
  unsigned char mData[257];
};

Str255 Str255Concat(const Str255& a, const Str255& b);
Str255 Str255Concat(const Str255& a, const char* b);
Str255 Str255Concat(const char* a, const Str255& b);

namespace numtext {
// printf into out under the "C" numeric locale; the process's locale is left as it was.
int FormatC(char* out, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Rewrites a printed exponent ("e+10", "e-5") with three digits ("e+010", "e-005").
void ThreeDigitExponent(char* text, int size);
// atof under the "C" numeric locale.
double ParseC(const char* text);
}  // namespace numtext
