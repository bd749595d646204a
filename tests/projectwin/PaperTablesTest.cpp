// The paper table and the label-layout table checked row by row against a written-out copy of the
// tables, and what a paper id does to a project's canvas, print layout and printer paper.
#include <cmath>
#include <map>
#include <sstream>
#include <vector>

#include "ProjectWindowFixture.h"
#include "projectwin/PaperLayouts.h"
#include "projectwin/PaperTable.h"
#include "projectwin/ProjectActions.h"

using namespace pwtest;

namespace {

// id | name | unit | paper w x h | printable w x h | canvas kind | mask; "*" marks a size kept as
// the nearest single-precision value.
const char* const kPaperTable = R"TABLE(
| 600 | id 18916 "US Letter" | inch | 8.5 x 11 | 7.26 x 9.9 | -1 | 0x104F |
| 700 | id 18918 "US Legal" | inch | 8.5 x 14 | 7.26 x 12.9 | -1 | 0x104F |
| 800 | id 18920 "Photo 3x5" | inch | 3 x 5 | 3 x 5 | -1 | 0x104F |
| 900 | id 18922 "Photo 4x6" | inch | 4 x 6 | 4 x 6 | -1 | 0x104F |
| 1000 | id 18924 "Photo 5x7" | inch | 5 x 7 | 5 x 7 | -1 | 0x104F |
| 1100 | id 18926 "Photo 8x10" | inch | 8 x 10 | 8 x 10 | -1 | 0x104F |
| 1200 | id 18962 "Envelope #10" | inch | 9.5 x 4.125 | 9.5 x 4.125 | 14 | 0x3 |
| 1400 | id 18958 "Brochure" | inch | 8.5 x 11 | 7.267 x 9.907 | -1 | 0x1030 |
| 100 | "A2" | cm | 42 x 59.4* | 40 x 57.4* | -1 | 0x104F |
| 200 | "A3" | cm | 42 x 29.7* | 40 x 27.7* | -1 | 0x104F |
| 300 | id 18914 "A4" | cm | 21 x 29.7 | 17.85 x 26.91 | -1 | 0x104F |
| 400 | "A5" | cm | 21 x 14.85* | 19 x 12.85* | -1 | 0x104F |
| 500 | "A6" | cm | 10.5 x 14.85* | 8.5 x 12.85* | -1 | 0x104F |
| 1300 | id 18964 "Envelope DL" | cm | 22 x 11 | 22 x 11 | 14 | 0x3 |
| 1600 | id 18984 "Brochure A3" | cm | 42 x 29.7* | 40.003* x 27.703* | -1 | 0x1030 |
| 1500 | id 18982 "Brochure A4" | cm | 21 x 29.7* | 17.852* x 26.912* | -1 | 0x1030 |
| 1700 | id 18946 "Epson PhotoPaper" | cm | 10.75972222 x 15.83972222 | 10.75972222 x 15.83972222 | -1 | 0x3 |
| 1800 | id 18950 "Epson PhotoSticker" | cm | 2.7 x 2 | 2.7 x 2 | -1 | 0x3 |
| 4000 | id 18952 "Canon Photo Seal 16" | cm | 2.701 x 2.001 | 2.701 x 2.001 | -1 | 0x3 |
| 7900 | id 18990 "A4 4-Page Banner" | cm | 21 x 118.8 | 21 x 118.8 | 14 | 0x3 |
| 8000 | id 18992 "A4 6-Page Growth Chart" | cm | 21 x 178.2 | 21 x 178.2 | 13 | 0x3 |
| 1900 | "Avery 3110" | cm | 6.3325 x 3.475 | 6.3325 x 3.475 | 14 | 0x3 |
| 2000 | "Avery 3111" | cm | 6.65 x 6.65 | 6.65 x 6.65 | 13 | 0x1 |
| 2100 | "Avery 3114" | inch | 8.5 x 11 | 7.261 x 9.901 | 13 | 0x3 |
| 2200 | "Avery 3610" | cm | 17.78 x 11.43 | 17.78 x 11.43 | 14 | 0x100F |
| 2300 | "Avery 3611" | cm | 15.54 x 10.46 | 15.54 x 10.46 | 14 | 0x1003 |
| 2400 | "Avery 3612" | cm | 9.19 x 5.38 | 9.19 x 5.38 | 14 | 0x1003 |
| 2500 | "Avery 3613" | cm | 8.555 x 5.38 | 8.555 x 5.38 | 14 | 0x3 |
| 2600 | "Avery 3615" | cm | 6.65 x 9.19 | 6.65 x 9.19 | 13 | 0x1003 |
| 2700 | "Avery 3616" | cm | 18.08 x 3.7925 | 18.08 x 3.7925 | 13 | 0x3 |
| 2800 | "Avery 3617" | cm | 21.255 x 2.205 | 21.255 x 2.205 | 14 | 0x3 |
| 2900 | "Avery 3257" | cm | 1.8875 x 2.5225 | 1.8875 x 2.5225 | 14 | 0x3 |
| 3000 | id 18954 "Avery 3261-Large" | cm | 9.825 x 3.475 | 9.825 x 3.475 | 14 | 0x3 |
| 3100 | id 18956 "Avery 3261-Small" | cm | 6.3325 x 3.475 | 6.3315 x 3.474 | 14 | 0x3 |
| 3300 | "Avery 3263" | inch | 4.75 x 3.5 | 4.75 x 3.5 | 14 | 0x1003 |
| 3400 | "Avery 3264" | cm | 8.89 x 10.16 | 8.89 x 10.16 | 13 | 0x100F |
| 3500 | "Avery 3265,3269" | inch | 8.5 x 11 | 7.262 x 9.902 | 17 | 0x100C |
| 3600 | "Avery 3266" | inch | 8.5 x 11 | 7.263 x 9.903 | 18 | 0x40 |
| 3800 | id 18986 "Avery 3272 4-Page Banner" | inch | 8.5 x 44 | 8.5 x 44 | 14 | 0x3 |
| 3900 | id 18988 "Avery 3272 6-Page Growth Chart" | inch | 8.5 x 66 | 8.5 x 66 | 13 | 0x3 |
| 6700 | "Avery C2241" | cm | 7.92* x 3.475* | 7.92* x 3.475* | 14 | 0x3 |
| 6800 | "Avery C2242" | cm | 5.38* x 5.38* | 5.38* x 5.38* | 13 | 0x1 |
| 6900 | "Avery C2246" | cm | 21 x 29.7 | 17.851 x 26.911 | 13 | 0x3 |
| 7000 | "Avery C2351,C9351" | cm | 21 x 29.7* | 17.849* x 26.909* | 16 | 0x100C |
| 7100 | "Avery C2352" | cm | 21 x 29.7* | 17.848* x 26.908* | 18 | 0x40 |
| 7200 | "Avery C2353" | cm | 14.95* x 11.34* | 14.95* x 11.34* | 14 | 0x3 |
| 7300 | "Avery C2354" | cm | 8.337* x 5.38* | 8.337* x 5.38* | 14 | 0x3 |
| 7500 | "Avery C2410" | cm | 8.45* x 5.3* | 8.45* x 5.3* | 14 | 0x3 |
| 7600 | "Avery C2420" | cm | 18.1* x 4.1* | 18.1* x 4.1* | 13 | 0x3 |
| 7700 | "Avery C2651" | cm | 3.61* x 1.917* | 3.61* x 1.917* | 14 | 0x3 |
| 4400 | "Avery 5163,5263,5923,5963" | cm | 10.16 x 5.08 | 9.76 x 4.88 | 14 | 0x3 |
| 4100 | "Avery 5361" | cm | 8.555 x 5.38 | 8.554 x 5.379 | 14 | 0x3 |
| 4200 | "Avery 5371,5372,5376,5377,5911" | cm | 8.69 x 4.88 | 8.69 x 4.88 | 14 | 0x1003 |
| 4300 | "Avery 5389" | cm | 15.24 x 10.16 | 15.04 x 9.96 | 14 | 0x1003 |
| 5100 | "Avery 8163,8253,8463,8763,8923" | cm | 10.16 x 5.08 | 9.759 x 4.879 | 14 | 0x3 |
| 4900 | "Avery 8313" | cm | 15.238 x 10.158 | 15.238 x 10.158 | -1 | 0x1003 |
| 4600 | "Avery 8316" | inch | 8.5 x 11 | 7.266 x 9.906 | 17 | 0x100C |
| 4700 | "Avery 8371,8372,8376,8377" | cm | 8.69 x 4.88 | 8.689 x 4.879 | 14 | 0x1003 |
| 4800 | "Avery 8373" | cm | 9.19 x 5.38 | 9.191 x 5.381 | 14 | 0x1003 |
| 5000 | "Avery 8389" | cm | 15.54 x 10.46 | 15.538 x 10.458 | 14 | 0x1003 |
| 5900 | "Avery J8165,J8365" | cm | 9.906* x 6.773* | 9.506* x 6.573* | 14 | 0x3 |
| 6000 | "Avery J8414" | cm | 8.7* x 5.08* | 8.5 x 4.88* | 14 | 0x1003 |
| 6100 | "Avery J8651" | cm | 3.81* x 2.117* | 3.61* x 1.917* | 14 | 0x3 |
| 6200 | "Avery J40063" | cm | 9.91* x 3.81* | 10.11* x 4.01* | 14 | 0x3 |
| 6300 | "Avery J40065" | cm | 9.91* x 6.77* | 9.71* x 6.57* | 14 | 0x3 |
| 5200 | "Avery L7165" | cm | 9.906* x 6.773* | 9.505* x 6.572* | 14 | 0x3 |
| 5300 | "Avery L7413" | cm | 9 x 5.08* | 8.8* x 4.88* | 14 | 0x1003 |
| 5350 | "Avery L7418" | cm | 8.4* x 5.3* | 8.4* x 5.3* | 14 | 0x1003 |
| 5400 | "Avery L7421" | cm | 13.937* x 9.729* | 13.737* x 9.529* | 14 | 0x1003 |
| 5500 | "Avery L7651" | cm | 3.81* x 2.117* | 3.609* x 1.916* | 14 | 0x3 |
| 5600 | "Avery L7660" | cm | 11.45* x 11.45* | 11.45* x 11.45* | 14 | 0x1 |
| 5700 | "Avery L30063" | cm | 9.91* x 3.81* | 10.109* x 4.009* | 14 | 0x3 |
| 5800 | "Avery L30065" | cm | 9.91* x 6.77* | 9.709* x 6.569* | 14 | 0x3 |
| 6400 | id 18966 "Kodak US Letter" | inch | 8.5 x 11 | 7.265 x 9.905 | -1 | 0x104F |
| 6500 | id 18968 "Kodak Inkjet Photo Business Card (3.5x2)" | cm | 8.89 x 5.08 | 8.688 x 4.878 | 14 | 0x3 |
| 6600 | id 18970 "Kodak Inkjet Photo Stickers (3.75x3)" | cm | 9.525 x 7.62 | 9.825 x 7.92 | 14 | 0x3 |
| 0 | id 18928 "Custom" | cm | 0 x 0 | 0 x 0 | -1 | 0x104F |
)TABLE";

