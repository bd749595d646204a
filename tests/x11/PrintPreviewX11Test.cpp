// The print preview and the About box of the program itself on a real X server, as drawn: the
// preview's page view fills the window beside its tool strip with a raised border, its text buttons
// carry their labels at their top-left corner, the bars above it are grey to their foot and Close
// closes it; the About box's picture buttons show their pictures from their corner.
#include <QImage>

#include <sstream>
#include <string>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

bool Near(QRgb p, int r, int g, int b, int tolerance = 8)
{
    return std::abs(qRed(p) - r) <= tolerance && std::abs(qGreen(p) - g) <= tolerance && std::abs(qBlue(p) - b) <= tolerance;
}

// Rows of the label's dark pixels in a button (x, y, width, height): the empty rows above them and
// below them.
std::pair<int, int> LabelMargins(const QImage& image, int x, int y, int w, int h)
{
    int first = -1, last = -1;
    // The border's rows and columns are left out.
    for (int row = y + 3; row < y + h - 3; ++row)
        for (int col = x + 3; col < x + w - 3; ++col)
            if (qGray(image.pixel(col, row)) < 80) {
                if (first < 0)
                    first = row;
                last = row;
            }
    if (first < 0)
        return {-1, -1};
    return {first - y, y + h - 1 - last};
}

// The offset (within -2 .. 6) at which the picture matches the window image best, near a place.
std::pair<int, int> PictureOffset(const QImage& image, const QImage& picture, int x, int y)
{
    std::pair<int, int> best{-100, -100};
    double least = 1e18;
    for (int dy = -2; dy <= 6; ++dy)
        for (int dx = -2; dx <= 6; ++dx) {
            double sum = 0;
            for (int py = 0; py < picture.height(); ++py)
                for (int px = 0; px < picture.width(); ++px) {
                    const QRgb a = picture.pixel(px, py), b = image.pixel(x + dx + px, y + dy + py);
                    sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
                }
            if (sum < least) {
                least = sum;
                best = {dx, dy};
            }
        }
    return best;
}

// What differs from the drawn preview: the red photo on the sheet; no white band between the tool
// strip and the page view's grey; the two bars across the top 53 high and grey to their foot; the
// page view's raised border (light left edge, dark bottom and right edges); "   Setup..." and
// "    Close" at the top of their buttons, not in their middle. Empty when it is all so.
std::string PreviewFaults(const QImage& image)
{
    if (image.isNull())
        return "no picture of the window";
    std::ostringstream faults;
    const int w = image.width(), h = image.height();
    if (w < 600 || h < 400)
        return "the window is " + std::to_string(w) + " x " + std::to_string(h);
    int red = 0;
    for (int y = 60; y < h; y += 4)
        for (int x = 60; x < w; x += 4)
            red += Near(image.pixel(x, y), 255, 0, 0);
    if (red <= 500)
        return "the preview shows no sheet";
    int white = 0;
    for (int y = 200; y < h - 10; ++y)
        for (int x = 32; x < 50; ++x)
            white += Near(image.pixel(x, y), 255, 255, 255, 0);
    if (white)
        faults << white << " white pixels between the tool strip and the page; ";
    int band = 0;
    for (int y = 47; y < 53; ++y)
        for (int x = 0; x < w; ++x) {
            const bool control = (y < 51 && x >= 255 && x < 400) || (y < 49 && x >= 60 && x < 250);
            band += !control && !Near(image.pixel(x, y), 192, 192, 192, 0);
        }
    if (band)
        faults << band << " pixels other than the bars' grey under the bars' controls; ";
    int left = -1;
    for (int x = 20; x < 60 && left < 0; ++x)
        if (Near(image.pixel(x, 300), 153, 153, 153, 2))
            left = x;
    if (left <= 20)
        return faults.str() + "no page view background";
    if (!Near(image.pixel(left - 1, 300), 255, 255, 255, 0))
        faults << "no light left edge at " << left - 1 << "; ";
    int bottom = 0, right = 0;
    for (int x = left + 10; x < w - 10; ++x)
        bottom += Near(image.pixel(x, h - 1), 128, 128, 128, 2);
    for (int y = 80; y < h - 10; ++y)
        right += Near(image.pixel(w - 1, y), 128, 128, 128, 2);
    if (bottom <= (w - left - 20) * 9 / 10)
        faults << "no dark bottom edge; ";
    if (right <= (h - 90) * 9 / 10)
        faults << "no dark right edge; ";
    for (const auto& [name, x] : {std::pair<const char*, int>{"Setup", 405 + 5}, {"Close", 405 + 90}}) {
        const auto [above, below] = LabelMargins(image, x, 15, 80, 25);
        if (above < 0)
            faults << name << " has no label; ";
        else if (above + 2 >= below)
            faults << name << ": " << above << " rows above the label, " << below << " below; ";
    }
    return faults.str();
}

