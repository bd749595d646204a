// The program's modules on a real X server: a program installed in <prefix>/bin finds its modules
// in <prefix>/lib/tessaly, and a program without them starts and says why a photo cannot be read.
#include <fcntl.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

class ModulesX11Test : public ProgramX11Test {
protected:
    // The program (and, when withModules, its modules) laid out as installed in <dir>/prefix; a
    // hard link where the file system allows it, else a copy.
    void Install(bool withModules)
    {
        const fs::path program = TESSALY_PROGRAM;
        const fs::path prefix = dir_ / "prefix";
        fs::create_directories(prefix / "bin");
        Place(program, prefix / "bin" / "tessaly");
        if (withModules) {
            fs::create_directories(prefix / "lib" / "tessaly");
            for (const auto& e : fs::directory_iterator(program.parent_path() / "modules"))
                Place(e.path(), prefix / "lib" / "tessaly" / e.path().filename());
        }
        program_ = (prefix / "bin" / "tessaly").string();
    }
    static void Place(const fs::path& from, const fs::path& to)
    {
        std::error_code ec;
        fs::create_hard_link(from, to, ec);
        if (ec)
            fs::copy_file(from, to);
    }

    // Starts the program with its error output in the file "stderr" of the test's folder; answers
    // its task window.
    std::string StartLogged(const std::vector<std::string>& arguments)
    {
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = ::open((dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 2);
            EnterProgramEnvironment();
            Exec(arguments);
        }
        return WaitFirst([&] { return ProgramWindowList("^Tessaly", true); });
    }
    std::string ErrorOutput() const
    {
        std::ifstream in(dir_ / "stderr");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    int ProgramWindows() const
    {
        const std::string out = ProgramWindowList("^Tessaly", true);
        return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
    }
    bool Running() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }
};

}  // namespace

TEST_F(ModulesX11Test, AnInstalledProgramReadsAPhotoWithTheModulesBesideItsLibraries)
{
    SetUpPhotos({{"green.png", "lime"}});
    ASSERT_FALSE(dir_.empty());
    Install(true);
    const std::string wid = StartLogged({"-N", (dir_ / "photos" / "green.png").string()});
    ASSERT_FALSE(wid.empty()) << "the task window did not appear\n" << ErrorOutput();
    EXPECT_TRUE(WaitForColour(wid, 0, 255, 0)) << ErrorOutput();
    EXPECT_EQ(ErrorOutput().find("is not installed"), std::string::npos) << ErrorOutput();
}

TEST_F(ModulesX11Test, WithoutTheRasterModuleAPhotoIsRefusedWithAMessageAndTheProgramGoesOn)
{
    SetUpPhotos({{"green.png", "lime"}});
    ASSERT_FALSE(dir_.empty());
    Install(false);
    const std::string wid = StartLogged({"-N", (dir_ / "photos" / "green.png").string()});
    ASSERT_FALSE(wid.empty()) << "the task window did not appear\n" << ErrorOutput();
    // The photo is asked of the missing module, then the message shows beside the task window.
    const auto said = [this] { return ErrorOutput().find("raster.so is not installed") != std::string::npos; };
    for (int i = 0; i < kPatienceSeconds * 10 && !said(); ++i)
        Sleep(100);
    EXPECT_TRUE(said()) << ErrorOutput();
    for (int i = 0; i < 300 && ProgramWindows() < 2; ++i)
        Sleep(100);
    EXPECT_GE(ProgramWindows(), 2) << "no message\n" << ErrorOutput();
    EXPECT_TRUE(Running()) << ErrorOutput();
}
