// The folders the program makes for its own files go at a clean exit when they are left empty;
// a cache folder that holds data stays.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/PrivateTemp.h"

namespace fs = std::filesystem;

namespace {

struct Case {
    const char* name;
    bool runtimeDir;    // XDG_RUNTIME_DIR set (else the folder goes under ~/.cache)
    bool cacheHasData;  // a cache file of an earlier run lies in ~/.cache/Tessaly
    bool namedCache;    // XDG_CACHE_HOME names a folder that does not exist yet
};

// Runs a child that uses its temporary folder and exits normally.
void RunChild(const fs::path& root, const Case& c)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (c.runtimeDir)
            setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        if (c.namedCache)
            setenv("XDG_CACHE_HOME", (root / "xdgcache").c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
        setenv("HOME", (root / "home").c_str(), 1);
        NFSName file;
        const bool made = MakePrivateTempFile("scratch", file);
        std::exit(made ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "no temporary file";
}

}  // namespace

TEST(ProgramFolders, EmptyFoldersGoAtExitCachesWithDataStay)
{
    const Case cases[] = {
        {"runtime folder", true, false, false},
        {"cache folder made here", false, false, false},
        {"cache with data", false, true, false},
        {"named cache folder made here", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char pattern[] = "/tmp/tessaly-folders-XXXXXX";
        const fs::path root = mkdtemp(pattern);
        fs::create_directory(root / "run");
        fs::permissions(root / "run", fs::perms::owner_all);
        fs::create_directory(root / "home");
        if (c.cacheHasData) {
            fs::create_directories(root / "home/.cache/Tessaly");
            fs::permissions(root / "home/.cache/Tessaly", fs::perms::owner_all);
            std::ofstream(root / "home/.cache/Tessaly/cache0.jpg") << "data";
        }
        RunChild(root, c);
        EXPECT_FALSE(fs::exists(root / "run/Tessaly"));
        EXPECT_FALSE(fs::exists(root / "xdgcache")) << "the named cache folder was made by the program";
        EXPECT_EQ(fs::exists(root / "home/.cache/Tessaly"), c.cacheHasData);
        EXPECT_EQ(fs::exists(root / "home/.cache"), c.cacheHasData) << "~/.cache was made by the program";
        if (c.cacheHasData) {
            EXPECT_TRUE(fs::exists(root / "home/.cache/Tessaly/cache0.jpg"));
        }
        fs::remove_all(root);
    }
}
