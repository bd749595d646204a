// The application font's face and size in the user's preferences: defaults written back for
// missing or mistyped values, stored values read, and what is written read back.
#include <gtest/gtest.h>

#include <string>

#include "foundation/Preferences.h"
#include "support/ProgramFolder.h"
#include "ui/ApplicationFont.h"
#include "win/WinRegistry.h"
#include "xvt/xvt_test.h"

namespace {

// The font description and the settings are shared by the whole program, so both are reset before
// and after each test.
struct ApplicationFontTest : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        xvt_test::EnsureApp();
        Fresh();
    }
    void TearDown() override
    {
        ApplicationFont() = FontDescription();
        WinRegReset();
        program_folder::Remove(dir);
    }
    // New, empty settings and the description's defaults.
    void Fresh()
    {
        // The folder name is empty only on the first call. Later calls, one per case in the table
        // test, remove the folder they replace.
        if (!dir.empty())
            program_folder::Remove(dir);
        dir = program_folder::MakeSettingsFolder("/tmp/applfontXXXXXX");
        ASSERT_FALSE(dir.empty());
        WinRegReset();
        ApplicationFont() = FontDescription();
    }
    // Looked up anew on each call, so it never refers to settings that Fresh has since replaced.
    static PrefKeyRef Section()
    {
        PrefKeyRef s;
        GetPrefSection(s, "ApplFont", kPrefUser);
        return s;
    }
    static std::string Face()
    {
        // The fallback is a face no test expects, so a missing value cannot pass for a default
        // written back. Size does the same with -1.
        String s;
        Section()->ReadString(String("FontName"), s, String("?"));
        return s.CStr();
    }
    static int32_t Size()
    {
        int32_t n = -1;
        Section()->ReadLong(String("FontSize"), n, -1);
        return n;
    }
};

TEST_F(ApplicationFontTest, ReadingGivesStoredValuesOrDefaultsWrittenBack)
{
    struct Case {
        const char* name;
        void (*store)(PrefKey*);
        std::string face;
        int32_t size;
    } cases[] = {
        {"missing", [](PrefKey*) {}, "Courier New", 12},
        {"stored",
         [](PrefKey* k) {
             k->WriteString(String("FontName"), String("Arial"));
             k->WriteLong(String("FontSize"), 36);
         },
         "Arial", 36},
        {"mistyped",
         [](PrefKey* k) {
             // Each value is stored with the other's type, so neither can be read as what it
             // should be and both defaults replace them.
             k->WriteLong(String("FontName"), 5);
             k->WriteString(String("FontSize"), String("big"));
         },
         "Courier New", 12},
    };
    for (const auto& c : cases) {
        Fresh();
        // The temporary reference lives until the end of this statement, which keeps the raw
        // pointer valid during the call.
        c.store(Section().Get());
        ReadApplicationFontPreferences();
        EXPECT_STREQ(ApplicationFont().face.CStr(), c.face.c_str()) << c.name;
        EXPECT_EQ(ApplicationFont().size, c.size) << c.name;
        // Read from the settings, not from the description: this is what shows that defaults were
        // written back.
        EXPECT_EQ(Face(), c.face) << c.name;
        EXPECT_EQ(Size(), c.size) << c.name;
    }
}

TEST_F(ApplicationFontTest, WrittenFaceAndSizeAreReadBackAndNothingElseChanges)
{
    ApplicationFont().SetFace(MBString("Times New Roman"));
    ApplicationFont().SetSize(18);
    ApplicationFont().SetSwitch(0, 1);
    WriteApplicationFontPreferences();
    EXPECT_EQ(Face(), "Times New Roman");
    EXPECT_EQ(Size(), 18);

    // Without this reset the values set above would still be in memory and reading would prove
    // nothing. The switch is not stored, so it stays at 0 afterwards.
    ApplicationFont() = FontDescription();
    ReadApplicationFontPreferences();
    EXPECT_STREQ(ApplicationFont().face.CStr(), "Times New Roman");
    EXPECT_EQ(ApplicationFont().size, 18);
    EXPECT_EQ(ApplicationFont().switches[0], 0);
}

}  // namespace
