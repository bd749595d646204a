/*
 * Maps OLE results to the toolkit's small error numbers and converts text to the 16-bit strings
 * OLE takes. The caller owns each converted string and returns it through OLEFreeName.
 */
#include "imagekit/ole/OLECore.h"

#include <cstdlib>
#include <cstring>

int32_t OLEErrorNumber(HRESULT hr) {
  // Only S_OK gives 0: S_FALSE would fall through to 1000, so OLECore::Check tests SUCCEEDED
  // first.
  if (hr == S_OK) return 0;
  static const struct {
    uint32_t hr;
    int32_t number;
  } kTable[] = {
      {0x80030001, 1},  {0x80030002, 2},  {0x80030003, 3},  {0x80030004, 4},  {0x80030005, 5},
      {0x80030006, 6},  {0x80030008, 7},  {0x80030009, 8},  {0x80030012, 9},  {0x80030013, 10},
      {0x80030019, 11}, {0x8003001D, 12}, {0x8003001E, 13}, {0x80030020, 14}, {0x80030021, 15},
      {0x80030050, 16}, {0x80030057, 17}, {0x80030070, 18}, {0x800300FA, 19}, {0x800300FB, 20},
      {0x800300FC, 21}, {0x800300FD, 22}, {0x800300FE, 23}, {0x800300FF, 24}, {0x80030100, 25},
      {0x80030101, 26}, {0x80030102, 27}, {0x80030103, 28}, {0x80030104, 29}, {0x80030105, 30},
      {0x80030106, 31}, {0x80030107, 32}, {0x80030108, 33}, {0x8000FFFF, 34}, {0x80004001, 35},
      {0x8007000E, 36}, {0x80070057, 37}, {0x80004002, 38}, {0x80004003, 39}, {0x80070006, 40},
      {0x80004004, 41}, {0x80004005, 42}, {0x80070005, 43},
  };
  // HRESULT is signed; the cast lets failure codes match the table's unsigned constants.
  uint32_t v = static_cast<uint32_t>(hr);
  for (const auto& e : kTable)
    if (e.hr == v) return e.number;
  // This run maps in order to 44 through 62: 0x8004000A gives 54, the value kOLEErrLinkUnresolved
  // also has.
  if (v >= 0x80040000 && v <= 0x80040012) return 44 + static_cast<int32_t>(v - 0x80040000);
  return 1000;
}

HRESULT OLEInitialize() { return OleInitialize(nullptr); }

bool OLEUninitialize() {
  OleUninitialize();
  return true;
}

OLECHAR* OLEWideName(const char* name) {
  if (!name) return nullptr;
  OLECHAR* w = OleStrFromUtf8(name);
  // Cuts in place, keeping indices 0 to 65534.
  if (w && OleStrLen(w) > 65535) w[65535] = 0;
  return w;
}

OLECHAR* OLEWidePath(const char* path) { return path ? OlePathFromUtf8(path) : nullptr; }

void OLEFreeName(OLECHAR* name) { CoTaskMemFree(name); }
