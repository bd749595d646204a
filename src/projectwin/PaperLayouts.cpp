/*
 * Turns the paper id of a document's page into canvas flags, label and poster grids, print layout
 * values and a printer sheet size. Two constant tables are searched by that id: one gives the
 * layout row, with a default for ids it lacks, the other gives the sheet, with no default. Both
 * document methods read the page's current width, height and paper format, so those must be in
 * place before either runs. Values for the print layout and the printer go out through the project
 * print slots, and an empty slot is skipped.
 */
#include "projectwin/PaperLayouts.h"

#include "document/model/ProjectModel.h"
#include "graphics/canvas/PageCanvas.h"
#include "graphics/canvas/PageSettings.h"
#include "projectwin/TVarnekDoc.h"

namespace {

// NaN compares unequal even to itself, so code that reads a row has to test for this value with
// isnan, not with ==.
constexpr double kKeep = PaperLayoutRow::kKeep;

// Spacing and margins have to agree with the sheet size and with the label size in PaperTable.cpp.
// For id 1900 the width adds up as 8.02 + 3 x 63.325 + 2 x 4.9375 + 8.02 = 215.89 mm on a 215.9 mm
// sheet. The rows with sizing mode 2 are the ones with poster pages and a real scale; the others
// hold kKeep there.
const PaperLayoutRow kRows[] = {
    {1400, {1, 0, 0}, 0, 0, 0, 0, -1, kKeep, 5, 5, {0, 0, 0, 0}},
    {1500, {1, 0, 0}, 0, 0, 0, 0, -1, kKeep, 5, 5, {0, 0, 0, 0}},
    {1600, {1, 0, 0}, 0, 0, 0, 0, -1, kKeep, 5, 5, {0, 0, 0, 0}},
    {1700, {0, 1, 0}, 0, 0, 0, 0, 1, kKeep, kKeep, kKeep, {0, 0, 0, 0}},
    // The sticker sheet is the paper that takes the printer's fine shift (the margin set-up).
    {1800, {1, 1, 1}, 0, 0, 0, 0, 3, kKeep, 1, 1, {0, 0, 0, 0}},
    {1900, {0, 1, 0}, 3, 6, 0, 0, 3, kKeep, 4.9375, 3.35, {8.02, 27.07, 8.02, 27.07}},
    {2000, {0, 1, 0}, 3, 3, 0, 0, 3, kKeep, 1.7625, 9.7, {6.4325, 30.245, 6.4325, 30.245}},
    {2200, {0, 0, 0}, 0, 0, 0, 0, 3, kKeep, 12.7, 12.7, {19.045, 19.045, 19.045, 19.045}},
    {2300, {0, 1, 0}, 1, 2, 0, 0, 3, kKeep, 9.7, 9.7, {30.2, 31.2, 30.2, 29.2}},
    {2400, {0, 1, 0}, 2, 4, 0, 0, 3, kKeep, 9.7, 9.7, {11.195, 17.545, 11.195, 17.545}},
    {2500, {0, 1, 0}, 1, 3, 0, 0, 3, kKeep, 39.33164, 39.33164, {108.0325, 19.6608, 22.3075, 19.6608}},
    {2600, {0, 1, 0}, 2, 2, 0, 0, 3, kKeep, 41.45, 47.8, {20.72, 23.895, 20.72, 23.895}},
    {2700, {0, 1, 0}, 1, 3, 0, 0, 3, kKeep, 47.8, 47.8, {17.545, 17.545, 17.545, 52.47}},
    {2800, {0, 1, 0}, 1, 3, 0, 0, 3, kKeep, 41.45, 41.45, {33.42, 33.42, 33.42, 33.42}},
    {2900, {0, 1, 0}, 4, 4, 0, 0, 3, kKeep, 1.7752, 1.7752, {10.3822, 23.8322, 10.3822, 22.3322}},
    {3000, {0, 1, 0}, 2, 6, 0, 0, 3, kKeep, 3.35, 3.35, {8.02, 27.07, 8.02, 27.07}},
    {3100, {0, 1, 0}, 3, 6, 0, 0, 3, kKeep, 4.9375, 3.35, {8.02, 27.07, 8.02, 27.07}},
    {3300, {0, 1, 0}, 0, 0, 0, 0, 3, kKeep, 1, 1, {0, 0, 0, 0}},
    {3400, {0, 0, 0}, 0, 0, 0, 0, 3, kKeep, 12.7, 12.7, {12.695, 31.745, 12.695, 31.745}},
    {3800, {0, 0, 0}, 0, 0, 4, 1, 2, 0, 5, 5, {0, 0, 0, 0}},
    {3900, {0, 0, 0}, 0, 0, 6, 1, 2, 0, 5, 5, {0, 0, 0, 0}},
    {4000, {0, 1, 0}, 0, 0, 0, 0, 3, kKeep, 1, 1, {8.395, 13.475, 8.395, 23.475}},
    {4100, {0, 1, 0}, 1, 3, 0, 0, 3, kKeep, 39.33164, 39.33164, {108.0325, 19.6608, 22.3075, 19.6608}},
    {4200, {0, 1, 0}, 2, 5, 0, 0, 3, kKeep, 2, 2, {20.045, 13.695, 20.045, 13.695}},
    {4300, {0, 1, 0}, 1, 2, 0, 0, 3, kKeep, 2, 2, {32.745, 39.095, 32.745, 39.095}},
    {4400, {0, 1, 0}, 2, 5, 0, 0, 3, kKeep, 8.775, 2, {5.957, 13.695, 5.957, 13.695}},
    {4700, {0, 1, 0}, 2, 5, 0, 0, 3, kKeep, 2, 2, {20.045, 13.695, 20.045, 13.695}},
    {4800, {0, 1, 0}, 2, 4, 0, 0, 3, kKeep, 9.7, 9.7, {11.195, 17.545, 11.195, 17.545}},
    {5000, {0, 1, 0}, 1, 2, 0, 0, 3, kKeep, 9.7, 9.7, {30.2, 31.2, 30.2, 29.2}},
    {5100, {0, 1, 0}, 2, 5, 0, 0, 3, kKeep, 8.775, 2, {5.957, 13.695, 5.957, 13.695}},
    {5200, {0, 1, 0}, 2, 4, 0, 0, 3, kKeep, 6.54, 2, {6.665, 14.035, 6.665, 14.035}},
    {5300, {0, 1, 0}, 2, 5, 0, 0, 3, kKeep, 2, 2, {15.995, 22.495, 15.995, 22.495}},
    {5350, {0, 1, 0}, 2, 4, 0, 0, 3, kKeep, 2, 2, {19.995, 39.495, 19.995, 39.495}},
    {5400, {0, 1, 0}, 2, 2, 0, 0, 3, kKeep, 2, 2, {10.125, 8.705, 10.125, 8.705}},
    {5500, {0, 1, 0}, 5, 13, 0, 0, 3, kKeep, 4.54, 2, {5.665, 11.89, 5.665, 11.89}},
    {5600, {0, 1, 0}, 2, 1, 0, 0, 3, kKeep, 34.3, 34.3, {47.745, 16.845, 47.745, 16.845}},
    {5700, {0, 1, 0}, 1, 2, 0, 0, 3, kKeep, 23.4, 23.4, {22.445, 54.445, 22.445, 54.445}},
    {5800, {0, 1, 0}, 2, 1, 0, 0, 3, kKeep, 2, 2, {41.395, 6.895, 41.395, 6.895}},
    {5900, {0, 1, 0}, 2, 4, 0, 0, 3, kKeep, 6.54, 2, {6.665, 14.035, 6.665, 14.035}},
    {6000, {0, 1, 0}, 2, 5, 0, 0, 3, kKeep, 8, 2, {15.995, 22.495, 15.995, 22.495}},
    {6100, {0, 1, 0}, 5, 13, 0, 0, 3, kKeep, 4.54, 2, {5.665, 11.89, 5.665, 11.89}},
    {6200, {0, 1, 0}, 1, 2, 0, 0, 3, kKeep, 23.4, 23.4, {22.445, 54.445, 22.445, 54.445}},
    {6300, {0, 1, 0}, 2, 1, 0, 0, 3, kKeep, 2, 2, {41.395, 6.895, 41.395, 6.895}},
    {6500, {0, 1, 0}, 2, 5, 0, 0, 3, kKeep, 2, 2, {20.045, 13.695, 20.045, 13.695}},
    {6600, {0, 1, 0}, 2, 3, 0, 0, 3, kKeep, 2.588, 3.35, {8.401, 17.545, 8.401, 17.545}},
    {6700, {0, 1, 0}, 2, 6, 0, 0, 3, kKeep, 2.08, 3.35, {24.755, 35.87, 24.755, 35.87}},
    {6800, {0, 1, 0}, 4, 3, 0, 0, 3, kKeep, 2.08, 9.7, {22.215, 26.345, 22.215, 26.345}},
    {7200, {0, 1, 0}, 1, 2, 0, 0, 3, kKeep, 9.7, 9.7, {30.245, 30.245, 30.245, 30.245}},
    {7300, {0, 1, 0}, 2, 4, 0, 0, 3, kKeep, 1.76, 5.42, {20.845, 32.765, 20.845, 32.765}},
    {7500, {0, 1, 0}, 1, 3, 0, 0, 3, kKeep, 40, 40, {105.495, 28.995, 19.995, 28.995}},
    {7600, {0, 1, 0}, 1, 3, 0, 0, 3, kKeep, 48, 48, {14.495, 28.495, 14.495, 49.495}},
    {7700, {0, 1, 0}, 5, 13, 0, 0, 3, kKeep, 4.54, 2, {5.665, 11.89, 5.665, 11.89}},
    {7900, {0, 0, 0}, 0, 0, 4, 1, 2, 10, 5, 5, {0, 0, 0, 0}},
    {8000, {0, 0, 0}, 0, 0, 6, 1, 2, 10, 5, 5, {0, 0, 0, 0}},
};

// Plain sizes such as 300 have no row and get this one: fit sizing, 5 mm spacing, no label or
// poster grid. Its id of -1 lets a caller tell that the lookup found nothing.
const PaperLayoutRow kDefault = {-1, {1, 1, 0}, 0, 0, 0, 0, 1, kKeep, 5, 5, {0, 0, 0, 0}};

// Several paper ids can share one sheet. The list only refers to its elements, which here live as
// long as the program because kSheets is initialised in place at namespace scope.
struct SheetSize {
    double first, second;
    bool turned;
    std::initializer_list<int32_t> ids;
};

// Each entry has its shorter side first, which ApplyPaperSize counts on when it exchanges the
// sides for landscape. An id belongs in one entry only, as the first match ends the search.
const SheetSize kSheets[] = {
    {420, 594, false, {100}},
    {297, 420, false, {200, 1600}},
    {210, 297, false, {300, 1500, 5400, 5600, 6800, 6900, 7000, 7100, 7400, 7900, 8000}},
    {148.5, 210, false, {400, 5700, 5800, 6200, 6300}},
    {105, 148.5, false, {500}},
    {215.9, 279.4, false, {600, 1400, 2000, 2100, 2600, 2800, 3300, 3400, 3500, 3600, 3700, 3800, 3900, 4500, 4600, 6400}},
    {215.9, 355.6, false, {700}},
    {76.2, 127, false, {800}},
    {101.6, 152.4, false, {900, 2900, 4900}},
    {127, 177.8, false, {1000}},
    {203.2, 254, false, {1100}},
    {104.775, 241.3, false, {1200}},
    {110, 220, false, {1300}},
    {113.5, 164.5, false, {1700}},
    {105, 148, false, {1800}},
    {100, 148, false, {4000}},
    {215.9, 279.4, true, {1900, 2200, 2300, 2400, 2500, 2700, 3000, 3100, 4100, 4200, 4300, 4400, 4700, 4800, 5000, 5100, 6500, 6600}},
    {210, 297, true, {5200, 5300, 5350, 5500, 5900, 6000, 6100, 6700, 7200, 7300, 7500, 7600, 7700}},
};

}  // namespace

