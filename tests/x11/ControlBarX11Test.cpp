// The control bar of a project window in the program itself on a real X server: the thickness
// chooser of the Line tool, the Opacity field and its value's place, and the filter switch of a
// drawn object.
#include <QImage>

#include <algorithm>
#include <vector>

#include "x11/ProgramX11.h"
#include "x11/WindowPictures.h"

namespace {

using namespace programx11;

class ControlBarX11Test : public ProgramX11Test {
protected:
    // A photo about as large as the window shows it: a page pixel is about a screen pixel, as the
    // line's thickness (in screen pixels) is measured.
    void SetUp() override
    {
        SetUpPhotos({});
        if (HasFatalFailure() || IsSkipped())
            return;
        const std::string cmd = "gm convert -size 1000x750 xc:orange '" + (dir_ / "photos" / "card.jpg").string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    void Click(const std::string& wid, const QPoint& p)
    {
        Xdotool("mousemove --window " + wid + " " + std::to_string(p.x()) + " " + std::to_string(p.y()) + " click 1");
    }
    // The project of the photo, open in the task window.
    std::string OpenCard(const std::string& name = "card.jpg")
    {
        const std::string task = Start();
        if (task.empty())
            return task;
        Xdotool("key ctrl+o");
        TypeIntoDialog("^Open$", name);
        EXPECT_TRUE(WaitForColour(task, 255, 165, 0)) << "no project of the photo";
        return task;
    }
    // The Line tool chosen in the tool palette: a click on the outline group's frame (showing the
    // Line tool's picture, 10110) opens the group beside it, and the Line tool clicked in the group
    // (the item left of the outlined rectangle's picture, 10113) is the choice that closes it. Its
    // place in the control bar's thickness popup (its picture, 1239), once shown.
    QPoint ChooseLineTool(const std::string& task)
    {
        const QImage palette = ShotUntil(task, "palette.png", [](const QImage& i) { return FindPicture(i, 10110).x() >= 0; });
        const QPoint frame = FindPicture(palette, 10110);
        EXPECT_GE(frame.x(), 0) << "no Line tool";
        Click(task, frame);
        const QRect beside(frame.x(), frame.y() - 20, 300, 80);
        QPoint rectangle(-1, -1);
        ShotUntil(task, "outline.png", [&](const QImage& i) {
            rectangle = FindPicture(i.copy(beside), 10113);
            return rectangle.x() >= 0;
        });
        EXPECT_GE(rectangle.x(), 0) << "a click on the Line tool's frame opened no group";
        if (rectangle.x() < 0)
            return rectangle;
        const QPoint line = beside.topLeft() + rectangle - QPoint(37, 0);
        Click(task, line);
        const QImage bar = ShotUntil(task, "line.png", [](const QImage& i) { return FindPicture(i, 1239).x() >= 0; });
        return FindPicture(bar, 1239);
    }
    // A line dragged across the page at that height; its thickness in pixels down the middle of
    // its length (black on the orange page; an edge pixel the line half covers counts).
    int DrawLine(const std::string& task, int y, const std::string& name)
    {
        const std::string at = " " + std::to_string(y);
        Xdotool("mousemove --window " + task + " 400" + at + " mousedown 1");
        for (int x = 450; x <= 900; x += 50)
            Xdotool("mousemove --window " + task + " " + std::to_string(x) + at);
        Xdotool("mouseup 1");
        // The new line is selected: a click on the work area beside the page leaves it alone, so that
        // no selection frame lies on it.
        Xdotool("mousemove --window " + task + " 700 130 click 1");
        // Done when the Line tool has given way to the selection tool (the bar shows no thickness
        // popup) and the line has no handles (white): the line as the page draws it.
        int thickness = 0;
        ShotUntil(task, name, [&](const QImage& i) {
            thickness = Thickness(i, y);
            bool handle = false;
            for (int v = y - 30; v <= y + 30; ++v)
                handle = handle || i.pixel(650, v) == qRgb(255, 255, 255);
            return thickness > 0 && !handle && FindPicture(i, 1239).x() < 0;
        });
        return thickness;
    }
    // The filter switch of the colour chooser: the button framed in black, about 40 pixels wide and
    // 22 high, in the bar above the work area (the colour swatch beside it is black inside); an
    // empty rectangle when there is none.
    static QRect FilterButton(const QImage& image)
    {
        const QRgb black = qRgb(0, 0, 0);
        for (int y = 40; y < std::min(image.height(), 160) - 24; ++y)
            for (int x = 0; x + 50 < image.width(); ++x) {
                if (image.pixel(x, y) != black || (x > 0 && image.pixel(x - 1, y) == black))
                    continue;
                int w = 0;
                while (x + w < image.width() && image.pixel(x + w, y) == black)
                    ++w;
                if (w < 36 || w > 48 || image.pixel(x + 5, y + 5) == black)
                    continue;
                int h = 1;
                while (y + h < image.height() && image.pixel(x, y + h) == black)
                    ++h;
                if (h >= 18 && h <= 30)
                    return QRect(x, y, w, h);
            }
        return QRect();
    }
    // Whether the button is drawn pressed (its bevel dark at the top left).
    static bool Pressed(const QImage& image, const QRect& button)
    {
        return image.pixel(button.left() + 1, button.top() + 1) == qRgb(128, 128, 128);
    }
    // The dark pixels of the button's face inside its bevel: its text.
    static std::vector<bool> FaceText(const QImage& image, const QRect& button)
    {
        std::vector<bool> text;
        for (int y = button.top() + 3; y <= button.bottom() - 3; ++y)
            for (int x = button.left() + 4; x <= button.right() - 4; ++x)
                text.push_back(qRed(image.pixel(x, y)) + qGreen(image.pixel(x, y)) + qBlue(image.pixel(x, y)) < 450);
        return text;
    }
    // Pixels darker than the orange by at least a quarter of black, down the column 550 around y.
    static int Thickness(const QImage& image, int y)
    {
        int n = 0;
        for (int v = y - 30; v <= y + 30; ++v)
            n += qRed(image.pixel(550, v)) < 200;
        return n;
    }
};

}  // namespace

// Each thickness of the popup, chosen from the control bar, draws the next line thicker: the
// thickest is several times as thick as the thinnest. The project saved, closed and opened again
// shows each line as thick as it was drawn.
TEST_F(ControlBarX11Test, TheLineIsDrawnAsThickAsChosen)
{
    const std::string task = OpenCard();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    std::vector<int> thickness;
    for (int choice = 1; choice <= 5; ++choice) {
        const QPoint popup = ChooseLineTool(task);
        ASSERT_GE(popup.x(), 0) << "no thickness popup in the control bar";
        // The chooser's button lies right of the popup's 40-pixel picture.
        Click(task, QPoint(popup.x() + 20 + 13, popup.y()));
        const long picture = 10300 + 2 * (choice - 1);
        const QImage open = ShotUntil(task, "choices.png", [&](const QImage& i) { return FindPicture(i, 10308).x() >= 0; });
        const QPoint button = FindPicture(open, picture);
        ASSERT_GE(button.x(), 0) << "the thickness choices did not open";
        Click(task, button);
        ShotUntil(task, "chosen.png", [](const QImage& i) { return FindPicture(i, 10308).x() < 0; });
        thickness.push_back(DrawLine(task, 200 + 100 * choice, "line" + std::to_string(choice) + ".png"));
    }
    EXPECT_GT(thickness.front(), 0) << "no line of the thinnest choice";
    for (std::size_t i = 1; i < thickness.size(); ++i)
        EXPECT_GT(thickness[i], thickness[i - 1]) << "choice " << i + 1;
    EXPECT_GE(thickness.back(), 3 * thickness.front());

    ChooseMenuItem({"alt+f", "a"});
    ASSERT_FALSE(WaitWindow("^Save$").empty()) << "no Save As dialog";
    ASSERT_TRUE(Focus(WaitWindow("^Save$")));
    Xdotool("key Return");
    const fs::path saved = dir_ / "photos" / "card.tyi";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
    while (!(fs::exists(saved) && WaitGone("^Save$")) && std::chrono::steady_clock::now() < end)
        Sleep(100);
    ASSERT_TRUE(fs::exists(saved)) << "the project was not saved";
    Xdotool("key ctrl+w");
    ShotUntil(task, "closed.png", [](const QImage& i) { return CountColour(i, 255, 165, 0) == 0; });
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "card.tyi");
    std::vector<int> reopened;
    ShotUntil(task, "reopened.png", [&](const QImage& i) {
        reopened.clear();
        for (int choice = 1; choice <= 5; ++choice)
            reopened.push_back(Thickness(i, 200 + 100 * choice));
        return CountColour(i, 255, 165, 0) > 0 && reopened == thickness;
    });
    EXPECT_EQ(reopened, thickness) << "the lines of the project opened again";
}