// id | paper | canvas flags | grid (portrait) | pages (portrait) | mode | scale | spacing | margins
const char* const kLabelTable = R"TABLE(
| 1400 | Brochure | 1, 0, 0 | - | - | - | - | 5, 5 | 0, 0, 0, 0 |
| 1500 | Brochure A4 | 1, 0, 0 | - | - | - | - | 5, 5 | 0, 0, 0, 0 |
| 1600 | Brochure A3 | 1, 0, 0 | - | - | - | - | 5, 5 | 0, 0, 0, 0 |
| 1700 | Epson PhotoPaper | 0, 1, 0 | - | - | 1 | - | - | 0, 0, 0, 0 |
| 1800 | Epson PhotoSticker | 1, 1, see below | - | - | 3 | - | 1, 1 | 0, 0, 0, 0 |
| 1900 | Avery 3110 | 0, 1, 0 | 3 x 6 | - | 3 | - | 4.9375, 3.35 | 8.02, 27.07, 8.02, 27.07 |
| 2000 | Avery 3111 | 0, 1, 0 | 3 x 3 | - | 3 | - | 1.7625, 9.7 | 6.4325, 30.245, 6.4325, 30.245 |
| 2200 | Avery 3610 | 0, 0, 0 | - | - | 3 | - | 12.7, 12.7 | 19.045, 19.045, 19.045, 19.045 |
| 2300 | Avery 3611 | 0, 1, 0 | 1 x 2 | - | 3 | - | 9.7, 9.7 | 30.2, 31.2, 30.2, 29.2 |
| 2400 | Avery 3612 | 0, 1, 0 | 2 x 4 | - | 3 | - | 9.7, 9.7 | 11.195, 17.545, 11.195, 17.545 |
| 2500 | Avery 3613 | 0, 1, 0 | 1 x 3 | - | 3 | - | 39.33164, 39.33164 | 108.0325, 19.6608, 22.3075, 19.6608 |
| 2600 | Avery 3615 | 0, 1, 0 | 2 x 2 | - | 3 | - | 41.45, 47.8 | 20.72, 23.895, 20.72, 23.895 |
| 2700 | Avery 3616 | 0, 1, 0 | 1 x 3 | - | 3 | - | 47.8, 47.8 | 17.545, 17.545, 17.545, 52.47 |
| 2800 | Avery 3617 | 0, 1, 0 | 1 x 3 | - | 3 | - | 41.45, 41.45 | 33.42, 33.42, 33.42, 33.42 |
| 2900 | Avery 3257 | 0, 1, 0 | 4 x 4 | - | 3 | - | 1.7752, 1.7752 | 10.3822, 23.8322, 10.3822, 22.3322 |
| 3000 | Avery 3261-Large | 0, 1, 0 | 2 x 6 | - | 3 | - | 3.35, 3.35 | 8.02, 27.07, 8.02, 27.07 |
| 3100 | Avery 3261-Small | 0, 1, 0 | 3 x 6 | - | 3 | - | 4.9375, 3.35 | 8.02, 27.07, 8.02, 27.07 |
| 3300 | Avery 3263 | 0, 1, 0 | - | - | 3 | - | 1, 1 | 0, 0, 0, 0 |
| 3400 | Avery 3264 | 0, 0, 0 | - | - | 3 | - | 12.7, 12.7 | 12.695, 31.745, 12.695, 31.745 |
| 3800 | Avery 3272 4-Page Banner | 0, 0, 0 | - | 4 x 1 | 2 | 0 | 5, 5 | 0, 0, 0, 0 |
| 3900 | Avery 3272 6-Page Growth Chart | 0, 0, 0 | - | 6 x 1 | 2 | 0 | 5, 5 | 0, 0, 0, 0 |
| 4000 | Canon Photo Seal 16 | 0, 1, 0 | - | - | 3 | - | 1, 1 | 8.395, 13.475, 8.395, 23.475 |
| 4100 | Avery 5361 | 0, 1, 0 | 1 x 3 | - | 3 | - | 39.33164, 39.33164 | 108.0325, 19.6608, 22.3075, 19.6608 |
| 4200 | Avery 5371,5372,5376,5377,5911 | 0, 1, 0 | 2 x 5 | - | 3 | - | 2, 2 | 20.045, 13.695, 20.045, 13.695 |
| 4300 | Avery 5389 | 0, 1, 0 | 1 x 2 | - | 3 | - | 2, 2 | 32.745, 39.095, 32.745, 39.095 |
| 4400 | Avery 5163,5263,5923,5963 | 0, 1, 0 | 2 x 5 | - | 3 | - | 8.775, 2 | 5.957, 13.695, 5.957, 13.695 |
| 4700 | Avery 8371,8372,8376,8377 | 0, 1, 0 | 2 x 5 | - | 3 | - | 2, 2 | 20.045, 13.695, 20.045, 13.695 |
| 4800 | Avery 8373 | 0, 1, 0 | 2 x 4 | - | 3 | - | 9.7, 9.7 | 11.195, 17.545, 11.195, 17.545 |
| 5000 | Avery 8389 | 0, 1, 0 | 1 x 2 | - | 3 | - | 9.7, 9.7 | 30.2, 31.2, 30.2, 29.2 |
| 5100 | Avery 8163,8253,8463,8763,8923 | 0, 1, 0 | 2 x 5 | - | 3 | - | 8.775, 2 | 5.957, 13.695, 5.957, 13.695 |
| 5200 | Avery L7165 | 0, 1, 0 | 2 x 4 | - | 3 | - | 6.54, 2 | 6.665, 14.035, 6.665, 14.035 |
| 5300 | Avery L7413 | 0, 1, 0 | 2 x 5 | - | 3 | - | 2, 2 | 15.995, 22.495, 15.995, 22.495 |
| 5350 | Avery L7418 | 0, 1, 0 | 2 x 4 | - | 3 | - | 2, 2 | 19.995, 39.495, 19.995, 39.495 |
| 5400 | Avery L7421 | 0, 1, 0 | 2 x 2 | - | 3 | - | 2, 2 | 10.125, 8.705, 10.125, 8.705 |
| 5500 | Avery L7651 | 0, 1, 0 | 5 x 13 | - | 3 | - | 4.54, 2 | 5.665, 11.89, 5.665, 11.89 |
| 5600 | Avery L7660 | 0, 1, 0 | 2 x 1 | - | 3 | - | 34.3, 34.3 | 47.745, 16.845, 47.745, 16.845 |
| 5700 | Avery L30063 | 0, 1, 0 | 1 x 2 | - | 3 | - | 23.4, 23.4 | 22.445, 54.445, 22.445, 54.445 |
| 5800 | Avery L30065 | 0, 1, 0 | 2 x 1 | - | 3 | - | 2, 2 | 41.395, 6.895, 41.395, 6.895 |
| 5900 | Avery J8165,J8365 | 0, 1, 0 | 2 x 4 | - | 3 | - | 6.54, 2 | 6.665, 14.035, 6.665, 14.035 |
| 6000 | Avery J8414 | 0, 1, 0 | 2 x 5 | - | 3 | - | 8, 2 | 15.995, 22.495, 15.995, 22.495 |
| 6100 | Avery J8651 | 0, 1, 0 | 5 x 13 | - | 3 | - | 4.54, 2 | 5.665, 11.89, 5.665, 11.89 |
| 6200 | Avery J40063 | 0, 1, 0 | 1 x 2 | - | 3 | - | 23.4, 23.4 | 22.445, 54.445, 22.445, 54.445 |
| 6300 | Avery J40065 | 0, 1, 0 | 2 x 1 | - | 3 | - | 2, 2 | 41.395, 6.895, 41.395, 6.895 |
| 6500 | Kodak Inkjet Photo Business Card (3.5x2) | 0, 1, 0 | 2 x 5 | - | 3 | - | 2, 2 | 20.045, 13.695, 20.045, 13.695 |
| 6600 | Kodak Inkjet Photo Stickers (3.75x3) | 0, 1, 0 | 2 x 3 | - | 3 | - | 2.588, 3.35 | 8.401, 17.545, 8.401, 17.545 |
| 6700 | Avery C2241 | 0, 1, 0 | 2 x 6 | - | 3 | - | 2.08, 3.35 | 24.755, 35.87, 24.755, 35.87 |
| 6800 | Avery C2242 | 0, 1, 0 | 4 x 3 | - | 3 | - | 2.08, 9.7 | 22.215, 26.345, 22.215, 26.345 |
| 7200 | Avery C2353 | 0, 1, 0 | 1 x 2 | - | 3 | - | 9.7, 9.7 | 30.245, 30.245, 30.245, 30.245 |
| 7300 | Avery C2354 | 0, 1, 0 | 2 x 4 | - | 3 | - | 1.76, 5.42 | 20.845, 32.765, 20.845, 32.765 |
| 7500 | Avery C2410 | 0, 1, 0 | 1 x 3 | - | 3 | - | 40, 40 | 105.495, 28.995, 19.995, 28.995 |
| 7600 | Avery C2420 | 0, 1, 0 | 1 x 3 | - | 3 | - | 48, 48 | 14.495, 28.495, 14.495, 49.495 |
| 7700 | Avery C2651 | 0, 1, 0 | 5 x 13 | - | 3 | - | 4.54, 2 | 5.665, 11.89, 5.665, 11.89 |
| 7900 | A4 4-Page Banner | 0, 0, 0 | - | 4 x 1 | 2 | 10 | 5, 5 | 0, 0, 0, 0 |
| 8000 | A4 6-Page Growth Chart | 0, 0, 0 | - | 6 x 1 | 2 | 10 | 5, 5 | 0, 0, 0, 0 |
)TABLE";

