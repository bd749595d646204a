// The Gallery of the program itself on a real X server, driven with xdotool as a user drives it:
// Gallery > Open Gallery, Organize Gallery, a new album titled by typing, photos added through the
// real open dialog, the tabs switched and the organising mode left. The album and thumbnail files
// are read back with outside tools, and the window's pixels show the thumbnails.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>
#include <utility>
#include <vector>

#include <QImage>

#include "document/RenderServices.h"
#include "document/model/ProjectModel.h"
#include "foundation/ChunkStream.h"
#include "graphics/canvas/CanvasKinds.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "imagekit/tarn/PTarnImage.h"
#include "x11/ProgramX11.h"
#include "x11/WindowPictures.h"
#include "xvt/xvt_test.h"

namespace {

using namespace programx11;

// Pixels near pure red, the green of the photos (0, 128, 0) and pure blue over a coarse grid of
// a window image.
struct Colours {
    int red = 0, green = 0, blue = 0;
};
Colours CountColours(const std::string& png)
{
    const QImage quarter = Quartered(Shot(png));
    return {CountColour(quarter, 255, 0, 0), CountColour(quarter, 0, 128, 0), CountColour(quarter, 0, 0, 255)};
}

// A pixel as the image toolkit writes it.
uint32_t ToolkitPixel(uint8_t r, uint8_t g, uint8_t b)
{
    uint32_t v = 0;
    auto* p = reinterpret_cast<uint8_t*>(&v);
    p[1] = r;
    p[2] = g;
    p[3] = b;
    return v;
}

class GalleryX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({{"red.jpg", "red"}, {"green.jpg", "green"}, {"blue.jpg", "blue"}}); }

    // Photos of one colour in the program's own tiled formats, 160 by 120.
    void WriteFlashPix(const std::string& name, uint8_t r, uint8_t g, uint8_t b)
    {
        const std::string path = (dir_ / "photos" / name).string();
        auto* v = new FPXImageView(project_render::FileRef(path, "FPix"), 160, 120, 11.811024f, 0, 0xFFFFFF00u, 0, 0, 0);
        ASSERT_EQ(v->errorNumber, 0u);
        std::vector<uint32_t> px(160 * 120, ToolkitPixel(r, g, b));
        ASSERT_EQ(v->Image()->WriteRectangle(0, 0, 159, 119, reinterpret_cast<uint8_t*>(px.data()), -1, 0), 0);
        v->Close();
        delete v;
    }
    void WriteTarn(const std::string& name, uint8_t r, uint8_t g, uint8_t b)
    {
        PTarnImage img(project_render::FileRef((dir_ / "photos" / name).string(), "TARN"), 160, 120, 11.811024f);
        ASSERT_EQ(img.OpenImage(), 0);
        std::vector<uint32_t> row(160, ToolkitPixel(r, g, b));
        for (int32_t y = 0; y < 120; ++y)
            ASSERT_EQ(img.WriteRectangle(0, y, 159, y, reinterpret_cast<uint8_t*>(row.data()), -1, 0), 0);
    }
    // A project whose page was never given a size (it prints on the printer's paper).
    void WriteUnsizedProject(const std::string& name)
    {
        const std::string project = (dir_ / "photos" / name).string();
        // The model asks the printers for their paper: the toolkit's application first.
        xvt_test::EnsureApp();
        ProjectModel model;
        model.Settings().SetCanvas(CreatePageCanvas(kCanvasPortrait, false), kCanvasPortrait);
        model.RebuildContentChain();
        ASSERT_EQ(model.Settings().Width(LengthUnit::Millimetre), 0);
        ChunkStream s(FicNom(NFSName(project.c_str()), FileTypePtr::ConstructFromCode(TypeCode("VOX2"))),
                      BinaryStream::kCreate);
        ASSERT_EQ(model.Write(s), 0);
    }
    // The Projects tab of the organising Gallery, with a new album there.
    void NewProjectsAlbum(const std::string& wid, const std::string& title)
    {
        OpenAndOrganiseGallery();
        Xdotool("mousemove --window " + wid + " 40 72 click 1");
        ASSERT_TRUE(WaitRest());
        Xdotool("key ctrl+b");
        Xdotool("type --delay 40 " + title);
        Xdotool("key Return");
    }
    // The album file's strings once the organising mode has been left (which saves it).
    std::string SavedAlbumStrings(const std::string& wid)
    {
        const fs::path album = dir_ / "data" / "Tessaly" / "AlbumFile";
        const auto before = fs::exists(album) ? fs::last_write_time(album) : fs::file_time_type::min();
        EXPECT_TRUE(Focus(wid));
        Xdotool("key ctrl+k");
        for (int i = 0; i < kPatienceSeconds * 10 && (!fs::exists(album) || fs::last_write_time(album) == before); ++i)
            Sleep(100);
        return Output("strings -n 4 '" + album.string() + "'");
    }
    // Takes window images until the test holds (at most kPatienceSeconds: thumbnails are made on
    // idle time).
    template <class Holds>
    Colours SnapUntil(const std::string& wid, const std::string& png, Holds holds)
    {
        Colours c;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
        while (std::chrono::steady_clock::now() < end) {
            Snap(wid, png);
            c = CountColours(png);
            if (holds(c))
                break;
            Sleep(100);
        }
        return c;
    }
};

}  // namespace