// A value typed into the Opacity field of the control bar and confirmed by Return, or by Tab,
// applies at once: the selected photo shows the page's white through it. Edit > Undo takes the
// change back (after Return with Ctrl+Z: the keys are the page's again; after Tab the Edge field
// has them).
TEST_F(ControlBarX11Test, TheOpacityFieldAppliesOnReturnAndTab)
{
    const std::string task = OpenCard();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    const auto centre = [&](const std::string& name, auto done) {
        const QImage i = ShotUntil(task, name, [&](const QImage& s) { return done(s.pixel(650, 500)); });
        return i.pixel(650, 500);
    };
    const auto orange = [](QRgb p) { return std::abs(qGreen(p) - 165) < 12 && qBlue(p) < 12; };
    const struct {
        const char* typed;
        const char* key;
        int green, blue;  // the photo's orange over white
        std::vector<const char*> undo;
    } cases[] = {{"40", "Return", 219, 153, {"ctrl+z"}}, {"70", "Tab", 192, 77, {"alt+e", "u"}}};
    for (const auto& c : cases) {
        // The photo is selected: the field is the bar's first white box, right of "Opacity :".
        Click(task, QPoint(355, 73));
        Xdotool("key ctrl+a");
        Xdotool(std::string("type --delay 30 ") + c.typed);
        Xdotool(std::string("key ") + c.key);
        const QRgb p = centre(std::string("opacity") + c.typed + ".png", [&](QRgb q) {
            return std::abs(qGreen(q) - c.green) < 12 && std::abs(qBlue(q) - c.blue) < 12;
        });
        EXPECT_LT(std::abs(qGreen(p) - c.green), 12) << c.typed << " and " << c.key << ": " << std::hex << p;
        EXPECT_LT(std::abs(qBlue(p) - c.blue), 12) << c.typed << " and " << c.key << ": " << std::hex << p;
        for (const char* key : c.undo)
            Xdotool(std::string("key ") + key);
        EXPECT_TRUE(orange(centre(std::string("undone") + c.typed + ".png", orange))) << "Undo after " << c.key;
    }
}

