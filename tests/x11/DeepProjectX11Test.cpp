// A project file whose groups nest deeper than the reader follows, opened with File > Open and put
// into a new project with File > Insert on a real X server: each time a message says the file is
// damaged and nothing comes of the file, where the file used to open as an empty page (and
// insert nothing) without a word.
#include "document/model/ProjectModel.h"
#include "foundation/ChunkStream.h"
#include "graphics/canvas/CanvasKinds.h"
#include "graphics/objects/GraphicObject.h"
#include "x11/ProgramX11.h"
#include "xvt/xvt_test.h"

namespace {

using namespace programx11;

class DeepProjectX11Test : public ProgramX11Test {
protected:
    void SetUp() override
    {
        SetUpPhotos({});
        if (IsSkipped())
            return;
        xvt_test::EnsureApp();
        ProjectModel model;
        model.Settings().SetCanvas(CreatePageCanvas(kCanvasPortrait, false), kCanvasPortrait);
        model.RebuildContentChain();
        GraphicObjectRef outer = model.GetObjectStorage();
        for (int i = 0; i < 1000; ++i) {
            GraphicObjectRef group(3);
            outer->AddChild(group);
            outer = group;
        }
        ASSERT_NO_FATAL_FAILURE(Write(model, "deep.tyi"));
        // The same page with one group, which opens.
        ProjectModel flat;
        flat.Settings().SetCanvas(CreatePageCanvas(kCanvasPortrait, false), kCanvasPortrait);
        flat.RebuildContentChain();
        flat.GetObjectStorage()->AddChild(GraphicObjectRef(3));
        ASSERT_NO_FATAL_FAILURE(Write(flat, "flat.tyi"));
    }
    void Write(ProjectModel& model, const char* name)
    {
        const std::string path = (dir_ / "photos" / name).string();
        ChunkStream s(FicNom(NFSName(path.c_str()), FileTypePtr::ConstructFromCode(TypeCode("VOX2"))),
                      BinaryStream::kCreate);
        ASSERT_EQ(model.Write(s), 0);
    }
    // Pixels of an active window's title bar in the strip right of the docked Gallery.
    static int ActiveTitlePixels(const std::string& png)
    {
        const QImage image = Shot(png);
        int n = 0;
        for (int y = 20; y < 70 && y < image.height(); ++y)
            for (int x = 200; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                n += std::abs(qRed(p) - 49) < 12 && std::abs(qGreen(p) - 143) < 12 && std::abs(qBlue(p) - 202) < 12;
            }
        return n;
    }
    // Answers the message the file brings and lets the program come to rest.
    void AnswerDamaged(const std::string& task, const char* step)
    {
        const std::string box = (dir_ / (std::string(step) + "-message.png")).string();
        EXPECT_TRUE(AnswerMessage(task, box)) << "no message after " << step;
        ASSERT_TRUE(WaitRest()) << "the program works on after the message";
    }
    // The message answered, the window shows what it showed before.
    void ExpectRefused(const std::string& task, const std::string& before, const char* step)
    {
        ASSERT_NO_FATAL_FAILURE(AnswerDamaged(task, step));
        const std::string after = (dir_ / (std::string(step) + ".png")).string();
        Snap(task, after);
        EXPECT_EQ(Shot(before), Shot(after)) << step << " changed the window: " << before << " " << after;
    }
};

}  // namespace

TEST_F(DeepProjectX11Test, AProjectNestedPastTheReadersDepthIsReportedDamagedOnInsertAndOpen)
{
    const std::string task = Start();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    // A new project, then the file inserted into it.
    ASSERT_NO_FATAL_FAILURE(NewProjectByKeys());
    const std::string page = (dir_ / "new-project.png").string();
    Snap(task, page);
    Xdotool("key ctrl+i");
    TypeIntoDialog("^Insert$", "deep.tyi");
    ASSERT_NO_FATAL_FAILURE(ExpectRefused(task, page, "insert"));

    // Opened, it brings no project of its own to the front: no active title bar right of the
    // Gallery, as a project that opens has (the page's own project as it was is checked last).
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "deep.tyi");
    ASSERT_NO_FATAL_FAILURE(AnswerDamaged(task, "open"));
    const std::string open = (dir_ / "open.png").string();
    Snap(task, open);
    EXPECT_LT(ActiveTitlePixels(open), 100) << "a project came to the front: " << open;
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "flat.tyi");
    const std::string flat = (dir_ / "flat.png").string();
    EXPECT_TRUE(SnapUntil(task, flat, [](const std::string& f) { return ActiveTitlePixels(f) > 1000; }))
        << "the sound project did not come to the front: " << flat;
}