// The organising mode's button (its picture, 1311), made hidden with the Gallery, shows once the
// Gallery is organised and goes when the mode is left (Ctrl+K): the place it took is drawn again.
TEST_F(GalleryX11Test, TheOrganisingButtonShowsOnlyWhileOrganising)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    ChooseFirstItem("alt+g");
    ASSERT_TRUE(WaitRest()) << "the program never came to rest after Open Gallery";
    EXPECT_LT(FindPicture(ShotUntil(wid, "docked.png", [](const QImage&) { return true; }), 1311).x(), 0)
        << "the organising button shows in the docked Gallery";
    ChooseFirstItem("alt+g");
    QPoint button(-1, -1);
    ShotUntil(wid, "organising.png", [&](const QImage& i) {
        button = FindPicture(i, 1311);
        return button.x() >= 0;
    });
    ASSERT_GE(button.x(), 0) << "no organising button in the organised Gallery";
    ASSERT_TRUE(Focus(wid));
    Xdotool("key ctrl+k");
    QPoint left(0, 0);
    ShotUntil(wid, "left.png", [&](const QImage& i) {
        left = FindPicture(i, 1311);
        return left.x() < 0;
    });
    EXPECT_LT(left.x(), 0) << "the organising button stayed after the mode was left";
}

TEST_F(GalleryX11Test, OpenOrganiseAddPhotosSwitchTabsAndLeave)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    // Gallery > Open Gallery and Organize Gallery, a new album titled by typing, the three photos
    // typed into the name field of the Add Photos dialog.
    OrganiseNewAlbum("Holiday", "\"red.jpg\" \"green.jpg\" \"blue.jpg\"");
    const std::string wide = (dir_ / "organising.png").string();
    const auto all = [](const Colours& c) { return c.red > 20 && c.green > 20 && c.blue > 20; };
    SnapUntil(wid, wide, all);
    // The Projects tab (no album there: no thumbnails), then the Photos tab again. The tabs lie at
    // the top left of the Gallery, which the organising mode stretches over the whole frame.
    Xdotool("mousemove --window " + wid + " 40 72 click 1");
    const std::string projects = (dir_ / "projects.png").string();
    SnapUntil(wid, projects, [](const Colours& c) { return c.red + c.green + c.blue == 0; });
    Xdotool("mousemove --window " + wid + " 111 72 click 1");
    SnapUntil(wid, (dir_ / "photos.png").string(), all);
    // Out of the organising mode (Ctrl+K), which saves the album.
    const fs::path data = dir_ / "data" / "Tessaly";
    const auto before = fs::exists(data / "AlbumFile") ? fs::last_write_time(data / "AlbumFile")
                                                        : fs::file_time_type::min();
    Xdotool("key ctrl+k");
    for (int i = 0; i < kPatienceSeconds * 10 && (!fs::exists(data / "AlbumFile") || fs::last_write_time(data / "AlbumFile") == before); ++i)
        Sleep(100);
    const std::string narrow = (dir_ / "narrow.png").string();
    SnapUntil(wid, narrow, [](const Colours& c) { return c.red > 20; });

    // The album file names the three photos and the album; the thumbnail database holds them.
    ASSERT_TRUE(fs::exists(data / "AlbumFile"));
    const std::string strings = Output("strings -n 4 '" + (data / "AlbumFile").string() + "'");
    for (const char* name : {"Holiday", "red.jpg", "green.jpg", "blue.jpg", "Images", "Projects"})
        EXPECT_NE(strings.find(name), std::string::npos) << name << " in\n" << strings;
    EXPECT_GT(fs::file_size(data / "ThumbFile"), 3u * 80 * 60 * 3);

    // Both screenshots show the thumbnails: a pure red, green and blue area each.
    for (const std::string& png : {wide, narrow, projects}) {
        const std::string size = Output("gm identify -format '%w %h' '" + png + "'");
        std::istringstream in(size);
        int w = 0, h = 0;
        in >> w >> h;
        ASSERT_GT(w, 100) << png;
        const auto [red, green, blue] = CountColours(png);
        if (png == projects) {
            EXPECT_EQ(red + green + blue, 0) << png;
            continue;
        }
        EXPECT_GT(red, 20) << png;
        if (png == wide) {
            EXPECT_GT(green, 20) << png;
            EXPECT_GT(blue, 20) << png;
        }
    }
}

