// pkg-config: GraphicsMagick++
// Send E-mail of a project through the window's menu: the page written as a JPEG within 400 x 400
// pixels into the private mail folder under the title and the first free number, the batch file beside it, and the desktop's mail client
// (a recording stand-in for xdg-email first on PATH) started with the file attached; the user told
// when no mail client exists or its folder cannot be trusted. Substitute... on a selected photo:
// the new file at the same stacking place with the colour changes kept, one undoable step, and a
// step whose photo went away doing nothing.
#include <Magick++.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "../projectwin/PhotoToolFixture.h"
#include "../ui/TestBmp.h"
#include "FakeMailClient.h"
#include "xvt/xvt.h"
#include "engine/images/BrightnessContrastTable.h"
#include "exchange/actions/ProjectExport.h"
#include "exchange/actions/SubstituteAction.h"
#include "exchange/services/FileServices.h"
#include "exchange/services/MailLink.h"
#include "foundation/Preferences.h"
#include "layouts/app/LayoutCatalogue.h"
#include "layouts/app/LayoutCreators.h"
#include "ui/TShowBitmap.h"

using namespace pwtest;
using mailtest::ReadAll;

namespace {

// Sets an environment variable for one test and puts the old value back.
class EnvSwap {
public:
    EnvSwap(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old, had_ = true;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvSwap() { had_ ? (void)::setenv(name_, old_.c_str(), 1) : (void)::unsetenv(name_); }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

class MailTest : public PhotoToolTest {
protected:
    void SetUp() override
    {
        static const bool started = (Magick::InitializeMagick(nullptr), true);
        (void)started;
        PhotoToolTest::SetUp();
        files_ = std::make_unique<TFileServices>(NFSName(File("cache").c_str()), 1u << 30);
        files_->RegisterHandlers();
        InstallProjectMail(files_.get(), nullptr, &link_);
        InstallSubstitution(files_.get());
        std::filesystem::create_directories(File("bin"));
        std::filesystem::create_directories(File("empty"));
        // The window was made before the commands had anyone to carry them out.
        TVarnekWin* window = doc_->GetProjectWindow();
        window->UpdateMenus(window->GetMenuBar());
    }
    void TearDown() override
    {
        RemoveSubstitution();
        RemoveProjectMail();
        PhotoToolTest::TearDown();
        files_.reset();
    }
    // The stand-in mail client: writes its arguments, a line each, to "args" (whole or not at all).
    void InstallFakeClient() { mailtest::InstallFakeMailClient(File("bin"), File("args")); }
    std::string ClientArguments() { return mailtest::RecordedArguments(File("args")); }

    std::unique_ptr<TFileServices> files_;
    TMailLink link_;
};

TEST_F(MailTest, SendEmailWritesTheLetterJpegAndAttachesIt)
{
    InstallFakeClient();
    EnvSwap path("PATH", File("bin") + ":/usr/bin:/bin");
    EnvSwap cache("XDG_CACHE_HOME", File("home-cache"));
    ASSERT_TRUE(link_.ReadSettings());
    const std::string folder = File("home-cache") + "/Tessaly/Mail";
    EXPECT_EQ(link_.ModuleTempDir(0), folder);

    xvt_test::ClearShownDialogs();
    ASSERT_TRUE(Enabled(doc_, 285));
    Choose(doc_, 285);  // Internet > Send E-mail
    // The page under the project's title without its extension and the first free number from 0.
    std::string title = doc_->GetTitle();
    if (const std::size_t dot = title.rfind('.'); dot != std::string::npos && dot > 0)
        title.erase(dot);
    const std::string first = folder + "/" + title + "0.jpg";
    EXPECT_EQ(ClientArguments(), "--attach\n" + first + "\n");
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());

    // The copy: the page within 400 x 400 pixels, read back by GraphicsMagick.
    Magick::Image back(first);
    EXPECT_EQ(back.magick(), "JPEG");
    EXPECT_EQ(std::max(back.columns(), back.rows()), 400u);
    const float w = doc_->GetModel()->Settings().Width(LengthUnit::Millimetre);
    const float h = doc_->GetModel()->Settings().Height(LengthUnit::Millimetre);
    EXPECT_NEAR(double(back.columns()) / double(back.rows()), w / h, 0.02);
    // The desktop's mail program takes the file alone: no batch file is left beside it. Only this
    // user may enter the folder.
    EXPECT_FALSE(std::filesystem::exists(folder + "/BatchFile"));
    struct stat st{};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A later mail takes the first number no file has: with 0 and 1 taken, 2.
    std::ofstream(folder + "/" + title + "1.jpg") << "older";
    std::filesystem::remove(File("args"));
    Choose(doc_, 285);
    EXPECT_EQ(ClientArguments(), "--attach\n" + folder + "/" + title + "2.jpg\n");
    EXPECT_EQ(ReadAll(folder + "/" + title + "1.jpg"), "older");
}

// A mail module named in the machine settings ("Modules"/"TessalyMail") takes the mail in place of
// the desktop's client: the batch file in its "TempDir" and the module started with -b"<batch file>".
// A "Path" naming no program leaves the module's other values unread and the desktop's client in use.
TEST_F(MailTest, AMailModuleNamedInTheSettingsIsStartedWithTheBatchFile)
{
    const std::string module = File("module/notecraft");
    std::filesystem::create_directories(File("module"));
    std::ofstream(module) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << File("args")
                          << ".tmp'\nmv '" << File("args") << ".tmp' '" << File("args") << "'\n";
    ::chmod(module.c_str(), 0755);
    InstallFakeClient();  // xdg-email, which the module replaces
    EnvSwap path("PATH", File("bin") + ":/usr/bin:/bin");
    EnvSwap cache("XDG_CACHE_HOME", File("home-cache"));
    const std::string temp = File("module-temp");
    PrefKeyRef modules;
    GetPrefSection(modules, "Modules", kPrefMachine);
    ASSERT_TRUE(modules);
    {
        PrefKeyRef mail;
        modules->GetChild(mail, String("TessalyMail"));
        ASSERT_TRUE(mail);
        mail->WriteString(String("Path"), String(module.c_str()));
        mail->WriteString(String("TempDir"), String(temp.c_str()));
    }
    ASSERT_TRUE(link_.ReadSettings());
    EXPECT_TRUE(link_.Module().takesBatchFile);
    EXPECT_EQ(link_.ModuleTempDir(0), temp);
    EXPECT_EQ(link_.Module().port, 51102);
    EXPECT_EQ(link_.CommPort(), 51100);

    xvt_test::ClearShownDialogs();
    Choose(doc_, 285);  // Internet > Send E-mail
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
    const std::string batch = temp + "/BatchFile";
    EXPECT_EQ(ClientArguments(), "-b\"" + batch + "\"\n");
    std::string title = doc_->GetTitle();
    if (const std::size_t dot = title.rfind('.'); dot != std::string::npos && dot > 0)
        title.erase(dot);
    const std::string body = "3001\n1\n" + temp + "/" + title + "0.jpg\n";
    EXPECT_EQ(ReadAll(batch), std::to_string(body.size()) + "\n" + body + std::string(1, '\0'));

    // A path that names no program: the other values stay unread, the desktop's client takes over.
    {
        PrefKeyRef mail;
        modules->GetChild(mail, String("TessalyMail"));
        for (const char* name : {"TempDir", "WindowName", "ClassName", "Port"})
            mail->DeleteValue(String(name));
        mail->WriteString(String("Path"), String(File("module/missing").c_str()));
        ASSERT_TRUE(link_.ReadSettings());
        EXPECT_FALSE(link_.Module().takesBatchFile);
        EXPECT_EQ(link_.Module().path, File("bin") + "/xdg-email");
        EXPECT_EQ(link_.ModuleTempDir(0), File("home-cache") + "/Tessaly/Mail");
        EXPECT_EQ(mail->CountValues(), 1u);  // only "Path"
    }
    modules->DeleteChild(String("TessalyMail"));
}

// What the user is told when the mail cannot go, and that nothing was started.
TEST_F(MailTest, AMailThatCannotGoIsReportedAndStartsNothing)
{
    struct Case {
        const char* name;
        bool client;          // the stand-in on PATH
        bool openFolder;      // the mail folder exists, readable by others
        const char* kind;     // the message box
        const char* text;     // its text begins so
    };
    const Case cases[] = {
        {"no xdg-email", false, false, "error", "Tessaly could not find \"xdg-email\", which hands mail to the "
                                                   "desktop's mail program. Install the package \"xdg-utils\"."},
        {"folder others may enter", true, true, "error", "The folder \""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(File("bin"));
        std::filesystem::create_directories(File("bin"));
        if (c.client)
            InstallFakeClient();
        EnvSwap path("PATH", File(c.client ? "bin" : "empty"));
        EnvSwap cache("XDG_CACHE_HOME", File(c.name));
        const std::string folder = File(c.name) + std::string("/Tessaly/Mail");
        if (c.openFolder) {
            std::filesystem::create_directories(folder);
            ::chmod(folder.c_str(), 0755);
        }
        link_.ReadSettings();
        xvt_test::ClearShownDialogs();
        Choose(doc_, 285);
        ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u);
        EXPECT_EQ(xvt_test::ShownDialogs()[0].kind, c.kind);
        EXPECT_EQ(xvt_test::ShownDialogs()[0].text.rfind(c.text, 0), 0u) << xvt_test::ShownDialogs()[0].text;
        EXPECT_FALSE(std::filesystem::exists(File("args")));
        EXPECT_FALSE(std::filesystem::exists(folder + "/1"));
    }

    // An xdg-email that finds no mail program (its status 3) is reported, not taken as sent.
    std::filesystem::remove_all(File("bin"));
    std::filesystem::create_directories(File("bin"));
    std::ofstream(File("bin/xdg-email")) << "#!/bin/sh\nexit 3\n";
    ::chmod(File("bin/xdg-email").c_str(), 0755);
    EnvSwap path("PATH", File("bin") + ":/usr/bin:/bin");
    EnvSwap cache("XDG_CACHE_HOME", File("no-client"));
    link_.ReadSettings();
    xvt_test::ClearShownDialogs();
    Choose(doc_, 285);
    // Told once xdg-email has ended, from the event loop.
    for (int i = 0; i < 3000 && xvt_test::ShownDialogs().empty(); ++i)
        xvt_app_wait_events_for(10);
    ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u);
    EXPECT_EQ(xvt_test::ShownDialogs()[0].kind, "error");
    EXPECT_EQ(xvt_test::ShownDialogs()[0].text,
              "No mail program is set up on this desktop: \"xdg-email\" found none to take the mail.");
}

// Internet > Pictra of a project: the page as a JPEG named after the title in the private
// image folder, the client started with "-ini" and the settings file; told when it cannot start.
TEST_F(MailTest, PictraGetsThePageAndTheSettingsFile)
{
    EnvSwap cache("XDG_CACHE_HOME", File("share-cache"));
    const std::string client = File("bin") + "/share";
    mailtest::InstallFakeSharingClient(client, File("shared"));
    auto setClient = [](const std::string& program) {
        PrefKeyRef paths;
        GetPrefSection(paths, "Paths", kPrefMachine);
        program.empty() ? paths->DeleteValue(String("PictraShare"))
                        : paths->WriteString(String("PictraShare"), String(program.c_str()));
    };
    setClient(client);
    xvt_test::ClearShownDialogs();
    ASSERT_TRUE(Enabled(doc_, 271));
    Choose(doc_, 271);
    const std::string base = File("share-cache") + "/Tessaly/Pictra";
    EXPECT_EQ(mailtest::RecordedArguments(File("shared")), "-ini\n" + base + "/temp.ini\n");
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
    std::string title = doc_->GetTitle();
    title = title.substr(0, title.rfind('.'));
    EXPECT_EQ(ReadAll(File("shared.ls")), title + ".jpg\n");
    EXPECT_NE(ReadAll(File("shared.ini")).find("File1Name=" + base + "/TessalyImages\nFileType=JPG\n"),
              std::string::npos);
    Magick::Image back(base + "/TessalyImages/" + title + ".jpg");
    EXPECT_EQ(back.magick(), "JPEG");
    EXPECT_GT(back.columns(), 0u);

    std::filesystem::remove(File("shared"));
    setClient(File("empty"));  // a folder, not a program
    Choose(doc_, 271);
    setClient("");
    ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u);
    EXPECT_EQ(xvt_test::ShownDialogs()[0].kind, "error");
    EXPECT_FALSE(std::filesystem::exists(File("shared")));
}

