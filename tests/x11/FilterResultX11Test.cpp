// A filtered photo that a saved project shows, in the program itself on a real X server: a photo
// inverted by a filter module, the project saved, the photo inverted again and the project closed
// without saving. The first result stays on disk and the saved project opens showing it.
#include <QImage>

#include <algorithm>
#include <set>
#include <vector>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

// The pasteboard around the page, and the page's shadow on it.
constexpr QRgb kRed = 0xFFFF0000, kCyan = 0xFF00FFFF, kWorkArea = 0xFF999999, kPageShadow = 0xFF555555;

class FilterResultX11Test : public ProgramX11Test {
protected:
    void SetUp() override
    {
        SetUpPhotos({{"white.png", "white"}, {"beach.png", "red"}});
        if (IsSkipped())
            return;
        InstallOwnInverter();
    }

    // The filter results on disk: FlashPix files named after the photo in the user's folders (the
    // program's image cache aside).
    std::set<fs::path> Results() const
    {
        std::set<fs::path> out;
        // The user's folders: the home and the pictures folder (the photos').
        for (const fs::path& folder : {dir_ / "home", dir_ / "photos"})
            for (const auto& e : fs::recursive_directory_iterator(folder))
                if (e.path().extension() == ".fpx" && e.path().stem().string().find("beach") != std::string::npos)
                    out.insert(e.path());
        return out;
    }
    // Photo > the own category > Invert, each menu on the screen before the keys that go on from it.
    void Invert() { ChooseMenuItem({"alt+o", "Right", "Down Down Down Down Down Down Right", "Return"}); }
    // Ctrl+W on the project in front, and Discard (Tab from Save) in the question.
    void CloseWithoutSaving(const std::string& task) {
        Xdotool("key ctrl+w");
        const std::string box = WaitMessageBox(task, kPatienceSeconds * 10);
        ASSERT_FALSE(box.empty()) << "no question";
        Focus(box);
        Xdotool("key Tab space");
        ASSERT_TRUE(WaitGone("^Tessaly$", box));
    }
    // Waits until the window shows much of the colour and little of the other (a thumbnail of the
    // Gallery at most).
    bool Shows(const std::string& wid, QRgb colour, QRgb other)
    {
        const std::string png = (dir_ / "shown.png").string();
        return SnapUntil(wid, png, [&](const std::string& file) {
            const QImage image = Shot(file);
            int n = 0, m = 0;
            for (int y = 0; y < image.height(); y += 2)
                for (int x = 0; x < image.width(); x += 2) {
                    const QRgb p = image.pixel(x, y);
                    n += p == colour;
                    m += p == other;
                }
            return n > 2000 && m * 8 < n;
        });
    }
    // The bounds of the pixels that match inside the view (the work area's bounds: the bars above
    // it show a thumbnail of the selection).
    template <class Match>
    static QRect InView(const QImage& image, Match match)
    {
        // The rows and columns with many pixels of the work area.
        std::vector<int> rows(image.height()), columns(image.width());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == kWorkArea)
                    ++rows[y], ++columns[x];
        auto many = [](int n) { return n > 200; };
        const auto top = std::find_if(rows.begin(), rows.end(), many) - rows.begin();
        const auto bottom = rows.rend() - std::find_if(rows.rbegin(), rows.rend(), many) - 1;
        const auto left = std::find_if(columns.begin(), columns.end(), many) - columns.begin();
        const auto right = columns.rend() - std::find_if(columns.rbegin(), columns.rend(), many) - 1;
        const QRect view{QPoint(int(left), int(top)), QPoint(int(right), int(bottom))};
        QRect found;
        for (int y = view.top(); y <= view.bottom(); ++y)
            for (int x = view.left(); x <= view.right(); ++x)
                if (match(image.pixel(x, y)))
                    found |= QRect(x, y, 1, 1);
        return found;
    }
    void Focus(const std::string& wid)
    {
        std::system(("xdotool windowactivate --sync " + wid + " >/dev/null 2>&1 || xdotool windowfocus --sync " + wid +
                     " >/dev/null 2>&1")
                        .c_str());
    }
};

}  // namespace

