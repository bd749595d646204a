/*
 * Sets a layout's soft shift, then checks it twice: as the raw number in the preferences and as
 * the layout reads it back for either orientation. The fixture keeps the registry in the test's
 * temporary folder, so stored offsets do not reach the user's own settings.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/Preferences.h"
#include "foundation/StreamFixture.h"
#include "print/PrintLayout.h"
#include "win/WinRegistry.h"

namespace {

class SoftShiftTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    WinRegSetFolders(dir + "/config", dir + "/system");
  }
  // The registry must let go of the folder before the base class cleans up.
  void TearDown() override {
    WinRegSetFolders("", "");
    TempDirTest::TearDown();
  }
  // Reads past the layout, straight from the printer's own section; -1 stands for a value that is
  // not there.
  static int32_t Stored(const char* printer, const char* value) {
    PrefKeyRef print, specific, key, shift;
    GetPrefSection(print, "Print", kPrefUser);
    print->GetChild(specific, String("Printer Specific"));
    specific->GetChild(key, String(printer));
    key->GetChild(shift, String("Soft Shift"));
    int32_t v = -1;
    shift->ReadLong(String(value), v, -1);
    return v;
  }
};

TEST_F(SoftShiftTest, OffsetsArePerPrinterAndFollowTheOrientation) {
  // The key is what follows the last backslash; when that is empty, as for a bare name or a
  // trailing backslash, it is "Default".
  struct Name {
    const char* device;
    const char* key;
  } names[] = {{"\\\\office\\laser", "laser"}, {"", "Default"}, {"Plain", "Plain"}, {"a\\", "Default"}};
  for (const Name& n : names) EXPECT_EQ(TPrintLayout::SoftShiftKey(n.device), n.key) << n.device;

  TPrintLayout layout{TPrintLayout::Empty{}};
  layout.SetNames("Driver", "\\\\office\\laser", "CUPS");
  EXPECT_DOUBLE_EQ(layout.GetSoftShiftX(false), 0);  // nothing stored yet
  layout.SetSoftShiftX(1.5);
  // -2.2500004 times 100000 is -225000.04, stored as -225000.
  layout.SetSoftShiftY(-2.2500004);  // rounded to the nearest hundred-thousandth
  EXPECT_EQ(Stored("laser", "Offset X"), 150000);
  EXPECT_EQ(Stored("laser", "Offset Y"), -225000);
  EXPECT_DOUBLE_EQ(layout.GetSoftShiftX(false), 1.5);
  EXPECT_DOUBLE_EQ(layout.GetSoftShiftX(true), -2.25);  // no orientation: not upright, traded
  EXPECT_DOUBLE_EQ(layout.GetSoftShiftY(true), 1.5);

  std::vector<uint8_t> dm(devmode::kStandardSize, 0);
  // Only low bytes are written; the zero fill supplies the high ones.
  dm[devmode::kSize] = uint8_t(devmode::kStandardSize);
  dm[devmode::kFields] = uint8_t(devmode::DM_ORIENTATION);
  dm[devmode::kOrientation] = uint8_t(devmode::DMORIENT_PORTRAIT);
  ASSERT_TRUE(layout.SetDevmode(dm));
  EXPECT_DOUBLE_EQ(layout.GetSoftShiftX(true), 1.5);  // upright: as stored
  EXPECT_DOUBLE_EQ(layout.GetSoftShiftY(true), -2.25);

  // Without names this layout reads another key, so the offsets stored for "laser" must not show
  // up.
  TPrintLayout other{TPrintLayout::Empty{}};
  EXPECT_DOUBLE_EQ(other.GetSoftShiftX(false), 0);  // "Default" has nothing
}

}  // namespace
