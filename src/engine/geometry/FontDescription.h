#pragma once
// A piece of text with its font settings: the lines, the face name, the size, a choice and three
// switches. Copies by value and hands every field to a visitor for copying, comparing or storing.
#include <cstdint>

#include "foundation/String.h"

// The operations a visitor offers; each takes the field's address so that a reading visitor can
// change it.
class FontFieldVisitor {
 public:
  virtual ~FontFieldVisitor() = default;
  virtual void VisitString(MBString* value) = 0;
  virtual void VisitLong(int32_t* value) = 0;
  virtual void VisitSecondLong(int32_t* value) = 0;
  virtual void VisitShort(int16_t* value) = 0;
};

class FontDescription {
 public:
  FontDescription() = default;
  FontDescription(const FontDescription& other);
  FontDescription& operator=(const FontDescription& other);
  virtual ~FontDescription() { FreeLines(); }

  // Frees the lines and makes count empty ones (none for 0, or when they cannot be allocated).
  void SetLineCount(int32_t count);
  // Replaces a line below the count; does nothing otherwise.
  void SetLine(int32_t index, const MBString& text);
  void SetFace(const MBString& f) { face = f; }
  void SetSize(int32_t s) { size = s; }
  void SetChoice(int32_t c) { choice = c; }
  void SetSwitch(int index, int16_t on) { switches[index] = on; }

  void Transfer(FontFieldVisitor& visitor);

  int32_t LineCount() const { return lineCount; }
  const MBString& Line(int32_t i) const { return lines[i]; }

  MBString* lines = nullptr;
  int32_t lineCount = 0;
  MBString face{"System"};
  int32_t size = 24;
  int32_t choice = 0;
  int16_t switches[3] = {0, 0, 0};

 private:
  void FreeLines();
  // A presence value (1 when empty), then the string when present.
  static void TransferString(FontFieldVisitor& visitor, MBString& s);
};
