// A photo dragged with the mouse from the Gallery into a project window on a real X server, driven
// with xdotool: the project shows it and, saved, names it; the saved file is read back with
// outside tools.
#include <QImage>

#include <algorithm>
#include <sstream>

#include "x11/ProgramX11.h"
#include "x11/WindowPictures.h"

namespace {

using namespace programx11;

struct Spot {
    int count = 0;
    long x = 0, y = 0;
    int CentreX() const { return count ? int(x / count) : -1; }
    int CentreY() const { return count ? int(y / count) : -1; }
};

// The pixels of a window image near a colour, at every fourth pixel, split at a vertical line:
// those left of it and those right of it.
void Find(const std::string& png, int r0, int g0, int b0, int split, Spot* left, Spot* right)
{
    const QImage image = Shot(png);
    auto near = [](int a, int b) { return a - b < 24 && b - a < 24; };
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) {
            const QRgb p = image.pixel(x, y);
            if (!near(qRed(p), r0) || !near(qGreen(p), g0) || !near(qBlue(p), b0))
                continue;
            Spot* s = x < split ? left : right;
            ++s->count;
            s->x += x;
            s->y += y;
        }
}

// A copy of a window image in the folder TESSALY_X11_SHOTS names, if set.
void Keep(const std::string& png)
{
    if (const char* keep = std::getenv("TESSALY_X11_SHOTS"))
        fs::copy_file(png, fs::path(keep) / fs::path(png).filename(),
                      fs::copy_options::overwrite_existing);
}

class GalleryDragX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({{"red.jpg", "red"}, {"blue.jpg", "blue"}}); }

    // The program started with the album "Sky" holding blue.jpg in the docked Gallery and red.jpg
    // open in a project window beside it; the window image in before.png, the blue thumbnail and
    // the red page found in it.
    void StartBesideTheAlbum(std::string* wid, std::string* before, Spot* blue, Spot* page)
    {
        *wid = Start();
        ASSERT_FALSE(wid->empty()) << "the task window did not appear";
        // A new album with blue.jpg in the organised Gallery, then back to the docked Gallery.
        OrganiseNewAlbum("Sky", "blue.jpg");
        LeaveOrganising();
        // File > Open: red.jpg in a project window of its own.
        Xdotool("key ctrl+o");
        TypeIntoDialog("^Open$", "red.jpg");
        // The thumbnail and the opened photo, however long the program takes to show them.
        *before = (dir_ / "before.png").string();
        SnapUntil(*wid, *before, [&](const std::string& png) {
            *blue = Spot();
            *page = Spot();
            Spot none;
            Find(png, 0, 0, 255, 1 << 20, blue, &none);
            if (blue->count <= 20)
                return false;
            Spot nearGallery;
            Find(png, 255, 0, 0, blue->CentreX() + 150, &nearGallery, page);
            if (page->count < 20) {  // the Gallery docked at the right
                *page = Spot();
                Find(png, 255, 0, 0, blue->CentreX() - 150, page, &nearGallery);
            }
            return page->count > 20;
        });
        Keep(*before);
        ASSERT_GT(blue->count, 20) << "no thumbnail in " << *before;
        ASSERT_GT(page->count, 20) << "no project page in " << *before;
    }

    // Ctrl+K: out of the organising mode, which saves the changed album; waits (at most a minute)
    // until its file is written.
    void LeaveOrganising()
    {
        const fs::path album = dir_ / "data" / "Tessaly" / "AlbumFile";
        const auto before = fs::exists(album) ? fs::last_write_time(album) : fs::file_time_type::min();
        Xdotool("key ctrl+k");
        for (int i = 0; i < kPatienceSeconds * 10 && (!fs::exists(album) || fs::last_write_time(album) == before); ++i)
            Sleep(100);
        ASSERT_TRUE(fs::exists(album)) << "the album was not saved on leaving the organising mode";
    }

    // The spots of a colour on the Gallery's side of a window image: from a little left (or right)
    // of the blue thumbnail on.
    static Spot InGallery(const std::string& png, const Spot& blue, const Spot& page, int r, int g, int b)
    {
        const bool galleryLeft = blue.CentreX() < page.CentreX();
        Spot left, right;
        Find(png, r, g, b, galleryLeft ? blue.CentreX() + 70 : blue.CentreX() - 70, &left, &right);
        return galleryLeft ? left : right;
    }

    // The photo object pressed on the page, carried to dy below the blue thumbnail's centre and
    // dropped, then Ctrl+Z; the window images once the Gallery shows red.jpg's thumbnail and once it
    // shows it no more (or after a minute without).
    void DropOnTheAlbumAndUndo(const std::string& wid, const Spot& blue, const Spot& page, int dy,
                               const std::string& tag, std::string* added, std::string* undone)
    {
        auto redInGallery = [&](const std::string& png) { return InGallery(png, blue, page, 255, 0, 0).count; };
        PressAndCarry(wid, page.CentreX(), page.CentreY(), blue.CentreX(), blue.CentreY() + dy, 12);
        Xdotool("mouseup 1");
        *added = (dir_ / ("added" + tag + ".png")).string();
        SnapUntil(wid, *added, [&](const std::string& png) { return redInGallery(png) > 20; });
        Keep(*added);
        Xdotool("key ctrl+z");
        *undone = (dir_ / ("undone" + tag + ".png")).string();
        SnapUntil(wid, *undone, [&](const std::string& png) { return redInGallery(png) == 0; });
        Keep(*undone);
    }

    // Press at (x0, y0) of the window, move in steps to (x1, y1); the button is still down. Each
    // step goes once the program has handled the one before (Xdotool waits for it).
    static void PressAndCarry(const std::string& wid, int x0, int y0, int x1, int y1, int steps)
    {
        Xdotool("mousemove --window " + wid + " " + std::to_string(x0) + " " + std::to_string(y0));
        Xdotool("mousedown 1");
        for (int i = 1; i <= steps; ++i) {
            Xdotool("mousemove --window " + wid + " " + std::to_string(x0 + (x1 - x0) * i / steps) + " " +
                    std::to_string(y0 + (y1 - y0) * i / steps));
        }
    }
};

}  // namespace

