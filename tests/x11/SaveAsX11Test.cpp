// File > Save As in the program itself on a real X server: a photo opened as a project is saved
// under the name the dialog proposes and under a name typed without an extension, and once on a
// disk that fills, over a project on a small volume that is full and over a read-only project; the
// files written are read back; the JPEG options window shows its group titles clear of the frames,
// and its radio groups take the arrow keys, the clicked group's after a click. Every Save As is
// chosen by its keys alone.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <QImage>

#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "x11/CommandOutput.h"
#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

std::string Bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteProc(const char* name, const std::string& text)
{
    const int fd = ::open(name, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// In the program's process, before its start: the folder becomes a small volume of its own (a
// tmpfs of `kb` kilobytes, in a mount namespace only the program sees, mounted without
// privileges) holding what `seed` holds; the program runs as the same user.
void MountSmallVolume(const fs::path& folder, const fs::path& seed, int kb)
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        _exit(126);
    WriteProc("/proc/self/setgroups", "deny");
    if (!WriteProc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        _exit(126);
    const std::string options = "size=" + std::to_string(kb) + "k,mode=0700";
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tessaly-test", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
        _exit(126);
    std::error_code ec;
    fs::copy(seed, folder, fs::copy_options::recursive, ec);
    if (ec || ::unshare(CLONE_NEWUSER) != 0)
        _exit(126);
    WriteProc("/proc/self/setgroups", "deny");
    if (!WriteProc("/proc/self/uid_map", std::to_string(uid) + " 0 1") ||
        !WriteProc("/proc/self/gid_map", std::to_string(gid) + " 0 1"))
        _exit(126);
}

class SaveAsX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({{"interlaced.gif", "orange"}}); }

    // The program started and interlaced.gif opened with File > Open as a project: the task
    // window, or "" after a failure.
    std::string StartWithGifProject()
    {
        const std::string wid = Start();
        EXPECT_FALSE(wid.empty()) << "the task window did not appear";
        if (wid.empty())
            return wid;
        Xdotool("key ctrl+o");
        TypeIntoDialog("^Open$", "interlaced.gif");
        const bool shown = WaitForColour(wid, 255, 165, 0);
        EXPECT_TRUE(shown) << "no project of the photo";
        return shown ? wid : std::string();
    }

    // Waits (at most a minute: the dialog is slow to come on a loaded machine) for a visible window
    // whose title matches; its id.
    static std::string WaitWindow(const std::string& title)
    {
        std::string id;
        for (int i = 0; i < 3 && id.empty(); ++i)
            id = WaitFirst([&] { return xwindows::Search(title, true); });
        return id;
    }
    // Waits (at most a minute: writing is slow on a loaded machine) for the file to be there and,
    // when given, to begin with `head`: a new file is written in place, so it is there, empty,
    // before its bytes are.
    static bool WaitFile(const fs::path& p, const std::string& head = {})
    {
        const auto ready = [&] { return fs::exists(p) && Bytes(p).compare(0, head.size(), head) == 0; };
        for (int i = 0; i < kPatienceSeconds * 10 && !ready(); ++i)
            Sleep(100);
        return ready();
    }
    // Waits (at most a minute) for a message of the program, a window titled "Tessaly" beside the
    // task window, and closes it by Return.
    bool AnswerMessage(const std::string& task)
    {
        const std::string box = WaitMessageBox(task, kPatienceSeconds * 10);
        if (box.empty())
            return false;
        std::system(("xdotool windowfocus --sync " + box + " >/dev/null 2>&1").c_str());
        Xdotool("key Return");
        return WaitGone("^Tessaly$", box);
    }
    // Waits (at most a minute) for the JPEG file to be written whole (up to its end marker); its
    // bytes, empty when it never was.
    static std::string WaitWholeJpeg(const fs::path& jpeg)
    {
        const auto whole = [&] {
            const std::string b = fs::exists(jpeg) ? Bytes(jpeg) : std::string();
            return b.size() > 4 && b.compare(b.size() - 2, 2, "\xFF\xD9") == 0;
        };
        for (int i = 0; i < kPatienceSeconds * 10 && !whole(); ++i)
            Sleep(100);
        return whole() ? Bytes(jpeg) : std::string();
    }
    // File > Save As from the keyboard, the project window having the keys after the dialog or
    // message before; the dialog's window (the file box is titled "Save").
    std::string OpenSaveAs()
    {
        ChooseMenuItem({"alt+f", "a"});
        const std::string dialog = WaitWindow("^Save$");
        if (!dialog.empty())
            std::system(("xdotool windowfocus --sync " + dialog + " >/dev/null 2>&1").c_str());
        return dialog;
    }
    // The GIF project saved by File > Save As under the name typed, as a JPEG (the fourth type of
    // the list at the dialog's foot), Return: the "Save As JPEG Options" window, or "" after a failure.
    std::string OpenJpegOptions(const std::string& name)
    {
        if (StartWithGifProject().empty())
            return {};
        const std::string dialog = OpenSaveAs();
        EXPECT_FALSE(dialog.empty()) << "no Save As dialog";
        if (dialog.empty())
            return {};
        Xdotool("key ctrl+a");
        Xdotool("type --delay 30 '" + name + "'");
        PickType(dialog, 3);
        if (HasFatalFailure())
            return {};
        Xdotool("key Return");
        const std::string options = WaitWindow("^Save As JPEG Options$");
        EXPECT_FALSE(options.empty()) << "no JPEG options";
        return options;
    }
};

}  // namespace

