#pragma once
// The printer port of printers that take PostScript: the path operations become PostScript text
// (coordinates in millimetres scaled by the record's device units), handed line by line to an
// output channel.
#include <functional>
#include <string>

#include "graphics/render/PrinterPort.h"

class TPostScriptOutput : public PrinterPort {
 public:
  using Channel = std::function<void(const std::string& line)>;
  explicit TPostScriptOutput(Channel channel = {}) : mChannel(std::move(channel)) {}

  void SetMatrix(double a, double b, double c, double d, double e, double f) override;
  void NewPath() override { Emit("newpath"); }
  void ClosePath() override { Emit("closepath"); }
  void MoveTo(double x, double y) override;
  void LineTo(double x, double y) override;
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override;
  // "clip" or "eoclip"; flattened: retried with doubled flatness up to 200.
  void Clip(bool evenOdd, bool flatten) override;

  // "%.3f" under the "C" locale with the zeros after the last significant digit cut (the point
  // stays).
  static std::string Number(double v);

 private:
  void Emit(const std::string& line) {
    if (mChannel) mChannel(line);
  }
  std::string X(double x) const { return Number(x * mRecord->xScale); }
  std::string Y(double y) const { return Number(y * mRecord->yScale); }
  Channel mChannel;
};

class TPrinterDevice;
// The port for a printer: PostScript when the printer takes PostScript (its path text goes to an
// empty channel: the toolkit prints through its own page description), else the ordinary port.
PrinterPort* CreatePrinterPort(const TPrinterDevice& device);
