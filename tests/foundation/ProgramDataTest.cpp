// The files that come with the program are found beside it (its build folder), in its install
// prefix's share folder, then in the system's data folders, in that order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/ProgramData.h"

namespace fs = std::filesystem;

namespace {

// Sets XDG_DATA_DIRS for one scope and puts the earlier state back on destruction. `had` tells a
// variable that was set but empty from one that was not set at all, so the later tests see the
// same environment as before.
struct DataDirs {
    std::string saved;
    bool had = false;
    explicit DataDirs(const char* value)
    {
        if (const char* v = std::getenv("XDG_DATA_DIRS")) {
            // Copied at once, since the text getenv points to may change with the setenv below.
            saved = v;
            had = true;
        }
        if (value)
            setenv("XDG_DATA_DIRS", value, 1);
        else
            unsetenv("XDG_DATA_DIRS");
    }
    ~DataDirs()
    {
        if (had)
            setenv("XDG_DATA_DIRS", saved.c_str(), 1);
        else
            unsetenv("XDG_DATA_DIRS");
    }
};

}  // namespace

TEST(ProgramData, TheProgramsFolderThenItsPrefixThenTheDataFolders)
{
    {
        // Of the four entries, the relative one and the empty one are dropped, and /usr/share/
        // must not gain a second slash.
        DataDirs dirs("/opt/a/share:relative/share::/usr/share/");
        EXPECT_EQ(ProgramDataFolders("/usr/local/bin"),
                  (std::vector<std::string>{"/usr/local/bin/", "/usr/local/bin/../share/tessaly/",
                                            "/opt/a/share/tessaly/", "/usr/share/tessaly/"}));
    }
    // Null unsets the variable, so the two standard folders are expected in its place.
    DataDirs unset(nullptr);
    EXPECT_EQ(ProgramDataFolders("/build/"),
              (std::vector<std::string>{"/build/", "/build/../share/tessaly/", "/usr/local/share/tessaly/",
                                        "/usr/share/tessaly/"}));
}

TEST(ProgramData, AnInstalledPageIsFoundInTheDataFolders)
{
    char pattern[] = "/tmp/tessaly-data-XXXXXX";
    // mkdtemp writes the final name into its argument, so the pattern must be a writable array.
    const fs::path root = mkdtemp(pattern);
    // This folder exists but lacks the page, so the search has to go on to the second one.
    fs::create_directories(root / "first/tessaly");
    fs::create_directories(root / "second/tessaly/help");
    std::ofstream(root / "second/tessaly/help/contents.html") << "<h1>Help</h1>\n";
    {
        DataDirs dirs(((root / "first").string() + ":" + (root / "second").string()).c_str());
        EXPECT_EQ(ProgramDataPath("help/contents.html"), (root / "second/tessaly/help/contents.html").string());
        // A file nowhere is named beside the program.
        const std::string missing = ProgramDataPath("help/none.html");
        EXPECT_EQ(fs::path(missing).filename(), "none.html");
        EXPECT_FALSE(fs::exists(missing));
    }
    fs::remove_all(root);
}