// Tab in the Opacity field goes on to the Edge field, Shift+Tab in the Edge field back to the
// Opacity field: a value typed after Tab softens the photo's edge and leaves it opaque; after Tab,
// typing and Shift+Tab, a value typed makes the photo see-through.
TEST_F(ControlBarX11Test, TabAndShiftTabMoveBetweenTheOpacityAndEdgeFields)
{
    const std::string task = OpenCard();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    const auto orange = [](QRgb p) { return std::abs(qGreen(p) - 165) < 12 && qBlue(p) < 12 && qRed(p) > 240; };
    // The photo's left edge along the row through its centre, as the page shows it untouched.
    int left = -1;
    ShotUntil(task, "plain.png", [&](const QImage& i) {
        left = -1;
        for (int x = 650; x > 0 && orange(i.pixel(x, 500)); --x)
            left = x;
        return left > 0 && left < 640;
    });
    ASSERT_GT(left, 0) << "no photo on the page";
    // A soft edge is lighter than the middle; a see-through photo is lighter all over.
    const auto soft = [&](const QImage& i) { return qBlue(i.pixel(left + 1, 500)) > qBlue(i.pixel(650, 500)) + 20; };
    const auto seeThrough = [&](const QImage& i) { return !orange(i.pixel(650, 500)); };
    // The ink in the Edge field, the bar's second white box along the row of the Opacity field:
    // the dark pixels of the 40 columns that end where the box's white ends.
    const auto edgeInk = [](const QImage& i) {
        const QRgb white = qRgb(255, 255, 255);
        int run = 0, end = -1;
        for (int x = 420; x < std::min(i.width(), 800) && end < 0; ++x) {
            run = i.pixel(x, 73) == white ? run + 1 : 0;
            if (run >= 20 && (x + 1 >= i.width() || i.pixel(x + 1, 73) != white))
                end = x;
        }
        if (end < 0)
            return -1;
        int ink = 0;
        for (int y = 64; y <= 82; ++y)
            for (int x = end - 40; x <= end; ++x)
                ink += qRed(i.pixel(x, y)) < 100;
        return ink;
    };

    // Tab, then a value: the edge.
    Click(task, QPoint(355, 73));  // the photo is selected: the Opacity field
    Xdotool("key ctrl+a");
    Xdotool("type --delay 30 100");
    Xdotool("key Tab");
    Xdotool("key ctrl+a");
    Xdotool("type --delay 30 60");
    Xdotool("key Return");
    const QImage edged = ShotUntil(task, "tab.png", [&](const QImage& i) { return soft(i) || seeThrough(i); });
    EXPECT_TRUE(soft(edged)) << "the edge after Tab, " << std::hex << edged.pixel(left + 1, 500);
    EXPECT_FALSE(seeThrough(edged)) << "the middle after Tab, " << std::hex << edged.pixel(650, 500);
    Xdotool("key ctrl+z");
    ShotUntil(task, "tab-undone.png", [&](const QImage& i) { return !soft(i) && !seeThrough(i); });

    // Tab and a value typed, seen in the Edge field; then Shift+Tab and a value: the opacity.
    Click(task, QPoint(355, 73));
    const int before = edgeInk(ShotUntil(task, "before.png", [&](const QImage& i) { return edgeInk(i) >= 0; }));
    ASSERT_GE(before, 0) << "no Edge field";
    Xdotool("key Tab");
    Xdotool("type --delay 30 45");
    const QImage typed = ShotUntil(task, "typed.png", [&](const QImage& i) { return edgeInk(i) > before + 5; });
    ASSERT_GT(edgeInk(typed), before + 5) << "what was typed after Tab is not in the Edge field";
    Xdotool("key shift+Tab");
    Xdotool("key ctrl+a");
    Xdotool("type --delay 30 70");
    Xdotool("key Return");
    const QImage back = ShotUntil(task, "back.png", seeThrough);
    EXPECT_TRUE(seeThrough(back)) << "the middle after Shift+Tab, " << std::hex << back.pixel(650, 500);
}