// The photo's own name is not proposed for the project: the dialog proposes it with the project
// type's extension, so Return writes "interlaced.tyi" and the GIF stays as it was; a name typed
// without an extension gets the chosen type's.
TEST_F(SaveAsX11Test, TheProposedAndTypedNamesTakeTheChosenTypesExtension)
{
    const fs::path photos = dir_ / "photos";
    const std::string gif = Bytes(photos / "interlaced.gif");
    ASSERT_EQ(gif.compare(0, 4, "GIF8"), 0);
    const std::string wid = StartWithGifProject();
    ASSERT_FALSE(wid.empty());

    ASSERT_FALSE(OpenSaveAs().empty()) << "no Save As dialog";
    Xdotool("key Return");
    EXPECT_TRUE(WaitGone("^Save$"));
    EXPECT_TRUE(WaitFile(photos / "interlaced.tyi", "VOXA")) << "no project file under the proposed name";
    EXPECT_EQ(Bytes(photos / "interlaced.gif"), gif) << "the photo was replaced";

    ASSERT_FALSE(OpenSaveAs().empty()) << "no Save As dialog";
    Xdotool("key ctrl+a");
    Xdotool("type --delay 30 'card1'");
    Xdotool("key Return");
    EXPECT_TRUE(WaitFile(photos / "card1.tyi", "VOXA")) << "the typed name got no extension";
    EXPECT_FALSE(fs::exists(photos / "card1"));
}

// A save of a new project that fails midway (the disk fills after a hundred bytes) is reported and
// leaves no part of a file behind; with room again the same name is saved whole.
TEST_F(SaveAsX11Test, AFailedSaveLeavesNoPartialFile)
{
    const fs::path photos = dir_ / "photos";
    const std::string wid = StartWithGifProject();
    ASSERT_FALSE(wid.empty());

    LimitFiles(true, 100);
    ASSERT_FALSE(OpenSaveAs().empty()) << "no Save As dialog";
    Xdotool("key ctrl+a");
    Xdotool("type --delay 30 'full'");
    Xdotool("key Return");
    EXPECT_TRUE(AnswerMessage(wid)) << "the failed save was not reported";
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(photos))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"interlaced.gif"}) << "a part of the project was left";

    LimitFiles(false);
    ASSERT_FALSE(OpenSaveAs().empty()) << "no Save As dialog after the message";
    Xdotool("key ctrl+a");
    Xdotool("type --delay 30 'full'");
    Xdotool("key Return");
    EXPECT_TRUE(WaitFile(photos / "full.tyi", "VOXA")) << "the save with room again";
}

