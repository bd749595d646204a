/*
 * Runs the JPEG naming and the numbered cache files against real files in a throwaway cache home.
 * CacheFolderPath makes the private folder, so tests that plant files there call it before
 * anything else, then open a cache file and look at which name it got. A handle owns its file on
 * disk: when the last one goes, the file goes too, which is why several tests open inside a block
 * and check after it.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "CacheHome.h"
#include "graphics/render/CacheFiles.h"

namespace {

// Uses lstat, so a symbolic link counts as present by itself, whatever its target. Directories
// count too.
bool IsFile(const std::string& p)
{
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

// The three bytes let a later size check show that old content was dropped.
void Touch(const std::string& p) { std::ofstream(p) << "old"; }

class CacheFilesTest : public ::testing::Test {
protected:
    static std::string NameOf(const TempCacheFileRef& f)
    {
        MBString path;
        f->Name()->GetNativePath(path);
        std::string s = path.CStr();
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is
        // returned.
        return s.substr(s.rfind('/') + 1);
    }

    // Must stay the first member: dir refers into it and folder is built from it, and members are
    // initialised in declaration order.
    ScopedCacheHome home;
    const std::string& dir = home.dir;
    std::string folder = home.dir + "/cache/Tessaly/";
};

}  // namespace

TEST_F(CacheFilesTest, JpegNamesTakeTheSmallestFreeNumber)
{
    struct Case {
        std::vector<std::string> present;
        std::string expected;
    };
    // A gap is filled before the numbers go on, a different extension or letter case does not take
    // a number, and ten taken names lead on to two digits.
    const Case cases[] = {
        {{}, "Card0.jpg"},
        {{"Card0.jpg", "Card1.jpg"}, "Card2.jpg"},
        {{"Card0.jpg", "Card2.jpg"}, "Card1.jpg"},
        {{"Card0.jpeg", "card0.jpg"}, "Card0.jpg"},
        {{"Card0.jpg", "Card1.jpg", "Card2.jpg", "Card3.jpg", "Card4.jpg", "Card5.jpg", "Card6.jpg", "Card7.jpg",
          "Card8.jpg", "Card9.jpg"},
         "Card10.jpg"},
    };
    int i = 0;
    for (const Case& c : cases) {
        // Each case gets its own folder, so names from earlier cases cannot take a number.
        const std::string d = dir + "/jpeg" + std::to_string(i++);
        mkdir(d.c_str(), 0700);
        for (const std::string& f : c.present)
            Touch(d + "/" + f);
        EXPECT_STREQ(MakeUniqueJpegName(String(d.c_str()), String("Card")).CStr(), c.expected.c_str());
    }
}

TEST_F(CacheFilesTest, ANewCacheFileIsNumberedFromOneInThePrivateFolderAndGoesWithItsHandle)
{
    std::string path;
    {
        // Starts non-zero so that the 0 below proves the call stored its result.
        int32_t error = -1;
        TempCacheFileRef f = OpenTempCacheFile(String("TSFO"), &error);
        ASSERT_TRUE(f);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(NameOf(f), "TSFO1");
        path = folder + "TSFO1";
        EXPECT_TRUE(IsFile(path));
        struct stat st;
        ASSERT_EQ(stat((dir + "/cache/Tessaly").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u);

        // One already in use by the program is not taken again.
        TempCacheFileRef second = OpenTempCacheFile(String("TSFO"));
        ASSERT_TRUE(second);
        EXPECT_EQ(NameOf(second), "TSFO2");

        uint32_t n = 5;
        EXPECT_EQ(f->SeekTo(100), 0);
        EXPECT_EQ(f->WriteData("abcde", n), 0);
        EXPECT_EQ(f->SeekTo(100), 0);
        // Six zeroed bytes for five read: the last one ends the string for the comparison.
        char back[6] = {};
        n = 5;
        EXPECT_EQ(f->ReadData(back, n), 0);
        EXPECT_STREQ(back, "abcde");
    }
    EXPECT_FALSE(IsFile(path)) << "the file is removed when its last handle goes";
    EXPECT_FALSE(IsFile(folder + "TSFO2"));
}

TEST_F(CacheFilesTest, LeftoversAreReusedOrRemovedButOnlyTheProgramsOwn)
{
    ASSERT_FALSE(CacheFolderPath().empty());
    // A name is the program's own when the prefix is followed by digits alone, so TSFO7 and TSFO3
    // qualify while TSFOnotes and TSFO12a do not.
    for (const char* name : {"TSFO7", "TSFO3", "TSFOnotes", "TSFO12a", "Other4"})
        Touch(folder + name);
    const std::string outside = dir + "/TSFO9";
    Touch(outside);
    // TSFO5 has a fitting name but is a link, so it must be neither reused nor removed.
    ASSERT_EQ(symlink(outside.c_str(), (folder + "TSFO5").c_str()), 0);

    TempCacheFileRef f = OpenTempCacheFile(String("TSFO"));
    ASSERT_TRUE(f);
    // Of the two leftovers the lower number is taken, although TSFO7 was made first.
    EXPECT_EQ(NameOf(f), "TSFO3");
    EXPECT_FALSE(IsFile(folder + "TSFO7")) << "a second leftover is removed";
    for (const char* kept : {"TSFOnotes", "TSFO12a", "Other4", "TSFO5"})
        EXPECT_TRUE(IsFile(folder + kept)) << kept;
    EXPECT_TRUE(IsFile(outside)) << "a link's target is never opened or removed";
}

// A name in the cache folder that leads to a file outside it (a hard link or a symbolic link
// planted at the next cache file's name) is never written through: the outside file keeps its
// bytes, and the cache takes a name of its own.
TEST_F(CacheFilesTest, ALinkPlantedAtTheNextNameIsNeverWrittenThrough)
{
    ASSERT_FALSE(CacheFolderPath().empty());
    const std::string outside = dir + "/precious.txt";
    for (const bool hard : {true, false}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        // Written afresh on each pass; the temporary stream closes at the end of the statement, so
        // the bytes are on file before the link is made.
        std::ofstream(outside) << "precious";
        chmod(outside.c_str(), 0644);
        const std::string planted = folder + "TSFO1";
        ASSERT_EQ(hard ? link(outside.c_str(), planted.c_str()) : symlink(outside.c_str(), planted.c_str()), 0);
        {
            TempCacheFileRef f = OpenTempCacheFile(String("TSFO"));
            ASSERT_TRUE(f);
            EXPECT_NE(NameOf(f), "TSFO1");
            uint32_t n = 5;
            EXPECT_EQ(f->SeekTo(0), 0);
            EXPECT_EQ(f->WriteData("tiles", n), 0);
            // Flushed while the handle is open, so a write that went through the link would show
            // in the outside file below.
            EXPECT_EQ(f->Flush(), 0);
        }
        std::ifstream in(outside);
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(kept, "precious");
        struct stat st;
        ASSERT_EQ(stat(outside.c_str(), &st), 0);
        // Taking over a leftover sets its mode to 0600, so an unchanged 0644 shows the outside
        // file was not taken over either.
        EXPECT_EQ(st.st_mode & 0777, 0644u);
        EXPECT_TRUE(IsFile(planted)) << "a name that is not the cache's own is left alone";
        // Frees the name for the second pass, where symlink would otherwise fail because it
        // exists.
        unlink(planted.c_str());
    }
}

// A leftover of an earlier run that someone made readable to others is taken back private.
TEST_F(CacheFilesTest, ALeftoverTakenIsMadePrivate)
{
    ASSERT_FALSE(CacheFolderPath().empty());
    Touch(folder + "TSFO4");
    ASSERT_EQ(chmod((folder + "TSFO4").c_str(), 0644), 0);
    TempCacheFileRef f = OpenTempCacheFile(String("TSFO"));
    ASSERT_TRUE(f);
    // A leftover goes before a new number: TSFO1 is free, yet TSFO4 is used.
    EXPECT_EQ(NameOf(f), "TSFO4");
    struct stat st;
    ASSERT_EQ(stat((folder + "TSFO4").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0) << "a leftover's old bytes are dropped";
}

TEST_F(CacheFilesTest, AFileAnotherCopyHoldsIsLeftAlone)
{
    ASSERT_FALSE(CacheFolderPath().empty());
    Touch(folder + "TSFO1");
    const int held = open((folder + "TSFO1").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    // A flock lock belongs to the open file description, so it conflicts with a second open even
    // within this one process.
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

    TempCacheFileRef f = OpenTempCacheFile(String("TSFO"));
    ASSERT_TRUE(f);
    EXPECT_EQ(NameOf(f), "TSFO2");
    // Dropping the handle removes its own file, TSFO2; the held TSFO1 must survive that.
    f = TempCacheFileRef();
    EXPECT_TRUE(IsFile(folder + "TSFO1"));
    close(held);
}

TEST_F(CacheFilesTest, TheNumberedSearchGivesUpInsteadOfHanging)
{
    ASSERT_FALSE(CacheFolderPath().empty());
    // Names that exist but can never be opened as cache files.
    for (int n = 1; n <= kTempCacheNameTries; ++n)
        ASSERT_EQ(mkdir((folder + "TSFO" + std::to_string(n)).c_str(), 0700), 0);
    // Starts at 0 here, so a non-zero value proves the failure was reported.
    int32_t error = 0;
    EXPECT_FALSE(OpenTempCacheFile(String("TSFO"), &error));
    EXPECT_NE(error, 0);
}

TEST_F(CacheFilesTest, AFolderThatIsNotTheUsersOwnIsRefused)
{
    const std::string elsewhere = dir + "/elsewhere";
    mkdir(elsewhere.c_str(), 0777);
    // Has to come before the first CacheFolderPath call, which would make a real folder at this
    // name and cause symlink to fail.
    ASSERT_EQ(symlink(elsewhere.c_str(), (dir + "/cache/Tessaly").c_str()), 0);
    EXPECT_EQ(CacheFolderPath(), "");
    EXPECT_FALSE(OpenTempCacheFile(String("TSFO")));

    // The fixture's ScopedCacheHome puts this variable back, but HOME is outside its care and is
    // restored by hand below.
    unsetenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    // Copied because the setenv below may invalidate the pointer from getenv.
    const std::string oldHome = home ? home : "";
    const std::string fakeHome = dir + "/home";
    mkdir(fakeHome.c_str(), 0700);
    setenv("HOME", fakeHome.c_str(), 1);
    // EXPECT rather than ASSERT: a failure must not return before HOME is restored.
    EXPECT_EQ(CacheFolderPath(), fakeHome + "/.cache/Tessaly/") << "the fallback folder";
    if (home)
        setenv("HOME", oldHome.c_str(), 1);
    else
        unsetenv("HOME");
}
