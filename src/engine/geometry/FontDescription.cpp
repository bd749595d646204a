/*
 * Copies font descriptions and passes their fields to a visitor in a fixed order. Transfer serves
 * reading and writing alike, because values the visitor changes are taken back before later steps
 * depend on them. The object owns its lines array, and lineCount is raised only once that array
 * exists.
 */
#include "engine/geometry/FontDescription.h"

#include <new>

FontDescription::FontDescription(const FontDescription& other) { *this = other; }

FontDescription& FontDescription::operator=(const FontDescription& other) {
  if (this == &other) return *this;
  if (lines != other.lines || lineCount != other.lineCount) {
    SetLineCount(other.lineCount);
    // The strings are assigned into an array of this object's own; if its allocation failed,
    // lineCount is 0 and the loop does nothing.
    for (int32_t i = 0; i < lineCount; ++i) lines[i] = other.lines[i];
  }
  face = other.face;
  size = other.size;
  choice = other.choice;
  for (int i = 0; i < 3; ++i) switches[i] = other.switches[i];
  return *this;
}

void FontDescription::FreeLines() {
  delete[] lines;
  lines = nullptr;
  lineCount = 0;
}

void FontDescription::SetLineCount(int32_t count) {
  FreeLines();
  if (count <= 0) return;
  lines = new (std::nothrow) MBString[size_t(count)];
  if (lines) lineCount = count;
}

void FontDescription::SetLine(int32_t index, const MBString& text) {
  if (index >= 0 && index < lineCount) lines[index] = text;
}

void FontDescription::TransferString(FontFieldVisitor& visitor, MBString& s) {
  // The flag goes ahead of the string, so a reading visitor can overwrite it and so decide whether
  // a string follows.
  int16_t absent = (s.IsEmpty() || s.ByteLength() == 0) ? 1 : 0;
  visitor.VisitShort(&absent);
  if (absent == 0) visitor.VisitString(&s);
}

void FontDescription::Transfer(FontFieldVisitor& visitor) {
  int32_t count = lineCount;
  visitor.VisitLong(&count);
  // The array is resized before its lines are visited. The loop runs to lineCount, not count, so a
  // negative count or failed allocation visits none.
  if (count != lineCount) SetLineCount(count);
  for (int32_t i = 0; i < lineCount; ++i) TransferString(visitor, lines[i]);
  TransferString(visitor, face);
  visitor.VisitLong(&size);
  int32_t c = choice;
  visitor.VisitSecondLong(&c);
  choice = c;
  for (auto& s : switches) visitor.VisitShort(&s);
}