// Save As to a photo type (FlashPix, chosen in the dialog's type list, with its options window):
// the Gallery comes up with the file, but the next keys still go to the project window: Ctrl+A
// and Delete remove its photo.
TEST_F(SaveAsX11Test, AfterSavingAsAPhotoTheKeysStayWithTheProject)
{
    const fs::path photos = dir_ / "photos";
    const std::string wid = StartWithGifProject();
    ASSERT_FALSE(wid.empty());

    const std::string dialog = OpenSaveAs();
    ASSERT_FALSE(dialog.empty()) << "no Save As dialog";
    Xdotool("key ctrl+a");
    Xdotool("type --delay 30 'shot'");
    // The type list at the foot of the dialog: its second type is FlashPix. The Return that saves
    // goes once the list has gone.
    ASSERT_NO_FATAL_FAILURE(PickType(dialog, 1));
    Xdotool("key Return");
    const std::string options = WaitWindow("^Save As FlashPix Options$");
    ASSERT_FALSE(options.empty()) << "no FlashPix options";
    std::system(("xdotool windowfocus --sync " + options + " >/dev/null 2>&1").c_str());
    Xdotool("key Return");
    ASSERT_TRUE(WaitGone("^Save As FlashPix Options$")) << "the options stayed";
    ASSERT_TRUE(WaitFile(photos / "shot.fpx")) << "no FlashPix file";
    ASSERT_TRUE(WaitRest());

    Xdotool("key --delay 100 ctrl+a Delete");
    // Ctrl+A and Delete remove the photo from the page.
    const std::string png = (dir_ / "after.png").string();
    EXPECT_TRUE(SnapUntil(wid, png, [](const std::string& f) {
        const int orange = PixelsOfColour(f, 255, 165, 0);
        // The Gallery's thumbnail of the new file stays: far fewer pixels than the page's photo.
        return orange < 2000;
    })) << "the keys did not reach the project window";
}

// Save As to JPEG: in its options window the arrow keys move the mark within a radio group. A click
// marks "Interlaced Progressive Display" and gives it the keys; Up marks "No Progressive Display",
// Down the first again, Up the second again; Return saves a JPEG that is not progressive.
TEST_F(SaveAsX11Test, TheJpegOptionsRadioGroupsTakeTheArrowKeys)
{
    const fs::path photos = dir_ / "photos";
    const std::string options = OpenJpegOptions("shot");
    ASSERT_FALSE(options.empty());
    ASSERT_TRUE(Focus(options));
    // The group "Progressive Display" lies at 17, 273 in the window; its buttons' lines are 15 to 32
    // ("No Progressive Display") and 42 to 59 below its top, their round marks at x 36: a button's
    // mark is dark once the button is marked.
    const std::string png = (dir_ / "options.png").string();
    const auto waitMarked = [&](int y) {
        return SnapUntil(options, png, [y](const std::string& f) {
            const QImage image = Shot(f);
            return image.valid(36, y) && qGray(image.pixel(36, y)) < 128;
        });
    };
    constexpr int kNo = 296, kInterlaced = 323;
    Xdotool("mousemove --window " + options + " 100 " + std::to_string(kInterlaced) + " click 1");
    ASSERT_TRUE(waitMarked(kInterlaced)) << "the click did not mark the button";
    for (const auto& [key, y] : {std::pair{"Up", kNo}, {"Down", kInterlaced}, {"Up", kNo}}) {
        Xdotool(std::string("key ") + key);
        ASSERT_TRUE(waitMarked(y)) << key << " did not move the mark";
    }
    Xdotool("key Return");
    ASSERT_TRUE(WaitGone("^Save As JPEG Options$")) << "the options stayed";
    const std::string jpeg = WaitWholeJpeg(photos / "shot.jpg");
    ASSERT_FALSE(jpeg.empty()) << "no JPEG file";
    EXPECT_EQ(jpeg.find("\xFF\xC2"), std::string::npos) << "progressive: the last mark did not reach the save";
}

