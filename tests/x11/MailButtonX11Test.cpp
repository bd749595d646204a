// The mail button at the right end of a project window's control bar, clicked in the program
// itself on a real X server: the page goes to the desktop's mail program as Internet > Send E-mail
// sends it.
#include <sys/stat.h>

#include <QImage>

#include <fstream>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

class MailButtonX11Test : public ProgramX11Test {
protected:
    void SetUp() override
    {
        SetUpPhotos({{"card.jpg", "orange"}});
        if (HasFatalFailure() || IsSkipped())
            return;
        // An "xdg-email" of the test's own, found first: it writes its arguments into "asked".
        const fs::path bin = dir_ / "bin";
        fs::create_directories(bin);
        std::ofstream((bin / "xdg-email").string()) << "#!/bin/sh\necho \"$@\" >> '" << (dir_ / "asked").string()
                                                    << "'\n";
        ::chmod((bin / "xdg-email").c_str(), 0755);
    }
    // The centre of the mail button: the white face of the envelope at the right end of the
    // control bar, above the page.
    QPoint MailButton(const std::string& task)
    {
        const std::string png = (dir_ / "bar.png").string();
        Snap(task, png);
        const QImage image(QString::fromStdString(png));
        int left = image.width(), right = -1, top = image.height(), bottom = -1;
        for (int y = 40; y < 130 && y < image.height(); ++y)
            for (int x = image.width() - 90; x < image.width(); ++x)
                if (image.pixel(x, y) == qRgb(255, 255, 255)) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        return right < 0 ? QPoint(-1, -1) : QPoint((left + right) / 2, (top + bottom) / 2);
    }
};

}  // namespace

TEST_F(MailButtonX11Test, TheMailButtonSendsThePage)
{
    ASSERT_FALSE(Start().empty()) << "the task window did not appear";
    const std::string task = TaskWindow();
    ASSERT_FALSE(task.empty()) << "no task window";
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "card.jpg");
    ASSERT_TRUE(WaitForColour(task, 255, 165, 0)) << "no project of the photo";
    const QPoint button = MailButton(task);
    ASSERT_GE(button.x(), 0) << "no mail button";
    Xdotool("mousemove --window " + task + " " + std::to_string(button.x()) + " " + std::to_string(button.y()) +
            " click 1");
    const std::string asked = WaitOutput("cat '" + (dir_ / "asked").string() + "' 2>/dev/null");
    EXPECT_NE(asked.find("--attach "), std::string::npos) << "nothing went to the mail program: " << asked;
    EXPECT_NE(asked.find("/card0.jpg"), std::string::npos) << asked;
}