// The button among the views that sends the command.
WINDOW ButtonOf(CSubview* views, long command)
{
    for (std::size_t i = 0; i < views->SubviewCount(); ++i) {
        if (auto* b = dynamic_cast<NButton*>(views->SubviewAt(i)); b && b->GetCommand() == command)
            return b->GetOwnXVTWindow();
        if (auto* inner = dynamic_cast<CSubview*>(views->SubviewAt(i)))
            if (WINDOW found = ButtonOf(inner, command))
                return found;
    }
    return NULL_WIN;
}

// Internet > Pictra asks first through the "Internet" picture window: going on hands the page
// over; Cancel or Esc leave the image folder unmade, start nothing and report nothing.
TEST_F(MailTest, PictraAsksBeforeMakingAnything)
{
    RegisterLayoutClass("TShowBitmap", &MakeLayoutWindow<TShowBitmap>);  // as the program does
    EnvSwap cache("XDG_CACHE_HOME", File("share-cache"));
    const std::string client = File("bin") + "/share";
    mailtest::InstallFakeSharingClient(client, File("shared"));
    std::filesystem::create_directories(File("tips"));
    test_bmp::WriteBmp(File("tips") + "/aiaa", 16, 12, 0x20, 0x80, 0xF0);
    PrefKeyRef paths;
    GetPrefSection(paths, "Paths", kPrefMachine);
    ASSERT_TRUE(paths);
    paths->WriteString(String("PictraShare"), String(client.c_str()));
    paths->WriteString(String("TipsFolder"), String(File("tips").c_str()));
    const std::string images = File("share-cache") + "/Tessaly/Pictra/TessalyImages";
    // The window offers "OK" and Cancel, as its text says; the second "OK" stays hidden.
    auto click = [](long command) {
        return [command](TShowBitmap* w) {
            const WINDOW button = ButtonOf(w, command), other = ButtonOf(w, TShowBitmap::kOtherOkCommand);
            EXPECT_TRUE(button && xvt_vobj_is_visible(button)) << "button " << command << " is not shown";
            EXPECT_FALSE(other && xvt_vobj_is_visible(other)) << "the second OK is shown";
            if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
                xvt_test::Grab(w->GetOwnXVTWindow()).save(QString::fromStdString(std::string(out) + "/internet-window.png"));
            xvt_test::Click(button);
        };
    };
    struct Case {
        const char* name;
        std::function<void(TShowBitmap*)> answer;
        bool handedOver;
    };
    const Case cases[] = {
        {"Cancel", click(TShowBitmap::kCancelCommand), false},
        {"Esc", [](TShowBitmap* w) { xvt_test::Key(w->GetOwnXVTWindow(), Qt::Key_Escape); }, false},
        {"OK", click(TShowBitmap::kOkCommand), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xvt_test::ClearShownDialogs();
        // Answers the window once it runs modally (looked for on each turn of the event loop).
        bool shown = false;
        QTimer look;
        look.setInterval(1);
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* desktop = dynamic_cast<COldDesktop*>(CGlobalClassLib::Get()->GetDesktop());
            auto* w = desktop && desktop->GetModalStack().entries()
                          ? dynamic_cast<TShowBitmap*>(desktop->GetModalStack().top())
                          : nullptr;
            if (!w || !w->IsVisible())
                return;
            look.stop();
            shown = xvt_vobj_is_visible(w->GetOwnXVTWindow());
            c.answer(w);
        });
        look.start();
        Choose(doc_, 271);
        look.stop();
        EXPECT_TRUE(shown);
        // The client runs on its own: what it records is waited for, and it has ended after.
        if (c.handedOver)
            EXPECT_FALSE(mailtest::RecordedArguments(File("shared")).empty());
        else
            EXPECT_FALSE(std::filesystem::exists(File("shared")));
        EXPECT_EQ(std::filesystem::exists(images), c.handedOver);
        EXPECT_TRUE(xvt_test::ShownDialogs().empty());
    }
    paths->DeleteValue(String("TipsFolder"));
    paths->DeleteValue(String("PictraShare"));
}