// Turns one of the raw-string tables into rows of trimmed cells, top to bottom, so that a test can
// match row i with entry i of the program's array. The line `| 100 | "A2" | cm | ...` becomes
// cells "100", "\"A2\"", "cm" and so on, with the quotes kept for the caller to strip.
std::vector<std::vector<std::string>> Rows(const char* text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Each raw string starts with a line break right after its opening bracket, so the first
        // line read is empty. Kept, it would become a row without cells, shift each later row by
        // one and spoil the row counts.
        if (line.empty())
            continue;
        std::vector<std::string> cells;
        // Position 0 holds the row's opening bar; starting there would put an empty cell in front
        // and move each column by one.
        std::size_t at = 1;
        while (at < line.size()) {
            const std::size_t bar = line.find('|', at);
            // A cell counts only when a bar closes it, so text after the last bar would be
            // dropped. A row that ends in its bar leaves the loop by the length test instead.
            if (bar == std::string::npos)
                break;
            std::string cell = line.substr(at, bar - at);
            // A cell of blanks alone comes out empty: the first search finds nothing and erases
            // the whole text, then the second gives npos, which plus one wraps to 0.
            cell.erase(0, cell.find_first_not_of(' '));
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
            at = bar + 1;
        }
        rows.push_back(cells);
    }
    return rows;
}

