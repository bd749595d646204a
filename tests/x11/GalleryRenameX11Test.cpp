// An album's title renamed in place in the Gallery of the program itself on a real X server: a
// click on the title under the open book shows the field with the whole title, typed keys replace
// it, Return commits, an emptied field keeps the old title. The album file, saved when the
// organising mode is left, is read back.
#include <QImage>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

// The grey ground of the current album's item (the open book's), in window pixels: its top left.
struct Spot {
    int x = -1, y = -1;
};
Spot CurrentAlbum(const std::string& png)
{
    const QImage image = Shot(png);
    const QRgb grey = qRgb(128, 128, 128);
    // The first row holding a long run of the ground's grey.
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            run = (image.pixel(x, y) | 0xFF000000u) == grey ? run + 1 : 0;
            if (run == 50)
                return {x - 49, y};
        }
    }
    return {};
}

// Whether the rename field shows over the item whose ground starts at the spot: the row through
// its middle no longer shows the ground (the field's white, or its selected text).
bool FieldShown(const std::string& png, const Spot& at)
{
    const QImage image = Shot(png);
    int ground = 0;
    for (int x = at.x + 4; x < at.x + 60 && x < image.width(); ++x)
        ground += (image.pixel(x, at.y + 28) | 0xFF000000u) == qRgb(128, 128, 128);
    return ground < 8;
}

class GalleryRenameX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({{"red.jpg", "red"}}); }

    fs::path Album() const { return dir_ / "data" / "Tessaly" / "AlbumFile"; }

    // Ctrl+K leaves the organising mode, which saves the album; its strings once written.
    std::string SaveAndRead()
    {
        const auto before = fs::exists(Album()) ? fs::last_write_time(Album()) : fs::file_time_type::min();
        Xdotool("key ctrl+k");
        for (int i = 0; i < kPatienceSeconds * 10 && (!fs::exists(Album()) || fs::last_write_time(Album()) == before); ++i)
            Sleep(100);
        EXPECT_TRUE(WaitRest());
        return Output("strings -n 4 '" + Album().string() + "'");
    }
};

}  // namespace

// Each step clicks the current album's title, types, and presses Return: the field comes and goes.
// The label shows the long title cut short ("..."), the field holds it whole; a field emptied
// keeps the title; keys typed at its end lengthen it. The saved album holds the whole result.
TEST_F(GalleryRenameX11Test, AnAlbumsTitleIsRenamedInPlaceAndAnEmptiedFieldKeepsIt)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    OrganiseNewAlbum("'Holidays in Crete'", "\"red.jpg\"");
    ASSERT_TRUE(WaitRest());
    const std::string png = (dir_ / "rename.png").string();
    Spot album;
    ASSERT_TRUE(SnapUntil(wid, png, [&](const std::string& f) { return (album = CurrentAlbum(f)).x >= 0; }))
        << "no open album in " << png;

    // Keys typed into the field, before Return.
    const char* const steps[] = {
        "",
        // The field starts with its text selected: a key replaces it all.
        "BackSpace",
        "End space 2 0 2 6",
    };
    for (const char* keys : steps) {
        const std::string what = std::string("keys \"") + keys + "\", then Return";
        // On the title, under the book.
        Xdotool("mousemove --window " + wid + " " + std::to_string(album.x + 33) + " " + std::to_string(album.y + 28) +
                " click 1");
        ASSERT_TRUE(SnapUntil(wid, png, [&](const std::string& f) { return FieldShown(f, album); }))
            << what << ": no rename field in " << png;
        ASSERT_TRUE(WaitRest()) << what;
        if (*keys)
            Xdotool(std::string("key --delay 60 ") + keys);
        Xdotool("key Return");
        EXPECT_TRUE(SnapUntil(wid, png, [&](const std::string& f) { return !FieldShown(f, album); }))
            << what << ": the field stays in " << png;
        ASSERT_TRUE(WaitRest()) << what;
    }
    const std::string strings = SaveAndRead();
    EXPECT_NE(strings.find("Holidays in Crete 2026"), std::string::npos) << strings;
    EXPECT_EQ(strings.find(".."), std::string::npos) << strings;
}