TEST_F(GalleryDragX11Test, APhotoDraggedFromTheGalleryIsInsertedIntoTheProject)
{
    std::string wid, before;
    Spot blue, page;
    StartBesideTheAlbum(&wid, &before, &blue, &page);
    if (HasFatalFailure())
        return;

    // Press on the thumbnail, move in steps to the page, release.
    const int x0 = blue.CentreX(), y0 = blue.CentreY(), x1 = page.CentreX(), y1 = page.CentreY();
    PressAndCarry(wid, x0, y0, x1, y1, 10);
    const std::string dragging = (dir_ / "dragging.png").string();
    Snap(wid, dragging);
    Xdotool("mouseup 1");
    // The project shows blue on its side once the dropped photo is read and placed.
    const std::string after = (dir_ / "after.png").string();
    Spot galleryBlue, projectBlue;
    SnapUntil(wid, after, [&](const std::string& png) {
        galleryBlue = projectBlue = Spot();
        Find(png, 0, 0, 255, (x0 + x1) / 2, x1 > x0 ? &galleryBlue : &projectBlue,
             x1 > x0 ? &projectBlue : &galleryBlue);
        return projectBlue.count > 20;
    });
    Keep(dragging);
    Keep(after);
    EXPECT_GT(projectBlue.count, 20) << after;
    // The control bar's thumbnail (about 35 pixels square) shows the photo dropped, now selected.
    SnapUntil(wid, after, [&](const std::string& png) { return ColourAbove(Shot(png), qRgb(255, 0, 0), 0, 0, 255) > 400; });
    EXPECT_GT(ColourAbove(Shot(after), qRgb(255, 0, 0), 0, 0, 255), 400) << "the control bar does not show the photo dropped";

    // Saved (the project has no file yet: Save asks for one), the file names the inserted photo
    // (waited for at most a minute).
    Xdotool("mousemove --window " + wid + " " + std::to_string(x1) + " " + std::to_string(y1) + " click 1");
    Xdotool("key ctrl+s");
    const std::string project = (dir_ / "photos" / "card.tyi").string();
    TypeIntoDialog("^Save", project);
    std::string strings;
    for (int i = 0; i < kPatienceSeconds * 10 && strings.find("blue.jpg") == std::string::npos; ++i) {
        Sleep(100);
        strings = fs::exists(project) ? Output("strings -n 4 '" + project + "'") : std::string();
    }
    ASSERT_TRUE(fs::exists(project));
    EXPECT_NE(strings.find("blue.jpg"), std::string::npos) << strings;
}