// The arrow keys move within the radio group the user clicked, also the Resolution choices, which
// lie in a view of the window's own: a click marks "Print Fast" (150 dpi) and Down "Print High
// Quality" (300 dpi), a click "Custom" and Up "Print High Quality" again, while the Compression mark
// stays; the JPEG saved is the 160 x 120 photo of 72 dpi at 300 dpi.
TEST_F(SaveAsX11Test, AfterAClickTheArrowKeysMoveWithinTheClickedGroup)
{
    const fs::path photos = dir_ / "photos";
    const std::string options = OpenJpegOptions("dpi");
    ASSERT_FALSE(options.empty());
    ASSERT_TRUE(Focus(options));
    // The round marks of the Resolution choices at x 43, y 38 (Screen), 67 (Print Fast), 96 (Print
    // High Quality) and 125 (Custom); of the Compression choices at x 36, y 181, 208 (Good, marked
    // at the start) and 235. A mark is dark once its button is marked.
    const std::string png = (dir_ / "options.png").string();
    const auto marked = [](const QImage& image, int x, int y) {
        return image.valid(x, y) && qGray(image.pixel(x, y)) < 128;
    };
    const auto waitMarks = [&](int resolutionY) {
        return SnapUntil(options, png, [&](const std::string& f) {
            const QImage image = Shot(f);
            return marked(image, 43, resolutionY) && marked(image, 36, 208) && !marked(image, 36, 181) &&
                   !marked(image, 36, 235);
        });
    };
    Xdotool("mousemove --window " + options + " 100 67 click 1");
    ASSERT_TRUE(waitMarks(67)) << "the click did not mark Print Fast (" << png << ")";
    Xdotool("key Down");
    ASSERT_TRUE(waitMarks(96)) << "Down did not move to Print High Quality, or moved the Compression mark (" << png
                               << ")";
    // Once more with the window's keys already in use: a click on Custom, and Up.
    Xdotool("mousemove --window " + options + " 70 125 click 1");
    ASSERT_TRUE(waitMarks(125)) << "the click did not mark Custom (" << png << ")";
    Xdotool("key Up");
    ASSERT_TRUE(waitMarks(96)) << "Up did not move to Print High Quality, or moved the Compression mark (" << png
                               << ")";
    Xdotool("key Return");
    ASSERT_TRUE(WaitGone("^Save As JPEG Options$")) << "the options stayed";
    const std::string jpeg = WaitWholeJpeg(photos / "dpi.jpg");
    ASSERT_FALSE(jpeg.empty()) << "no JPEG file";
    std::size_t sof = jpeg.find("\xFF\xC0");
    if (sof == std::string::npos)
        sof = jpeg.find("\xFF\xC2");
    ASSERT_TRUE(sof != std::string::npos && sof + 9 <= jpeg.size()) << "no frame header";
    const auto word = [&](std::size_t at) { return (unsigned char)jpeg[at] << 8 | (unsigned char)jpeg[at + 1]; };
    EXPECT_EQ(word(sof + 7), 667) << "width";
    EXPECT_EQ(word(sof + 5), 500) << "height";
}

