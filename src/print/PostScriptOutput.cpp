/*
 * Turns path calls into PostScript operator lines: coordinates are scaled by the port's record,
 * formatted by Number and handed to the channel one line at a time. CreatePrinterPort chooses
 * between this port and the ordinary one.
 */
#include "print/PostScriptOutput.h"

#include <new>

#include "foundation/Str255.h"
#include "print/PrinterDevice.h"

std::string TPostScriptOutput::Number(double v) {
  char buf[64];
  numtext::FormatC(buf, sizeof buf, "%.*f", 3, v);
  std::string s(buf);
  const size_t point = s.find('.');
  if (point != std::string::npos) {
    // The cut stops at the point itself, so 2.500 becomes "2.5" and 3.000 becomes "3.".
    size_t last = s.size() - 1;
    while (last > point && s[last] == '0') --last;
    s.resize(last + 1);
  }
  return s;
}

void TPostScriptOutput::SetMatrix(double a, double b, double c, double d, double e, double f) {
  // Only the translation e, f is scaled to device units; a to d go out as plain factors.
  Emit("[" + Number(a) + " " + Number(b) + " " + Number(c) + " " + Number(d) + " " + X(e) + " " + Y(f) + "]concat");
}

void TPostScriptOutput::MoveTo(double x, double y) { Emit(X(x) + " " + Y(y) + " moveto"); }
void TPostScriptOutput::LineTo(double x, double y) { Emit(X(x) + " " + Y(y) + " lineto"); }

void TPostScriptOutput::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  Emit(X(x1) + " " + Y(y1) + " " + X(x2) + " " + Y(y2) + " " + X(x3) + " " + Y(y3) + " curveto");
}

void TPostScriptOutput::Clip(bool evenOdd, bool flatten) {
  const std::string op = evenOdd ? "eoclip" : "clip";
  if (!flatten) {
    Emit(op);
    return;
  }
  // Each trial clip runs between gsave and grestore, so a failed one leaves the path and clip as
  // they were. After a successful trial the original flatness is still on the stack for the
  // closing setflat.
  Emit("currentflat dup{gsave{flattenpath " + op + "}stopped{grestore 2 mul dup setflat");
  Emit("dup 200 ge{pop pop exit}if}{grestore setflat exit}ifelse}loop flattenpath " + op + " setflat");
}

PrinterPort* CreatePrinterPort(const TPrinterDevice& device) {
  // Null when memory runs out; otherwise the caller owns the port.
  if (device.IsPostScript()) return new (std::nothrow) TPostScriptOutput;
  return new (std::nothrow) PrinterPort;
}