TEST_F(GalleryDragX11Test, APhotoDraggedFromAProjectIsAddedToTheAlbumAndUndone)
{
    std::string wid, before;
    Spot blue, page;
    StartBesideTheAlbum(&wid, &before, &blue, &page);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(InGallery(before, blue, page, 255, 0, 0).count, 0) << before;

    // The photo object pressed on the page and carried onto the blue photo in the album.
    std::string added, undone;
    DropOnTheAlbumAndUndo(wid, blue, page, 10, "", &added, &undone);

    // red.jpg's thumbnail in the album, gone again after Ctrl+Z; the blue photo stays.
    EXPECT_GT(InGallery(added, blue, page, 255, 0, 0).count, 20) << added;
    EXPECT_EQ(InGallery(undone, blue, page, 255, 0, 0).count, 0) << undone;
    Spot blueAfter, rest;
    Find(undone, 0, 0, 255, 1 << 20, &blueAfter, &rest);
    EXPECT_GT(blueAfter.count, 20) << undone;
}

TEST_F(GalleryDragX11Test, APhotoDroppedBelowTheLastThumbnailJoinsTheAlbumsEnd)
{
    std::string wid, before;
    Spot blue, page;
    StartBesideTheAlbum(&wid, &before, &blue, &page);
    if (HasFatalFailure())
        return;
    // The photo object carried from the page to the empty grid well below the album's one photo
    // (its item ends about 70 pixels below the thumbnail's centre).
    std::string added, undone;
    DropOnTheAlbumAndUndo(wid, blue, page, 150, "-below", &added, &undone);

    // red.jpg's thumbnail follows blue's in the album; Ctrl+Z takes it out again.
    const Spot red = InGallery(added, blue, page, 255, 0, 0);
    ASSERT_GT(red.count, 20) << added;
    EXPECT_GT(red.CentreY(), blue.CentreY() + 60) << added;
    EXPECT_EQ(InGallery(undone, blue, page, 255, 0, 0).count, 0) << undone;
}

// Holding a thumbnail's info button down shows the information window; dragging the pointer off
// the button closes it before the button is let go. Passing over the button opens nothing.
TEST_F(GalleryDragX11Test, TheInfoWindowClosesWhenThePointerLeavesTheHeldButton)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    OrganiseNewAlbum("Sky", "blue.jpg");
    LeaveOrganising();
    const std::string shown = (dir_ / "album.png").string();
    Spot blue, none;
    SnapUntil(wid, shown, [&](const std::string& png) {
        blue = none = Spot();
        Find(png, 0, 0, 255, 1 << 20, &blue, &none);
        return blue.count > 20;
    });
    ASSERT_GT(blue.count, 20) << "no thumbnail in " << shown;
    // The button lies below the thumbnail's right part (item layout: thumbnail centre (54, 50),
    // button centre (85, 98)).
    const std::string x = std::to_string(blue.CentreX() + 31), y = std::to_string(blue.CentreY() + 48);
    const std::string offX = std::to_string(blue.CentreX() - 20);
    // The program's visible windows.
    auto visible = [&] {
        std::istringstream in(xwindows::Search("", true, pid_));
        std::vector<std::string> ids;
        for (std::string id; in >> id;)
            ids.push_back(id);
        return ids;
    };
    const std::vector<std::string> before = visible();
    auto count = [&] { return int(visible().size()); };
    const int base = int(before.size());
    // Waits (at most a minute) for that many visible windows; the count then.
    auto countBecomes = [&](int wanted) {
        for (int i = 0; i < kPatienceSeconds * 10 && count() != wanted; ++i)
            Sleep(100);
        return count();
    };

    // Each move handled (Xdotool waits for it), and the program at rest after the last: a window the
    // pass opened would be on the screen.
    for (const std::string& at : {offX, x, offX}) {
        Xdotool("mousemove --window " + wid + " " + at + " " + y);
    }
    ASSERT_TRUE(WaitRest());
    EXPECT_EQ(count(), base) << "passing over the button";

    Xdotool("mousemove --window " + wid + " " + x + " " + y);
    Xdotool("mousedown 1");
    ASSERT_EQ(countBecomes(base + 1), base + 1) << "the button held";
    const std::vector<std::string> held = visible();
    // The information window shows its labels: dark text on a light ground.
    std::string info;
    for (const std::string& id : held)
        if (std::find(before.begin(), before.end(), id) == before.end())
            info = id;
    const std::string open = (dir_ / "info-open.png").string();
    Spot dark, light, none2;
    SnapUntil(info, open, [&](const std::string& png) {
        dark = light = none2 = Spot();
        Find(png, 0, 0, 0, 1 << 20, &dark, &none2);
        Find(png, 255, 255, 255, 1 << 20, &light, &none2);
        return dark.count > 10 && light.count > dark.count;
    });
    Keep(open);
    EXPECT_GT(dark.count, 10) << open;
    EXPECT_GT(light.count, dark.count) << open;
    Xdotool("mousemove --window " + wid + " " + offX + " " + y);
    EXPECT_EQ(countBecomes(base), base) << "the pointer off the held button";
    Xdotool("mouseup 1");
    ASSERT_TRUE(WaitRest());
    EXPECT_EQ(count(), base) << "let go";
}