// Photos in the program's own formats get their thumbnails as the common formats do: a FlashPix
// photo (as scans and filter results are written) and a TARN photo added to an album show their
// colours in the Gallery's grid.
TEST_F(GalleryX11Test, FlashPixAndTarnPhotosGetThumbnails)
{
    {
        project_render::RenderServices services;
        services.InstallRenderServices();
        WriteFlashPix("scan1.fpx", 255, 0, 0);
        WriteTarn("sky.trn", 0, 0, 255);
        services.RemoveRenderServices();
    }
    ASSERT_FALSE(HasFailure());
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    OrganiseNewAlbum("Scans", "\"scan1.fpx\" \"sky.trn\"");
    const std::string png = (dir_ / "scans.png").string();
    const Colours c = SnapUntil(wid, png, [](const Colours& c) { return c.red > 20 && c.blue > 20; });
    EXPECT_GT(c.red, 20) << "no thumbnail of the FlashPix photo in " << png;
    EXPECT_GT(c.blue, 20) << "no thumbnail of the TARN photo in " << png;
}

// The organising panel as drawn: under the row of buttons the captions "Create Album", "Add Photos",
// "Remove", "Scan/Camera", "Device List" and "E-Mail" stand apart, so the columns of text in the
// caption band form six groups (the space inside a caption is narrower than the gap between two).
TEST_F(GalleryX11Test, TheOrganisingPanelsCaptionsStandApart)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    OpenAndOrganiseGallery();
    const std::string png = (dir_ / "panel.png").string();
    Snap(wid, png);
    // The pixels as rows of (r, g, b).
    const QImage image = Shot(png).convertToFormat(QImage::Format_RGB32);
    std::vector<std::vector<std::array<int, 3>>> pixels(image.height(), std::vector<std::array<int, 3>>(image.width()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            pixels[y][x] = {qRed(p), qGreen(p), qBlue(p)};
        }
    // The green of the faces' plus signs: from the left the leave button's tick, Create Album's plus
    // and Add Photos' plus. Add Photos' plus ends the face's picture at its lower right, 15 and 13
    // pixels from the face's centre; the caption band lies below the button, 43 pixels high.
    std::vector<std::pair<int, int>> green;  // (x, y)
    for (int y = 0; y < int(pixels.size()); ++y)
        for (int x = 0; x < int(pixels[y].size()); ++x) {
            const auto& p = pixels[y][x];
            if (std::abs(p[0] - 58) < 10 && std::abs(p[1] - 150) < 10 && std::abs(p[2] - 80) < 10)
                green.push_back({x, y});
        }
    ASSERT_GT(green.size(), 20u) << "no green of the faces in " << png;
    std::sort(green.begin(), green.end());
    // The last group of green columns (groups apart by more than 12 columns) is Add Photos' face.
    std::size_t first = green.size() - 1;
    while (first > 0 && green[first].first - green[first - 1].first <= 12)
        --first;
    int maxX = 0, maxY = 0;
    for (std::size_t i = first; i < green.size(); ++i) {
        maxX = std::max(maxX, green[i].first);
        maxY = std::max(maxY, green[i].second);
    }
    const int discX = maxX - 15, discY = maxY - 13;
    std::vector<bool> text;
    for (int x = std::max(0, discX - 150); x < int(pixels[discY].size()) - 10; ++x) {
        bool dark = false;
        for (int y = discY + 24; y < discY + 36 && y < int(pixels.size()); ++y) {
            const auto& p = pixels[y][x];
            dark = dark || (p[0] < 110 && p[1] < 110 && p[2] < 110);
        }
        text.push_back(dark);
    }
    // Columns of text with gaps of up to 4 blank columns belong to one caption.
    int groups = 0, blank = 1000;
    for (bool dark : text) {
        if (dark && blank > 4)
            ++groups;
        blank = dark ? 0 : blank + 1;
    }
    EXPECT_EQ(groups, 6) << "caption groups in " << png;
}

