/*
 * Fills the canvas set-up dialog with its units and papers from one constant table.
 * BuildPaperTable adds the two units, then walks the rows in table order, taking each name through
 * Text, which prefers a string resource and falls back to the literal. Sizes go over unconverted,
 * together with the unit they are in. A row's id is also the key by which PaperLayouts.cpp finds
 * the margins and printer sheet, so the two files have to stay in step.
 */
#include "projectwin/PaperTable.h"

#include <string>

#include "graphics/canvas/CanvasSetupDialog.h"
#include "xvt/xvt.h"

namespace {

// Sizes kept as the nearest single-precision value of the decimal.
constexpr double F(float v) { return v; }
// Values for PaperRow::inch, which sets the unit of all four sizes in a row: 8.5 by 11 for US
// Letter is inches, 21 by 29.7 for A4 is centimetres. PaperLayouts.cpp works in millimetres, so
// 6.3325 here is 63.325 there.
constexpr bool kCm = false;
constexpr bool kInch = true;

// The paper size is that of the finished piece: one label for id 1900, but the whole banner for id
// 3800, 44 inches high as 4 sheets of 11. Tiny differences in printable size do separate rows:
// 600, 2100 and 3500 share a paper size and have printable widths of 7.26, 7.261 and 7.262, so
// rounding to two decimals would make them equal. F(29.7) widens to about 29.7000008, which is not
// equal to the plain 29.7 of A4, so an exact comparison between such rows fails. The last row, id
// 0, has no size of its own.
const PaperRow kRows[] = {
    {600, 18916, "US Letter", kInch, 8.5, 11, 7.26, 9.9, -1, 0x104F},
    {700, 18918, "US Legal", kInch, 8.5, 14, 7.26, 12.9, -1, 0x104F},
    {800, 18920, "Photo 3x5", kInch, 3, 5, 3, 5, -1, 0x104F},
    {900, 18922, "Photo 4x6", kInch, 4, 6, 4, 6, -1, 0x104F},
    {1000, 18924, "Photo 5x7", kInch, 5, 7, 5, 7, -1, 0x104F},
    {1100, 18926, "Photo 8x10", kInch, 8, 10, 8, 10, -1, 0x104F},
    {1200, 18962, "Envelope #10", kInch, 9.5, 4.125, 9.5, 4.125, 14, 0x3},
    {1400, 18958, "Brochure", kInch, 8.5, 11, 7.267, 9.907, -1, 0x1030},
    {100, 0, "A2", kCm, 42, F(59.4), 40, F(57.4), -1, 0x104F},
    {200, 0, "A3", kCm, 42, F(29.7), 40, F(27.7), -1, 0x104F},
    {300, 18914, "A4", kCm, 21, 29.7, 17.85, 26.91, -1, 0x104F},
    {400, 0, "A5", kCm, 21, F(14.85), 19, F(12.85), -1, 0x104F},
    {500, 0, "A6", kCm, 10.5, F(14.85), 8.5, F(12.85), -1, 0x104F},
    {1300, 18964, "Envelope DL", kCm, 22, 11, 22, 11, 14, 0x3},
    {1600, 18984, "Brochure A3", kCm, 42, F(29.7), F(40.003), F(27.703), -1, 0x1030},
    {1500, 18982, "Brochure A4", kCm, 21, F(29.7), F(17.852), F(26.912), -1, 0x1030},
    {1700, 18946, "Epson PhotoPaper", kCm, 10.75972222, 15.83972222, 10.75972222, 15.83972222, -1, 0x3},
    {1800, 18950, "Epson PhotoSticker", kCm, 2.7, 2, 2.7, 2, -1, 0x3},
    {4000, 18952, "Canon Photo Seal 16", kCm, 2.701, 2.001, 2.701, 2.001, -1, 0x3},
    {7900, 18990, "A4 4-Page Banner", kCm, 21, 118.8, 21, 118.8, 14, 0x3},
    {8000, 18992, "A4 6-Page Growth Chart", kCm, 21, 178.2, 21, 178.2, 13, 0x3},
    {1900, 0, "Avery 3110", kCm, 6.3325, 3.475, 6.3325, 3.475, 14, 0x3},
    {2000, 0, "Avery 3111", kCm, 6.65, 6.65, 6.65, 6.65, 13, 0x1},
    {2100, 0, "Avery 3114", kInch, 8.5, 11, 7.261, 9.901, 13, 0x3},
    {2200, 0, "Avery 3610", kCm, 17.78, 11.43, 17.78, 11.43, 14, 0x100F},
    {2300, 0, "Avery 3611", kCm, 15.54, 10.46, 15.54, 10.46, 14, 0x1003},
    {2400, 0, "Avery 3612", kCm, 9.19, 5.38, 9.19, 5.38, 14, 0x1003},
    {2500, 0, "Avery 3613", kCm, 8.555, 5.38, 8.555, 5.38, 14, 0x3},
    {2600, 0, "Avery 3615", kCm, 6.65, 9.19, 6.65, 9.19, 13, 0x1003},
    {2700, 0, "Avery 3616", kCm, 18.08, 3.7925, 18.08, 3.7925, 13, 0x3},
    {2800, 0, "Avery 3617", kCm, 21.255, 2.205, 21.255, 2.205, 14, 0x3},
    {2900, 0, "Avery 3257", kCm, 1.8875, 2.5225, 1.8875, 2.5225, 14, 0x3},
    {3000, 18954, "Avery 3261-Large", kCm, 9.825, 3.475, 9.825, 3.475, 14, 0x3},
    {3100, 18956, "Avery 3261-Small", kCm, 6.3325, 3.475, 6.3315, 3.474, 14, 0x3},
    {3300, 0, "Avery 3263", kInch, 4.75, 3.5, 4.75, 3.5, 14, 0x1003},
    {3400, 0, "Avery 3264", kCm, 8.89, 10.16, 8.89, 10.16, 13, 0x100F},
    {3500, 0, "Avery 3265,3269", kInch, 8.5, 11, 7.262, 9.902, 17, 0x100C},
    {3600, 0, "Avery 3266", kInch, 8.5, 11, 7.263, 9.903, 18, 0x40},
    {3800, 18986, "Avery 3272 4-Page Banner", kInch, 8.5, 44, 8.5, 44, 14, 0x3},
    {3900, 18988, "Avery 3272 6-Page Growth Chart", kInch, 8.5, 66, 8.5, 66, 13, 0x3},
    {6700, 0, "Avery C2241", kCm, F(7.92), F(3.475), F(7.92), F(3.475), 14, 0x3},
    {6800, 0, "Avery C2242", kCm, F(5.38), F(5.38), F(5.38), F(5.38), 13, 0x1},
    {6900, 0, "Avery C2246", kCm, 21, 29.7, 17.851, 26.911, 13, 0x3},
    {7000, 0, "Avery C2351,C9351", kCm, 21, F(29.7), F(17.849), F(26.909), 16, 0x100C},
    {7100, 0, "Avery C2352", kCm, 21, F(29.7), F(17.848), F(26.908), 18, 0x40},
    {7200, 0, "Avery C2353", kCm, F(14.95), F(11.34), F(14.95), F(11.34), 14, 0x3},
    {7300, 0, "Avery C2354", kCm, F(8.337), F(5.38), F(8.337), F(5.38), 14, 0x3},
    {7500, 0, "Avery C2410", kCm, F(8.45), F(5.3), F(8.45), F(5.3), 14, 0x3},
    {7600, 0, "Avery C2420", kCm, F(18.1), F(4.1), F(18.1), F(4.1), 13, 0x3},
    {7700, 0, "Avery C2651", kCm, F(3.61), F(1.917), F(3.61), F(1.917), 14, 0x3},
    {4400, 0, "Avery 5163,5263,5923,5963", kCm, 10.16, 5.08, 9.76, 4.88, 14, 0x3},
    {4100, 0, "Avery 5361", kCm, 8.555, 5.38, 8.554, 5.379, 14, 0x3},
    {4200, 0, "Avery 5371,5372,5376,5377,5911", kCm, 8.69, 4.88, 8.69, 4.88, 14, 0x1003},
    {4300, 0, "Avery 5389", kCm, 15.24, 10.16, 15.04, 9.96, 14, 0x1003},
    {5100, 0, "Avery 8163,8253,8463,8763,8923", kCm, 10.16, 5.08, 9.759, 4.879, 14, 0x3},
    {4900, 0, "Avery 8313", kCm, 15.238, 10.158, 15.238, 10.158, -1, 0x1003},
    {4600, 0, "Avery 8316", kInch, 8.5, 11, 7.266, 9.906, 17, 0x100C},
    {4700, 0, "Avery 8371,8372,8376,8377", kCm, 8.69, 4.88, 8.689, 4.879, 14, 0x1003},
    {4800, 0, "Avery 8373", kCm, 9.19, 5.38, 9.191, 5.381, 14, 0x1003},
    {5000, 0, "Avery 8389", kCm, 15.54, 10.46, 15.538, 10.458, 14, 0x1003},
    {5900, 0, "Avery J8165,J8365", kCm, F(9.906), F(6.773), F(9.506), F(6.573), 14, 0x3},
    {6000, 0, "Avery J8414", kCm, F(8.7), F(5.08), 8.5, F(4.88), 14, 0x1003},
    {6100, 0, "Avery J8651", kCm, F(3.81), F(2.117), F(3.61), F(1.917), 14, 0x3},
    {6200, 0, "Avery J40063", kCm, F(9.91), F(3.81), F(10.11), F(4.01), 14, 0x3},
    {6300, 0, "Avery J40065", kCm, F(9.91), F(6.77), F(9.71), F(6.57), 14, 0x3},
    {5200, 0, "Avery L7165", kCm, F(9.906), F(6.773), F(9.505), F(6.572), 14, 0x3},
    {5300, 0, "Avery L7413", kCm, 9, F(5.08), F(8.8), F(4.88), 14, 0x1003},
    {5350, 0, "Avery L7418", kCm, F(8.4), F(5.3), F(8.4), F(5.3), 14, 0x1003},
    {5400, 0, "Avery L7421", kCm, F(13.937), F(9.729), F(13.737), F(9.529), 14, 0x1003},
    {5500, 0, "Avery L7651", kCm, F(3.81), F(2.117), F(3.609), F(1.916), 14, 0x3},
    {5600, 0, "Avery L7660", kCm, F(11.45), F(11.45), F(11.45), F(11.45), 14, 0x1},
    {5700, 0, "Avery L30063", kCm, F(9.91), F(3.81), F(10.109), F(4.009), 14, 0x3},
    {5800, 0, "Avery L30065", kCm, F(9.91), F(6.77), F(9.709), F(6.569), 14, 0x3},
    {6400, 18966, "Kodak US Letter", kInch, 8.5, 11, 7.265, 9.905, -1, 0x104F},
    {6500, 18968, "Kodak Inkjet Photo Business Card (3.5x2)", kCm, 8.89, 5.08, 8.688, 4.878, 14, 0x3},
    {6600, 18970, "Kodak Inkjet Photo Stickers (3.75x3)", kCm, 9.525, 7.62, 9.825, 7.92, 14, 0x3},
    {0, 18928, "Custom", kCm, 0, 0, 0, 0, -1, 0x104F},};

// The result is a copy, so it outlives the local buffer. fallback must not be null, which holds
// here because each row has a literal name even when it has a resource id.
std::string Text(long id, const char* fallback)
{
    char buffer[256] = {};
    // The order matters: id 0 skips the lookup, and the buffer is looked at only after a lookup
    // that succeeded. A resource that exists but is empty also gives the literal, so a paper is
    // not listed without a name.
    if (id && xvt_res_get_str(id, buffer, sizeof buffer) && buffer[0])
        return buffer;
    return fallback;
}

}  // namespace

const PaperRow* PaperRows(std::size_t* count)
{
    *count = sizeof kRows / sizeof kRows[0];
    return kRows;
}

// Nothing here checks what the dialog already holds, so a second call on the same dialog would
// send it all again.
void BuildPaperTable(TCanvasSetupDialog& dialog)
{
    dialog.AddUnit(LengthUnit::Centimetre, Text(18908, "Cm"));
    dialog.AddUnit(LengthUnit::Inch, Text(18912, "Inch"));
    // The argument order differs from the fields of PaperRow: the name comes first and the id
    // follows the sizes. The four sizes are all doubles, so an exchanged pair would compile
    // without complaint. canvasKind and mask pass through unread.
    for (const PaperRow& r : kRows)
        dialog.AddPaper(CanvasPaperChoice(Text(r.nameId, r.name), r.inch ? LengthUnit::Inch : LengthUnit::Centimetre,
                                          r.paperWidth, r.paperHeight, r.printableWidth, r.printableHeight, r.id,
                                          r.canvasKind, r.mask));
}