// Three photos of the album selected and dragged by the first shown onto the project, the second's
// file gone meanwhile: one message names the missing file, and the other two, the pressed one with
// them, are inserted (the saved project names both).
TEST_F(GalleryDragX11Test, ASelectionWithAMissingPhotoInsertsEveryPhotoFound)
{
    for (const char* colour : {"lime", "yellow"}) {
        const std::string cmd = "gm convert -size 160x120 xc:" + std::string(colour) + " '" +
                                (dir_ / "photos" / (std::string(colour) + ".jpg")).string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    OrganiseNewAlbum("Sky", "\"lime.jpg\" \"yellow.jpg\" \"blue.jpg\"");
    Xdotool("key ctrl+a");
    LeaveOrganising();
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "red.jpg");
    ASSERT_TRUE(WaitGone("^Open$"));
    // The thumbnails of the two photos at the ends, and the red page.
    const std::string before = (dir_ / "before.png").string();
    Spot lime, blue, page;
    SnapUntil(wid, before, [&](const std::string& png) {
        lime = blue = page = Spot();
        Spot none;
        Find(png, 0, 255, 0, 1 << 20, &lime, &none);
        Find(png, 0, 0, 255, 1 << 20, &blue, &none);
        Find(png, 255, 0, 0, 1 << 20, &page, &none);
        return lime.count > 20 && blue.count > 20 && page.count > 2000;
    });
    Keep(before);
    ASSERT_GT(lime.count, 20) << "no lime thumbnail in " << before;
    ASSERT_GT(blue.count, 20) << "no blue thumbnail in " << before;
    ASSERT_GT(page.count, 2000) << "no project page in " << before;
    // The one shown first is pressed; yellow lies between them.
    const Spot pressed = blue.CentreY() < lime.CentreY() ? blue : lime;
    const std::string other = blue.CentreY() < lime.CentreY() ? "lime.jpg" : "blue.jpg";
    const std::string pressedName = blue.CentreY() < lime.CentreY() ? "blue.jpg" : "lime.jpg";
    fs::remove(dir_ / "photos" / "yellow.jpg");

    PressAndCarry(wid, pressed.CentreX(), pressed.CentreY(), page.CentreX(), page.CentreY(), 10);
    if (HasFatalFailure())
        return;
    Xdotool("mouseup 1");
    const std::string box = (dir_ / "missing.png").string();
    ASSERT_TRUE(AnswerMessage(wid, box)) << "no message about the missing photo";
    Keep(box);
    // The photos placed and no second message once the program rests.
    ASSERT_TRUE(WaitRest());
    const std::string after = (dir_ / "after.png").string();
    Snap(wid, after);
    Keep(after);
    EXPECT_EQ(WaitMessageBox(wid, 1), "") << "a second message";

    Xdotool("mousemove --window " + wid + " " + std::to_string(page.CentreX()) + " " +
            std::to_string(page.CentreY()) + " click 1");
    Xdotool("key ctrl+s");
    const std::string project = (dir_ / "photos" / "card.tyi").string();
    TypeIntoDialog("^Save", project);
    std::string strings;
    for (int i = 0; i < kPatienceSeconds * 10 && strings.find(other) == std::string::npos; ++i) {
        Sleep(100);
        strings = fs::exists(project) ? Output("strings -n 4 '" + project + "'") : std::string();
    }
    ASSERT_TRUE(fs::exists(project));
    EXPECT_NE(strings.find(other), std::string::npos) << strings;
    EXPECT_NE(strings.find(pressedName), std::string::npos) << "the pressed photo was not inserted:\n" << strings;
    EXPECT_EQ(strings.find("yellow.jpg"), std::string::npos) << strings;
}