// "8.5 x 11" or "42 x 59.4*": the two values as stored.
void Pair(const std::string& cell, double* a, double* b)
{
    // The separator is searched with its blanks. The cell must hold one, so callers deal with "-"
    // before they call.
    const std::size_t x = cell.find(" x ");
    // Takes its text by value because the star is cut off before the number is read.
    const auto value = [](std::string s) {
        const bool single = !s.empty() && s.back() == '*';
        if (single)
            s.pop_back();
        const double v = std::stod(s);
        // The tests compare these sizes exactly, so the rounding has to be repeated here. "59.4*"
        // gives 59.4000015..., the float nearest to 59.4 widened again, while "29.7" without a
        // star stays the double 29.7.
        return single ? double(float(v)) : v;
    };
    *a = value(cell.substr(0, x));
    *b = value(cell.substr(x + 3));
}

// Reads numbers parted by commas, such as "8.02, 27.07, 8.02, 27.07". The blank after a comma does
// no harm, as std::stod skips it, but an item that is no number throws, so "-" and words must be
// replaced before the call.
std::vector<double> List(const std::string& cell)
{
    std::vector<double> out;
    std::istringstream in(cell);
    std::string item;
    while (std::getline(in, item, ','))
        out.push_back(std::stod(item));
    return out;
}

}  // namespace