TEST_F(FilterResultX11Test, AResultTheSavedProjectShowsOutlivesALaterUnsavedFilter)
{
    ASSERT_FALSE(Start().empty()) << "the task window did not appear";
    const std::string task = TaskWindow();
    ASSERT_FALSE(task.empty()) << "no task window";
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "white.png");
    ASSERT_TRUE(Shows(task, kWorkArea, kRed)) << "no project of the photo";
    Xdotool("key ctrl+i");
    TypeIntoDialog("^Insert$", "beach.png");
    ASSERT_TRUE(Shows(task, kRed, kCyan)) << "the photo was not inserted";

    Invert();
    ASSERT_TRUE(Shows(task, kCyan, kRed)) << "the photo was not inverted";
    const std::set<fs::path> first = Results();
    ASSERT_EQ(first.size(), 1u) << ::testing::PrintToString(first);
    ChooseMenuItem({"alt+f", "a"});
    const std::string saveAs = WaitWindow("^Save$");
    ASSERT_FALSE(saveAs.empty()) << "no Save As dialog";
    Focus(saveAs);
    Xdotool("key ctrl+a");
    Xdotool("type --delay 30 'card'");
    Xdotool("key Return");
    const fs::path project = dir_ / "photos" / "card.tyi";
    for (int i = 0; i < kPatienceSeconds * 10 && !fs::exists(project); ++i)
        Sleep(100);
    ASSERT_TRUE(fs::exists(project)) << "the project was not saved";
    Focus(task);

    // Inverted again (red again), then closed without saving: Tab from Save to Discard.
    Invert();
    ASSERT_TRUE(Shows(task, kRed, kCyan)) << "the photo was not inverted again";
    EXPECT_EQ(Results().size(), 2u);
    ASSERT_NO_FATAL_FAILURE(CloseWithoutSaving(task));
    ASSERT_TRUE(SnapUntil(task, (dir_ / "closed.png").string(), [&](const std::string& file) {
        const QImage image = Shot(file);
        int shown = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                shown += image.pixel(x, y) == kRed || image.pixel(x, y) == kWorkArea;
        return shown < 100;
    })) << "the project did not close";

    const std::set<fs::path> left = Results();
    EXPECT_TRUE(std::includes(left.begin(), left.end(), first.begin(), first.end()))
        << "the result the saved project shows was deleted";
    // The saved project opens with its inverted photo, and no message.
    Focus(task);
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "card.tyi");
    EXPECT_TRUE(Shows(task, kCyan, kRed)) << "the saved project does not show its result";
    EXPECT_TRUE(WaitMessageBox(task, 10).empty()) << "a message came";
}

// A grey photo brightened with Photo > Adjust Brightness/Contrast (+30 typed into its field, OK),
// then inverted by a filter module and saved as JPEG: the file shows the inverted photo brightened,
// not the filtered photo as it was opened.
TEST_F(FilterResultX11Test, AFilterKeepsTheBrightnessTheUserGaveThePhoto)
{
    const fs::path photos = dir_ / "photos";
    const std::string make = "gm convert -size 160x120 xc:'#505050' '" + (photos / "grey.png").string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    ASSERT_FALSE(Start().empty()) << "the task window did not appear";
    const std::string task = TaskWindow();
    ASSERT_FALSE(task.empty()) << "no task window";
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "grey.png");
    ASSERT_TRUE(WaitForColour(task, 0x50, 0x50, 0x50, 500)) << "no project of the photo";
    Xdotool("key ctrl+a");

    // Photo > Adjust Brightness/Contrast (the menu opens on it); +30 typed into the brightness
    // field, Tab to take it, a click on OK.
    ChooseMenuItem({"alt+o", "Right", "Return"});
    const std::string tool = WaitWindow("^Brightness/Contrast$");
    ASSERT_FALSE(tool.empty()) << "no Brightness/Contrast window";
    ASSERT_TRUE(ProgramX11Test::Focus(tool));
    Xdotool("mousemove --window " + tool + " 260 248 click 1");
    Xdotool("key ctrl+a");
    Xdotool("type --delay 30 '30'");
    Xdotool("key Tab");
    ASSERT_TRUE(WaitRest()) << "the program never came to rest in the tool window";
    Xdotool("mousemove --window " + tool + " 497 349 click 1");
    ASSERT_TRUE(WaitGone("^Brightness/Contrast$", tool)) << "the tool window stayed";
    ASSERT_TRUE(WaitRest()) << "the program never came to rest after the tool";

    // Inverted: the filter's result file is written and the program rests once it shows it.
    Focus(task);
    Invert();
    const auto result = [&] {
        for (const auto& e : fs::recursive_directory_iterator(dir_))
            if (e.path().extension() == ".fpx" && e.path().stem().string().rfind("grey_", 0) == 0)
                return true;
        return false;
    };
    for (int i = 0; i < kPatienceSeconds * 10 && !result(); ++i)
        Sleep(100);
    ASSERT_TRUE(result()) << "the photo was not filtered";
    ASSERT_TRUE(WaitRest()) << "the program never came to rest after the filter";

    // File > Save As, the fourth type (JPEG), Return in the options.
    ChooseMenuItem({"alt+f", "a"});
    const std::string dialog = WaitWindow("^Save$");
    ASSERT_FALSE(dialog.empty()) << "no Save As dialog";
    Focus(dialog);
    Xdotool("key ctrl+a");
    Xdotool("type --delay 30 'shot'");
    ASSERT_NO_FATAL_FAILURE(PickType(dialog, 3));
    Xdotool("key Return");
    const std::string options = WaitWindow("^Save As JPEG Options$");
    ASSERT_FALSE(options.empty()) << "no JPEG options";
    ASSERT_TRUE(ProgramX11Test::Focus(options));
    Xdotool("key Return");
    ASSERT_TRUE(WaitGone("^Save As JPEG Options$")) << "the options stayed";
    const fs::path jpeg = photos / "shot.jpg";
    // Written in place: whole once it ends with its end mark.
    const auto whole = [&] {
        std::ifstream in(jpeg, std::ios::binary);
        const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return b.size() > 4 && b.compare(b.size() - 2, 2, "\xFF\xD9") == 0;
    };
    for (int i = 0; i < kPatienceSeconds * 10 && !whole(); ++i)
        Sleep(100);
    ASSERT_TRUE(whole()) << "no JPEG file";
    const QImage saved(QString::fromStdString(jpeg.string()));
    ASSERT_FALSE(saved.isNull()) << "the JPEG file does not read";
    // The photo fills the page: its middle is the inverted grey (0xAF) brightened as before the
    // filter, the filtered photo alone would be 0xAF.
    const QRgb middle = saved.pixel(saved.width() / 2, saved.height() / 2);
    EXPECT_GT(qGray(middle), 0xAF + 10) << "the filter dropped the brightness: " << std::hex << middle;
}

