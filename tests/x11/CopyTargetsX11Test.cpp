// A photo copied in a project window of the program itself on a real X server: what the X clipboard
// offers other programs (and other copies of the program) for it.
#include <cstring>
#include <sstream>

#include "ole/ole.h"
#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

class CopyTargetsX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({{"card.jpg", "orange"}}); }
    // The photo of the pictures folder opened as a project by File > Open; task is the task window.
    void OpenAsProject(const std::string& name, std::string& task)
    {
        task = Start();
        ASSERT_FALSE(task.empty()) << "the task window did not appear";
        Xdotool("key ctrl+o");
        TypeIntoDialog("^Open$", name);
        ASSERT_TRUE(WaitForColour(task, 255, 165, 0)) << "no project of the photo";
        ASSERT_TRUE(Focus(task));
    }
    // The orange card opened as a project, then Select All and Copy by their keys.
    void CopyThePhotosProject()
    {
        std::string task;
        ASSERT_NO_FATAL_FAILURE(OpenAsProject("card.jpg", task));
        Xdotool("key ctrl+a");
        Xdotool("key ctrl+c");
    }
};

}  // namespace

// Select All and Copy by their keys: the clipboard names the program's own format "Scenograph 1.0"
// beside the picture of the copy.
TEST_F(CopyTargetsX11Test, ACopyOffersTheOwnFormatAndItsPicture)
{
    ASSERT_NO_FATAL_FAILURE(CopyThePhotosProject());
    // The program serves its clipboard while the test asks for the list of its targets.
    const std::string targets = WaitOutput(
        "timeout 20 xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -i 'x-tessaly-format'");
    EXPECT_NE(targets.find("name=Scenograph%201.0"), std::string::npos) << targets;
    EXPECT_EQ(targets.find("Tessaly%20Project%20Objects"), std::string::npos) << targets;
    const std::string picture =
        WaitOutput("timeout 20 xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -x 'image/png'");
    EXPECT_EQ(picture, "image/png");
    // The own format is a block of 20 bytes.
    EXPECT_EQ(WaitOutput("timeout 20 xclip -o -selection clipboard -t 'application/x-tessaly-format;name=Scenograph%201.0' "
                         "2>/dev/null | wc -c"),
              "20");
}

// A copy offers another program the object to embed ("Embed Source"): a compound file of the
// program's class whose "\1CompObj" stream names the format and user type "Scenograph 1.0", with
// an empty "VOXA DATA" stream. Read as another program reads it, from the X clipboard.
TEST_F(CopyTargetsX11Test, ACopyOffersTheObjectToEmbedAsACompoundFile)
{
    ASSERT_NO_FATAL_FAILURE(CopyThePhotosProject());
    const std::string file = (dir_ / "embed.bin").string();
    const std::string size = WaitOutput("timeout 20 xclip -o -selection clipboard -t "
                                        "'application/x-tessaly-format;name=Embed%20Source' > '" + file +
                                        "' 2>/dev/null && test -s '" + file + "' && stat -c %s '" + file + "'");
    ASSERT_FALSE(size.empty()) << "no \"Embed Source\" on the clipboard";
    const std::u16string path(file.begin(), file.end());
    IStorage* storage = nullptr;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage), S_OK)
        << "not a compound file (" << size << " bytes)";
    CLSID clsid{};
    EXPECT_EQ(ReadClassStg(storage, &clsid), S_OK);
    constexpr CLSID kProgram{0xCCB59A60, 0x413C, 0x11CF, {0x9B, 0x16, 0x00, 0x00, 0x92, 0x90, 0x5A, 0x43}};
    EXPECT_EQ(std::memcmp(&clsid, &kProgram, sizeof clsid), 0);
    const auto read = [&](const char16_t* name, std::string* out) {
        IStream* stream = nullptr;
        if (storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream) != S_OK)
            return false;
        char buffer[4096];
        ULONG n = 0;
        while (stream->Read(buffer, sizeof buffer, &n) == S_OK && n > 0)
            out->append(buffer, n);
        stream->Release();
        return true;
    };
    std::string data, compObj;
    EXPECT_TRUE(read(u"VOXA DATA", &data)) << "no \"VOXA DATA\" stream";
    EXPECT_TRUE(data.empty());
    ASSERT_TRUE(read(u"\1CompObj", &compObj)) << "no \"\\1CompObj\" stream";
    // Header (28 bytes: byte order, version, class), then the user type and the format, each a
    // length with its terminator and the text.
    const std::string named = std::string("\x0f\0\0\0Scenograph 1.0", 18) + '\0';
    ASSERT_GE(compObj.size(), 28 + 2 * named.size());
    EXPECT_EQ(compObj.substr(28, named.size()), named) << "user type";
    EXPECT_EQ(compObj.substr(28 + named.size(), named.size()), named) << "clipboard format";
    storage->Release();
}

