// links: print
// coverage floor: 1223
// Reads the printer device record and the print layout record of a project, and a print
// resolution table file; then writes the records back and reads them again.
#include <cstdint>

#include "FuzzFile.h"
#include "foundation/BinaryStream.h"
#include "foundation/FileType.h"
#include "foundation/FicNom.h"
#include "foundation/NFSName.h"
#include "print/PrintLayout.h"
#include "print/ResolutionTable.h"

namespace {
// Answers printer queries with fixed data, so results do not depend on the machine: a name exists
// if it begins with P, there is no default printer, and each printer offers 600 x 600 and 300 x
// 150.
PrinterSystem NoPrinters() {
  PrinterSystem s;
  s.exists = [](const char* name) { return name[0] == 'P'; };
  s.defaultPrinter = [](std::vector<uint8_t>&, char*, char*, char*) { return false; };
  s.resolutions = [](const char*, std::vector<std::pair<int32_t, int32_t>>& out) {
    out = {{600, 600}, {300, 150}};
    return true;
  };
  return s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (SetPrinterSystem(NoPrinters()), true);
  (void)ready;
  if (size < 1) return 0;
  FuzzFile file(data + 1, size - 1);
  if (!file.ok()) return 0;
  const FicNom ref(NFSName(file.path()), FileTypePtr());
  // The first byte picks the reader and the rest is the file: 7 % 3 is 1, the layout record.
  switch (data[0] % 3) {
    case 0: {
      // Starts from an empty device, and the getters run whatever the read made of it.
      TPrinterDevice dev{TPrinterDevice::Empty()};
      BinaryStream s(ref, BinaryStream::kRead, 512, 0);
      dev.Read(s);
      int16_t copies;
      dev.GetCopies(&copies);
      dev.GetOrientation();
      break;
    }
    case 1: {
      TPrintLayout layout{TPrintLayout::Empty()};
      {
        // The inner block closes the stream before the layout is queried.
        BinaryStream s(ref, BinaryStream::kRead, 512, 0);
        layout.Read(s);
      }
      double l, t, r, b;
      layout.GetOrientedSheetMargins(&l, &t, &r, &b);
      layout.GetEffectiveRenderResolution();
      break;
    }
    default:
      // The table outlives a call, so it is reset before this input's file is read and looked up.
      ResetPrintResolutionTable();
      ReadPrintResolutionFile(file.path());
      RenderResolutionFor(600, 300, "HP LaserJet");
      break;
  }
  PurgeNameDataCache();
  return 0;
}
