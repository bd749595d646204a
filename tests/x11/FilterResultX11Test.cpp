// A filtered photo that a saved project shows, in the program itself on a real X server: a photo
// inverted by a filter module, the project saved, the photo inverted again and the project closed
// without saving. The first result stays on disk and the saved project opens showing it.
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <set>
#include <vector>

#include "document/RenderServices.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "x11/ProgramX11.h"
#include "x11/WindowPictures.h"

namespace {

using namespace programx11;

// The pasteboard around the page, and the page's shadow on it.
constexpr QRgb kRed = 0xFFFF0000, kCyan = 0xFF00FFFF, kWorkArea = 0xFF999999, kPageShadow = 0xFF555555;
// PNG's place in the Save dialog's type list.
constexpr int kPngPlace = 11;

// A face with red eyes, 240 x 160: plain skin, and around (80, 70) and (160, 70) a red pupil of
// radius 9 in a dark iris ring and the white of the eye.
constexpr int kFaceWidth = 240, kFaceHeight = 160;
constexpr int kEyes[2][2] = {{80, 70}, {160, 70}};
// Skin well away from the eyes.
constexpr int kSkin[2][2] = {{120, 130}, {30, 20}};

void WriteFace(const fs::path& file)
{
    QImage face(kFaceWidth, kFaceHeight, QImage::Format_RGB32);
    for (int y = 0; y < kFaceHeight; ++y)
        for (int x = 0; x < kFaceWidth; ++x) {
            QRgb p = qRgb(214, 160, 128);
            for (const auto& e : kEyes) {
                const double d = std::hypot(x - e[0], y - e[1]);
                if (d < 9)
                    p = qRgb(225, 45, 38);
                else if (d < 15)
                    p = qRgb(95, 70, 45);
                else if (d < 21)
                    p = qRgb(235, 232, 228);
            }
            face.setPixel(x, y, p);
        }
    ASSERT_TRUE(face.save(QString::fromStdString(file.string()), "PNG"));
}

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
    // The face photo opened with File > Open and selected; the window's image of it shows where.
    void OpenFace(std::string* task)
    {
        ASSERT_NO_FATAL_FAILURE(WriteFace(dir_ / "photos" / "face.png"));
        ASSERT_FALSE(Start().empty()) << "the task window did not appear";
        *task = TaskWindow();
        ASSERT_FALSE(task->empty()) << "no task window";
        Xdotool("key ctrl+o");
        TypeIntoDialog("^Open$", "face.png");
        ASSERT_TRUE(WaitForColour(*task, 214, 160, 128, 500)) << "no project of the photo";
        Xdotool("key ctrl+a");
        // Where the window shows the photo: the bounds of its skin.
        const auto skin = [](QRgb p) {
            return std::abs(qRed(p) - 214) < 4 && std::abs(qGreen(p) - 160) < 4 && std::abs(qBlue(p) - 128) < 4;
        };
        ShotUntil(*task, "opened.png", [&](const QImage& image) {
            photo_ = InView(image, skin);
            return photo_.width() > 200 &&
                   std::abs(photo_.width() * kFaceHeight - photo_.height() * kFaceWidth) < 3 * kFaceWidth;
        });
        ASSERT_GT(photo_.width(), 200) << "the photo is not shown whole";
    }
    // Where the window shows a point of the photo.
    QPoint OnScreen(int x, int y) const
    {
        return QPoint(photo_.left() + int((x + 0.5) * photo_.width() / kFaceWidth),
                      photo_.top() + int((y + 0.5) * photo_.height() / kFaceHeight));
    }
    // The mean of the 5 x 5 window pixels around a point of the photo.
    std::array<int, 3> Shown(const QImage& image, int x, int y) const
    {
        const QPoint c = OnScreen(x, y);
        std::array<int, 3> sum{0, 0, 0};
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const QRgb v = image.pixel(c + QPoint(dx, dy));
                sum[0] += qRed(v), sum[1] += qGreen(v), sum[2] += qBlue(v);
            }
        return std::array<int, 3>{sum[0] / 25, sum[1] / 25, sum[2] / 25};
    }
    // The red-eye tool (in the palette's effects group) and a click on each pupil, each shown dark
    // before the next.
    void RemoveRedEyes(const std::string& task)
    {
        QImage image = ShotUntil(task, "palette.png", [](const QImage& i) { return FindPicture(i, 10163).x() >= 0; });
        const QPoint effects = FindPicture(image, 10163);
        ASSERT_GE(effects.x(), 0) << "no effects group in the palette";
        Xdotool("mousemove --window " + task + " " + std::to_string(effects.x()) + " " + std::to_string(effects.y()) +
                " click 1");
        image = ShotUntil(task, "effects.png", [](const QImage& i) { return FindPicture(i, 10150).x() >= 0; });
        const QPoint redEye = FindPicture(image, 10150);
        ASSERT_GE(redEye.x(), 0) << "no red-eye tool in the effects group";
        Xdotool("mousemove --window " + task + " " + std::to_string(redEye.x()) + " " + std::to_string(redEye.y()) +
                " click 1");
        ASSERT_TRUE(WaitRest()) << "the program never came to rest after choosing the tool";
        for (const auto& e : kEyes) {
            const QPoint p = OnScreen(e[0], e[1]);
            Xdotool("mousemove --window " + task + " " + std::to_string(p.x()) + " " + std::to_string(p.y()) + " click 1");
            image = ShotUntil(task, "corrected.png", [&](const QImage& i) { return Shown(i, e[0], e[1])[0] < 130; });
            ASSERT_LT(Shown(image, e[0], e[1])[0], 130) << "the pupil at " << e[0] << " stays red";
        }
        ASSERT_TRUE(WaitRest());
        Focus(task);
    }
    // Photo > Adjust Brightness/Contrast (the menu opens on it): the amount typed into the
    // brightness field, Tab to take it, a click on OK.
    void Brighten(const std::string& amount)
    {
        ChooseMenuItem({"alt+o", "Right", "Return"});
        const std::string tool = WaitWindow("^Brightness/Contrast$");
        ASSERT_FALSE(tool.empty()) << "no Brightness/Contrast window";
        ASSERT_TRUE(ProgramX11Test::Focus(tool));
        Xdotool("mousemove --window " + tool + " 260 248 click 1");
        Xdotool("key ctrl+a");
        Xdotool("type --delay 30 '" + amount + "'");
        Xdotool("key Tab");
        ASSERT_TRUE(WaitRest()) << "the program never came to rest in the tool window";
        Xdotool("mousemove --window " + tool + " 497 349 click 1");
        ASSERT_TRUE(WaitGone("^Brightness/Contrast$", tool)) << "the tool window stayed";
        ASSERT_TRUE(WaitRest()) << "the program never came to rest after the tool";
    }
    // File > Save As of the project in front as a PNG file of that name in the photos folder, once
    // it is written whole.
    void ExportPng(const std::string& task, const std::string& name)
    {
        ChooseMenuItem({"alt+f", "a"});
        const std::string dialog = WaitWindow("^Save$");
        ASSERT_FALSE(dialog.empty()) << "no Save As dialog";
        Focus(dialog);
        Xdotool("key ctrl+a");
        Xdotool("type --delay 30 '" + name + "'");
        ASSERT_NO_FATAL_FAILURE(PickType(dialog, kPngPlace));
        Xdotool("key Return");
        const std::string options = WaitWindow("^Save As PNG Options$");
        ASSERT_FALSE(options.empty()) << "no PNG options";
        ASSERT_TRUE(ProgramX11Test::Focus(options));
        Xdotool("key Return");
        ASSERT_TRUE(WaitGone("^Save As PNG Options$")) << "the options stayed";
        const fs::path png = dir_ / "photos" / (name + ".png");
        // Written in place: whole once it ends with its end chunk.
        const auto whole = [&] {
            std::ifstream in(png, std::ios::binary);
            const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return b.size() > 12 && b.compare(b.size() - 8, 4, "IEND") == 0;
        };
        for (int i = 0; i < kPatienceSeconds * 10 && !whole(); ++i)
            Sleep(100);
        if (!whole()) {
            std::string files;
            for (const auto& e : fs::directory_iterator(dir_ / "photos"))
                files += " " + e.path().filename().string();
            FAIL() << "no PNG file " << png << "; files:" << files << "; shown:\n" << ShownWindows();
        }
        ASSERT_TRUE(WaitRest()) << "the program never came to rest after the export";
        Focus(task);
    }
    // The mean colour of the 5 x 5 pixels around p of a PNG file, as GraphicsMagick reads it.
    static std::array<int, 3> FilePixel(const fs::path& png, QPoint p)
    {
        const std::string out = Output("gm convert '" + png.string() + "' -crop 5x5+" + std::to_string(p.x() - 2) + "+" +
                                       std::to_string(p.y() - 2) + " -depth 8 txt:-");
        std::array<int, 3> sum{0, 0, 0};
        int n = 0;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            int x, y, r, g, b;
            if (std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d", &x, &y, &r, &g, &b) == 5 ||
                std::sscanf(line.c_str(), "%d,%d: ( %d, %d, %d", &x, &y, &r, &g, &b) == 5) {
                sum[0] += r, sum[1] += g, sum[2] += b;
                ++n;
            }
        }
        EXPECT_EQ(n, 25) << out;
        for (int& c : sum)
            c = n ? c / n : -1;
        return sum;
    }
    static QSize FileSize(const fs::path& png)
    {
        int w = 0, h = 0;
        std::sscanf(Output("gm identify -format '%w %h' '" + png.string() + "'").c_str(), "%d %d", &w, &h);
        return QSize(w, h);
    }
    QRect photo_;

    // The photo, inverted from red, left unselected (its frame's handles cover its edges): shown cyan
    // at the size quarter, nothing but the pasteboard or the page's shadow around it.
    void ExpectShownInvertedAlone(const std::string& task, const std::string& png, QSize quarter)
    {
        auto cyanish = [](QRgb p) { return qRed(p) < 60 && qGreen(p) > 190 && qBlue(p) > 190; };
        QRect shown;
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
// then inverted by a filter module and saved as JPEG: the file shows the brightened photo
// inverted, darker than the inverse of the grey it was opened with.
TEST_F(FilterResultX11Test, AFilterWorksOnThePhotoAsTheUserBrightenedIt)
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
    ASSERT_NO_FATAL_FAILURE(Brighten("30"));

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
    // The photo fills the page: its middle is the brightened grey inverted, darker than the
    // inverse of the grey alone (0xAF); brightness laid over the inverted grey would be lighter.
    const QRgb middle = saved.pixel(saved.width() / 2, saved.height() / 2);
    EXPECT_LT(qGray(middle), 0xAF - 10) << "the brightness was not in what the filter worked on: " << std::hex << middle;
}

