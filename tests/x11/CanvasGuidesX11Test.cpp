// The project window's page as a user sees it for each kind of canvas, in the program itself on a
// real X server under xdotool: File > New with a card, a brochure or a label paper chosen in the
// canvas dialog shows the page's panels with the pasteboard dimmed around them, their drop shadows,
// the gaps at the folds and each panel's caption in inverse; Set Up Canvas changes them and Undo
// brings them back.
#include <QImage>

#include <algorithm>
#include <functional>
#include <vector>

#include "x11/ProgramX11.h"
#include "x11/WindowPictures.h"

namespace {

using namespace programx11;

// What the guides paint over the white of a new page: the dimmed pasteboard, the shadows and the
// caption boxes (the caption's text and the box's frame in black).
const QRgb kGuideSurround = qRgb(153, 153, 153), kGuideShadow = qRgb(85, 85, 85), kGuideWhite = qRgb(255, 255, 255),
           kGuideCaption = qRgb(0, 0, 0);

struct Guides {
    int surround = 0, shadow = 0, white = 0;
    // Boxes of a caption's size inside the pasteboard: a black frame round white with the text.
    int captions = 0;
    // Their frames' rectangles.
    std::vector<QRect> captionBoxes;
    // Runs of pasteboard between white panels along the middle row and column of the page.
    int gapsAcross = 0, gapsDown = 0;
};

// The work area's rectangle: the box of the largest connected run of the pasteboard's grey (the
// work area shows it all round the page). Pixels of that grey elsewhere in the window (the edges
// of text in the bars) stand apart and are left out.
QRect GuidePasteboardBox(const QImage& image)
{
    const int w = image.width(), h = image.height();
    std::vector<char> seen(size_t(w) * size_t(h));
    QRect best;
    long bestCount = 0;
    std::vector<QPoint> stack;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (seen[size_t(y) * w + x] || image.pixel(x, y) != kGuideSurround)
                continue;
            QRect box;
            long count = 0;
            seen[size_t(y) * w + x] = 1;
            stack.assign(1, QPoint(x, y));
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                box |= QRect(p, QSize(1, 1));
                ++count;
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q = p + d;
                    if (q.x() < 0 || q.y() < 0 || q.x() >= w || q.y() >= h || seen[size_t(q.y()) * w + q.x()] ||
                        image.pixel(q) != kGuideSurround)
                        continue;
                    seen[size_t(q.y()) * w + q.x()] = 1;
                    stack.push_back(q);
                }
            }
            if (count > bestCount) {
                bestCount = count;
                best = box;
            }
        }
    return best;
}

// Runs of the pasteboard's grey with white on both sides along a line of pixels.
int GuideGaps(const std::vector<QRgb>& line)
{
    int gaps = 0;
    bool afterWhite = false, inGap = false;
    for (QRgb p : line) {
        if (p == kGuideWhite) {
            gaps += inGap;
            afterWhite = true;
            inGap = false;
        } else if (p == kGuideSurround || p == kGuideShadow) {
            inGap = afterWhite;
        } else {
            afterWhite = inGap = false;
        }
    }
    return gaps;
}

