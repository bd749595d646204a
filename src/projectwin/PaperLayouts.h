#pragma once
// The print layout and printer paper each paper id implies: label grids, poster pages, sizing mode,
// spacing and margins, and the sheet the printer is given.
#include <cstddef>
#include <cstdint>

// The values a paper id gives the page canvas and the print layout. kKeep (NaN) and a mode of -1
// leave the layout's value as it was.
struct PaperLayoutRow {
    static constexpr double kKeep = __builtin_nan("");
    int32_t id;
    uint8_t canvasFlags[3];           // equal margins, fold gaps, print offsets
    uint16_t labelColumns, labelRows;  // on a portrait page; 0, 0 for none
    uint16_t pagesAcross, pagesDown;   // poster pages on a portrait page; 0, 0 for none
    int16_t sizingMode;                // 1 fit, 2 by the scale value, 3 the label grid
    double scale;
    double hSpacing, vSpacing;  // millimetres
    double margins[4];          // left, top, right, bottom, millimetres
};

// The rows of the label sheets and posters, in id order of the table; ids without a row get
// DefaultPaperLayout().
const PaperLayoutRow* PaperLayoutRows(std::size_t* count);
const PaperLayoutRow& DefaultPaperLayout();
// The row of a paper id (the default row for ids without one).
const PaperLayoutRow& FindPaperLayout(int32_t id);

// The printer paper of a paper id in millimetres, shorter side first, and whether the id prints
// turned; false for ids without a size (the custom id 0 takes the page's own sides).
bool PaperSheetSize(int32_t id, double* first, double* second, bool* turned);