// A face whose red eyes are removed with the red-eye tool (a click on each pupil) and that is
// brightened (+15), then inverted by a filter module from the Photo menu: the window shows the
// corrected, brightened photo inverted (the pupils the inverse of their dark correction, the skin
// the inverse of the brightened skin), and so does a PNG export, read back by GraphicsMagick.
// Ctrl+Z shows the photo and its corrections as they were, Ctrl+Y the inverted photo again.
TEST_F(FilterResultX11Test, AFilterWorksOnThePhotoWithItsRedEyeCorrectionAndBrightness)
{
    std::string task;
    ASSERT_NO_FATAL_FAILURE(OpenFace(&task));
    ASSERT_NO_FATAL_FAILURE(RemoveRedEyes(task));
    const auto shown = [&](const QImage& image, int x, int y) { return Shown(image, x, y); };
    const auto places = [] {
        std::vector<std::array<int, 2>> out;
        for (const auto& e : kEyes)
            out.push_back({e[0], e[1]});
        for (const auto& k : kSkin)
            out.push_back({k[0], k[1]});
        return out;
    }();
    const auto read = [&](const QImage& image) {
        std::vector<std::array<int, 3>> out;
        for (const auto& p : places)
            out.push_back(shown(image, p[0], p[1]));
        return out;
    };
    const auto text = [](const std::vector<std::array<int, 3>>& colours) {
        std::string out;
        for (const auto& c : colours)
            out += " (" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + ")";
        return out;
    };
    // Each colour within 16 of the inverse of its counterpart.
    const auto inverse = [](const std::vector<std::array<int, 3>>& a, const std::vector<std::array<int, 3>>& b) {
        for (std::size_t i = 0; i < a.size(); ++i)
            for (int c = 0; c < 3; ++c)
                if (std::abs(a[i][c] + b[i][c] - 255) > 16)
                    return false;
        return true;
    };
    const auto near = [](const std::vector<std::array<int, 3>>& a, const std::vector<std::array<int, 3>>& b) {
        for (std::size_t i = 0; i < a.size(); ++i)
            for (int c = 0; c < 3; ++c)
                if (std::abs(a[i][c] - b[i][c]) > 6)
                    return false;
        return true;
    };
    QImage image;
    ASSERT_NO_FATAL_FAILURE(Brighten("15"));
    Focus(task);
    const auto was = read(Shot((dir_ / "corrected.png").string()));
    std::vector<std::array<int, 3>> before;
    image = ShotUntil(task, "brightened.png", [&](const QImage& i) {
        before = read(i);
        return before[2][0] > was[2][0] + 5;
    });
    ASSERT_GT(before[2][0], was[2][0] + 5) << "not brightened:" << text(before);
    ASSERT_NO_FATAL_FAILURE(ExportPng(task, "before"));

    Invert();
    std::vector<std::array<int, 3>> after;
    image = ShotUntil(task, "inverted.png", [&](const QImage& i) {
        after = read(i);
        return inverse(after, before);
    });
    EXPECT_TRUE(inverse(after, before)) << "shown before the filter:" << text(before) << "\nshown after it:" << text(after);
    // The pupils' red is the inverse of their correction, not of the red eye.
    for (int i = 0; i < 2; ++i)
        EXPECT_GT(after[i][0], 130) << "an inverted red pupil: " << text({after[i]});

    // Ctrl+Z: the photo with its corrections as it was; Ctrl+Y: the inverted photo again.
    ASSERT_TRUE(WaitRest());
    Xdotool("key ctrl+z");
    std::vector<std::array<int, 3>> undone;
    ShotUntil(task, "undone.png", [&](const QImage& i) {
        undone = read(i);
        return near(undone, before);
    });
    EXPECT_TRUE(near(undone, before)) << "before the filter:" << text(before) << "\nafter Ctrl+Z:" << text(undone);
    ASSERT_TRUE(WaitRest());
    Xdotool("key ctrl+y");
    std::vector<std::array<int, 3>> redone;
    ShotUntil(task, "redone.png", [&](const QImage& i) {
        redone = read(i);
        return near(redone, after);
    });
    EXPECT_TRUE(near(redone, after)) << "inverted:" << text(after) << "\nafter Ctrl+Y:" << text(redone);
    ASSERT_TRUE(WaitRest());

    // The exports, read by GraphicsMagick: the photo fills the page.
    ASSERT_NO_FATAL_FAILURE(ExportPng(task, "after"));
    const fs::path first = dir_ / "photos" / "before.png", second = dir_ / "photos" / "after.png";
    const QSize size = FileSize(first);
    ASSERT_GT(size.width(), 0);
    EXPECT_EQ(FileSize(second), size);
    std::vector<std::array<int, 3>> saved[2];
    for (const auto& p : places) {
        const QPoint at(int((p[0] + 0.5) * size.width() / kFaceWidth), int((p[1] + 0.5) * size.height() / kFaceHeight));
        saved[0].push_back(FilePixel(first, at));
        saved[1].push_back(FilePixel(second, at));
    }
    EXPECT_TRUE(near(saved[0], before)) << "exported before the filter:" << text(saved[0]) << "\nshown:" << text(before);
    EXPECT_TRUE(inverse(saved[1], saved[0])) << "exported before the filter:" << text(saved[0])
                                             << "\nexported after it:" << text(saved[1]);
    for (int i = 0; i < 2; ++i)
        EXPECT_GT(saved[1][i][0], 130) << "an inverted red pupil in the export: " << text({saved[1][i]});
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
        ASSERT_NO_FATAL_FAILURE(ExpectShownInvertedAlone(task, png, quarter));

        // Closed without saving: Tab from Save to Discard.
        Focus(task);
        ASSERT_NO_FATAL_FAILURE(CloseWithoutSaving(task));
    }
}