// The picture of a copy is drawn at the window's zoom: the photo of 160 x 120 pixels copied at 25 %
// is a picture of 40 x 30.
TEST_F(CopyTargetsX11Test, ThePictureOfACopyIsDrawnAtTheWindowsZoom)
{
    std::string task;
    ASSERT_NO_FATAL_FAILURE(OpenAsProject("card.jpg", task));
    // View > Zoom > 25 %.
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem({"alt+v", "Down Right", "Return"}));
    ASSERT_TRUE(WaitRest()) << "the program never came to rest after the zoom";
    Xdotool("key ctrl+a");
    Xdotool("key ctrl+c");
    std::istringstream size(WaitOutput("timeout 20 xclip -o -selection clipboard -t image/png 2>/dev/null | "
                                       "gm identify -format '%w %h' png:- 2>/dev/null"));
    int width = 0, height = 0;
    size >> width >> height;
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 30);
}

// A photo of 600 x 400 pixels copied at 100 % and at 50 % gives a picture of its whole pixels at
// that zoom: 600 x 400 and 300 x 200.
TEST_F(CopyTargetsX11Test, ThePictureOfACopyHasTheWholePixelsOfThePhotoAtTheZoom)
{
    const std::string wide = (dir_ / "photos" / "wide.jpg").string();
    ASSERT_EQ(std::system(("gm convert -size 600x400 xc:orange '" + wide + "'").c_str()), 0);
    std::string task;
    ASSERT_NO_FATAL_FAILURE(OpenAsProject("wide.jpg", task));
    struct Case {
        const char* zoom;  // the keys that choose the zoom in View > Zoom
        int width, height;
    };
    // The copies differ in size: each answer is waited for until the clipboard holds a new picture.
    std::string before;
    for (const Case& c : {Case{"Down Down Down Return", 600, 400}, Case{"Down Return", 300, 200}}) {
        ASSERT_TRUE(Focus(task));
        ASSERT_NO_FATAL_FAILURE(ChooseMenuItem({"alt+v", "Down Right", c.zoom}));
        ASSERT_TRUE(WaitRest()) << "the program never came to rest after the zoom";
        Xdotool("key ctrl+a");
        Xdotool("key ctrl+c");
        const std::string answer = WaitFirst([&] {
            std::string out = Output("timeout 20 xclip -o -selection clipboard -t image/png 2>/dev/null | "
                                     "gm identify -format '%w %h' png:- 2>/dev/null");
            while (!out.empty() && out.back() == '\n')
                out.pop_back();
            return out == before ? std::string() : out;
        });
        ASSERT_FALSE(answer.empty()) << "no new picture on the clipboard after the copy at " << c.zoom;
        before = answer;
        std::istringstream size(answer);
        int width = 0, height = 0;
        size >> width >> height;
        EXPECT_EQ(width, c.width) << c.zoom;
        EXPECT_EQ(height, c.height) << c.zoom;
    }
}