// Compares by position, not by id, so a row moved within the program's table fails even when its
// values are right. Sizes are compared with EXPECT_EQ and no tolerance, which makes the star in
// the written-out table significant.
TEST(PaperTablesTest, PaperRowsAreTheTableInOrder)
{
    const auto table = Rows(kPaperTable);
    std::size_t n = 0;
    const PaperRow* rows = PaperRows(&n);
    // Both counts are asserted before the loop because it indexes the two tables with the same i.
    // The fixed 77 also catches a row lost from the written-out copy or by the parsing.
    ASSERT_EQ(table.size(), 77u);
    ASSERT_EQ(n, table.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto& t = table[i];
        const PaperRow& r = rows[i];
        // Names the paper in each failure message, since the expectations below print only bare
        // values.
        SCOPED_TRACE(t[0] + " " + t[1]);
        EXPECT_EQ(r.id, std::stol(t[0]));
        // id NNNN "name" or "name"
        const std::size_t quote = t[1].find('"');
        // Takes what stands between the first and the last quote. In `id 18916 "US Letter"` these
        // are at 9 and 19, so 9 characters are taken from position 10.
        EXPECT_EQ(std::string(r.name), t[1].substr(quote + 1, t[1].rfind('"') - quote - 1));
        // The rfind with start 0 tests only whether the cell begins with "id ". The number is then
        // read from position 3 and std::stol stops at the blank before the name, giving 18916; a
        // cell that begins with its quote expects 0.
        EXPECT_EQ(r.nameId, t[1].rfind("id ", 0) == 0 ? std::stol(t[1].substr(3)) : 0);
        EXPECT_EQ(r.inch, t[2] == "inch");
        double w = 0, h = 0;
        Pair(t[3], &w, &h);
        EXPECT_EQ(r.paperWidth, w);
        EXPECT_EQ(r.paperHeight, h);
        Pair(t[4], &w, &h);
        EXPECT_EQ(r.printableWidth, w);
        EXPECT_EQ(r.printableHeight, h);
        EXPECT_EQ(r.canvasKind, std::stol(t[5]));
        // Base 16 lets std::stoul accept the 0x prefix, so "0x104F" reads as 4175.
        EXPECT_EQ(r.mask, std::stoul(t[6], nullptr, 16));
    }
    // The custom row has to close the table: PaperTableTest also takes it from the last position.
    EXPECT_EQ(rows[n - 1].id, 0);
    EXPECT_STREQ(rows[n - 1].name, "Custom");
}