Guides ReadGuides(const std::string& png)
{
    Guides g;
    const QImage image = Shot(png).convertToFormat(QImage::Format_RGB32);
    const QRect box = GuidePasteboardBox(image);
    if (box.isEmpty())
        return g;
    // The page: the rows and columns with many white pixels (a caption box has few).
    std::vector<int> rows(image.height()), columns(image.width());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            g.surround += p == kGuideSurround;
            g.shadow += p == kGuideShadow;
            if (p == kGuideWhite) {
                ++g.white;
                ++rows[y];
                ++columns[x];
            }
        }
    int top = -1, bottom = -1, left = -1, right = -1;
    for (int y = box.top(); y <= box.bottom(); ++y)
        if (rows[y] >= 100) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    for (int x = box.left(); x <= box.right(); ++x)
        if (columns[x] >= 100) {
            left = left < 0 ? x : left;
            right = x;
        }
    const QRect page = top >= 0 && left >= 0 ? QRect(QPoint(left, top), QPoint(right, bottom)) : QRect();
    // Caption boxes: black frames of a line of text's height round white.
    std::vector<char> seen(size_t(image.width()) * size_t(image.height()));
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            if (seen[size_t(y) * image.width() + x] || image.pixel(x, y) != kGuideCaption)
                continue;
            QRect r;
            int count = 0;
            std::vector<QPoint> stack{QPoint(x, y)};
            seen[size_t(y) * image.width() + x] = 1;
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                r |= QRect(p, QSize(1, 1));
                ++count;
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q = p + d;
                    if (!box.contains(q) || seen[size_t(q.y()) * image.width() + q.x()] || image.pixel(q) != kGuideCaption)
                        continue;
                    seen[size_t(q.y()) * image.width() + q.x()] = 1;
                    stack.push_back(q);
                }
            }
            int text = 0;
            for (int v = r.top(); v <= r.bottom(); ++v)
                for (int u = r.left(); u <= r.right(); ++u)
                    text += image.pixel(u, v) == kGuideWhite;
            // A caption box lies on the pasteboard: its grey (or a shadow) either side of it.
            const auto pasteboard = [&](int u, int v) {
                return box.contains(u, v) && (image.pixel(u, v) == kGuideSurround || image.pixel(u, v) == kGuideShadow);
            };
            const bool onPasteboard = pasteboard(r.left() - 1, r.center().y()) && pasteboard(r.right() + 1, r.center().y());
            // A caption under the page has its top row under the page's shadow: its frame shows three sides.
            if (onPasteboard && r.height() >= 8 && r.height() <= 40 && r.width() >= 15 && count >= 40 && text >= 10) {
                ++g.captions;
                g.captionBoxes.push_back(r);
            }
        }
    // Lines through the first and the last quarter of the page, across and down.
    if (!page.isEmpty())
        for (int q : {1, 3}) {
            std::vector<QRgb> across, down;
            const int y = page.top() + page.height() * q / 4, x = page.left() + page.width() * q / 4;
            for (int u = page.left(); u <= page.right(); ++u)
                across.push_back(image.pixel(u, y));
            for (int v = page.top(); v <= page.bottom(); ++v)
                down.push_back(image.pixel(x, v));
            g.gapsAcross = std::max(g.gapsAcross, GuideGaps(across));
            g.gapsDown = std::max(g.gapsDown, GuideGaps(down));
        }
    return g;
}

class CanvasGuidesX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({}); }

    // The canvas dialog of File > New or File > Set Up Canvas, on screen with the keys.
    std::string OpenCanvasDialog(const std::string& keys, const std::string& title)
    {
        ChooseMenuItem({keys.substr(0, keys.find(' ')), keys.substr(keys.find(' ') + 1)});
        const std::string dialog = WaitWindow(title);
        if (!dialog.empty())
            Focus(dialog);
        return dialog;
    }
    // A click on a control of the dialog (its window's coordinates).
    void Click(const std::string& dialog, int x, int y)
    {
        Xdotool("mousemove --window " + dialog + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    }
    // The first paper whose name begins with the keys (no blank: a blank opens the list), chosen in
    // the dialog's paper list (the title has the keys as the dialog opens; Tab gives them to the list).
    void ChoosePaper(const std::string& name)
    {
        Xdotool("key Tab");
        Xdotool("type --delay 20 '" + name + "'");
    }
    // Window images until the page shows the guides that `done` asks for; the last reading.
    bool WaitGuides(const std::string& name, const std::function<bool(const Guides&)>& done, Guides* last)
    {
        const std::string png = (dir_ / (name + ".png")).string();
        return SnapUntil(TaskWindow(), png, [&](const std::string& f) {
            *last = ReadGuides(f);
            return done(*last);
        });
    }
};

std::string DescribeGuides(const Guides& g)
{
    return "pasteboard " + std::to_string(g.surround) + ", shadow " + std::to_string(g.shadow) + ", white " +
           std::to_string(g.white) + ", captions " + std::to_string(g.captions) + ", gaps across " +
           std::to_string(g.gapsAcross) + ", gaps down " + std::to_string(g.gapsDown);
}

}  // namespace

