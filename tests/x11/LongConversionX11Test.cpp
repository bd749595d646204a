// A long conversion in the program itself on a real X server: a 6000 x 4500 TIFF of the Gallery
// sent by e-mail is converted to JPEG under the progress window; Esc there stops it, leaves no
// copy and no message, and nothing goes to the mail program. A small photo sent twice in a row
// reaches the mail program twice.
#include <sys/stat.h>

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

class LongConversionX11Test : public ProgramX11Test {
protected:
    void SetUp() override
    {
        SetUpPhotos({});
        if (IsSkipped() || HasFatalFailure())
            return;
        const std::string tiff = (dir_ / "photos" / "big.tif").string();
        const std::string make = "gm convert -size 6000x4500 gradient:orange-navy -compress None '" + tiff + "'";
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        // A mail program that notes what it was asked to send.
        const fs::path bin = dir_ / "bin";
        fs::create_directories(bin);
        std::ofstream((bin / "xdg-email").string())
            << "#!/bin/sh\necho \"$@\" >> '" << (dir_ / "asked").string() << "'\nexit 0\n";
        ::chmod((bin / "xdg-email").c_str(), 0755);
    }

    // The progress window's id once it shows (polled often: the conversion takes seconds), "" after
    // a minute without it.
    std::string WaitProgressWindow()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
        while (std::chrono::steady_clock::now() < end) {
            const std::string id = FirstLine(xwindows::Search("^Corvin Notecraft$", true));
            if (!id.empty())
                return id;
            Sleep(30);
        }
        return std::string();
    }
    bool WindowGone(const std::string& id)
    {
        for (int i = 0; i < kPatienceSeconds * 10; ++i) {
            if (!xwindows::Listed(xwindows::Search("^Corvin Notecraft$", true), id))
                return true;
            Sleep(100);
        }
        return false;
    }
    // The lines the mail program has noted once there are at least n (at most a minute).
    int MailsAsked(int n)
    {
        int lines = 0;
        for (int i = 0; i < kPatienceSeconds * 10 && lines < n; ++i) {
            std::ifstream in((dir_ / "asked").string());
            lines = 0;
            for (std::string line; std::getline(in, line);)
                ++lines;
            if (lines < n)
                Sleep(100);
        }
        return lines;
    }
    int JpegCopies()
    {
        int n = 0;
        const fs::path mail = dir_ / "cache";
        if (fs::exists(mail))
            for (const auto& e : fs::recursive_directory_iterator(mail))
                if (e.path().extension() == ".jpg")
                    ++n;
        return n;
    }
};

}  // namespace

TEST_F(LongConversionX11Test, EscStopsTheConversionOfALargePhotoAndLeavesNoCopy)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    OrganiseNewAlbum("Big", "\"big.tif\"");
    Xdotool("key ctrl+a");
    // Internet > Send E-mail...: the progress window shows while the photo is converted.
    ChooseMenuItem({"alt+i", "s"});
    const std::string progress = WaitProgressWindow();
    ASSERT_FALSE(progress.empty()) << "no progress window for the conversion";
    std::system(("xdotool windowfocus --sync " + progress + " >/dev/null 2>&1").c_str());
    Xdotool("key Escape");
    EXPECT_TRUE(WindowGone(progress)) << "the progress window stayed";
    // The program reads keys in turn: once a menu opened after the Esc is on screen, the stopped
    // conversion has been dealt with.
    Focus(wid);
    ChooseFirstItem("alt+f", "Escape");
    EXPECT_EQ(JpegCopies(), 0) << "a copy was left";
    EXPECT_FALSE(fs::exists(dir_ / "asked")) << "the mail program was asked after Esc";
    // Stopped, not failed: no message about it.
    const std::string shown = xwindows::Search("^Tessaly$", true);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
    // Sent again: the conversion starts again under its window.
    ChooseMenuItem({"alt+i", "s"});
    const std::string again = WaitProgressWindow();
    ASSERT_FALSE(again.empty()) << "a second Send E-mail did nothing";
    std::system(("xdotool windowfocus --sync " + again + " >/dev/null 2>&1").c_str());
    Xdotool("key Escape");
    EXPECT_TRUE(WindowGone(again)) << "the second progress window stayed";
}

TEST_F(LongConversionX11Test, ASecondSendEmailHandsOverToo)
{
    // A TIFF: converted under the progress window, which closes when the copy is made.
    const std::string small = (dir_ / "photos" / "small.tif").string();
    ASSERT_EQ(std::system(("gm convert -size 1200x900 gradient:teal-navy -compress None '" + small + "'").c_str()), 0);
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    OrganiseNewAlbum("Small", "\"small.tif\"");
    Xdotool("key ctrl+a");
    // Internet > Send E-mail..., twice: each hands the copy over.
    ChooseMenuItem({"alt+i", "s"});
    ASSERT_EQ(MailsAsked(1), 1) << "the first mail was not handed over";
    ChooseMenuItem({"alt+i", "s"});
    EXPECT_EQ(MailsAsked(2), 2) << "the second mail was not handed over";
}
