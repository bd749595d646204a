// The mail button at the right end of a project window's control bar, clicked in the program
// itself on a real X server: the page goes to the mail module the settings name (over its port
// while it runs, else started with a batch file) or to the desktop's mail program, as Internet >
// Send E-mail sends it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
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
        const QImage image = Shot(png);
        int left = image.width(), right = -1, top = image.height(), bottom = -1;
        for (int y = 40; y < 130 && y < image.height(); ++y)
            for (int x = image.width() - 90; x < image.width(); ++x)
                if (image.pixel(x, y) == qRgb(255, 255, 255)) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        return right < 0 ? QPoint(-1, -1) : QPoint((left + right) / 2, (top + bottom) / 2);
    }
    // Opens the photo as a project and clicks the mail button; the task window.
    std::string OpenPhotoAndClickMail()
    {
        const std::string task = Start();
        EXPECT_FALSE(task.empty()) << "the task window did not appear";
        if (task.empty())
            return task;
        Xdotool("key ctrl+o");
        TypeIntoDialog("^Open$", "card.jpg");
        EXPECT_TRUE(WaitForColour(task, 255, 165, 0)) << "no project of the photo";
        button_ = MailButton(task);
        EXPECT_GE(button_.x(), 0) << "no mail button";
        ClickMail(task);
        return task;
    }
    void ClickMail(const std::string& task)
    {
        Xdotool("mousemove --window " + task + " " + std::to_string(button_.x()) + " " + std::to_string(button_.y()) +
                " click 1");
    }
    // The machine settings of the mail module: its program, folder and port.
    void WriteModuleSettings(const std::string& program, const std::string& folder, uint16_t port)
    {
        auto hex = [](const std::string& bytes) {
            static const char digits[] = "0123456789abcdef";
            std::string out;
            for (unsigned char c : bytes)
                out += digits[c >> 4], out += digits[c & 15];
            return out;
        };
        const std::string dword{char(port & 255), char(port >> 8), 0, 0};
        std::ofstream((dir_ / "config" / "Tessaly" / "machine.reg").string())
            << "TessalyRegistry 1\nkey = =\nkey =Software =\nkey =Software\\Tessaly =TYPrefData\n"
            << "key =Software\\Tessaly\\Modules =TYPrefData\n"
            << "key =Software\\Tessaly\\Modules\\TessalyMail =TYPrefData\n"
            << "val =Path 1 =" << hex(program + '\0') << "\nval =TempDir 1 =" << hex(folder + '\0') << "\n"
            << "val =Port 4 =" << hex(dword) << "\nend\n";
    }
    // A mail module of the test's own: it writes its arguments, a line each, into "args".
    std::string WriteModule()
    {
        const fs::path module = dir_ / "notecraft";
        std::ofstream(module.string()) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                                       << (dir_ / "args.tmp").string() << "'\nmv '" << (dir_ / "args.tmp").string()
                                       << "' '" << (dir_ / "args").string() << "'\n";
        ::chmod(module.c_str(), 0755);
        return module.string();
    }
    // The next framed message on the connection (its length on a line, then that many bytes); empty
    // when none came within a minute.
    static std::string ReadMessage(int fd)
    {
        std::string got;
        for (;;) {
            const std::size_t line = got.find('\n');
            if (line != std::string::npos && got.size() >= line + 1 + std::stoul(got.substr(0, line)))
                return got;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 60000) <= 0)
                return {};
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return {};
            got.append(buffer, std::size_t(n));
        }
    }

    QPoint button_;
};

// A listening socket on a free port of this machine, closed with the test.
struct PortListener {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    uint16_t port = 0;
    PortListener()
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 4) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
            port = ntohs(a.sin_port);
    }
    ~PortListener() { Close(); }
    void Close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    // A connection made to it, waited for at most a minute (-1 when none came) or not at all.
    int Accept(int wait = 60000) const
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, wait) > 0 ? ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC) : -1;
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
    // The desktop's mail program takes the files alone: no batch file is left beside them.
    EXPECT_FALSE(fs::exists(dir_ / "cache" / "Tessaly" / "Mail" / "BatchFile"));
}

// The mail module the settings name, running: it listens on its port, where each mail reaches it
// over a connection, and it is not started again. Once it has gone, the next mail starts it with
// the batch file.
TEST_F(MailButtonX11Test, ARunningMailModuleGetsTheMailOverItsPort)
{
    PortListener module;
    ASSERT_NE(module.port, 0);
    const fs::path folder = dir_ / "module-temp";
    WriteModuleSettings(WriteModule(), folder.string(), module.port);
    const std::string task = OpenPhotoAndClickMail();
    ASSERT_FALSE(HasFailure());
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        if (n > 0) {
            ASSERT_TRUE(WaitRest());
            ClickMail(task);
        }
        const int connection = module.Accept();
        ASSERT_GE(connection, 0) << "the module's port got no connection";
        const std::string body = "3001\n1\n" + (folder / ("card" + std::to_string(n) + ".jpg")).string() + "\n";
        EXPECT_EQ(ReadMessage(connection), std::to_string(body.size()) + "\n" + body);
        ::close(connection);
    }
    EXPECT_FALSE(fs::exists(folder / "BatchFile"));
    EXPECT_FALSE(fs::exists(dir_ / "args")) << "the running module was started again";

    // The module ends: the next mail starts it with the batch file.
    module.Close();
    ASSERT_TRUE(WaitRest());
    ClickMail(task);
    const std::string args = WaitOutput("cat '" + (dir_ / "args").string() + "' 2>/dev/null");
    EXPECT_EQ(args, "-b\"" + (folder / "BatchFile").string() + "\"");
    const std::string third = "3001\n1\n" + (folder / "card2.jpg").string() + "\n";
    std::ifstream in(folder / "BatchFile", std::ios::binary);
    const std::string batch((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(batch, std::to_string(third.size()) + "\n" + third + std::string(1, '\0'));
}

// The settings name a mail module that is not there: the user is told so, and then the desktop's
// mail program takes the page.
TEST_F(MailButtonX11Test, AMissingMailModuleIsToldBeforeTheDesktopsMailProgramTakesThePage)
{
    WriteModuleSettings((dir_ / "missing" / "notecraft").string(), (dir_ / "module-temp").string(), 1);
    const std::string task = OpenPhotoAndClickMail();
    ASSERT_FALSE(HasFailure());
    const std::string box = WaitMessageBox(task, kPatienceSeconds * 10);
    ASSERT_FALSE(box.empty()) << "the user was not told that the module is missing";
    EXPECT_FALSE(fs::exists(dir_ / "asked")) << "the mail went before the user was told";
    Snap(box, (dir_ / "missing.png").string());
    ASSERT_TRUE(Focus(box));
    Xdotool("key Return");
    const std::string asked = WaitOutput("cat '" + (dir_ / "asked").string() + "' 2>/dev/null");
    EXPECT_NE(asked.find("/card0.jpg"), std::string::npos) << "nothing went to the mail program: " << asked;
}