class PrintPreviewX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({{"red.png", "red"}}); }
};

}  // namespace

TEST_F(PrintPreviewX11Test, ThePageViewFillsTheWindowAndCloseClosesIt)
{
    ASSERT_FALSE(Start({"-N", (dir_ / "photos" / "red.png").string()}).empty()) << "the task window did not appear";
    ASSERT_TRUE(WaitForColour(TaskWindow(), 255, 0, 0)) << "no project of the photo";
    ChooseMenuItem({"alt+f", "w"});
    const std::string preview = WaitWindow("^Print Preview");
    ASSERT_FALSE(preview.empty()) << "no Print Preview window";
    const std::string png = (dir_ / "preview.png").string();
    // The window is judged once the sheet is drawn and the window has taken its size: what differs
    // from the drawing below, as last seen.
    std::string wrong = "no picture of the window";
    SnapUntil(preview, png, [&wrong](const std::string& f) {
        wrong = PreviewFaults(Shot(f));
        return wrong.empty();
    });
    EXPECT_EQ(wrong, "") << "in " << png;

    // Close closes the window.
    Xdotool("mousemove --window " + preview + " 535 27 click 1");
    EXPECT_TRUE(WaitGone("^Print Preview", preview)) << "Close left the preview open";
}

TEST_F(PrintPreviewX11Test, TheAboutBoxButtonsShowTheirPicturesFromTheirCorner)
{
    ASSERT_FALSE(Start().empty()) << "the task window did not appear";
    ChooseFirstItem("alt+h", "Up Return");
    const std::string about = WaitWindow("^About");
    ASSERT_FALSE(about.empty()) << "no About box";
    const QImage ok(QString(TESSALY_SOURCE_DIR "/resources/pictures/1213.png"));
    const QImage support(QString(TESSALY_SOURCE_DIR "/resources/pictures/1215.png"));
    ASSERT_FALSE(ok.isNull());
    ASSERT_FALSE(support.isNull());
    const std::string png = (dir_ / "about.png").string();
    std::pair<int, int> okAt, supportAt;
    // The buttons are shown once the box has been set up.
    EXPECT_TRUE(SnapUntil(about, png, [&](const std::string& f) {
        const QImage image = Shot(f);
        if (image.width() < 500 || image.height() < 322)
            return false;
        okAt = PictureOffset(image, ok, 297, 284);
        supportAt = PictureOffset(image, support, 397, 284);
        return okAt == std::pair<int, int>{0, 0} && supportAt.second == 0 && supportAt.first <= 1;
    })) << "OK's picture at " << okAt.first << ", " << okAt.second << "; the support button's at " << supportAt.first
        << ", " << supportAt.second;
}

// Printed from the print preview's printer button (Return in the Print dialog, which writes the
// PDF it proposes): the preview has the keys again, and Esc alone, with no click, closes it.
TEST_F(PrintPreviewX11Test, AfterPrintingEscClosesThePreview)
{
    ASSERT_FALSE(Start({"-N", (dir_ / "photos" / "red.png").string()}).empty()) << "the task window did not appear";
    ASSERT_TRUE(WaitForColour(TaskWindow(), 255, 0, 0)) << "no project of the photo";
    ChooseMenuItem({"alt+f", "w"});
    const std::string preview = WaitWindow("^Print Preview");
    ASSERT_FALSE(preview.empty()) << "no Print Preview window";
    ASSERT_TRUE(WaitRest()) << "the program never came to rest with the preview";
    // The printer button, right of Close.
    Xdotool("mousemove --window " + preview + " 599 27 click 1");
    const std::string print = WaitWindow("^Print$");
    ASSERT_FALSE(print.empty()) << "no Print dialog:\n" << ShownWindows();
    ASSERT_TRUE(Focus(print));
    Xdotool("key Return");
    ASSERT_TRUE(WaitGone("^Print$", print)) << "Return left the Print dialog open";
    const fs::path pdf = dir_ / "home" / "red.pdf";
    for (int i = 0; i < kPatienceSeconds * 10 && !fs::exists(pdf); ++i)
        Sleep(100);
    ASSERT_TRUE(fs::exists(pdf)) << "nothing printed to " << pdf;
    ASSERT_TRUE(WaitRest()) << "the program never came to rest after printing";
    Xdotool("key Escape");
    ASSERT_TRUE(WaitRest()) << "the program never came to rest after Esc";
    EXPECT_TRUE(ProgramWindowList("^Print Preview", true).empty()) << "Esc after printing left the preview open";
}