// count must not be null. The number follows from the table itself, so a new row needs no second
// edit.
const PaperLayoutRow* PaperLayoutRows(std::size_t* count)
{
    *count = sizeof kRows / sizeof kRows[0];
    return kRows;
}

const PaperLayoutRow& DefaultPaperLayout() { return kDefault; }

const PaperLayoutRow& FindPaperLayout(int32_t id)
{
    for (const PaperLayoutRow& row : kRows)
        if (row.id == id)
            return row;
    return kDefault;
}

// The outputs are written only on a match; on false they keep the caller's values.
bool PaperSheetSize(int32_t id, double* first, double* second, bool* turned)
{
    for (const SheetSize& s : kSheets)
        for (int32_t i : s.ids)
            if (i == id) {
                *first = s.first;
                *second = s.second;
                *turned = s.turned;
                return true;
            }
    return false;
}

namespace {

// Landscape when the page is wider than high.
bool Landscape(const PageSettings& page)
{
    // The test is strict, so a square page counts as portrait.
    return page.Width(LengthUnit::Millimetre) > page.Height(LengthUnit::Millimetre);
}

}  // namespace

void TVarnekDoc::ApplyPaperLayout()
{
    if (!GetModel())
        return;
    PageSettings& page = GetModel()->Settings();
    const bool landscape = Landscape(page);
    const PaperLayoutRow& row = FindPaperLayout(page.PaperFormat());
    if (PageCanvas* canvas = page.Canvas()) {
        // Flags and grids are written even when they are zero, so those of the previous paper do
        // not linger.
        canvas->SetEqualMargins(row.canvasFlags[0] != 0);
        canvas->SetFoldGaps(row.canvasFlags[1] != 0);
        canvas->SetUsePrintOffsets(row.canvasFlags[2] != 0);
        // Columns by rows on a portrait page, exchanged on a landscape one; the same for posters.
        if (landscape) {
            // For id 1900, with 3 and 6 in its row, a landscape page passes 3, 6 and a portrait
            // one 6, 3. Poster id 3800 on a portrait page passes 1, 4 as its tile grid.
            canvas->SetLabelGrid(row.labelColumns, row.labelRows);
            canvas->SetTileGrid(row.pagesAcross, row.pagesDown);
        } else {
            canvas->SetLabelGrid(row.labelRows, row.labelColumns);
            canvas->SetTileGrid(row.pagesDown, row.pagesAcross);
        }
    }
    // Runs even without a canvas. The row arrives with kKeep and -1 still in it, so the slot's
    // function has to leave those layout values alone.
    if (auto& apply = GetProjectPrintSlots().applyPaperLayout)
        apply(this, row);
}

void TVarnekDoc::ApplyPaperSize()
{
    if (!GetModel())
        return;
    const PageSettings& page = GetModel()->Settings();
    bool landscape = Landscape(page);
    const int32_t id = page.PaperFormat();
    double first = 0, second = 0;
    bool turned = false;
    // Id 0 is in no sheet entry, so without this branch a custom page would leave at the failed
    // lookup below.
    if (id == 0) {
        first = page.Width(LengthUnit::Millimetre);
        second = page.Height(LengthUnit::Millimetre);
    } else if (!PaperSheetSize(id, &first, &second, &turned)) {
        return;
    }
    // A page 63.325 mm wide and 34.75 mm high is landscape, but id 1900 is turned, so the flag
    // becomes false and the slot gets 215.9, 279.4.
    if (turned)
        landscape = !landscape;
    // The table sizes are positive, so this stops only a custom page with a zero or negative side.
    if (first <= 0 || second <= 0)
        return;
    if (auto& set = GetProjectPrintSlots().setPaperSize)
        landscape ? set(this, second, first) : set(this, first, second);
}