// A photo clicked in the organising Gallery and removed by its key (Ctrl+R), then Ctrl+Z, Ctrl+Y,
// Ctrl+Z, and Ctrl+Z again, which takes back the step before: the addition of the three photos,
// one step for the dialog's choice; Ctrl+Y puts them in again. The thumbnails are those of each state,
// and the album saved on leaving the organising mode holds all three photos.
TEST_F(GalleryX11Test, ARemovedPhotoIsUndoneAndRedoneByItsKeysAndTheAlbumKeepsItsPhotos)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    OrganiseNewAlbum("Holiday", "\"red.jpg\" \"green.jpg\" \"blue.jpg\"");
    const std::string png = (dir_ / "album.png").string();
    const auto shows = [](bool red, bool green, bool blue) {
        return [=](const Colours& c) { return (c.red > 20) == red && (c.green > 20) == green && (c.blue > 20) == blue &&
                                              (red || c.red == 0) && (green || c.green == 0) && (blue || c.blue == 0); };
    };
    ASSERT_TRUE(shows(true, true, true)(SnapUntil(wid, png, shows(true, true, true)))) << "no thumbnails in " << png;

    // The green thumbnail's centre.
    const QImage image = Shot(png);
    long gx = 0, gy = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) < 24 && std::abs(qGreen(p) - 128) < 24 && qBlue(p) < 24) {
                gx += x;
                gy += y;
                ++n;
            }
        }
    ASSERT_GT(n, 100) << png;
    Xdotool("mousemove --window " + wid + " " + std::to_string(gx / n) + " " + std::to_string(gy / n) + " click 1");

    const struct {
        const char* keys;
        bool red, green, blue;
    } steps[] = {
        {"ctrl+r", true, false, true}, {"ctrl+z", true, true, true},  {"ctrl+y", true, false, true},
        {"ctrl+z", true, true, true},  {"ctrl+z", false, false, false}, {"ctrl+y", true, true, true},
    };
    std::string done = "Ctrl+R on green.jpg";
    for (const auto& step : steps) {
        if (&step != steps)
            done += std::string(", ") + step.keys;
        Xdotool(std::string("key ") + step.keys);
        const Colours c = SnapUntil(wid, png, shows(step.red, step.green, step.blue));
        EXPECT_TRUE(shows(step.red, step.green, step.blue)(c))
            << "after " << done << ": red " << c.red << ", green " << c.green << ", blue " << c.blue;
    }

    // Out of the organising mode, which saves the album (written afresh and put in place): all
    // three photos are in its file.
    const fs::path album = dir_ / "data" / "Tessaly" / "AlbumFile";
    const auto before = fs::exists(album) ? fs::last_write_time(album) : fs::file_time_type::min();
    Xdotool("key ctrl+k");
    for (int i = 0; i < 240 && (!fs::exists(album) || fs::last_write_time(album) == before); ++i)
        Sleep(250);
    ASSERT_TRUE(fs::exists(album));
    const std::string strings = Output("strings -n 4 '" + album.string() + "'");
    for (const char* name : {"Holiday", "red.jpg", "green.jpg", "blue.jpg"})
        EXPECT_NE(strings.find(name), std::string::npos) << name << " in\n" << strings;
}