// Checks the layout rows by position like the paper rows, then the ids without a row of their own.
// In the text "-" stands for a value the row does not set, and each column has its own stored form
// for that: 0 for grids and pages, -1 for the mode, kKeep for scale and spacing.
TEST(PaperTablesTest, LabelLayoutRowsAreTheTableInOrder)
{
    const auto table = Rows(kLabelTable);
    std::size_t n = 0;
    const PaperLayoutRow* rows = PaperLayoutRows(&n);
    ASSERT_EQ(table.size(), 54u);
    ASSERT_EQ(n, table.size());
    // NaN is unequal even to itself, so a plain == would fail where both sides hold it. Two NaNs
    // count as a match here, and a NaN against a number does not.
    const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
    for (std::size_t i = 0; i < n; ++i) {
        const auto& t = table[i];
        const PaperLayoutRow& r = rows[i];
        SCOPED_TRACE(t[0] + " " + t[1]);
        EXPECT_EQ(r.id, std::stol(t[0]));
        // Id 1800's third flag is left open: the sticker sheet takes the print offsets.
        const std::string flags = t[2].find("see") != std::string::npos ? t[2].substr(0, t[2].rfind(',')) + ", 1" : t[2];
        // For id 1800 the text is by now "1, 1, 1": the cell was cut at its last comma and given a
        // 1. List would throw on the words "see below".
        const std::vector<double> f = List(flags);
        ASSERT_EQ(f.size(), 3u);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(r.canvasFlags[k], f[std::size_t(k)]) << k;
        // These two take a grid first and the page counts after it. A cell "3 x 6" expects 3
        // columns and 6 rows, in the portrait sense; the test of the orientations below covers the
        // swap.
        double a = 0, b = 0;
        if (t[3] == "-")
            a = b = 0;
        else
            Pair(t[3], &a, &b);
        EXPECT_EQ(r.labelColumns, a);
        EXPECT_EQ(r.labelRows, b);
        // Both values are set again in either branch, so the label grid read just above cannot
        // leak into the page counts.
        if (t[4] == "-")
            a = b = 0;
        else
            Pair(t[4], &a, &b);
        EXPECT_EQ(r.pagesAcross, a);
        EXPECT_EQ(r.pagesDown, b);
        EXPECT_EQ(r.sizingMode, t[5] == "-" ? -1 : std::stoi(t[5]));
        // A scale of 0 is a real value, as in the rows for 3800 and 3900, so it must not be
        // mistaken for "-", which expects kKeep.
        EXPECT_TRUE(same(r.scale, t[6] == "-" ? PaperLayoutRow::kKeep : std::stod(t[6])));
        // One "-" stands for both directions, so it is spread to two kKeep values before the pair
        // is compared.
        const std::vector<double> spacing = t[7] == "-" ? std::vector<double>{PaperLayoutRow::kKeep, PaperLayoutRow::kKeep}
                                                         : List(t[7]);
        EXPECT_TRUE(same(r.hSpacing, spacing[0]));
        EXPECT_TRUE(same(r.vSpacing, spacing[1]));
        // Margins have no "-" form; each row writes out four numbers, zeros included.
        const std::vector<double> margins = List(t[8]);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(r.margins[k], margins[std::size_t(k)]) << k;
    }
    // Every other id, the offered ones included, gets the plain layout.
    for (int32_t id : {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200, 1300, 2100, 3500, 3600, 4600,
                       4900, 6400, 6900, 7000, 7100, 12345}) {
        // Compares addresses, not contents: an id without a row must yield the very default
        // object. The id 12345 is in neither table and shows that an unknown id gets the default
        // too.
        const PaperLayoutRow& r = FindPaperLayout(id);
        EXPECT_EQ(&r, &DefaultPaperLayout()) << id;
    }
    const PaperLayoutRow& d = DefaultPaperLayout();
    // Weighs the three flags 1, 2 and 4 to check them in one number. For flags of 0 or 1 a sum of
    // 3 is possible only with the first two on and the third off.
    EXPECT_EQ(d.canvasFlags[0] + d.canvasFlags[1] * 2 + d.canvasFlags[2] * 4, 3);
    EXPECT_EQ(d.sizingMode, 1);
    EXPECT_EQ(d.hSpacing, 5);
    EXPECT_EQ(d.vSpacing, 5);
}

TEST(PaperTablesTest, SheetSizesAndTurnedIds)
{
    const struct {
        int32_t id;
        double first, second;
        bool turned;
    } rows[] = {{100, 420, 594, false},   {1600, 297, 420, false},  {7900, 210, 297, false},
                {6300, 148.5, 210, false}, {4500, 215.9, 279.4, false}, {700, 215.9, 355.6, false},
                {1200, 104.775, 241.3, false}, {1800, 105, 148, false}, {4000, 100, 148, false},
                {6600, 215.9, 279.4, true}, {5350, 210, 297, true}, {7700, 210, 297, true}};
    for (const auto& r : rows) {
        double a = 0, b = 0;
        bool turned = false;
        // The id 4500 has no row in the paper table but does have a sheet, so this lookup cannot
        // be replaced by one in that table.
        ASSERT_TRUE(PaperSheetSize(r.id, &a, &b, &turned)) << r.id;
        EXPECT_EQ(a, r.first) << r.id;
        EXPECT_EQ(b, r.second) << r.id;
        EXPECT_EQ(turned, r.turned) << r.id;
    }
    double a = 0, b = 0;
    bool turned = false;
    // Id 0 is the custom paper, whose size comes from the page and not from a table. The other
    // three ids have no paper row either, and the lookup must say so by returning false.
    for (int32_t id : {0, 3200, 7800, 99})
        EXPECT_FALSE(PaperSheetSize(id, &a, &b, &turned)) << id;
}