// Red photos whose sides are not all tile multiples (64), opened with File > Open and inverted: the
// saved result holds the inverse (cyan) at every pixel of its four edges, and the window, at 25 %,
// shows the photo cyan to its last row and column with no red left.
TEST_F(FilterResultX11Test, AFilterGivesEveryEdgeOfAPhotoWhoseSidesAreNotTileMultiples)
{
    struct Case {
        int width, height;
    } cases[] = {{1000, 64}, {193, 65}};
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        const std::string cmd = "gm convert -size " + size + " xc:red '" + (dir_ / "photos" / ("e" + size + ".png")).string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    ASSERT_FALSE(Start().empty()) << "the task window did not appear";
    const std::string task = TaskWindow();
    ASSERT_FALSE(task.empty()) << "no task window";
    auto reddish = [](QRgb p) { return qRed(p) > 190 && qGreen(p) < 60 && qBlue(p) < 60; };
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(size);
        Focus(task);
        Xdotool("key ctrl+o");
        TypeIntoDialog("^Open$", "e" + size + ".png");
        ASSERT_TRUE(Shows(task, kRed, kCyan)) << "no project of the photo";
        // View > Zoom > 25 %, then the filter.
        ASSERT_NO_FATAL_FAILURE(ChooseMenuItem({"alt+v", "Down Right", "Return"}));
        const std::string png = (dir_ / "edges.png").string();
        ASSERT_TRUE(SnapUntil(task, png, [&](const std::string& file) { return !InView(Shot(file), reddish).isEmpty(); }))
            << "the photo is not shown";
        Invert();
        // The result: a FlashPix file named after the photo in the user's folders (the image cache
        // aside, which holds the opened photo's working copy), whole once the program shows it and rests.
        const auto result = [&] {
            for (const fs::path& folder : {dir_ / "home", dir_ / "photos"})
                for (const auto& e : fs::recursive_directory_iterator(folder))
                    if (e.path().extension() == ".fpx" && e.path().stem().string().find("e" + size + "_") != std::string::npos)
                        return e.path();
            return fs::path();
        };
        ASSERT_TRUE(SnapUntil(task, png, [&](const std::string& file) {
            return !result().empty() && InView(Shot(file), reddish).isEmpty();
        })) << "not inverted";
        ASSERT_TRUE(WaitRest()) << "the program never came to rest after the filter";
        {
            if (!gToolkitContext)
                ToolkitInit();
            FPXImageView view(project_render::FileRef(result().string(), "FPix"), nullptr, nullptr);
            ASSERT_NE(view.Image(), nullptr) << result();
            int32_t w = 0, h = 0, tw = 0, th = 0, comp = 0;
            ASSERT_EQ(view.Image()->GetInfo(w, h, tw, th, comp), 0);
            ASSERT_EQ(w, c.width);
            ASSERT_EQ(h, c.height);
            EXPECT_TRUE(c.width % tw != 0 || c.height % th != 0) << "tiles of " << tw << " x " << th;
            std::vector<uint8_t> px(std::size_t(w) * h * 4);
            ASSERT_EQ(view.Image()->ReadRectangle(0, 0, w - 1, h - 1, px.data(), 0), 0);
            std::ostringstream wrong;
            int faults = 0;
            auto look = [&](int x, int y, const char* edge) {
                const uint8_t* p = px.data() + (std::size_t(y) * w + x) * 4;
                if ((p[1] != 0 || p[2] != 255 || p[3] != 255) && faults++ < 4)
                    wrong << edge << " edge at " << x << "," << y << ": " << int(p[1]) << "," << int(p[2]) << ","
                          << int(p[3]) << "; ";
            };
            for (int x = 0; x < w; ++x)
                look(x, 0, "top"), look(x, h - 1, "bottom");
            for (int y = 0; y < h; ++y)
                look(0, y, "left"), look(w - 1, y, "right");
            EXPECT_EQ(faults, 0) << wrong.str();
        }
        // The photo left unselected (its frame's handles cover its edges): shown cyan at a quarter of
        // its size, nothing but the pasteboard or the page's shadow around it.
        ASSERT_NO_FATAL_FAILURE(ExpectShownInvertedAlone(task, png, QSize((c.width + 3) / 4, (c.height + 3) / 4)));

        Focus(task);
        ASSERT_NO_FATAL_FAILURE(CloseWithoutSaving(task));
    }
}