// Alt and a menu's letter open that menu while the Opacity field has the keys.
TEST_F(ControlBarX11Test, AltAndAMenuLetterOpenTheMenuFromTheOpacityField)
{
    const std::string task = OpenCard();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    Click(task, QPoint(355, 73));
    EXPECT_TRUE(MenuOpensAndCloses("alt+f")) << "Alt+F opened no menu from the field";
}

// A drawn line's filter switch in the control bar reads as it works: "Off" at first, "On" once
// clicked (the button pressed), "Off" again after Ctrl+Z.
TEST_F(ControlBarX11Test, TheFilterSwitchReadsItsState)
{
    const std::string task = OpenCard();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    ASSERT_GE(ChooseLineTool(task).x(), 0) << "no thickness popup in the control bar";
    // A new line is selected: once the Line tool has given way to the selection tool (the bar shows
    // no thickness popup), the bar shows the line's colour and filter switch.
    Xdotool("mousemove --window " + task + " 400 400 mousedown 1");
    for (int x = 450; x <= 900; x += 50)
        Xdotool("mousemove --window " + task + " " + std::to_string(x) + " 400");
    Xdotool("mouseup 1");
    const auto hasText = [](const std::vector<bool>& t) { return std::count(t.begin(), t.end(), true) > 10; };
    QRect button;
    const QImage off = ShotUntil(task, "off.png", [&](const QImage& i) {
        button = FilterButton(i);
        return !button.isEmpty() && !Pressed(i, button) && hasText(FaceText(i, button)) &&
               FindPicture(i, 1239).x() < 0;
    });
    ASSERT_FALSE(button.isEmpty()) << "no filter switch in the control bar";
    const std::vector<bool> offText = FaceText(off, button);
    ASSERT_TRUE(hasText(offText)) << "no text on the switch";
    Click(task, button.center());
    const QImage on = ShotUntil(task, "on.png", [&](const QImage& i) { return Pressed(i, button); });
    ASSERT_TRUE(Pressed(on, button)) << "the switch was not pressed";
    const std::vector<bool> onText = FaceText(on, button);
    EXPECT_TRUE(hasText(onText)) << "no text on the switch";
    EXPECT_TRUE(onText != offText) << "the switch still reads as it did while off";
    Xdotool("key ctrl+z");
    const QImage undone = ShotUntil(task, "undone.png", [&](const QImage& i) { return !Pressed(i, button); });
    EXPECT_FALSE(Pressed(undone, button)) << "Undo left the switch on";
    EXPECT_TRUE(FaceText(undone, button) == offText) << "after Undo the switch does not read as it did while off";
}