// Each kind of canvas from File > New, each project in a window of its own in front: the panels with
// their shadows, the folds' gaps and one caption for each panel.
TEST_F(CanvasGuidesX11Test, NewProjectsShowTheirPanelsAndCaptions)
{
    struct Case {
        const char* name;
        std::string paper;   // typed into the paper list; empty: the first paper
        QPoint radio;        // the canvas kind's button; (0, 0): as the paper gives it
        int captions, gapsAcross, gapsDown;
    } cases[] = {
        {"two-fold-vertical", "", QPoint(300, 186), 2, 1, 0},
        {"four-fold", "", QPoint(300, 226), 3, 1, 1},
        {"landscape-brochure", "Brochure", QPoint(300, 131), 3, 2, 0},
        {"label-sheet", "Avery", QPoint(0, 0), 1, 0, 0},
    };
    ASSERT_FALSE(Start().empty()) << "the task window did not appear";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Focus(TaskWindow());
        const std::string dialog = OpenCanvasDialog("alt+f n", "^New...$");
        ASSERT_FALSE(dialog.empty()) << "no canvas dialog; shown:\n" << ShownWindows();
        if (!c.paper.empty())
            ChoosePaper(c.paper);
        if (!c.radio.isNull())
            Click(dialog, c.radio.x(), c.radio.y());
        Focus(dialog);
        Xdotool("key Return");
        ASSERT_TRUE(WaitGone("^New...$", dialog)) << "the dialog stayed";
        Guides g;
        EXPECT_TRUE(WaitGuides(c.name, [&](const Guides& r) {
            return r.captions == c.captions && r.gapsAcross == c.gapsAcross && r.gapsDown == c.gapsDown &&
                   r.shadow > 100 && r.surround > 1000 && r.white > 1000;
        }, &g)) << DescribeGuides(g);
    }
}

// File > Set Up Canvas turns a plain page into a two-fold card and Undo turns it back, each shown at
// once with its own panels.
TEST_F(CanvasGuidesX11Test, SetUpCanvasAndUndoChangeThePanelsShown)
{
    ASSERT_FALSE(Start().empty()) << "the task window did not appear";
    std::string dialog = OpenCanvasDialog("alt+f n", "^New...$");
    ASSERT_FALSE(dialog.empty()) << "no canvas dialog";
    Xdotool("key Return");
    ASSERT_TRUE(WaitGone("^New...$", dialog)) << "the dialog stayed";
    Guides g;
    const auto plain = [](const Guides& r) { return r.captions == 1 && r.gapsAcross == 0 && r.white > 1000; };
    ASSERT_TRUE(WaitGuides("plain", plain, &g)) << DescribeGuides(g);

    Focus(TaskWindow());
    dialog = OpenCanvasDialog("alt+f u", "^Set Up Canvas");
    ASSERT_FALSE(dialog.empty()) << "no Set Up Canvas dialog";
    Click(dialog, 300, 186);  // Two Fold Vertical
    Focus(dialog);
    Xdotool("key Return");
    ASSERT_TRUE(WaitGone("^Set Up Canvas", dialog)) << "the dialog stayed";
    EXPECT_TRUE(WaitGuides("set-up", [](const Guides& r) { return r.captions == 2 && r.gapsAcross == 1; }, &g))
        << DescribeGuides(g);

    Focus(TaskWindow());
    Xdotool("key ctrl+z");
    EXPECT_TRUE(WaitGuides("undone", plain, &g)) << DescribeGuides(g);
    Xdotool("key ctrl+y");
    EXPECT_TRUE(WaitGuides("redone", [](const Guides& r) { return r.captions == 2 && r.gapsAcross == 1; }, &g))
        << DescribeGuides(g);
}

