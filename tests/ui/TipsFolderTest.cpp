#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/NFSName.h"
#include "foundation/Preferences.h"
#include "ui/TipsFolder.h"
#include "win/WinFiles.h"
#include "win/WinRegistry.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// A 24-bit bottom-up BMP filled with one colour.
void WriteBmp(const std::string& path, int w, int h)
{
    const uint32_t row = static_cast<uint32_t>((w * 3 + 3) & ~3);
    std::vector<uint8_t> b{'B', 'M'};
    Put32(b, 54 + row * h);
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(w));
    Put32(b, static_cast<uint32_t>(h));
    Put16(b, 1);
    Put16(b, 24);
    for (int i = 0; i < 6; ++i)
        Put32(b, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            b.push_back(0x00);
            b.push_back(0x00);
            b.push_back(0xFF);
        }
        b.resize(b.size() + (row - w * 3), 0);
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
}

struct TipsFolderTest : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        xvt_test::EnsureApp();
        char tmpl[] = "/tmp/tipsXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        WinRegSetFolders(dir + "/config", dir + "/system");
        mkdir((dir + "/app").c_str(), 0755);
        std::ofstream(dir + "/app/tessaly") << "";
        WinSetCommandLine(("\"" + dir + "/app/tessaly\"").c_str());
        ResetNameDataCache();
    }
    void TearDown() override
    {
        WinSetCommandLine(nullptr);
        ResetNameDataCache();
        WinRegSetFolders("", "");
        system(("rm -rf '" + dir + "'").c_str());
    }
    static void SetStored(const std::string& path)
    {
        PrefKeyRef paths;
        GetPrefSection(paths, "Paths", kPrefMachine);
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
    WriteBmp(tips + "/aaaa", 12, 5);
    std::ofstream(tips + "/junk") << "not a bitmap";
    WriteBmp(tips + "/aaaa.bmp", 3, 3);
    SetStored(tips);

    XVT_IMAGE im = LoadTipsFolderBitmap(String("aaaa"));
    ASSERT_NE(im, nullptr);
    short w = 0, h = 0;
    xvt_image_get_dimensions(im, &w, &h);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(xvt_image_get_pixel(im, 0, 0) & 0xFFFFFFu, 0xFF0000u);
    xvt_image_destroy(im);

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
    WriteBmp(beside + "/dspl", 4, 4);
    const std::string other = dir + "/other";
    mkdir(other.c_str(), 0755);
    WriteBmp(other + "/dspl", 9, 9);
    SetStored(other);

    NFSName folder = GetTipsFolder();
    ASSERT_FALSE(folder.IsNull());
    EXPECT_EQ(PathOf(folder), beside);
    EXPECT_EQ(Stored(), beside);
    XVT_IMAGE im = LoadTipsFolderBitmap(String("dspl"));
    ASSERT_NE(im, nullptr);
    short w = 0, h = 0;
    xvt_image_get_dimensions(im, &w, &h);
    EXPECT_EQ(w, 4);
    xvt_image_destroy(im);
}

}  // namespace