bool SameTables(const PickedColorSet& a, const PickedColorSet& b)
{
    return a.valid == b.valid && std::memcmp(a.tables, b.tables, sizeof a.tables) == 0;
}

std::string FileOf(const GraphicObjectRef& object)
{
    TImagePicture* picture = nullptr;
    static_cast<LayeredImageObject*>(object.Get())->GetPictureInfo(&picture, nullptr);
    MBString native;
    if (picture && !picture->GetFileName().IsNull())
        picture->GetFileName()->GetNativePath(native);
    return native.CStr();
}

// The project's objects, bottom first, by file.
std::vector<std::string> Stack(TVarnekDoc* doc)
{
    std::vector<std::string> out;
    const GraphicObjectRef root = doc->GetModel()->GetObjectStorage();
    for (int32_t i = 0; i < int32_t(root->Children().Count()); ++i)
        out.push_back(FileOf(GraphicObjectList::At(root->Children(), i)));
    return out;
}

TEST_F(MailTest, SubstituteKeepsThePlaceAndTheColoursInOneUndoableStep)
{
    // A second photo above the first; the first (bottom) is selected and has colour changes.
    const GraphicObjectRef top = Photo(File("top.fpx"), RealRect(60, 60, 200, 160));
    doc_->GetModel()->GetObjectStorage()->AddChild(top);
    doc_->GetModel()->RebuildContentChain();
    Photo(File("other.fpx"), RealRect(0, 0, 10, 10), 80, 60);  // the file substituted
    CompositeObjectRef selection;
    selection->AddChild(photo_);
    doc_->SetSelection(selection, true);
    ComposeColorTables(Picture()->curves, BrightnessContrastTable(30, -20), PickedColorSet(Picture()->curves));
    const PickedColorSet tables = Picture()->curves;
    const std::vector<std::string> before = Stack(doc_);
    ASSERT_EQ(before.size(), 2u);
    Settle();

    ASSERT_TRUE(Enabled(doc_, 222));
    xvt_test::PushAnswer({0, true, File("other.fpx")});
    Choose(doc_, 222);  // Object > Substitute...
    Settle();
    EXPECT_EQ(Stack(doc_), (std::vector<std::string>{File("other.fpx"), File("top.fpx")}));
    ASSERT_NE(Picture(), nullptr);
    EXPECT_TRUE(SameTables(Picture()->curves, tables));
    EXPECT_EQ(doc_->GetUndoCount(), 1u);
    EXPECT_EQ(MenuText(Title(doc_, 32026)), "Undo Substitute");

    Choose(doc_, 32026);  // Undo
    EXPECT_EQ(Stack(doc_), before);
    Choose(doc_, 172);  // Redo
    EXPECT_EQ(Stack(doc_), (std::vector<std::string>{File("other.fpx"), File("top.fpx")}));
}