// The Resolution choices and their number field, which lie in a view of the window's own, are
// reached from the keyboard and left again: from OK, where the keys start, Shift+Tab twice reaches
// the marked choice, Tab the field, whose "72" the typing replaces, Tab goes on out to OK and Space
// presses it; OK, the default button, shows that it has the keys. The 160 x 120 photo of 72 dpi is
// saved at 200 dpi, as another reader of the file sees.
TEST_F(SaveAsX11Test, TabReachesTheResolutionFieldAndLeavesIt)
{
    const fs::path photos = dir_ / "photos";
    const std::string options = OpenJpegOptions("typed");
    ASSERT_FALSE(options.empty());
    ASSERT_TRUE(Focus(options));
    ASSERT_TRUE(WaitRest()) << "the program never came to rest after showing the options";
    // OK lies in the right part of the window's last 50 rows; before a key it shows no focus mark.
    const std::string png = (dir_ / "keys.png").string();
    Snap(options, png);
    const QImage before = Shot(png);
    ASSERT_FALSE(before.isNull());
    const auto okChanged = [&](const std::string& f) {
        const QImage now = Shot(f);
        if (now.size() != before.size())
            return false;
        int changed = 0;
        for (int y = now.height() - 50; y < now.height(); ++y)
            for (int x = now.width() * 3 / 5; x < now.width(); ++x)
                changed += now.pixel(x, y) != before.pixel(x, y);
        return changed > 20;
    };
    Xdotool("key --delay 100 shift+Tab shift+Tab Tab");
    Xdotool("type --delay 50 200");
    Xdotool("key Tab");
    ASSERT_TRUE(SnapUntil(options, png, okChanged)) << "OK shows no focus mark after the last Tab (" << png << ")";
    Xdotool("key space");
    ASSERT_TRUE(WaitGone("^Save As JPEG Options$")) << "Space after the last Tab did not press OK";
    ASSERT_FALSE(WaitWholeJpeg(photos / "typed.jpg").empty()) << "no JPEG file";
    // One value a line; a density may carry its unit after the number.
    const std::string read =
        CommandOutput("gm identify -format '%w\\n%h\\n%x\\n%y\\n' '" + (photos / "typed.jpg").string() + "'");
    std::istringstream in(read);
    std::string line;
    std::vector<float> values;
    while (std::getline(in, line))
        if (!line.empty())
            values.push_back(std::strtof(line.c_str(), nullptr));
    ASSERT_EQ(values.size(), 4u) << "gm identify: " << read;
    const int width = int(values[0]), height = int(values[1]);
    const float xDpi = values[2], yDpi = values[3];
    EXPECT_EQ(width, 444) << read;
    EXPECT_EQ(height, 333) << read;
    EXPECT_NEAR(xDpi, 200, 0.5) << read;
    EXPECT_NEAR(yDpi, 200, 0.5) << read;
}