namespace {

// A photo's colour at x, y: red from 215 to 255 across it, green and blue 0 to 40 down and across it,
// so that no two neighbours along an edge are alike and every pixel is far from its inverse.
QRgb EdgePhotoColour(int x, int y, int w, int h)
{
    return qRgb(215 + x * 40 / std::max(1, w - 1), y * 40 / std::max(1, h - 1), (x + 3 * y) % 41);
}

// The pixels of a file's rows or columns as GraphicsMagick reads it (red, green, blue), in order: a
// crop of the file, w x h at x, y.
std::vector<std::array<int, 3>> FileCrop(const fs::path& file, int x, int y, int w, int h)
{
    const std::string out = Output("gm convert '" + file.string() + "' -crop " + std::to_string(w) + "x" +
                                   std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y) +
                                   " -depth 8 txt:-");
    std::vector<std::array<int, 3>> px(std::size_t(w) * h, std::array<int, 3>{-1, -1, -1});
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        int cx, cy, r, g, b;
        if (std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d", &cx, &cy, &r, &g, &b) == 5 ||
            std::sscanf(line.c_str(), "%d,%d: ( %d, %d, %d", &cx, &cy, &r, &g, &b) == 5)
            if (cx >= 0 && cy >= 0 && cx < w && cy < h)
                px[std::size_t(cy) * w + cx] = {r, g, b};
    }
    return px;
}

}  // namespace

