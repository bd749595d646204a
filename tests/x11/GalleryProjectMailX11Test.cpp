// A project of the Gallery sent by e-mail from the Gallery's Internet menu, in the program itself on
// a real X server: a project whose page was never given a size goes as a copy of the paper of the
// project's printer.
#include <sys/stat.h>

#include <fstream>

#include "document/model/ProjectModel.h"
#include "foundation/ChunkStream.h"
#include "graphics/canvas/CanvasKinds.h"
#include "x11/ProgramX11.h"
#include "xvt/xvt_test.h"

namespace {

using namespace programx11;

class GalleryProjectMailX11Test : public ProgramX11Test {
protected:
    void SetUp() override
    {
        SetUpPhotos({});
        if (IsSkipped() || HasFatalFailure())
            return;
        const fs::path bin = dir_ / "bin";
        fs::create_directories(bin);
        std::ofstream((bin / "xdg-email").string())
            << "#!/bin/sh\necho \"$@\" >> '" << (dir_ / "asked").string() << "'\nexit 0\n";
        ::chmod((bin / "xdg-email").c_str(), 0755);
    }
    // The copies made for the mail.
    std::vector<fs::path> JpegCopies() const
    {
        std::vector<fs::path> found;
        if (fs::exists(dir_ / "cache"))
            for (const auto& e : fs::recursive_directory_iterator(dir_ / "cache"))
                if (e.path().extension() == ".jpg")
                    found.push_back(e.path());
        return found;
    }
};

}  // namespace

TEST_F(GalleryProjectMailX11Test, AProjectWithoutAPageSizeGoesOnThePrintersPaper)
{
    {
        // A portrait page with no width and height, as an older project may have it (the model's
        // print layout asks the printing system, which needs the toolkit).
        xvt_test::EnsureApp();
        ProjectModel model;
        model.Settings().SetCanvas(CreatePageCanvas(kCanvasPortrait, false), kCanvasPortrait);
        model.RebuildContentChain();
        const std::string path = (dir_ / "photos" / "unsized.tyi").string();
        ChunkStream s(FicNom(NFSName(path.c_str()), FileTypePtr::ConstructFromCode(TypeCode("VOX2"))),
                      BinaryStream::kCreate);
        ASSERT_EQ(model.Write(s), 0);
    }
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    OrganiseNewAlbum("Pages", "\"unsized.tyi\"");
    if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
    {
        Snap(wid, std::string(out) + "/gallery-project-mail.png");
        const std::string box = WaitMessageBox(wid, 10);
        if (!box.empty())
            Snap(box, std::string(out) + "/gallery-project-mail-box.png");
    }
    Xdotool("key ctrl+a");
    ChooseMenuItem({"alt+i", "s"});
    std::string asked;
    for (int i = 0; i < 600 && asked.empty(); ++i) {
        std::ifstream in((dir_ / "asked").string());
        std::getline(in, asked);
        if (asked.empty())
            Sleep(100);
    }
    ASSERT_FALSE(asked.empty()) << "nothing went to the mail program";
    const std::vector<fs::path> copies = JpegCopies();
    ASSERT_EQ(copies.size(), 1u);
    int width = 0, height = 0;
    std::istringstream(Output("gm identify -format '%w %h' '" + copies[0].string() + "'")) >> width >> height;
    // A4 or Letter, whichever the printer has, upright in the 400-pixel square of the letter copy.
    ASSERT_GT(height, 0) << asked;
    EXPECT_EQ(height, 400);
    EXPECT_GE(double(width) / height, 0.70) << width << " x " << height;
    EXPECT_LE(double(width) / height, 0.78) << width << " x " << height;
}