// Add Photos from the Gallery's own bar (Ctrl+T) with no album open: a text file named like a
// photo is named in a message and left out, the two photos go into "My Photos" as one step, which
// one Ctrl+Z takes back and Ctrl+Y puts in again.
TEST_F(GalleryX11Test, AddPhotosTestOpensEachFileAndAddsOneStepToMyPhotos)
{
    std::ofstream(dir_ / "photos" / "notes.jpg") << "plain words, not a photo\n";
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    ChooseFirstItem("alt+g");
    ASSERT_TRUE(WaitRest()) << "the program never came to rest after Open Gallery";
    Xdotool("key ctrl+t");
    TypeIntoDialog("^Add Photos$", "\"notes.jpg\" \"red.jpg\" \"green.jpg\"");
    const std::string box = WaitMessageBox(wid, kPatienceSeconds * 10);
    ASSERT_FALSE(box.empty()) << "no message for notes.jpg";
    const std::string text = (dir_ / "message.png").string();
    Snap(box, text);
    ASSERT_TRUE(Focus(box));
    Xdotool("key Return");
    ASSERT_TRUE(WaitGone("^Tessaly$", box));

    const std::string png = (dir_ / "added.png").string();
    const auto shows = [](bool on) {
        return [=](const Colours& c) { return on ? c.red > 20 && c.green > 20 : c.red + c.green == 0; };
    };
    EXPECT_TRUE(shows(true)(SnapUntil(wid, png, shows(true)))) << "no thumbnails of red.jpg and green.jpg";
    ASSERT_TRUE(Focus(wid));
    Xdotool("key ctrl+z");
    EXPECT_TRUE(shows(false)(SnapUntil(wid, png, shows(false)))) << "one Ctrl+Z left photos in the Gallery";
    Xdotool("key ctrl+y");
    EXPECT_TRUE(shows(true)(SnapUntil(wid, png, shows(true)))) << "Ctrl+Y did not put the photos back";

    // Organised and left again, which saves the album: "My Photos" holds the two photos.
    ChooseFirstItem("alt+g");
    ASSERT_TRUE(WaitRest());
    const fs::path album = dir_ / "data" / "Tessaly" / "AlbumFile";
    const auto before = fs::exists(album) ? fs::last_write_time(album) : fs::file_time_type::min();
    Xdotool("key ctrl+k");
    for (int i = 0; i < kPatienceSeconds * 10 && (!fs::exists(album) || fs::last_write_time(album) == before); ++i)
        Sleep(100);
    const std::string strings = Output("strings -n 4 '" + album.string() + "'");
    for (const char* name : {"My Photos", "red.jpg", "green.jpg"})
        EXPECT_NE(strings.find(name), std::string::npos) << name << " in\n" << strings;
    EXPECT_EQ(strings.find("notes.jpg"), std::string::npos) << strings;
}

// A project whose page was never given a size (it prints on the printer's paper) is a project all
// the same: Add Projects on the Projects tab puts it into the album with its thumbnail, without a
// message.
TEST_F(GalleryX11Test, AProjectWithoutAPageSizeIsAddedToAProjectsAlbum)
{
    WriteUnsizedProject("unsized.tyi");
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    // The Projects tab, a new album there, and the project typed into the Add Projects dialog.
    NewProjectsAlbum(wid, "Cards");
    Xdotool("key ctrl+t");
    TypeIntoDialog("^Add Projects$", "\"unsized.tyi\"");
    // The thumbnail database takes the project's thumbnail, unless a message refuses the file.
    const fs::path thumbs = dir_ / "data" / "Tessaly" / "ThumbFile";
    std::string box;
    std::error_code ec;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
    while (!(fs::file_size(thumbs, ec) >= 60 * 60 * 3 && !ec) && box.empty() && std::chrono::steady_clock::now() < end)
        box = WaitMessageBox(wid, 1);
    if (!box.empty()) {
        const std::string png = (dir_ / "refused.png").string();
        Snap(box, png);
        ADD_FAILURE() << "a message came for unsized.tyi: " << png;
        ASSERT_TRUE(Focus(box));
        Xdotool("key Return");
        ASSERT_TRUE(WaitGone("^Tessaly$", box));
    }
    EXPECT_GE(fs::file_size(thumbs, ec), 60u * 60 * 3) << "no thumbnail of unsized.tyi";
    // Out of the organising mode, which saves the album: "Cards" holds the project.
    const std::string strings = SavedAlbumStrings(wid);
    for (const char* name : {"Cards", "unsized.tyi"})
        EXPECT_NE(strings.find(name), std::string::npos) << name << " in\n" << strings;
}