// Photos whose sides are not all tile multiples (64), some not multiples of the renderer's 4-pixel
// cells either, in three kinds of file (JPEG, PNG and FlashPix), opened with File > Open and
// inverted from the Photo menu: the project saved as a PNG file (the photo fills its page) holds,
// as GraphicsMagick reads it, the inverse of the photo at every pixel of its four edges and
// corners, and the window shows the photo inverted to its last row and column, nothing of the
// photo's own colours left.
TEST_F(FilterResultX11Test, TheSavedResultAndTheWindowShowEveryEdgeOfAnInvertedPhoto)
{
    struct Case {
        const char* kind;
        int width, height;
    } cases[] = {{"jpg", 1000, 64}, {"fpx", 65, 1000}, {"png", 1001, 65}, {"fpx", 193, 65}};
    for (const Case& c : cases) {
        const std::string name = "edge" + std::to_string(c.width) + "x" + std::to_string(c.height);
        const fs::path file = dir_ / "photos" / (name + "." + c.kind);
        QImage photo(c.width, c.height, QImage::Format_RGB32);
        // 72 dpi: at 25 % the window shows a quarter of its pixels.
        photo.setDotsPerMeterX(2835);
        photo.setDotsPerMeterY(2835);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                photo.setPixel(x, y, EdgePhotoColour(x, y, c.width, c.height));
        if (std::string(c.kind) == "fpx") {
            if (!gToolkitContext)
                ToolkitInit();
            std::vector<uint8_t> px(std::size_t(c.width) * c.height * 4);
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    const QRgb v = photo.pixel(x, y);
                    uint8_t* p = &px[(std::size_t(y) * c.width + x) * 4];
                    p[0] = 0, p[1] = uint8_t(qRed(v)), p[2] = uint8_t(qGreen(v)), p[3] = uint8_t(qBlue(v));
                }
            FPXImageView v(project_render::FileRef(file.string(), "FPix"), c.width, c.height, 72.0f / 25.4f, 0,
                           0xFFFFFF00u, 0, 0, 0);
            ASSERT_EQ(v.errorNumber, 0u);
            ASSERT_EQ(v.Image()->WriteRectangle(0, 0, c.width - 1, c.height - 1, px.data(), -1, 0), 0);
            ASSERT_EQ(v.Close(), 0);
        } else {
            ASSERT_TRUE(photo.save(QString::fromStdString(file.string()), std::string(c.kind) == "jpg" ? "JPEG" : "PNG",
                                   100));
        }
    }
    ASSERT_FALSE(Start().empty()) << "the task window did not appear";
    const std::string task = TaskWindow();
    ASSERT_FALSE(task.empty()) << "no task window";
    auto reddish = [](QRgb p) { return qRed(p) > 190 && qGreen(p) < 60 && qBlue(p) < 60; };
    for (const Case& c : cases) {
        const std::string name = "edge" + std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(name + "." + c.kind);
        Focus(task);
        Xdotool("key ctrl+o");
        TypeIntoDialog("^Open$", name + "." + c.kind);
        const std::string png = (dir_ / "edges.png").string();
        ASSERT_TRUE(SnapUntil(task, png, [&](const std::string& f) { return InView(Shot(f), reddish).width() > 10; }))
            << "no project of the photo";
        // View > Zoom > 25 %, painted before the filter's keys.
        ASSERT_NO_FATAL_FAILURE(ChooseMenuItem({"alt+v", "Down Right", "Return"}));
        const QSize quarter((c.width + 3) / 4, (c.height + 3) / 4);
        QRect shown;
        ASSERT_TRUE(SnapUntil(task, png, [&](const std::string& f) {
            shown = InView(Shot(f), reddish);
            return std::abs(shown.width() - quarter.width()) <= 10 && std::abs(shown.height() - quarter.height()) <= 10;
        })) << "not shown at 25 %: " << shown.width() << " x " << shown.height();
        Invert();
        const auto result = [&] {
            for (const fs::path& folder : {dir_ / "home", dir_ / "photos"})
                for (const auto& e : fs::recursive_directory_iterator(folder))
                    if (e.path().extension() == ".fpx" && e.path().stem().string().find(name + "_") != std::string::npos)
                        return e.path();
            return fs::path();
        };
        ASSERT_TRUE(SnapUntil(task, png, [&](const std::string& f) {
            return !result().empty() && InView(Shot(f), reddish).isEmpty();
        })) << "not inverted";
        ASSERT_TRUE(WaitRest()) << "the program never came to rest after the filter";
        // On the screen: the inverse to the last row and column (an edge of the photo's own colours
        // would tint the reduced view's last row or column away from cyan).
        ASSERT_NO_FATAL_FAILURE(ExpectShownInvertedAlone(task, png, quarter));

        // Saved as a PNG file (the photo fills the page, pixel for pixel) and read back by
        // GraphicsMagick: each pixel of the four edges the inverse of the photo's (as GraphicsMagick
        // reads the photo's file where it can; a JPEG's decoders may differ by a few levels).
        Focus(task);
        ASSERT_NO_FATAL_FAILURE(ExportPng(task, name + "-saved"));
        const fs::path saved = dir_ / "photos" / (name + "-saved.png");
        ASSERT_EQ(FileSize(saved), QSize(c.width, c.height));
        const bool jpeg = std::string(c.kind) == "jpg";
        const int slack = jpeg ? 8 : 1;
        std::ostringstream wrong;
        int faults = 0;
        const struct Edge {
            const char* name;
            int x, y, w, h;
        } edges[] = {{"top", 0, 0, c.width, 1},
                     {"bottom", 0, c.height - 1, c.width, 1},
                     {"left", 0, 0, 1, c.height},
                     {"right", c.width - 1, 0, 1, c.height}};
        for (const Edge& e : edges) {
            const std::vector<std::array<int, 3>> after = FileCrop(saved, e.x, e.y, e.w, e.h);
            std::vector<std::array<int, 3>> before;
            if (std::string(c.kind) != "fpx")
                before = FileCrop(dir_ / "photos" / (name + "." + c.kind), e.x, e.y, e.w, e.h);
            for (int i = 0; i < e.w * e.h; ++i) {
                const int x = e.x + (e.w > 1 ? i : 0), y = e.y + (e.h > 1 ? i : 0);
                const QRgb v = EdgePhotoColour(x, y, c.width, c.height);
                const std::array<int, 3> was = before.empty() ? std::array<int, 3>{qRed(v), qGreen(v), qBlue(v)} : before[i];
                for (int k = 0; k < 3; ++k)
                    if (std::abs(after[i][k] - (255 - was[k])) > slack && faults++ < 4)
                        wrong << e.name << " edge at " << x << "," << y << ": (" << after[i][0] << "," << after[i][1]
                              << "," << after[i][2] << ") where the inverse of (" << was[0] << "," << was[1] << ","
                              << was[2] << ") was due; ";
            }
        }
        EXPECT_EQ(faults, 0) << wrong.str();

        Focus(task);
        ASSERT_NO_FATAL_FAILURE(CloseWithoutSaving(task));
    }
}