// A two-sided page from File > New ("Double-Sided Printing" ticked) is shown whole: both faces in
// view with every panel's caption, the faces stacked for a landscape size and side by side for a
// portrait one. Set Up Canvas back to one side shows one face; Undo shows both again.
TEST_F(CanvasGuidesX11Test, TwoSidedPagesShowBothFacesWholeAlsoAfterUndo)
{
    struct Case {
        const char* name;
        std::string paper;  // typed into the paper list; empty: the first paper
        QPoint radio;       // the orientation's button; (0, 0): as the paper gives it
        int captions, gapsAcross, gapsDown;
    } cases[] = {
        {"double-sided-landscape", "", QPoint(300, 131), 2, 0, 1},
        {"double-sided-landscape-brochure", "Brochure", QPoint(300, 131), 6, 2, 1},
        {"double-sided-portrait", "", QPoint(0, 0), 2, 1, 0},
    };
    const auto shows = [](const Case& c) {
        return [c](const Guides& r) {
            return r.captions == c.captions && r.gapsAcross == c.gapsAcross && r.gapsDown == c.gapsDown &&
                   r.shadow > 100 && r.white > 1000;
        };
    };
    ASSERT_FALSE(Start().empty()) << "the task window did not appear";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Focus(TaskWindow());
        const std::string dialog = OpenCanvasDialog("alt+f n", "^New...$");
        ASSERT_FALSE(dialog.empty()) << "no canvas dialog; shown:\n" << ShownWindows();
        if (!c.paper.empty())
            ChoosePaper(c.paper);
        if (!c.radio.isNull())
            Click(dialog, c.radio.x(), c.radio.y());
        Click(dialog, 20, 186);  // Double-Sided Printing
        Focus(dialog);
        Xdotool("key Return");
        ASSERT_TRUE(WaitGone("^New...$", dialog)) << "the dialog stayed";
        Guides g;
        EXPECT_TRUE(WaitGuides(c.name, shows(c), &g)) << DescribeGuides(g);
        if (&c != &cases[0])
            continue;
        // The first project turned to one side and back.
        Focus(TaskWindow());
        const std::string setUp = OpenCanvasDialog("alt+f u", "^Set Up Canvas");
        ASSERT_FALSE(setUp.empty()) << "no Set Up Canvas dialog";
        Click(setUp, 20, 186);
        Focus(setUp);
        Xdotool("key Return");
        ASSERT_TRUE(WaitGone("^Set Up Canvas", setUp)) << "the dialog stayed";
        EXPECT_TRUE(WaitGuides("one-side", [](const Guides& r) { return r.captions == 1 && r.gapsDown == 0; }, &g))
            << DescribeGuides(g);
        Focus(TaskWindow());
        Xdotool("key ctrl+z");
        EXPECT_TRUE(WaitGuides("undone", shows(c), &g)) << DescribeGuides(g);
    }
}

// The text of each panel's caption lies inside its box: a clear column inside the frame on the
// left, where the text begins two pixels in, and two on the right, past the text's last ink (the
// narrowed face's glyphs reach past the text's measure): a two-fold card's "Front" and "Back", a
// four-fold card's three.
TEST_F(CanvasGuidesX11Test, CaptionTextsStayInsideTheirBoxes)
{
    struct Case {
        const char* name;
        QPoint radio;  // the canvas kind's button
        int captions;
    } cases[] = {
        {"two-fold-captions", QPoint(300, 186), 2},
        {"four-fold-captions", QPoint(300, 226), 3},
    };
    ASSERT_FALSE(Start().empty()) << "the task window did not appear";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Focus(TaskWindow());
        const std::string dialog = OpenCanvasDialog("alt+f n", "^New...$");
        ASSERT_FALSE(dialog.empty()) << "no canvas dialog; shown:\n" << ShownWindows();
        Click(dialog, c.radio.x(), c.radio.y());
        Focus(dialog);
        Xdotool("key Return");
        ASSERT_TRUE(WaitGone("^New...$", dialog)) << "the dialog stayed";
        Guides g;
        ASSERT_TRUE(WaitGuides(c.name, [&](const Guides& r) { return r.captions == c.captions; }, &g))
            << DescribeGuides(g);
        const QImage image = Shot((dir_ / (std::string(c.name) + ".png")).string());
        // Black pixels of a column between the frame's top and bottom edges.
        const auto ink = [&](const QRect& box, int x) {
            int n = 0;
            for (int y = box.top() + 1; y < box.bottom(); ++y)
                n += image.pixel(x, y) == kGuideCaption;
            return n;
        };
        for (const QRect& box : g.captionBoxes) {
            const std::string where = "the caption box at " + std::to_string(box.x()) + ", " + std::to_string(box.y()) +
                                      ", " + std::to_string(box.width()) + " x " + std::to_string(box.height());
            int text = 0;
            for (int x = box.left() + 1; x < box.right(); ++x)
                text += ink(box, x);
            EXPECT_GE(text, 20) << where << ": no text";
            EXPECT_EQ(ink(box, box.left() + 1), 0) << where << ": its text touches the left edge";
            EXPECT_EQ(ink(box, box.right() - 1) + ink(box, box.right() - 2), 0)
                << where << ": its text reaches the right edge";
        }
    }
}