namespace {

// A project whose print slots record what the paper id asks of the print layout and the printer.
class PaperLayoutTest : public ProjectWindowTest {
protected:
    // The base set-up comes first, then the slots are copied before two of them are replaced. With
    // the copy taken later, TearDown would put the recording lambdas back and leave them pointing
    // at a finished fixture.
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        saved_ = GetProjectPrintSlots();
        // Keeps the address of the row handed over, not a copy, so that tests can check it is the
        // table's own entry.
        GetProjectPrintSlots().applyPaperLayout = [this](TVarnekDoc*, const PaperLayoutRow& row) { layout_ = &row; };
        GetProjectPrintSlots().setPaperSize = [this](TVarnekDoc*, double w, double h) { paper_ = {w, h}; };
    }
    void TearDown() override
    {
        // The slots go back before the base class tears down. The lambdas of a test may hold
        // references to its local variables, which are gone by now, so no slot may still lead to
        // them when the project is taken down.
        GetProjectPrintSlots() = saved_;
        ProjectWindowTest::TearDown();
    }
    // Gives the page a paper id and size (millimetres), then applies both.
    void Page(TVarnekDoc* doc, int32_t id, float width, float height)
    {
        PageSettings& page = doc->GetModel()->Settings();
        page.SetPaperFormat(id);
        page.SetWidth(width, LengthUnit::Millimetre);
        page.SetHeight(height, LengthUnit::Millimetre);
        // Clears both records so that a value left by an earlier call cannot pass for a new one.
        // Afterwards a null row or a size of {0, 0} means that the slot reported nothing.
        layout_ = nullptr;
        paper_ = {0, 0};
        // Setting the id and size above is not enough for these tests; the two calls carry them on
        // to the canvas, the print layout and the printer's paper.
        doc->ApplyPaperLayout();
        doc->ApplyPaperSize();
    }
    ProjectPrintSlots saved_;
    const PaperLayoutRow* layout_ = nullptr;
    std::pair<double, double> paper_;
};

}  // namespace