TEST_F(MailTest, ASubstituteStepWhosePhotoWentAwayDoesNothing)
{
    Photo(File("other.fpx"), RealRect(0, 0, 10, 10), 80, 60);
    struct Case {
        const char* name;
        bool selectNothing;  // no photo selected when the step is made
    };
    for (const Case& c : {Case{"empty selection", true}, Case{"photo removed before the step ran", false}}) {
        SCOPED_TRACE(c.name);
        if (c.selectNothing)
            doc_->ClearSelection();
        else
            doc_->SelectAll();
        new TSubstituteAction(doc_, nullptr, File("other.fpx"), TypeCode("FPix"));
        const GraphicObjectRef root = doc_->GetModel()->GetObjectStorage();
        const auto count = root->Children().Count();
        if (!c.selectNothing) {
            root->RemoveChild(photo_);
            doc_->GetModel()->RebuildContentChain();
        }
        app_->ProcessQueuedMessages();
        EXPECT_EQ(doc_->GetUndoCount(), 0u);
        EXPECT_EQ(root->Children().Count(), c.selectNothing ? count : count - 1);
        for (const std::string& f : Stack(doc_))
            EXPECT_NE(f, File("other.fpx"));
    }
}

}  // namespace

namespace {

// The framed text of a message: the body's length on a line, then the code, the count, a path a
// line and the extra line only when there is one.
TEST(FramedMessage, BytesAsTheMailProgramReadsThem)
{
    struct Case {
        short code;
        std::vector<std::string> paths;
        const char* extra;
        const char* framed;
    };
    const Case cases[] = {
        {3001, {"/tmp/p1.jpg"}, "", "19\n3001\n1\n/tmp/p1.jpg\n"},
        {3002, {"/m/a.jpg", "/m/b.jpg"}, "", "25\n3002\n2\n/m/a.jpg\n/m/b.jpg\n"},
        {2001, {"/m/a.jpg"}, "Holiday", "24\n2001\n1\n/m/a.jpg\nHoliday\n"},
        {-5, {}, "", "5\n-5\n0\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildFramedMessage(c.code, c.paths, c.extra), c.framed) << c.code;
}

}  // namespace

// A mail module is given the mail over its port only when the socket listening there is this user's
// (the system's socket tables, read as the kernel writes them).
TEST(MailModulePort, OnlyAListenerOfThisUserIsTheModule)
{
    const std::string dir = ::testing::TempDir() + "/net-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string head = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
                             "timeout inode\n";
    auto row = [](const char* local, const char* state, unsigned uid) {
        return std::string("   0: ") + local + " 00000000:0000 " + state + " 00000000:00000000 00:00000000 00000000 " +
               std::to_string(uid) + "        0 6204 1 0000000000000000 100 0 0 10 0\n";
    };
    const unsigned me = ::getuid(), other = me + 1;
    // 51102 is C79E; 51103 is C79F; 51104 is C7A0.
    std::ofstream(dir + "/tcp") << head << row("0100007F:C79E", "0A", me) << row("0100007F:C79F", "0A", other)
                                << row("0100007F:C7A0", "01", me);
    std::ofstream(dir + "/tcp6") << head << row("00000000000000000000000001000000:C7A1", "0A", me);
    EXPECT_TRUE(PortListenerIsOwn(51102, dir));
    EXPECT_FALSE(PortListenerIsOwn(51103, dir));  // another user's
    EXPECT_FALSE(PortListenerIsOwn(51104, dir));  // a connection, not a listener
    EXPECT_TRUE(PortListenerIsOwn(51105, dir));   // listening on IPv6
    EXPECT_FALSE(PortListenerIsOwn(51106, dir));  // nobody
    std::filesystem::remove_all(dir);
}