// A line of the thinnest thickness on a small page is whole in the print preview, which draws the
// page at a few pixels a millimetre: every column between its ends shows it, none drops out.
TEST_F(ControlBarX11Test, TheThinnestLineIsWholeInThePrintPreview)
{
    // A 5.6 x 4.2 cm photo: the work area shows it several times enlarged, the preview at about
    // four pixels a millimetre.
    const std::string cmd = "gm convert -size 1000x750 -density 453x453 -units PixelsPerInch xc:orange '" +
                            (dir_ / "photos" / "small.jpg").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::string task = OpenCard("small.jpg");
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    const QPoint popup = ChooseLineTool(task);
    ASSERT_GE(popup.x(), 0) << "no thickness popup in the control bar";
    Click(task, QPoint(popup.x() + 20 + 13, popup.y()));
    const QImage open = ShotUntil(task, "choices.png", [](const QImage& i) { return FindPicture(i, 10308).x() >= 0; });
    const QPoint thinnest = FindPicture(open, 10300);
    ASSERT_GE(thinnest.x(), 0) << "the thickness choices did not open";
    Click(task, thinnest);
    ShotUntil(task, "chosen.png", [](const QImage& i) { return FindPicture(i, 10308).x() < 0; });
    ASSERT_GT(DrawLine(task, 430, "line.png"), 0) << "no line in the work area";

    ChooseMenuItem({"alt+f", "w"});
    const std::string preview = WaitWindow("^Print Preview");
    ASSERT_FALSE(preview.empty()) << "no Print Preview window";
    // Inside the orange page: the columns that show something other than orange, and the gaps
    // between the first and the last of them.
    const auto orange = [](QRgb p) { return qRed(p) > 250 && std::abs(qGreen(p) - 165) <= 4 && qBlue(p) <= 4; };
    int span = 0, gaps = -1;
    ShotUntil(preview, "preview.png", [&](const QImage& i) {
        int left = i.width(), right = -1, top = i.height(), bottom = -1;
        for (int y = 0; y < i.height(); ++y)
            for (int x = 0; x < i.width(); ++x)
                if (orange(i.pixel(x, y))) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        if (right - left < 100 || bottom - top < 75)
            return false;
        std::vector<bool> marked;
        for (int x = left + 2; x <= right - 2; ++x) {
            bool seen = false;
            for (int y = top + 2; y <= bottom - 2 && !seen; ++y)
                seen = !orange(i.pixel(x, y));
            marked.push_back(seen);
        }
        const auto first = std::find(marked.begin(), marked.end(), true);
        const auto last = std::find(marked.rbegin(), marked.rend(), true).base();
        if (first >= last)
            return false;
        span = int(last - first);
        gaps = int(std::count(first, last, false));
        return span > (right - left) / 4 && gaps == 0;
    });
    EXPECT_GT(span, 0) << "no line in the preview";
    EXPECT_EQ(gaps, 0) << "of the line's " << span << " columns in the preview, " << gaps << " show nothing";
    Xdotool("key Escape");
}

// The Opacity field's value stands in the middle of its white box: as much white above the digits
// as below them.
TEST_F(ControlBarX11Test, TheOpacityValueStandsInTheMiddleOfItsField)
{
    const std::string task = OpenCard();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    // The photo is selected: the field is the bar's first white box, right of "Opacity :", about
    // at (355, 73); right of its digits it is white from its top to its bottom.
    int above = -1, below = -1;
    ShotUntil(task, "field.png", [&](const QImage& i) {
        const QRgb white = qRgb(255, 255, 255);
        // The rightmost column white through (x, 73) for 12 rows or more.
        int right = 400, top = 73, bottom = 73;
        for (; right > 340; --right) {
            top = bottom = 73;
            while (top > 40 && i.pixel(right, top - 1) == white)
                --top;
            while (bottom < 120 && i.pixel(right, bottom + 1) == white)
                ++bottom;
            if (i.pixel(right, 73) == white && bottom - top >= 12)
                break;
        }
        int first = -1, last = -1;
        for (int y = top; y <= bottom; ++y)
            for (int x = right - 30; x <= right; ++x)
                if (qRed(i.pixel(x, y)) < 150) {
                    if (first < 0)
                        first = y;
                    last = y;
                }
        if (first < 0 || bottom - top < 12)
            return false;
        above = first - top;
        below = bottom - last;
        return true;
    });
    ASSERT_GE(above, 0) << "no digits in the Opacity field";
    EXPECT_LE(std::abs(above - below), 2) << above << " white rows above the digits, " << below << " below";
}
