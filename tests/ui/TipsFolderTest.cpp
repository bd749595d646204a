/*
 * Exercises looking up a bitmap by name in the tips folder, whose path is kept in the machine
 * preferences. Each test gets its own temporary settings folder, stores a path or leaves it unset,
 * and then calls the lookup. Reading the preference back shows whether the lookup rewrote it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/ProgramFolder.h"
#include "foundation/NFSName.h"
#include "foundation/Preferences.h"
#include "ui/TipsFolder.h"
#include "win/WinFiles.h"
#include "win/WinRegistry.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"
#include "TestBmp.h"

namespace {


struct TipsFolderTest : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        xvt_test::EnsureApp();
        dir = program_folder::MakeSettingsFolder("/tmp/tipsXXXXXX");
        ASSERT_FALSE(dir.empty());
        program_folder::PlaceProgram(dir);
    }
    void TearDown() override
    {
        // The command line, name cache and registry folders outlive the fixture, so they are reset
        // here to keep this test's paths out of the next one.
        WinSetCommandLine(nullptr);
        ResetNameDataCache();
        WinRegSetFolders("", "");
        system(("rm -rf '" + dir + "'").c_str());
    }
    static void SetStored(const std::string& path)
    {
        PrefKeyRef paths;
        GetPrefSection(paths, "Paths", kPrefMachine);
        // A fatal assertion only returns from this helper; the calling test carries on.
        ASSERT_TRUE(paths);
        paths->WriteString(String("TipsFolder"), String(path.c_str()));
    }
    static std::string Stored()
    {
        PrefKeyRef paths;
        GetPrefSection(paths, "Paths", kPrefMachine);
        String s;
        paths->ReadString(String("TipsFolder"), s, String(""));
        return s.CStr();
    }
    static std::string PathOf(const NFSName& n)
    {
        MBString p;
        n->GetNativePath(p);
        return p.CStr();
    }
};

TEST_F(TipsFolderTest, BitmapsByNameFromTheStoredFolder)
{
    const std::string tips = dir + "/tips";
    mkdir(tips.c_str(), 0755);
    // The sizes tell the files apart: 12 by 5 proves that the bare name was opened, while 3 by 3
    // would mean the .bmp file was taken.
    test_bmp::WriteBmp(tips + "/aaaa", 12, 5);
    std::ofstream(tips + "/junk") << "not a bitmap";
    test_bmp::WriteBmp(tips + "/aaaa.bmp", 3, 3);
    SetStored(tips);

    XVT_IMAGE im = LoadTipsFolderBitmap(String("aaaa"));
    ASSERT_NE(im, nullptr);
    short w = 0, h = 0;
    xvt_image_get_dimensions(im, &w, &h);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 5);
    // The mask drops the top byte, leaving the 24 colour bits to compare.
    EXPECT_EQ(xvt_image_get_pixel(im, 0, 0) & 0xFFFFFFu, 0xFF0000u);
    xvt_image_destroy(im);

    // In turn: no such file, a file that is not a bitmap, and an empty name.
    const char* missing[] = {"abaa", "junk", ""};
    for (const char* name : missing)
        EXPECT_EQ(LoadTipsFolderBitmap(String(name)), nullptr) << name;
}

TEST_F(TipsFolderTest, NoFolderMeansNoBitmap)
{
    EXPECT_EQ(LoadTipsFolderBitmap(String("aaaa")), nullptr);  // nothing stored
    SetStored(dir + "/gone");
    EXPECT_EQ(LoadTipsFolderBitmap(String("aaaa")), nullptr);
    EXPECT_EQ(Stored(), dir + "/gone");  // a missing folder is not written back
}

TEST_F(TipsFolderTest, FolderBesideTheProgramWinsAndIsRemembered)
{
    const std::string beside = dir + "/app/TipsFolder";
    mkdir(beside.c_str(), 0755);
    // Both folders hold the same name, so the width, 4 or 9, shows which one was read.
    test_bmp::WriteBmp(beside + "/dspl", 4, 4);
    const std::string other = dir + "/other";
    mkdir(other.c_str(), 0755);
    test_bmp::WriteBmp(other + "/dspl", 9, 9);
    SetStored(other);

    NFSName folder = GetTipsFolder();
    ASSERT_FALSE(folder.IsNull());
    EXPECT_EQ(PathOf(folder), beside);
    // Finding the folder replaced the stored path, which was the other folder until then.
    EXPECT_EQ(Stored(), beside);
    XVT_IMAGE im = LoadTipsFolderBitmap(String("dspl"));
    ASSERT_NE(im, nullptr);
    short w = 0, h = 0;
    xvt_image_get_dimensions(im, &w, &h);
    EXPECT_EQ(w, 4);
    xvt_image_destroy(im);
}

}  // namespace
