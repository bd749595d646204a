// The program's modules found beside the running program: the build folder's modules load and give
// their entry points, a missing module or entry answers null (every time, without a crash).
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "win/ProgramModules.h"

namespace {

TEST(ProgramModulesTest, TheBuildFoldersModulesLoadAndMissingOnesAnswerNull)
{
    const std::vector<std::string> folders = programmodule::Folders();
    ASSERT_EQ(folders.size(), 3u);
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string exe = self;
    const std::string here = exe.substr(0, exe.rfind('/'));
    const std::string up = here.substr(0, here.rfind('/'));
    EXPECT_EQ(folders[0], up + "/lib/tessaly");
    EXPECT_EQ(folders[1], here + "/modules");
    EXPECT_EQ(folders[2], up + "/modules");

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

}  // namespace