// The face's red eyes removed with the red-eye tool, then each photo tool that previews the photo,
// from the Photo menu (Adjust Brightness/Contrast, Sharpen/Blur, Cloning): its window, as the X
// server shows it, shows the photo's skin and no red pupil; Esc closes it.
TEST_F(FilterResultX11Test, EveryToolPreviewShowsThePhotoWithItsRedEyesRemoved)
{
    std::string task;
    ASSERT_NO_FATAL_FAILURE(OpenFace(&task));
    ASSERT_NO_FATAL_FAILURE(RemoveRedEyes(task));
    const struct Tool {
        const char* key;
        const char* title;
        const char* shot;
    } tools[] = {{"Return", "^Brightness/Contrast$", "brightness.png"},
                 {"h", "^Sharpen/Blur$", "sharpen.png"},
                 {"l", "^Cloning : ", "cloning.png"}};
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.title);
        Focus(task);
        ASSERT_NO_FATAL_FAILURE(ChooseMenuItem({"alt+o", "Right", tool.key}));
        const std::string window = WaitWindow(tool.title);
        ASSERT_FALSE(window.empty()) << "no tool window; shown:\n" << ShownWindows();
        // The red of an uncorrected pupil, and the skin.
        int red = 0, skin = 0;
        ShotUntil(window, tool.shot, [&](const QImage& image) {
            red = skin = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb p = image.pixel(x, y);
                    red += qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90;
                    skin += std::abs(qRed(p) - 214) < 12 && std::abs(qGreen(p) - 160) < 12 && std::abs(qBlue(p) - 128) < 12;
                }
            return skin > 2000 && red < 20;
        });
        if (const char* out = std::getenv("TESSALY_SCREENSHOT_DIR"))
            fs::copy_file(dir_ / tool.shot, fs::path(out) / ("x11-preview-" + std::string(tool.shot)),
                          fs::copy_options::overwrite_existing);
        EXPECT_GT(skin, 2000) << "the photo is not shown";
        EXPECT_LT(red, 20) << "red pupils shown";
        ASSERT_TRUE(ProgramX11Test::Focus(window));
        Xdotool("key Escape");
        ASSERT_TRUE(WaitGone(tool.title, window)) << "Esc left the tool window";
        ASSERT_TRUE(WaitRest());
    }
}