// Save As over a project on a small volume that is full (the photo folder a tmpfs of its own):
// the program neither spins nor hangs; it says that disk is full, naming it, and the old project
// stays whole with nothing beside it; afterwards the program still answers.
TEST_F(SaveAsX11Test, SaveAsOverAProjectOnAFullVolumeSaysSoAndKeepsTheOldOne)
{
    if (Output("unshare -Urm true >/dev/null 2>&1; echo $?") != "0\n")
        GTEST_SKIP() << "no mount namespace without privileges here";
    const fs::path photos = dir_ / "photos";
    const fs::path seed = dir_ / "seed";
    fs::copy(photos, seed);
    inChild_ = [photos, seed] { MountSmallVolume(photos, seed, 1024); };
    const std::string wid = StartWithGifProject();
    ASSERT_FALSE(wid.empty());
    // The program's view of its photo folder.
    const fs::path seen = fs::path("/proc/" + std::to_string(pid_) + "/root") / photos.relative_path();

    ASSERT_FALSE(OpenSaveAs().empty()) << "no Save As dialog";
    Xdotool("key ctrl+a");
    Xdotool("type --delay 30 'card'");
    Xdotool("key Return");
    ASSERT_TRUE(WaitFile(seen / "card.tyi", "VOXA")) << "no project on the small volume";
    ASSERT_TRUE(WaitRest());
    const std::string old = Bytes(seen / "card.tyi");

    // The volume filled to its last byte.
    {
        std::ofstream filler(seen / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
        }
    }
    {
        std::ofstream filler(seen / "filler2", std::ios::binary);
        while (filler.put('x') && filler.flush()) {
        }
    }

    const std::string dialog = OpenSaveAs();
    ASSERT_FALSE(dialog.empty()) << "no Save As dialog";
    Xdotool("key ctrl+a");
    Xdotool("type --delay 30 'card'");
    Xdotool("key Return");
    // The dialog asks whether to replace the project: Yes.
    const std::string question =
        WaitFirst([&] { return xwindows::Without(xwindows::Search("^Save$", true), dialog); });
    ASSERT_FALSE(question.empty()) << "no question whether to replace the project";
    ASSERT_TRUE(Focus(question));
    Xdotool("key alt+y");
    ASSERT_TRUE(WaitGone("^Save$")) << "the dialog stayed";
    // The question to free space is answered Cancel, and the message that the disk is full closed
    // (Escape for both), until none comes any more: the program has come to rest without one (a
    // program that spins shows none).
    int answered = 0;
    for (; answered < 6; ++answered) {
        std::string box;
        if (answered == 0) {
            box = WaitMessageBox(wid, kPatienceSeconds * 10);
        } else {
            ASSERT_TRUE(WaitRest()) << "the program works on after message " << answered;
            box = WaitMessageBox(wid, 1);
        }
        if (box.empty())
            break;
        if (const char* keep = std::getenv("TESSALY_X11_KEEP_SHOTS"))
            Snap(box, std::string(keep) + "/full-volume-box" + std::to_string(answered) + ".png");
        std::system(("xdotool windowfocus --sync " + box + " >/dev/null 2>&1").c_str());
        Xdotool("key Escape");
        ASSERT_TRUE(WaitGone("^Tessaly$", box)) << "a box stayed";
    }
    EXPECT_GE(answered, 1) << "the full disk was not reported";
    EXPECT_TRUE(WaitRest()) << "the program works on after the failed save";
    EXPECT_EQ(Bytes(seen / "card.tyi"), old) << "the old project was changed";
    for (const auto& entry : fs::directory_iterator(seen))
        EXPECT_EQ(entry.path().filename().string().find(".tessaly-"), std::string::npos) << entry.path();
}

