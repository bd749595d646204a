// Display names of file-type codes from the string table.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/FileType.h"

namespace {

// Packs four characters with the first in the top byte, so "BMP " becomes 0x424D5020. The uint8_t
// casts keep a negative char from spreading its sign into the higher bytes.
uint32_t Code(const char* t) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}

// The text is copied into a std::string before s goes out of scope.
std::string Name(uint32_t code) {
  String s;
  return FileTypeDisplayName(s, code).CStr();
}

TEST(FileTypeDisplayNameTest, EveryNamedCode) {
  const std::vector<std::pair<const char*, const char*>> table = {
      {"????", "All files"}, {"TEMP", "Temporary"}, {"APPL", "Executable"}, {"TEXT", "Text"},
      {"VOX2", "TY Project"}, {"TYSP", "TY Separation Table"}, {"TYCR", "TY Conv. Table"},
      {"TYVM", "TY Virtual Memory"}, {"TYBF", "TY Build"}, {"TYAL", "TY Album"}, {"TYIC", "TY Image Cache"},
      {"BMP ", "BMP"}, {"FPix", "FlashPix"}, {"TARN", "TARN"}, {"TARC", "Compressed TARN"}, {"GIFf", "GIF"},
      {"JPEG", "JPEG"}, {"PICT", "PICT"}, {"TIFF", "TIFF"}, {"ILBM", "ILBM"}, {"PCDI", "Photo CD"},
      {"TPIC", "Targa"}, {"MLVI", "E-mail Attach.-View (JPEG, 72 dpi)"},
      {"MLPI", "E-mail Attach.-Print (JPEG, 300 dpi)"}, {"PNGf", "PNG"}, {"PCXf", "PCX"}, {"DCXf", "DCX"},
      {"CMPf", "CMP"}, {"WMFf", "WMF"}, {"EPSf", "EPS (Grayscale)"}, {"MACf", "MAC"}, {"RASf", "RAS"},
      {"IMGf", "IMG"}, {"MSPf", "MSP"}, {"WPGf", "WPG"}, {"PSDf", "PSD"}, {"FAXf", "Fax (CCITT Group 4)"},
      {"ICOf", "ICO"}, {"CURf", "CUR"}, {"JIFf", "JIF"}, {"RLEf", "RLE"}, {"JPG2", "JPEG"}, {"DLLf", "Dll"},
  };
  // Catches a row lost or added by mistake, which the loop alone would not notice.
  ASSERT_EQ(table.size(), 43u);
  for (const auto& [code, text] : table) {
    SCOPED_TRACE(code);
    EXPECT_EQ(Name(Code(code)), text);
    // The two lookups have to agree for each code in the table.
    EXPECT_EQ(std::string(FileTypeName(Code(code)).CStr()), text);
  }
}

TEST(FileTypeDisplayNameTest, OtherCodesAreUnknown) {
  // All four bytes must match exactly: "JPEg" differs from "JPEG" only in case, and "BMP_" from
  // "BMP " only in its last character.
  for (const char* code : {"jpeg", "JPEg", "BMP_", "BMPf", "8BAM", "PCDH", "QQQQ"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(Name(Code(code)), "Unknown type");
  }
  EXPECT_EQ(Name(0), "Unknown type");
}

}  // namespace