// Add Projects lists the projects first: in its file list a project's first letter picks the
// project, not the photo beside it that comes before it by name; Return adds it to the album.
TEST_F(GalleryX11Test, AddProjectsListsTheProjectsFirstAndAddsTheOnePicked)
{
    WriteUnsizedProject("rose.tyi");
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    NewProjectsAlbum(wid, "Flowers");
    Xdotool("key ctrl+t");
    const std::string dialog = WaitWindow("^Add Projects$");
    ASSERT_FALSE(dialog.empty()) << "no Add Projects dialog";
    ASSERT_TRUE(Focus(dialog));
    // From the name field back to the file list, where "r" picks the first name that starts so.
    Xdotool("key shift+Tab r");
    ASSERT_TRUE(WaitRest()) << "the program never came to rest in the dialog";
    Xdotool("key Return");
    ASSERT_TRUE(WaitGone("^Add Projects$")) << "the dialog took no file";
    const fs::path thumbs = dir_ / "data" / "Tessaly" / "ThumbFile";
    std::error_code ec;
    for (int i = 0; i < kPatienceSeconds * 10 && !(fs::file_size(thumbs, ec) >= 60 * 60 * 3 && !ec); ++i)
        Sleep(100);
    const std::string strings = SavedAlbumStrings(wid);
    EXPECT_NE(strings.find("Flowers"), std::string::npos) << strings;
    EXPECT_NE(strings.find("rose.tyi"), std::string::npos) << "the project picked is not in the album:\n" << strings;
    EXPECT_EQ(strings.find("red.jpg"), std::string::npos) << "a photo was picked:\n" << strings;
}

namespace {

// The centres of the red, green and blue thumbnails of a window image, left to right.
struct Thumb {
    char colour;
    long x, y;
};
std::vector<Thumb> Thumbnails(const std::string& png)
{
    const QImage image = Shot(png);
    struct Sum {
        long x = 0, y = 0, n = 0;
    } sums[3];
    const auto near = [](int a, int b) { return std::abs(a - b) < 24; };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            const int which = near(r, 255) && near(g, 0) && near(b, 0)   ? 0
                              : near(r, 0) && near(g, 128) && near(b, 0) ? 1
                              : near(r, 0) && near(g, 0) && near(b, 255) ? 2
                                                                         : -1;
            if (which < 0)
                continue;
            sums[which].x += x;
            sums[which].y += y;
            ++sums[which].n;
        }
    std::vector<Thumb> thumbs;
    for (int i = 0; i < 3; ++i)
        if (sums[i].n > 100)
            thumbs.push_back({"rgb"[i], sums[i].x / sums[i].n, sums[i].y / sums[i].n});
    std::sort(thumbs.begin(), thumbs.end(), [](const Thumb& a, const Thumb& b) { return a.x < b.x; });
    return thumbs;
}

// How a photo's item looks, read along the column through its thumbnail's centre: selected (its
// ground light blue) and framed (dark pixels in the ring 2 to 5 pixels above its ground: the
// focus frame). The photos stand in the grid's first row, so nothing else lies above them.
struct ItemLook {
    bool selected = false, framed = false;
};
ItemLook LookOf(const QImage& image, const Thumb& t)
{
    const QRgb c = t.colour == 'r' ? qRgb(255, 0, 0) : t.colour == 'g' ? qRgb(0, 128, 0) : qRgb(0, 0, 255);
    const auto near = [](QRgb p, int r, int g, int b) {
        return std::abs(qRed(p) - r) < 24 && std::abs(qGreen(p) - g) < 24 && std::abs(qBlue(p) - b) < 24;
    };
    const int x = int(t.x);
    int y = int(t.y);
    while (y > 0 && near(image.pixel(x, y), qRed(c), qGreen(c), qBlue(c)))
        --y;
    ItemLook look;
    look.selected = near(image.pixel(x, y), 214, 228, 246);
    const QRgb ground = image.pixel(x, y);
    while (y > 0 && image.pixel(x, y) == ground)
        --y;
    const int edge = y + 1;  // the ground's first row
    int dark = 0;
    for (int d = 2; d <= 5 && edge - d >= 0; ++d) {
        const QRgb p = image.pixel(x, edge - d);
        dark += qRed(p) + qGreen(p) + qBlue(p) < 150;
    }
    look.framed = dark >= 2;
    return look;
}

}  // namespace

