// The program's modules found beside the running program: the build folder's modules load and give
// their entry points, a missing module or entry answers null (every time, without a crash).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "win/ProgramModules.h"

namespace {

TEST(ProgramModulesTest, TheBuildFoldersModulesLoadAndMissingOnesAnswerNull)
{
    // A test program lies one folder below its build folder.
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string exe = self;
    const std::string here = exe.substr(0, exe.rfind('/'));
    const std::string up = here.substr(0, here.rfind('/'));
    EXPECT_EQ(programmodule::Folders(), std::vector<std::string>{up + "/modules"});

    const struct {
        const char* name;
        const char* entry;
    } modules[] = {{"raster", "tessaly_raster_calls"}, {"sane", "tessaly_sane_calls"}, {"web", "tessaly_curl_calls"}};
    for (const auto& m : modules) {
        SCOPED_TRACE(m.name);
        void* entry = programmodule::Entry(m.name, m.entry);
        EXPECT_NE(entry, nullptr);
        EXPECT_EQ(programmodule::Entry(m.name, m.entry), entry);
        EXPECT_EQ(programmodule::Entry(m.name, "no_such_entry"), nullptr);
    }
    EXPECT_EQ(programmodule::Entry("no-such-module", "tessaly_raster_calls"), nullptr);
    EXPECT_EQ(programmodule::Entry("no-such-module", "tessaly_raster_calls"), nullptr);
}

// A program in a build folder looks only in that build's modules, an installed one only in its
// prefix's: a "lib/tessaly" planted above a build folder, or a "modules" beside an installed
// program, is never looked in.
TEST(ProgramModulesTest, EachProgramLooksInItsOwnModulesFolderOnly)
{
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/modules-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path root = tmpl;
    for (const fs::path& p : {root / "build" / "tests", root / "build" / "modules", root / "lib" / "tessaly",
                              root / "prefix" / "bin" / "modules", root / "prefix" / "lib" / "tessaly"})
        fs::create_directories(p);
    std::ofstream(root / "build" / "CMakeCache.txt") << "# a build folder\n";
    const struct {
        fs::path exe;
        fs::path only;
    } cases[] = {{root / "build", root / "build" / "modules"},
                 {root / "build" / "tests", root / "build" / "modules"},
                 {root / "prefix" / "bin", root / "prefix" / "lib" / "tessaly"}};
    for (const auto& c : cases)
        EXPECT_EQ(programmodule::FoldersFor(c.exe.string()), std::vector<std::string>{c.only.string()}) << c.exe;
    fs::remove_all(root);
}

}  // namespace