// Photos whose reduced levels have an odd last column and row, opened with File > Open, shown at
// 25 % (a reduced level) and inverted: the window shows every pixel of the photo inverted, its last
// column and row too, and nothing of the page beside it.
TEST_F(FilterResultX11Test, AnInvertedPhotoShowsEveryEdgeAtAReducedZoom)
{
    struct Case {
        int width, height;
    } cases[] = {{1001, 65}, {65, 1001}};
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        const std::string cmd = "gm convert -size " + size + " xc:red '" + (dir_ / "photos" / ("p" + size + ".png")).string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    ASSERT_FALSE(Start().empty()) << "the task window did not appear";
    const std::string task = TaskWindow();
    ASSERT_FALSE(task.empty()) << "no task window";
    auto cyanish = [](QRgb p) { return qRed(p) < 60 && qGreen(p) > 190 && qBlue(p) > 190; };
    auto reddish = [](QRgb p) { return qRed(p) > 190 && qGreen(p) < 60 && qBlue(p) < 60; };
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(size);
        const QSize quarter((c.width + 3) / 4, (c.height + 3) / 4);
        Focus(task);
        Xdotool("key ctrl+o");
        TypeIntoDialog("^Open$", "p" + size + ".png");
        ASSERT_TRUE(Shows(task, kRed, kCyan)) << "no project of the photo";
        // View > Zoom > 25 %, painted before the filter's keys (the selected photo's frame covers
        // its edges here).
        ASSERT_NO_FATAL_FAILURE(ChooseMenuItem({"alt+v", "Down Right", "Return"}));
        const std::string png = (dir_ / "reduced.png").string();
        QRect shown;
        ASSERT_TRUE(SnapUntil(task, png, [&](const std::string& file) {
            shown = InView(Shot(file), reddish);
            return std::abs(shown.width() - quarter.width()) <= 10 && std::abs(shown.height() - quarter.height()) <= 10;
        })) << "not shown at 25 %: " << shown.width() << " x " << shown.height();
        // Inverted: the filter has run (it takes no clicks meanwhile) once no red is left.
        Invert();
        ASSERT_TRUE(SnapUntil(task, png, [&](const std::string& file) {
            const QImage image = Shot(file);
            return InView(image, reddish).isEmpty() && !InView(image, cyanish).isEmpty();
        })) << "not inverted";
        // The photo left unselected: its frame's handles do not cover its edges.
        int width = 0, height = 0;
        std::istringstream geometry(Output("xdotool getwindowgeometry " + task));
        for (std::string line; std::getline(geometry, line);)
            if (line.find("Geometry:") != std::string::npos)
                std::sscanf(line.c_str() + line.find(':') + 1, "%dx%d", &width, &height);
        Xdotool("mousemove --window " + task + " " + std::to_string(width / 2) + " " + std::to_string(height - 60) +
                " click 1");
        // Shown inverted at a quarter of its size (the bounds of the cyan in the view) and, around
        // and inside those bounds, the photo's cyan, the pasteboard or the page's shadow on it, nothing else.
        int other = 0;
        QPoint first(-1, -1);
        QRgb firstColour = 0;
        ASSERT_TRUE(SnapUntil(task, png, [&](const std::string& file) {
            const QImage image = Shot(file);
            shown = InView(image, cyanish);
            other = 0;
            const QRect around = shown.adjusted(-2, -2, 2, 2) & image.rect();
            for (int y = around.top(); y <= around.bottom(); ++y)
                for (int x = around.left(); x <= around.right(); ++x)
                    if (!cyanish(image.pixel(x, y)) && image.pixel(x, y) != kWorkArea &&
                        image.pixel(x, y) != kPageShadow && other++ == 0) {
                        first = QPoint(x - shown.left(), y - shown.top());
                        firstColour = image.pixel(x, y);
                    }
            return std::abs(shown.width() - quarter.width()) <= 2 &&
                   std::abs(shown.height() - quarter.height()) <= 2 && other == 0;
        })) << "not shown inverted at 25 % alone: " << shown.width() << " x " << shown.height() << ", " << other
            << " pixels of neither, the first at " << first.x() << ", " << first.y() << " (" << std::hex
            << firstColour << ")";

        // Closed without saving: Tab from Save to Discard.
        Focus(task);
        ASSERT_NO_FATAL_FAILURE(CloseWithoutSaving(task));
    }
}