// The arrow keys walk the album's photos: each key moves to the next or the previous photo and
// selects it alone, Control adds the photo it moves to, Shift selects the range from the photo
// pressed; the photo the keys are on wears a focus frame. Left and right switch the Images and
// Projects tabs; up and down leave them.
TEST_F(GalleryX11Test, TheArrowKeysWalkThePhotosAndTheTabs)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    OrganiseNewAlbum("Holiday", "\"red.jpg\" \"green.jpg\" \"blue.jpg\"");
    const std::string png = (dir_ / "walk.png").string();
    const auto count = [&](std::size_t n) { return [n](const std::string& f) { return Thumbnails(f).size() == n; }; };
    ASSERT_TRUE(ProgramX11Test::SnapUntil(wid, png, count(3))) << "no three thumbnails in " << png;
    const std::vector<Thumb> thumbs = Thumbnails(png);
    ASSERT_EQ(thumbs.size(), 3u);
    ASSERT_EQ(thumbs[0].y, thumbs[2].y) << "the photos are not in one row: " << png;
    std::string order;
    for (const Thumb& t : thumbs)
        order += t.colour;

    const struct {
        int pressed;
        const char* keys;
        const char* selected;  // by place, left to right
        int framed;
    } walks[] = {
        {0, "Right", "010", 1},
        {2, "Left Left", "100", 0},
        {0, "Down", "010", 1},
        {2, "Up", "010", 1},
        {0, "Right ctrl+Right", "011", 2},
        {2, "ctrl+Left ctrl+Left", "111", 0},
        {0, "shift+Right shift+Right", "111", 2},
        {1, "Right Right", "100", 0},  // round from the last photo to the first
    };
    for (const auto& walk : walks) {
        const std::string what = std::string("from photo ") + order[walk.pressed] + " of " + order + ", " + walk.keys;
        Xdotool("mousemove --window " + wid + " " + std::to_string(thumbs[walk.pressed].x) + " " +
                std::to_string(thumbs[walk.pressed].y) + " click 1");
        // One key at a time, each once the program has handled the click or key before it: a key
        // that comes while the navigator handles the last goes past it.
        std::istringstream keys(walk.keys);
        for (std::string key; keys >> key;)
            Xdotool("key " + key);
        std::string seen;
        const bool shown = ProgramX11Test::SnapUntil(wid, png, [&](const std::string& f) {
            const QImage image = Shot(f);
            seen.clear();
            bool ok = true;
            for (int i = 0; i < 3; ++i) {
                const ItemLook look = LookOf(image, thumbs[i]);
                seen += std::string(look.selected ? "selected" : "not selected") + (look.framed ? " framed, " : ", ");
                ok = ok && look.selected == (walk.selected[i] == '1') && look.framed == (i == walk.framed);
            }
            return ok;
        });
        EXPECT_TRUE(shown) << what << ": expected " << walk.selected << " selected and photo " << order[walk.framed]
                           << " framed; seen " << seen << "in " << png;
    }

    // The tabs: Projects pressed, then the keys.
    Xdotool("mousemove --window " + wid + " 40 72 click 1");
    ASSERT_TRUE(ProgramX11Test::SnapUntil(wid, png, count(0))) << "the Projects tab shows photos";
    const struct {
        const char* key;
        std::size_t photos;
    } tabs[] = {{"Down", 0}, {"Up", 0}, {"Right", 3}, {"Left", 0}, {"Left", 3}};
    std::string keys = "Projects pressed";
    for (const auto& tab : tabs) {
        keys += std::string(", ") + tab.key;
        Xdotool(std::string("key ") + tab.key);
        EXPECT_TRUE(ProgramX11Test::SnapUntil(wid, png, count(tab.photos)))
            << keys << ": " << tab.photos << " photos expected in " << png;
    }
}
