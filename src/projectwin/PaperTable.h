#pragma once
// The paper formats and label sheets offered when a project's canvas is set up.

#include <cstddef>
#include <cstdint>

class TCanvasSetupDialog;

struct PaperRow {
    int32_t id;
    long nameId;  // 0: the literal name
    const char* name;
    bool inch;    // else centimetres
    double paperWidth, paperHeight;
    double printableWidth, printableHeight;
    int32_t canvasKind;
    uint32_t mask;
};

// The rows in the order the dialog lists them; "Custom" is last.
const PaperRow* PaperRows(std::size_t* count);

// Appends the units ("Cm", "Inch") and every paper row to the dialog.
void BuildPaperTable(TCanvasSetupDialog& dialog);