// Runs the same document through several papers and checks three results of each: the canvas's
// grids and flags, the row given to the print layout and the size given to the printer.
TEST_F(PaperLayoutTest, LabelGridsPostersAndPrinterPaperFollowTheOrientation)
{
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    PageCanvas* canvas = doc->GetModel()->Settings().Canvas();
    ASSERT_NE(canvas, nullptr);
    // Grids are listed as expected after the turn. The layout row of 5500 says 5 x 13, which holds
    // for the page 19.16 wide and 36.09 high; with the sides swapped it becomes 13 x 5. In the
    // same way the 4 x 1 pages of 7900 become 1 x 4 on a page 1188 wide. On 5500 the sheet lies
    // across the page: a landscape page gets 210 x 297, a portrait one 297 x 210.
    const struct {
        int32_t id;
        float width, height;
        int columns, rows, across, down;
        double paperW, paperH;
        bool flags[3];
    } rows[] = {
        {5500, 36.09f, 19.16f, 13, 5, 0, 0, 210, 297, {0, 1, 0}},   // landscape label page on a turned sheet
        {5500, 19.16f, 36.09f, 5, 13, 0, 0, 297, 210, {0, 1, 0}},   // portrait
        {300, 178.5f, 269.1f, 0, 0, 0, 0, 210, 297, {1, 1, 0}},     // A4 portrait
        {0, 300, 200, 0, 0, 0, 0, 200, 300, {1, 1, 0}},             // custom: the shorter side first
        {3800, 215.9f, 1117.6f, 0, 0, 4, 1, 215.9, 279.4, {0, 0, 0}},
        {7900, 1188, 210, 0, 0, 1, 4, 297, 210, {0, 0, 0}},
        {1800, 27, 20, 0, 0, 0, 0, 148, 105, {1, 1, 1}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        // Puts in counts that no row expects. A paper without labels or pages must write zeros
        // over them, so a grid left from the former paper shows up as a 9.
        canvas->SetLabelGrid(9, 9);
        canvas->SetTileGrid(9, 9);
        Page(doc, r.id, r.width, r.height);
        EXPECT_EQ(canvas->LabelColumns(), r.columns);
        EXPECT_EQ(canvas->LabelRows(), r.rows);
        EXPECT_EQ(canvas->TileColumns(), r.across);
        EXPECT_EQ(canvas->TileRows(), r.down);
        // The three getters follow the order of canvasFlags in the layout row. A4 and the custom
        // paper have no row of their own, so they show the default's on, on, off.
        EXPECT_EQ(canvas->EqualMargins(), r.flags[0]);
        EXPECT_EQ(canvas->FoldGaps(), r.flags[1]);
        EXPECT_EQ(canvas->UsePrintOffsets(), r.flags[2]);
        // Asserted first because a null here means the slot was never called, which is a different
        // failure from a wrong row.
        ASSERT_NE(layout_, nullptr);
        EXPECT_EQ(layout_, &FindPaperLayout(r.id));
        EXPECT_DOUBLE_EQ(paper_.first, r.paperW);
        EXPECT_DOUBLE_EQ(paper_.second, r.paperH);
    }
    // An id without a size leaves the printer's paper alone; applying marks nothing modified.
    Page(doc, 3200, 100, 100);
    // The pair is still the {0, 0} written by Page before it applied anything, so no size reached
    // the printer.
    EXPECT_EQ(paper_, (std::pair<double, double>{0, 0}));
    EXPECT_FALSE(doc->IsModified());
}

// Print Preview and Print start from the project window's menu: each begins with one copy; the
// preview opens only with a printer.
TEST_F(PaperLayoutTest, PrintAndPreviewStartFromTheMenu)
{
    // The slots below write to this one log, so comparing it checks both which steps ran and their
    // order.
    std::vector<std::string> calls;
    bool printer = true;
    ProjectPrintSlots& print = GetProjectPrintSlots();
    // Captures the flag by reference, so turning printer to false later changes the answer without
    // installing the slot again.
    print.ensurePrinter = [&](TVarnekDoc*) {
        calls.push_back("printer");
        return printer;
    };
    print.setCopies = [&](TVarnekDoc*, int16_t copies) { calls.push_back("copies " + std::to_string(copies)); };
    print.openPreview = [&](TVarnekDoc* doc) {
        calls.push_back("preview " + doc->GetTitle());
        return true;
    };
    // Returns 0 with nothing changed, after which the expected log goes on to "print". The setup
    // flag is logged because the same slot serves two dialogs and Print must ask for the one
    // without it.
    print.runDialog = [&](TVarnekDoc*, bool setup, bool* changed) {
        calls.push_back(setup ? "setup" : "print dialog");
        *changed = false;
        return 0;
    };
    print.print = [&](TVarnekDoc*) -> int16_t {
        calls.push_back("print");
        return 0;
    };
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(Enabled(doc, 180));
    Choose(doc, 180);
    // The printer is asked for before the copies are set, and the preview opens last.
    EXPECT_EQ(calls, (std::vector<std::string>{"printer", "copies 1", "preview " + doc->GetTitle()}));
    calls.clear();
    Choose(doc, 32008);
    EXPECT_EQ(calls, (std::vector<std::string>{"printer", "copies 1", "print dialog", "print"}));
    calls.clear();
    printer = false;
    Choose(doc, 180);
    // Without a printer the command ends at once: neither the copies nor the preview may follow.
    EXPECT_EQ(calls, (std::vector<std::string>{"printer"}));
    // Without the preview's service the item is not offered.
    print.openPreview = nullptr;
    xvt_test::MouseMove(Native(doc), 5, 5);
    doc->GetProjectWindow()->UpdateMenus(doc->GetProjectWindow()->GetMenuBar());
    EXPECT_FALSE(Enabled(doc, 180));
}

// A set-up to a label sheet applies its layout; undo applies the former paper's again.
TEST_F(PaperLayoutTest, ProjectSetupAppliesThePaperLayoutBothWays)
{
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    PageSettings& page = doc->GetModel()->Settings();
    // The undo checks below rest on this start: 300 has no label row, so going back to it must
    // bring the default layout and an empty grid.
    ASSERT_EQ(page.PaperFormat(), 300);
    // As Set Up Canvas makes it for the label sheet chosen in the dialog.
    new ProjectSetupAction(doc, 1.916, 3.609, LengthUnit::Centimetre, 13, std::make_unique<PageCanvas>(), 5500);
    // The action is left to the document by the bare new, and its results are looked at only after
    // the queued messages have been processed.
    app_->ProcessQueuedMessages();
    // Makes sure that the set-up is what the undo item would take back before that item is chosen.
    ASSERT_EQ(MenuText(Title(doc, 32026)), "Undo Project Setup");
    // The page is 1.916 wide and 3.609 high, so portrait, and the row's 5 x 13 applies unswapped.
    // The canvas is asked for through the page each time because the action was given a PageCanvas
    // of its own, so a pointer kept from before could be out of date.
    EXPECT_EQ(page.Canvas()->LabelColumns(), 5);
    EXPECT_EQ(page.Canvas()->LabelRows(), 13);
    EXPECT_EQ(layout_, &FindPaperLayout(5500));
    EXPECT_EQ(paper_, (std::pair<double, double>{297, 210}));  // turned: a portrait label page
    Choose(doc, 32026);
    EXPECT_EQ(page.PaperFormat(), 300);
    EXPECT_EQ(page.Canvas()->LabelColumns(), 0);
    // The record is not cleared between the steps, so finding the default here in place of the row
    // of 5500 shows that undo applied a layout itself.
    EXPECT_EQ(layout_, &DefaultPaperLayout());
    EXPECT_EQ(paper_, (std::pair<double, double>{210, 297}));
    // Redo must bring the label grid back too, not just the paper id.
    Choose(doc, 172);
    EXPECT_EQ(page.Canvas()->LabelRows(), 13);
}
