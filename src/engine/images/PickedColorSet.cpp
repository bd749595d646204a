/*
 * Fills, copies, stores and chains the lookup tables of a colour correction. The valid flag
 * governs the rest: a set without it is stored as the flag byte alone and takes no part in a
 * composition. Set is the common way in for whole tables, and it turns the flag on.
 */
#include "engine/images/PickedColorSet.h"

#include <cstring>

#include "foundation/BinaryStream.h"

PickedColorSet::PickedColorSet() { std::memset(tables, 0, sizeof tables); }

PickedColorSet::PickedColorSet(const uint8_t red[256], const uint8_t green[256],
                               const uint8_t blue[256]) {
  Set(red, green, blue);
}

PickedColorSet::PickedColorSet(const uint8_t source[256], const uint8_t redIndex[256],
                               const uint8_t greenIndex[256], const uint8_t blueIndex[256]) {
  const uint8_t* index[3] = {redIndex, greenIndex, blueIndex};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) tables[c][i] = source[index[c][i]];
  valid = 1;
}

PickedColorSet::PickedColorSet(const PickedColorSet& other) { Assign(other); }

PickedColorSet& PickedColorSet::operator=(const PickedColorSet& other) {
  Assign(other);
  return *this;
}

PickedColorSet PickedColorSet::Identity() {
  uint8_t t[256];
  for (int i = 0; i < 256; ++i) t[i] = uint8_t(i);
  return PickedColorSet(t, t, t);
}

void PickedColorSet::Assign(const PickedColorSet& other) {
  if (this == &other) return;
  valid = other.valid;
  std::memcpy(tables, other.tables, sizeof tables);
}

void PickedColorSet::Set(const uint8_t red[256], const uint8_t green[256], const uint8_t blue[256]) {
  std::memcpy(tables[0], red, 256);
  std::memcpy(tables[1], green, 256);
  std::memcpy(tables[2], blue, 256);
  valid = 1;
}

namespace {
// With the flag byte and three tables of 256 this makes 1 + 768 + 43 = 812 bytes, the value of
// kStoredSize.
constexpr uint32_t kReservedBytes = 36 + 3 + 4;
}

bool PickedColorSet::Write(BinaryStream& stream) const {
  bool failed = stream.Write(&valid, 1);
  if (!valid) return failed;
  for (const auto& t : tables) failed = stream.Write(t, 256);
  const uint8_t zeros[kReservedBytes] = {};
  return stream.Write(zeros, kReservedBytes) || failed;
}

bool PickedColorSet::Read(BinaryStream& stream) {
  bool failed = stream.Read(&valid, 1);
  // A stored flag of 0 ends the record here; the tables keep their earlier contents.
  if (failed || !valid) return failed;
  for (auto& t : tables) failed = stream.Read(t, 256);
  uint8_t skipped[kReservedBytes];
  return stream.Read(skipped, kReservedBytes) || failed;
}

void ComposeColorTables(PickedColorSet& out, const PickedColorSet& outer, const PickedColorSet& inner) {
  if (!outer.valid) {
    out.Assign(inner);
    return;
  }
  if (!inner.valid) {
    out.Assign(outer);
    return;
  }
  // Built aside because out may be the same object as outer or inner. If inner maps 10 to 20 and
  // outer maps 20 to 35, entry 10 becomes 35.
  uint8_t t[3][256];
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) t[c][i] = outer.tables[c][inner.tables[c][i]];
  out.Set(t[0], t[1], t[2]);
}