// Save As over a project the user has made read-only (mode 0444, in a folder the user may write):
// after "Replace?" is answered Yes the save is refused with a message, and the project stays as it
// was, still read-only, with nothing beside it.
TEST_F(SaveAsX11Test, SaveAsOverAWriteProtectedProjectIsRefusedAndKeepsIt)
{
    // The superuser writes over any file: the program then runs as an ordinary user (a user
    // namespace of its own in which this user is uid 1000), still the owner of the files.
    if (::geteuid() == 0) {
        if (Output("unshare --user --map-user=1000 --map-group=1000 true >/dev/null 2>&1; echo $?") != "0\n")
            GTEST_SKIP() << "the superuser writes over any file, and no user namespace here";
        inChild_ = [] {
            const uid_t uid = ::geteuid();
            const gid_t gid = ::getegid();
            if (::unshare(CLONE_NEWUSER) != 0)
                _exit(126);
            WriteProc("/proc/self/setgroups", "deny");
            if (!WriteProc("/proc/self/uid_map", "1000 " + std::to_string(uid) + " 1") ||
                !WriteProc("/proc/self/gid_map", "1000 " + std::to_string(gid) + " 1"))
                _exit(126);
        };
    }
    const fs::path photos = dir_ / "photos";
    const std::string wid = StartWithGifProject();
    ASSERT_FALSE(wid.empty());
    ASSERT_FALSE(OpenSaveAs().empty()) << "no Save As dialog";
    Xdotool("key ctrl+a");
    Xdotool("type --delay 30 'card'");
    Xdotool("key Return");
    ASSERT_TRUE(WaitFile(photos / "card.tyi", "VOXA")) << "no project saved";
    ASSERT_TRUE(WaitRest());
    const std::string old = Bytes(photos / "card.tyi");
    struct stat before {};
    ASSERT_EQ(::stat((photos / "card.tyi").c_str(), &before), 0);
    fs::permissions(photos / "card.tyi", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    // A change, so that a save that went through would write other bytes.
    ASSERT_TRUE(Focus(wid));
    Xdotool("key ctrl+a");
    Xdotool("key Delete");
    ASSERT_TRUE(WaitRest());

    const std::string dialog = OpenSaveAs();
    ASSERT_FALSE(dialog.empty()) << "no Save As dialog";
    Xdotool("key ctrl+a");
    Xdotool("type --delay 30 'card'");
    Xdotool("key Return");
    const std::string question =
        WaitFirst([&] { return xwindows::Without(xwindows::Search("^Save$", true), dialog); });
    ASSERT_FALSE(question.empty()) << "no question whether to replace the project";
    ASSERT_TRUE(Focus(question));
    Xdotool("key alt+y");
    ASSERT_TRUE(WaitGone("^Save$")) << "the dialog stayed";
    const char* keep = std::getenv("TESSALY_X11_KEEP_SHOTS");
    const std::string png = (keep ? fs::path(keep) : dir_) / "write-protected-box.png";
    ASSERT_TRUE(ProgramX11Test::AnswerMessage(wid, png)) << "the save over the read-only project was not refused";
    ASSERT_TRUE(WaitRest()) << "the program works on after the refused save";
    EXPECT_TRUE(WaitMessageBox(wid, 1).empty()) << "a second message after the refused save";
    EXPECT_EQ(Bytes(photos / "card.tyi"), old) << "the read-only project was replaced";
    struct stat after {};
    ASSERT_EQ(::stat((photos / "card.tyi").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "another file took the read-only project's name";
    EXPECT_EQ(fs::status(photos / "card.tyi").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    for (const auto& entry : fs::directory_iterator(photos))
        EXPECT_EQ(entry.path().filename().string().find(".tessaly-"), std::string::npos) << entry.path();
}

// The JPEG options' group boxes ("Compression", "Progressive Display", "Stamped Preview") hold each
// a framed radio group: every title stands clear of the frames, no letter touching a frame's line.
TEST_F(SaveAsX11Test, TheJpegOptionsGroupTitlesStandClearOfTheFrames)
{
    const std::string options = OpenJpegOptions("options");
    ASSERT_FALSE(options.empty());
    ASSERT_TRUE(WaitRest()) << "the program never came to rest after showing the options";
    const std::string png = (dir_ / "jpeg-options.png").string();
    Snap(options, png);
    if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
        fs::copy_file(png, fs::path(out) / "jpeg-options.png", fs::copy_options::overwrite_existing);
    const QImage image = Shot(png);
    ASSERT_FALSE(image.isNull());
    const auto level = [&](int x, int y) {
        const QRgb p = image.pixel(x, y);
        return (qRed(p) + qGreen(p) + qBlue(p)) / 3;
    };
    // The frames' top and bottom lines: dark rows of pixels at least 100 long. Dark pixels right
    // above or below such a line, away from its ends (where the frame's sides meet it), are
    // letters on the line.
    int lines = 0;
    std::string touching;
    for (int y = 2; y + 2 < image.height(); ++y) {
        for (int x = 0; x < image.width();) {
            int end = x;
            while (end < image.width() && level(end, y) < 170)
                ++end;
            if (end - x >= 100) {
                ++lines;
                for (int i = x + 3; i < end - 3; ++i)
                    for (int dy : {-1, 1})
                        if (level(i, y + dy) < 128) {
                            touching += " (" + std::to_string(i) + "," + std::to_string(y + dy) + ")";
                            i = end;
                            break;
                        }
            }
            x = end + 1;
        }
    }
    EXPECT_GE(lines, 6) << "fewer frame lines than three framed groups have";
    EXPECT_TRUE(touching.empty()) << "letters on frame lines at" << touching << " (" << png << ")";
    std::system(("xdotool windowfocus --sync " + options + " >/dev/null 2>&1").c_str());
    Xdotool("key Escape");
    EXPECT_TRUE(WaitGone("^Save As JPEG Options$")) << "Esc did not close the options";
}
