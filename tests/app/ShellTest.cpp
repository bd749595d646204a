// The application shell run whole, in-process and headless: start-up order and its failure paths,
// the command line, requests from a second process, new and open, quitting and shutdown.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <cstring>

#include "support/ShownDialogs.h"
#include "framework/core/CMenuBar.h"
#include "framework/core/CWindow.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CFactoryMgr.h"
#include "framework/core/CGlobalClassLib.h"
#include "app/Requests.h"
#include "foundation/ErrorReporter.h"
#include "foundation/GuardedList.h"
#include "app/InstanceChannel.h"
#include "app/Main.h"
#include "framework/core/CDesktop.h"
#include "framework/core/StandardFactories.h"
#include "foundation/MemoryPool.h"
#include "ShellFixture.h"

using namespace shelltest;

namespace {

using Lines = std::vector<std::string>;

WINDOW TaskWindow() { return static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW)); }

void Quit(ScriptedApp* app) { new TQuitCommand(app, 0); }

// The entries of a journal from the first to the last of the given marks.
Lines Between(const Lines& j, const std::string& from, const std::string& to)
{
    auto a = std::find(j.begin(), j.end(), from);
    auto b = std::find(a, j.end(), to);
    return b == j.end() ? Lines{} : Lines(a, b + 1);
}

std::vector<std::string> Kinds(const char* kind) { return shown_dialogs::Texts(kind); }

}  // namespace

TEST_F(ShellTest, StartsInOrderAndShutsDownInOrder)
{
    FillSlots();
    short readyDuringWork = 0;
    Run({}, [&](ScriptedApp* app) {
        readyDuringWork = IsAppReady();
        EXPECT_NE(GetErrorReporter(), nullptr);
        Quit(app);
    });
    const Lines j = Take();
    EXPECT_EQ(Between(j, "swap hook", "start window"),
              (Lines{"swap hook", "codec memory", "desktop", "canvas caption", "splash", "make help",
                     "make progress", "make file services", "file services start-up", "clipboard holders",
                     "make drag", "make gallery opener", "make noise", "make online",
                     "online start-up", "make image files", "toolkit?", "make shared objects", "rendering byte",
                     "make plug-ins", "paths", "load plug-ins /plug", "twain", "task menus", "print tables",
                     "font", "start window"}));
    EXPECT_EQ(j.front(), "pixmap budget");
    EXPECT_EQ(Between(j, "sharing copies", "swap hook off"),
              (Lines{"sharing copies", "delete plug-ins", "delete online service",
                     "delete help", "stop gallery timers", "delete gallery opener", "delete drag",
                     "delete image files", "delete shared objects", "delete progress", "delete file services",
                     "swap hook off"}));
    EXPECT_EQ(readyDuringWork, 1);
    EXPECT_EQ(GetErrorReporter(), nullptr);
    EXPECT_TRUE(Kinds("warning").empty());  // a system font of 20 pixels is fine
}

// Each way start-up can fail, and what it leaves done.
TEST_F(ShellTest, StartUpFailures)
{
    struct Case {
        const char* what;
        std::function<void()> change;
        bool pool;
        std::string lastStep;      // the last step that ran
        std::string dialogKind;    // the box shown, if any
        long dialogText;
    };
    const Case cases[] = {
        {"no memory pool", [] {}, false, "codec memory", "warning", 21004},
        // With a pool, the watch warns only when memory is low; this machine's is not.
        {"no toolkit", [] { GetShellSlots().toolkitExists = [] { Note("toolkit?"); return false; }; }, true,
         "toolkit?", "", 0},
        {"a tall system font", [] { GetShellSlots().systemFontHeight = [] { Note("font"); return 21; }; }, true,
         "start window", "warning", 21014},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetShellSlots();
        FillSlots();
        c.change();
        Take();
        xvt_test::ClearShownDialogs();
        // More than two minutes since the application was made: the memory warning may show.
        static std::time_t start;
        start = std::time(nullptr);
        TVarnekApp::SetClock([] { return start; });
        std::vector<char*> argv{const_cast<char*>("tessaly"), nullptr};
        {
            ScriptedApp app;
            app.pool = c.pool;
            app.SetRequestSocketPath(socket_);
            TVarnekApp::SetClock([] { return start + 121; });
            bool workRan = false;
            if (c.lastStep == "start window")
                app.afterStartUp = [&](ScriptedApp* a) { workRan = true; Quit(a); };
            app.Go(1, argv.data(), 7502, 0, ProductName(), ProductName(), ProductName());
            EXPECT_EQ(workRan, c.lastStep == "start window");
        }
        TVarnekApp::SetClock(nullptr);
        const Lines j = Take();
        const auto last = std::find(j.begin(), j.end(), c.lastStep);
        ASSERT_NE(last, j.end());
        // Nothing of start-up ran after the failing step; the quit deleted what had been made.
        for (auto it = last + 1; it != j.end(); ++it)
            EXPECT_TRUE(it->rfind("make ", 0) != 0 && *it != "start window") << *it;
        if (c.dialogText) {
            char text[512] = {};
            xvt_res_get_str(c.dialogText, text, sizeof text);
            EXPECT_EQ(Kinds(c.dialogKind.c_str()), Lines{text});
        } else {
            EXPECT_TRUE(xvt_test::ShownDialogs().empty());
        }
        ResetShellState();
        if (!c.pool) {
            EXPECT_FALSE(Has(j, "delete help"));  // no orderly part without a pool
        }
    }
}

TEST_F(ShellTest, MissingServicesAreSkippedAndStartUpGoesOn)
{
    // Every slot empty: the program starts and quits all the same.
    bool ran = false;
    Run({}, [&](ScriptedApp* app) {
        ran = true;
        EXPECT_EQ(IsAppReady(), 1);
        EXPECT_EQ(app->GetFileServices(), nullptr);
        Quit(app);
    });
    EXPECT_TRUE(ran);
    // Services that could not be made: what depends on them is skipped.
    FillSlots();
    ShellSlots& s = GetShellSlots();
    s.makeFileServices = []() -> ShellFileServices* { Note("make file services"); return nullptr; };
    s.makePluginManager = []() -> ShellPluginManager* { Note("make plug-ins"); return nullptr; };
    s.makeDragService = []() -> ShellService* { Note("make drag"); return nullptr; };
    Take();
    Run({}, Quit);
    const Lines j = Take();
    for (const char* skipped : {"file services start-up", "paths", "make gallery opener"})
        EXPECT_FALSE(Has(j, skipped)) << skipped;
    EXPECT_TRUE(Has(j, "make online"));
    EXPECT_TRUE(Has(j, "start window"));
}

// The command line: switches and files, as a user starts the program.
TEST_F(ShellTest, CommandLine)
{
    const std::string photo = dir_.File("photo.jpg");
    const std::string project = dir_.File("card.tyi", "VOXA");
    const std::string swap = dir_.File("memory.tvm");
    const std::string other = dir_.File("notes.xyz");
    const std::string dashed = dir_.File("-N.jpg");
    std::filesystem::create_directory(dir_.path / "album");
    const std::string locked = dir_.File("locked.jpg");
    ::chmod(locked.c_str(), 0);  // the owner may not read it (root still may)
    // A FIFO that no one writes and a character device: refused at once, never opened.
    const std::string pipe = (dir_.path / "pipe.jpg").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string device = (dir_.path / "zero.tyi").string();
    std::filesystem::create_symlink("/dev/zero", device);
    struct Case {
        std::vector<std::string> args;
        Lines opened;
        bool startWindow;
        Lines messages;
    };
    const Case cases[] = {
        {{}, {}, true, {}},
        {{"-N"}, {}, false, {}},
        {{"-n"}, {}, true, {}},  // switches are case-sensitive
        {{"-D", "-Q"}, {}, true, {}},
        {{project, photo}, {"open " + project + " VOX2", "open " + photo + " JPEG"}, false, {}},
        {{swap}, {}, true, {}},
        {{other}, {}, true, {"File notes.xyz is of an unknown type."}},
        {{"/p", photo}, {}, true, {}},  // printing opens nothing
        // A path is a path whatever its name begins with; after "--" nothing is a switch.
        {{dashed}, {"open " + dashed + " JPEG"}, false, {}},
        {{"--", "-N"}, {}, true, {"File -N was not found."}},
        // Not there, a folder, not to be read: each its own message, and nothing opened.
        {{dir_.path.string() + "/gone.jpg"}, {}, true, {"File gone.jpg was not found."}},
        {{dir_.path.string() + "/album"}, {}, true, {"album is a folder, not a file."}},
        {{pipe, photo}, {"open " + photo + " JPEG"}, false,
         {"pipe.jpg is not a file but a device, a pipe or a socket, and is not opened."}},
        {{device}, {}, true, {"zero.tyi is not a file but a device, a pipe or a socket, and is not opened."}},
        {{locked, photo}, {"open " + photo + " JPEG"}, false,
         {::getuid() == 0 ? "File locked.jpg is of an unknown type."
                          : "File locked.jpg cannot be read. You may not have permission to read it."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.front());
        ResetShellSlots();
        FillSlots();
        FillProjectSlots();
        GetShellSlots().makeFileServices = [photo, dashed]() -> ShellFileServices* {
            auto* f = new FakeFileServices;
            f->known = {photo, dashed};
            return f;
        };
        Take();
        xvt_test::ClearShownDialogs();
        Run(c.args, Quit);
        const Lines j = Take();
        Lines opened;
        for (const std::string& e : j)
            if (e.rfind("open ", 0) == 0)
                opened.push_back(e);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(Has(j, "start window"), c.startWindow);
        EXPECT_EQ(Kinds("message"), c.messages);
        // The online service's connection is held across the arguments.
        if (!c.opened.empty()) {
            const Lines held = Between(j, "hold", "release");
            for (const std::string& o : c.opened)
                EXPECT_TRUE(Has(held, o)) << o;
        }
    }
}

// A command file named with the B switch: its checked requests are carried out (the Gallery's code
// with its folder title, "TessalyMail" without one); nothing else in it acts.
TEST_F(ShellTest, CommandFileSwitch)
{
    const std::string photo = dir_.File("a.jpg");
    const std::string commands =
        dir_.File("cmd.txt", "1001\n2\n" + photo + "\n/etc\n2001\n1\n" + photo + "\n1002\n1\n" + photo + "\n");
    FillSlots();
    FillProjectSlots();
    GetShellSlots().commands.receiveIntoGallery = [](const std::vector<std::string>& paths, const std::string& title) {
        for (const std::string& p : paths)
            Note("gallery " + title + " " + p);
    };
    for (const std::string& argument : {"-B\"" + commands + "\"", "-b\"" + commands}) {  // no closing quote: the path runs to the end
        SCOPED_TRACE(argument);
        Run({argument}, Quit);
        const Lines j = Take();
        EXPECT_TRUE(Has(j, "open " + photo + " ????"));
        EXPECT_TRUE(Has(j, "insert " + photo));
        EXPECT_TRUE(Has(j, "gallery TessalyMail " + photo));
        EXPECT_FALSE(Has(j, "open /etc ????"));
        EXPECT_FALSE(Has(j, "start window"));
    }
    GetShellSlots().commands.receiveIntoGallery = nullptr;
}

// An insert request of several files places them all in one step.
TEST_F(ShellTest, CommandFileInsertsItsFilesTogether)
{
    const std::string a = dir_.File("a.jpg"), b = dir_.File("b.jpg");
    const std::string commands = dir_.File("cmd.txt", "1002\n2\n" + a + "\n" + b + "\n");
    FillSlots();
    FillProjectSlots();
    Run({"-B\"" + commands + "\""}, Quit);
    Lines inserts;
    for (const std::string& e : Take())
        if (e.rfind("insert", 0) == 0)
            inserts.push_back(e);
    EXPECT_EQ(inserts, (Lines{"insert " + a + " + " + b}));
}

// A command file that hands files to the Gallery shows them there: the start window does not open
// over the Gallery; a file that only inserts leaves it to open.
TEST_F(ShellTest, CommandFileWithGalleryFilesOpensNoStartWindow)
{
    const std::string photo = dir_.File("a.jpg");
    struct Case {
        const char* code;
        bool startWindow;
    };
    for (const Case& c : {Case{"2001", false}, Case{"2002", false}, Case{"1002", true}}) {
        SCOPED_TRACE(c.code);
        const std::string commands = dir_.File("cmd.txt", std::string(c.code) + "\n1\n" + photo + "\nHoliday\n");
        FillSlots();
        FillProjectSlots();
        GetShellSlots().commands.receiveIntoGallery = [](const std::vector<std::string>& paths,
                                                         const std::string& title) {
            for (const std::string& p : paths)
                Note("gallery " + title + " " + p);
        };
        Run({"-B\"" + commands + "\""}, Quit);
        const Lines j = Take();
        EXPECT_EQ(Has(j, "start window"), c.startWindow);
        if (!c.startWindow) {
            EXPECT_TRUE(Has(j, "gallery Holiday " + photo));
        }
        GetShellSlots().commands.receiveIntoGallery = nullptr;
    }
}

namespace {

// Sends raw bytes to the socket as another client would, and closes its side.
void SendRaw(const std::string& socketPath, const std::string& data)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::send(fd, data.data(), data.size(), MSG_NOSIGNAL), static_cast<ssize_t>(data.size()));
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

}  // namespace

// Requests on the socket: checked one by one; a long one is refused whole, not cut into another.
TEST_F(ShellTest, SocketRequests)
{
    const std::string photo = dir_.File("p.jpg");
    const std::string cut = dir_.File("c");  // what a cut-off request would name
    FillProjectSlots();
    Run({}, [&](ScriptedApp* app) {
        SendRaw(socket_, "[OPEN(" + photo + ")]\n[open(relative.jpg)]\n[INSERT(" + photo + ")]\n[OPEN(" +
                             dir_.path.string() + "/missing)]\n");
        EXPECT_EQ(app->PollRequests(), 1);
        std::string longRequest = "[OPEN(" + cut;
        longRequest += std::string(kMaxRequestBytes, '/') + ")]\n";
        SendRaw(socket_, longRequest);
        EXPECT_EQ(app->PollRequests(), 1);
        Quit(app);
    });
    Lines acted;
    for (const std::string& e : Take())
        if (e.rfind("open ", 0) == 0 || e.rfind("insert ", 0) == 0)
            acted.push_back(e);
    EXPECT_EQ(acted, (Lines{"open " + photo + " ????", "insert " + photo}));
}

namespace {

int ConnectTo(const std::string& socketPath)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ? fd : -1;
}

Lines Acted(const Lines& journal)
{
    Lines acted;
    for (const std::string& e : journal)
        if (e.rfind("open ", 0) == 0 || e.rfind("insert ", 0) == 0)
            acted.push_back(e);
    return acted;
}

}  // namespace

// A document of neither a project, the task nor the Gallery: a dialog's owner.
class OtherDocument : public CDocument {
public:
    using CDocument::CDocument;
    short BuildWindow() override { return 1; }
};

// Requests are served while a project window, the task window or a Gallery window is in front (or
// none is); while a window of another document is in front, a dialog of a project, they are taken
// and wait: they are served, in their order, once that window is gone.
TEST_F(ShellTest, RequestsWaitUntilNoOtherDocumentsWindowIsInFront)
{
    const std::string photo = dir_.File("p.jpg");
    FillProjectSlots();
    Lines whileInFront;
    Run({}, [&](ScriptedApp* app) {
        CDesktop* desktop = CGlobalClassLib::Get()->GetDesktop();
        auto* other = new OtherDocument(app, 4242);
        auto* dialog = new CWindow(other, CRect(20, 20, 220, 120), "dialog", 3, W_DOC, 0);
        desktop->SetFrontWindow(dialog);
        ASSERT_EQ(desktop->GetFrontWindow(), dialog);
        SendRaw(socket_, "[OPEN(" + photo + ")]\n[INSERT(" + photo + ")]\n");
        EXPECT_EQ(app->PollRequests(), 1);
        EXPECT_TRUE(app->HasPendingRequests());
        app->OpenPendingRequests();
        whileInFront = Acted(Take());
        dialog->Close();
        delete other;  // a document without windows would be opened into
        app->OpenPendingRequests();
        EXPECT_FALSE(app->HasPendingRequests());
        Quit(app);
    });
    EXPECT_EQ(whileInFront, Lines{});
    EXPECT_EQ(Acted(Take()), (Lines{"open " + photo + " ????", "insert " + photo}));
}

// A client that sends a byte now and then never holds the program up: each poll takes what has
// come and returns; the request is carried out once its line is whole, and only then.
TEST_F(ShellTest, SlowClientsDoNotHoldTheProgram)
{
    const std::string photo = dir_.File("slow.jpg");
    FillProjectSlots();
    Run({}, [&](ScriptedApp* app) {
        const int fd = ConnectTo(socket_);
        ASSERT_GE(fd, 0);
        const std::string request = "[OPEN(" + photo + ")]\n";
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < request.size(); ++i) {
            ASSERT_EQ(::send(fd, &request[i], 1, MSG_NOSIGNAL), 1);
            app->PollRequests();
            if (i + 1 < request.size()) {
                EXPECT_TRUE(Acted(Journal()).empty()) << i;
            }
        }
        // Every poll returned at once: well under the time one waiting read took.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
        EXPECT_EQ(Acted(Journal()), Lines{"open " + photo + " ????"});
        // An idle connection costs a poll nothing either.
        const auto idle = std::chrono::steady_clock::now();
        EXPECT_EQ(app->PollRequests(), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - idle, std::chrono::milliseconds(500));
        ::close(fd);
        Quit(app);
    });
}

// Nobody polls: the event loop calls the server when a request arrives.
TEST_F(ShellTest, TheEventLoopServesRequests)
{
    const std::string photo = dir_.File("loop.jpg");
    FillProjectSlots();
    Run({}, [&](ScriptedApp* app) {
        SendRaw(socket_, "[OPEN(" + photo + ")]\n");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Acted(Journal()).empty() && std::chrono::steady_clock::now() < deadline)
            xvt_app_process_pending_events();
        EXPECT_EQ(Acted(Journal()), Lines{"open " + photo + " ????"});
        EXPECT_EQ(app->GetRequestServer().OpenConnections(), 0u);
        Quit(app);
    });
}

// Requests reach the command listener through the application's guarded list, which hands on one
// message each time a native message arrives: one the channel takes is carried out at once (it sends
// the task window its message); one handed to the list from another thread waits for the next
// native message and is carried out then, on the event thread.
TEST_F(ShellTest, RequestsTravelThroughTheGuardedList)
{
    const std::string first = dir_.File("channel.jpg"), second = dir_.File("thread.jpg");
    FillProjectSlots();
    Run({}, [&](ScriptedApp* app) {
        GuardedList* list = app->GetGuardedList();
        EXPECT_NE(list, nullptr);
        if (list) {
            Take();
            EXPECT_EQ(app->OpenOrInsertFile(0, first.c_str()), 1);
            EXPECT_EQ(Acted(Take()), Lines{"open " + first + " ????"});
            EXPECT_EQ(list->Pending(), 0u);
            PSmartPtr message(new TCommandMessage);
            EXPECT_TRUE(static_cast<TCommandMessage*>(message.Get())->Parse(BuildCommandMessage(kOpenMessage, second)));
            std::thread([&] { list->Receive(message); }).join();
            EXPECT_EQ(list->Pending(), 1u);
            EXPECT_TRUE(Acted(Take()).empty());
            const auto task = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
            xvt_native_send(xvt_vobj_get_attr(task, ATTR_NATIVE_WINDOW), XVT_WM_MOUSEMOVE, 0, 0);
            EXPECT_EQ(Acted(Take()), Lines{"open " + second + " ????"});
            EXPECT_EQ(list->Pending(), 0u);
        }
        Quit(app);
    });
}

// A second start hands its files to the running copy, whatever their names, and ends with 0; what
// the copy refuses is told to the second start's user.
TEST_F(ShellTest, SecondStartHandsItsFilesOver)
{
    const std::string photo = dir_.File("second.jpg");
    const std::string download = dir_.File("Holiday (1).jpg");
    std::filesystem::path deep = dir_.path;
    for (int i = 0; i < 3; ++i)
        deep /= std::string(100, char('a' + i));
    std::filesystem::create_directories(deep);
    const std::string longPath = (deep / "long (2).jpg").string();
    std::ofstream(longPath) << "x";
    ASSERT_GT(longPath.size(), 300u);
    const std::string missing = dir_.path.string() + "/missing.jpg";
    FillProjectSlots();
    std::vector<pid_t> children;
    int pipes[2][2];
    Run({}, [&](ScriptedApp* app) {
        // The copy quits once the last file arrived.
        GetShellSlots().projects.open = [app, longPath](CDocument*, const std::string&, int32_t, const std::string& path) {
            Note("opened " + path);
            if (path == longPath)
                new TQuitCommand(app, 1);
            return false;
        };
        // The first start hands a file and a missing one, the second the odd names.
        const std::vector<std::vector<std::string>> starts = {{photo, missing}, {download, longPath}};
        for (std::size_t k = 0; k < starts.size(); ++k) {
            ASSERT_EQ(::pipe(pipes[k]), 0);
            const pid_t child = ::fork();
            if (child == 0) {
                std::vector<std::string> args = {"tessaly", "-N"};
                args.insert(args.end(), starts[k].begin(), starts[k].end());
                std::vector<char*> argv;
                for (std::string& a : args)
                    argv.push_back(a.data());
                argv.push_back(nullptr);
                std::string refused;
                const bool handed = HandOffToRunningCopy(static_cast<int>(args.size()), argv.data(), socket_, &refused);
                (void)!::write(pipes[k][1], refused.data(), refused.size());
                ::_exit(handed ? 0 : 1);
            }
            ::close(pipes[k][1]);
            children.push_back(child);
            // One start at a time, so the last file comes last.
            int status = -1;
            while (::waitpid(child, &status, WNOHANG) == 0)
                xvt_app_process_pending_events();
            EXPECT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
    });
    ASSERT_EQ(children.size(), 2u);
    std::string reports[2];
    for (int k = 0; k < 2; ++k) {
        char buffer[1024];
        ssize_t n;
        while ((n = ::read(pipes[k][0], buffer, sizeof buffer)) > 0)
            reports[k].append(buffer, static_cast<std::size_t>(n));
        ::close(pipes[k][0]);
    }
    EXPECT_EQ(reports[0], "The running copy of " + std::string(ProductName()) + " did not open \"" + missing +
                              "\": no such file.\n");
    EXPECT_EQ(reports[1], "");
    const Lines j = Take();
    for (const std::string& p : {photo, download, longPath})
        EXPECT_TRUE(Has(j, "opened " + p)) << p;
    // No copy runs any more: a start finds none and would run itself.
    std::string a0 = "tessaly";
    char* argv[] = {a0.data(), nullptr};
    EXPECT_FALSE(HandOffToRunningCopy(1, argv, socket_));
    EXPECT_FALSE(std::filesystem::exists(socket_));
}

TEST_F(ShellTest, HandOffRequestsCarryAnyPath)
{
    const std::string longPath = "/" + std::string(600, 'l') + "/Holiday (1).jpg";
    std::string a0 = "tessaly", a1 = "-N", a2 = "rel/x.jpg", a3 = longPath, a4 = "/a)b", a5 = "/odd [x]%41\n(2).jpg";
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), nullptr};
    const auto requests = HandOffRequests(6, argv);
    const std::vector<std::string> expected = {(std::filesystem::current_path() / "rel/x.jpg").string(), longPath, "/a)b",
                                               "/odd [x]%41\n(2).jpg"};
    EXPECT_EQ(HandOffPaths(6, argv), expected);
    RequestAssembler reader;
    std::vector<std::string> got;
    for (const std::string& r : requests) {
        EXPECT_LE(r.size(), kMaxRequestBytes) << r;
        EXPECT_EQ(r.find('\n'), std::string::npos);
        const RequestAssembler::Result result = reader.Take(r);
        ASSERT_NE(result.state, RequestAssembler::kRefused) << r << ": " << result.reason;
        if (result.state == RequestAssembler::kRequest) {
            EXPECT_EQ(result.kind, 0);
            got.push_back(result.path);
        }
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(requests[0], "[OPEN(" + expected[0] + ")]");
}

// Lines the socket reader takes and refuses, one connection at a time.
TEST_F(ShellTest, RequestLinesMustBeWholeAndWellFormed)
{
    struct Case {
        std::string bytes;
        std::string answers;
        std::vector<std::string> done;
    };
    const std::vector<Case> cases = {
        {"[OPEN(/p)]\n", "OK\n", {"0 /p"}},
        {"[insert(/p%29)]\r\n", "OK\n", {"1 /p)"}},
        {"[OPEN(/p)]", "REFUSED incomplete request\n", {}},          // no line end
        {"[OPEN(/p)]junk\n", "REFUSED malformed request\n", {}},     // text after "]"
        {"[OPEN(/p)] [OPEN(/q)]\n", "REFUSED malformed request\n", {}},
        {"[OPEN(/a(b)]\n", "REFUSED malformed request\n", {}},       // unescaped bracket
        {"[OPEN(/a%2)]\n", "REFUSED malformed request\n", {}},
        {"[MORE(/a)]\n[MORE(/b)]\n[OPEN(/c)]\n", "OK\n", {"0 /a/b/c"}},
        {"[MORE(/a)]\nxx\n[OPEN(/c)]\n", "REFUSED malformed request\nOK\n", {"0 /c"}},
        {"[MORE(/a)]\n", "", {}},                                   // pieces without their request
        {"[OPEN(/" + std::string(300, 'x') + ")]\n[OPEN(/p)]\n", "REFUSED request too long\nOK\n", {"0 /p"}},
    };
    for (const Case& c : cases) {
        RequestStream stream;
        std::vector<std::string> done;
        const RequestHandler handler = [&](short kind, const std::string& path) {
            done.push_back(std::to_string(kind) + " " + path);
            return std::string();
        };
        // Byte by byte, as the slowest client sends them.
        for (char b : c.bytes)
            stream.Feed(std::string_view(&b, 1), handler);
        stream.End(handler);
        EXPECT_EQ(stream.answers, c.answers) << c.bytes;
        EXPECT_EQ(done, c.done) << c.bytes;
    }
    // Pieces longer than a path may be refuse their request.
    RequestAssembler reader;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(reader.Take("[MORE(/" + std::string(240, 'm') + ")]").state, RequestAssembler::kPiece);
    const RequestAssembler::Result r = reader.Take("[OPEN(/z)]");
    EXPECT_EQ(r.state, RequestAssembler::kRefused);
    EXPECT_EQ(reader.Take("[OPEN(/z)]").path, "/z");
}

// Connections of another user are closed unread.
TEST_F(ShellTest, OtherUsersAreNotListenedTo)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs to run a client as another user";
    const std::string photo = dir_.File("theirs.jpg");
    ::chmod(dir_.path.c_str(), 0755);
    FillProjectSlots();
    Run({}, [&](ScriptedApp* app) {
        ::chmod(socket_.c_str(), 0777);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::memcpy(addr.sun_path, socket_.c_str(), socket_.size() + 1);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
                ::_exit(3);
            const std::string data = "[OPEN(" + photo + ")]\n";
            (void)!::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
            ::shutdown(fd, SHUT_WR);
            ::_exit(0);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(app->PollRequests(), 0);
        Quit(app);
    });
    EXPECT_FALSE(Has(Take(), "open " + photo + " ????"));
}

// New and open, through the toolkit's dialogs, within the four-project limit.
TEST_F(ShellTest, NewAndOpenKeepToTheProjectLimit)
{
    FillProjectSlots();
    const std::string a = dir_.File("a.jpg");
    const std::string bad = dir_.File("x.bad");
    Run({"-N"}, [&](ScriptedApp* app) {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(app->New(), 1);
        EXPECT_EQ(FakeProject::Count(), 4);
        xvt_test::ClearShownDialogs();
        EXPECT_EQ(app->New(), 0);
        EXPECT_EQ(app->OpenFile(a, 0, -1), 0);
        EXPECT_EQ(Kinds("message"), Lines(2, "You must close a project window before opening a new one."));
        // Closing one makes room; the next project takes the next number.
        RWOrdered* docs = app->GetDocuments();
        delete static_cast<CDocument*>(docs->at(docs->entries() - 1));
        EXPECT_EQ(app->New(), 1);
        EXPECT_TRUE(Has(Journal(), "new Untitled5"));
        delete static_cast<CDocument*>(docs->at(docs->entries() - 1));
        // Open: the toolkit's dialog, cancelled, then answered; a file that fails to open leaves no document.
        xvt_test::PushAnswer({0, false, ""});
        EXPECT_EQ(app->Open(), 0);
        xvt_test::PushAnswer({0, true, a});
        EXPECT_EQ(app->Open(), 1);
        EXPECT_EQ(FakeProject::Count(), 4);
        delete static_cast<CDocument*>(docs->at(docs->entries() - 1));
        EXPECT_EQ(app->OpenFile(bad, 0, -1), 0);
        EXPECT_EQ(FakeProject::Count(), 3);
        Quit(app);
    });
    const Lines j = Take();
    EXPECT_TRUE(Has(j, "open " + a + " ????"));
    EXPECT_TRUE(Has(j, "open " + bad + " ????"));
    EXPECT_EQ(FakeProject::Count(), 0);
}

// File > Open of a FIFO, or of a link to a device, says what the command line says and opens nothing.
TEST_F(ShellTest, FileOpenOfASpecialFileSaysWhatTheCommandLineSays)
{
    FillProjectSlots();
    const std::string pipe = (dir_.path / "pipe.jpg").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string device = (dir_.path / "zero.fpx").string();
    std::filesystem::create_symlink("/dev/zero", device);
    Run({"-N"}, [&](ScriptedApp* app) {
        for (const std::string& chosen : {pipe, device}) {
            xvt_test::ClearShownDialogs();
            xvt_test::PushAnswer({0, true, chosen});
            app->Open();
            EXPECT_EQ(Kinds("message"), Lines{std::filesystem::path(chosen).filename().string() +
                                              " is not a file but a device, a pipe or a socket, and is not opened."});
            EXPECT_EQ(FakeProject::Count(), 0);
        }
        Quit(app);
    });
    const Lines j = Take();
    EXPECT_FALSE(Has(j, "open " + pipe + " ????"));
    EXPECT_FALSE(Has(j, "open " + device + " ????"));
}

// Quitting asks each project; a refusal keeps the program running with what refused.
TEST_F(ShellTest, QuitAsksEveryProject)
{
    struct Stubborn : FakeProject {
        using FakeProject::FakeProject;
        short DoClose() override { return 0; }
    };
    FillProjectSlots();
    Run({"-N"}, [&](ScriptedApp* app) {
        app->New();
        auto* stubborn = new Stubborn(app);
        stubborn->name = "stubborn";
        stubborn->Show();
        app->New();
        EXPECT_EQ(app->CanQuit(), 0);
        EXPECT_EQ(FakeProject::Count(), 2);  // the first agreed and went; the stubborn one stays
        EXPECT_TRUE(Has(Journal(), "delete project Untitled1"));
        // File > Exit asks again: still refused.
        EXPECT_TRUE(xvt_test::ChooseMenuItem(TaskWindow(), 32009));
        EXPECT_TRUE(CApplication::IsRunning());
        new TQuitCommand(app, 1);  // a forced quit does not ask
    });
    EXPECT_EQ(FakeProject::Count(), 0);
}

TEST_F(ShellTest, ExitFromTheMenuAndTheWindowsCloseBox)
{
    for (bool fromMenu : {true, false}) {
        bool quit = false;
        Run({"-N"}, [&](ScriptedApp*) {
            if (fromMenu) {
                EXPECT_TRUE(xvt_test::ChooseMenuItem(TaskWindow(), 32009));
            } else {
                EVENT ev{};
                ev.type = E_CLOSE;
                xvt_win_dispatch_event(TaskWindow(), &ev);
            }
            quit = !CApplication::IsRunning();
        });
        EXPECT_TRUE(quit) << fromMenu;
    }
}

// The task window: its title, its menu bar, and the items waiting for their services.
TEST_F(ShellTest, TaskWindowAndItsMenus)
{
    struct Item {
        MENU_TAG tag;
        bool enabled;
    };
    for (bool services : {false, true}) {
        ResetShellSlots();
        if (services) {
            FillSlots();
            FillProjectSlots();
        }
        Run({"-N"}, [&](ScriptedApp* app) {
            char title[64] = {};
            xvt_vobj_get_title(TaskWindow(), title, sizeof title);
            EXPECT_STREQ(title, "Tessaly");
            // Scanning, the online service, the plug-in folder and the Window menu wait for their commands' services.
            const Item items[] = {
                {32001, services}, {32002, services}, {32009, true}, {184, services}, {185, false}, {226, false},
                {273, false},      {232, true},       {286, true},   {10000, false},  {7550, false},
            };
            for (const Item& i : items) {
                bool enabled = !i.enabled;
                EXPECT_TRUE(xvt_test::MenuItemState(TaskWindow(), i.tag, nullptr, &enabled, nullptr)) << i.tag;
                EXPECT_EQ(enabled, i.enabled) << i.tag << (services ? " with services" : "");
            }
            // The Help menu is added once however often the menus are updated.
            CMenuBar* bar = CApplication::GetTaskWindowObject()->GetMenuBar();
            app->UpdateMenus(bar);
            EXPECT_EQ(std::count_if(bar->GetItems().begin(), bar->GetItems().end(),
                                    [](CSubmenu* s) { return s->GetId() == 231; }),
                      1);
            Quit(app);
        });
    }
}

// The task window's menu bar on screen: each title with its state, in order.
std::vector<std::pair<std::string, bool>> TaskBarTitles()
{
    std::vector<std::pair<std::string, bool>> out;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* bar = top->isVisible() ? top->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr)
            for (QAction* a : bar->actions())
                out.emplace_back(a->text().toStdString(), a->isEnabled());
    return out;
}

// The toolkit paints the task window when start-up first gives it its menus, before the services
// start: by then the bar is the one start-up ends with, Help included, each title in its state.
TEST_F(ShellTest, TheTaskWindowsBarIsWholeBeforeTheServicesStart)
{
    const std::vector<std::pair<std::string, bool>> whole = {
        {"&File", true}, {"&Gallery", true}, {"&Internet", true}, {"&Window", true}, {"&Help", true}};
    struct Case {
        const char* name;
        bool services, internet;
    };
    const Case cases[] = {{"no services", false, false}, {"services", true, false}, {"services, Internet", true, true}};
    for (const Case& c : cases) {
        ResetShellSlots();
        if (c.services) {
            FillSlots();
            FillProjectSlots();
        }
        if (c.internet)
            GetShellSlots().commands.confirmInternet = [] { return true; };
        // Step 7 comes after the framework's start-up and before any service is made.
        std::vector<std::pair<std::string, bool>> early;
        auto caption = GetShellSlots().prepareCanvasCaption;
        GetShellSlots().prepareCanvasCaption = [&early, caption] {
            early = TaskBarTitles();
            if (caption)
                caption();
        };
        Run({"-N"}, [&](ScriptedApp* app) {
            EXPECT_EQ(early, TaskBarTitles()) << c.name;
            Quit(app);
        });
        std::vector<std::pair<std::string, bool>> expected = whole;
        expected[2].second = c.internet;
        EXPECT_EQ(early, expected) << c.name;
    }
}

// Keys of the accelerator table reach only what the task window's menu bar has: Close, Save and
// Print are project commands, so Ctrl+W, Ctrl+S and Ctrl+P do nothing there; Ctrl+N makes a project.
TEST_F(ShellTest, TaskWindowAcceleratorsReachOnlyItsOwnCommands)
{
    FillProjectSlots();
    Run({"-N"}, [&](ScriptedApp* app) {
        xvt_test::Key(TaskWindow(), Qt::Key_W, "\x17", false, true);
        xvt_test::Key(TaskWindow(), Qt::Key_S, "\x13", false, true);
        xvt_test::Key(TaskWindow(), Qt::Key_P, "\x10", false, true);
        EXPECT_TRUE(CApplication::IsRunning());
        EXPECT_TRUE(xvt_test::ShownDialogs().empty()) << xvt_test::ShownDialogs().front().kind;
        EXPECT_EQ(FakeProject::Count(), 0);
        xvt_test::Key(TaskWindow(), Qt::Key_N, "\x0e", false, true);
        EXPECT_EQ(FakeProject::Count(), 1);
        Quit(app);
    });
}

// The menus open from the keyboard: their titles carry the mnemonics of the resources, Alt and
// the letter open a menu, the arrows move in it and Enter chooses the item.
TEST_F(ShellTest, MenusOpenFromTheKeyboard)
{
    FillSlots();
    FillProjectSlots();
    Run({"-N"}, [&](ScriptedApp* app) {
        struct QuitAtEnd {
            ScriptedApp* app;
            ~QuitAtEnd() { Quit(app); }
        } quit{app};  // also when an assertion ends the work early
        const std::pair<MENU_TAG, const char*> titles[] = {
            {32000, "&File"}, {7560, "&Gallery"}, {266, "&Internet"}, {7547, "&Window"}, {231, "&Help"}, {32002, "&Open...\tCtrl+O"},
        };
        for (const auto& [tag, title] : titles) {
            std::string shown;
            EXPECT_TRUE(xvt_test::MenuItemState(TaskWindow(), tag, &shown, nullptr, nullptr)) << tag;
            EXPECT_EQ(shown, title);
        }
        xvt_test::Key(TaskWindow(), Qt::Key_F, "f", false, false, true);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "Alt+F opens no menu";
        EXPECT_EQ(menu->title(), "&File");
        auto press = [](QWidget* to, int key) {
            QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(to, &e);
        };
        press(menu, Qt::Key_Down);
        press(menu, Qt::Key_Up);
        ASSERT_NE(menu->activeAction(), nullptr);
        EXPECT_EQ(menu->activeAction()->text(), "&New\tCtrl+N");
        press(menu, Qt::Key_Return);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(FakeProject::Count(), 1);
    });
}

// An idle program sleeps until something happens: its main loop asks for no timed wake and comes
// round only for what it is given (it once woke every 10 ms), also while it listens for requests.
// Counted against the events delivered meanwhile, so that a loaded machine's late events from the
// start change nothing.
TEST_F(ShellTest, AnIdleProgramSleeps)
{
    struct EventCount : QObject {
        int timers = 0, others = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            ++(e->type() == QEvent::Timer ? timers : others);
            return false;
        }
    } events;
    int passes = 0;
    GetShellSlots().tickAnimations = [&passes] { ++passes; };
    Run({"-N"}, [&](ScriptedApp* app) {
        EXPECT_TRUE(app->GetRequestServer().IsListening());
        EXPECT_EQ(app->IdleWait(), -1);
        passes = 0;
        qApp->installEventFilter(&events);
        // A second of idling is what is measured: the time is the test's, not a wait for anything.
        QTimer::singleShot(1000, [&events] {
            qApp->removeEventFilter(&events);
            xvt_test::ChooseMenuItem(TaskWindow(), 32009);
        });
    });
    EXPECT_GT(passes, 0);
    // Each pass owes itself to an event (a few spare for the dispatcher's own wakes), and no
    // timer keeps firing: one that fired every 10 ms would bring 100.
    EXPECT_LE(passes, events.timers + events.others + 2);
    EXPECT_LT(events.timers, 10);
}

TEST_F(ShellTest, SingletonFactoryPassesOnAndOwnWindowsAreKnown)
{
    FillProjectSlots();
    Run({"-N"}, [&](ScriptedApp* app) {
        CFactoryMgr* mgr = CGlobalClassLib::Get()->GetFactoryMgr();
        TSingletonFactory passOn;
        mgr->InstallFactory(0, &passOn);
        EXPECT_EQ(mgr->Get<TSingletonFactory>(0), &passOn);
        CDesktop* made = passOn.MakeDesktop(app);
        ASSERT_NE(made, nullptr);  // the framework's own factory made it
        delete made;
        mgr->RemoveFactory(0, &passOn);

        app->New();
        CWindow* project = static_cast<CWindow*>(
            static_cast<CDocument*>(app->GetDocuments()->at(app->GetDocuments()->entries() - 1))->GetWindows()->at(0));
        const long native = xvt_vobj_get_attr(project->GetOwnXVTWindow(), ATTR_NATIVE_WINDOW);
        EXPECT_TRUE(IsOwnWindow(native));
        // The task window is one of the program's too: the scanner's foreground test relies on it.
        const auto task = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
        ASSERT_NE(task, NULL_WIN);
        EXPECT_TRUE(IsOwnWindow(xvt_vobj_get_attr(task, ATTR_NATIVE_WINDOW)));
        EXPECT_FALSE(IsOwnWindow(0));
        EXPECT_FALSE(IsOwnWindow(native + 100000));
        Quit(app);
    });
}

// The task window joins the clipboard viewer chain: every change of Qt's clipboard is counted.
// Files dropped on a window that accepts them reach DropFiles.
TEST_F(ShellTest, ClipboardChangesAndFileDropsReachTheApplication)
{
    ResetShellSlots();  // no drop target of the drag service: the shell's drops reach the hook
    long counted = -1;
    std::vector<std::string> dropped;
    Run({"-N"}, [&](ScriptedApp* app) {
        EXPECT_EQ(app->GetNextClipboardViewer(), 0);
        const long before = app->GetClipboardChangeCount();
        QGuiApplication::clipboard()->setText("one");
        QGuiApplication::clipboard()->setText("two");
        xvt_test::Settle();
        counted = app->GetClipboardChangeCount() - before;

        const long task = xvt_vobj_get_attr(TaskWindow(), ATTR_NATIVE_WINDOW);
        DragAcceptFiles(task, TRUE);
        QWidget* canvas = nullptr;
        for (QWidget* c : xvt_native_widget(TaskWindow())->findChildren<QWidget*>())
            if (c->property("xvt_id").toLongLong() == TaskWindow())
                canvas = c;
        EXPECT_NE(canvas, nullptr);
        if (canvas) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile("/tmp/a b.jpg"), QUrl::fromLocalFile("/tmp/c.vox")});
            QDragEnterEvent enter(QPoint(30, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(canvas, &enter);
            QDropEvent drop(QPointF(30, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(canvas, &drop);
        }
        dropped = app->dropped;
        Quit(app);
    });
    EXPECT_EQ(counted, 2);
    EXPECT_EQ(dropped, (std::vector<std::string>{"/tmp/a b.jpg", "/tmp/c.vox"}));
}

// A file whose opening takes a while (here: until the second start has ended) is answered before it
// is opened: the second start reports nothing and ends with 0.
TEST_F(ShellTest, ASlowOpenIsAnsweredBeforeItRuns)
{
    const std::string photo = dir_.File("slow-open.jpg");
    std::ofstream(photo) << "x";
    FillProjectSlots();
    int status = -1;
    bool opened = false;
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    Run({}, [&](ScriptedApp* app) {
        pid_t child = -1;
        GetShellSlots().projects.open = [&](CDocument*, const std::string&, int32_t, const std::string& path) {
            Note("opened " + path);
            ::waitpid(child, &status, 0);
            opened = true;
            new TQuitCommand(app, 1);
            return false;
        };
        child = ::fork();
        if (child == 0) {
            std::string a0 = "tessaly", a1 = photo;
            char* argv[] = {a0.data(), a1.data(), nullptr};
            std::string refused;
            const bool handed = HandOffToRunningCopy(2, argv, socket_, &refused);
            (void)!::write(pipe[1], refused.data(), refused.size());
            ::_exit(handed && refused.empty() ? 0 : 1);
        }
        ::close(pipe[1]);
        while (!opened)
            xvt_app_process_pending_events();
    });
    std::string report;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(pipe[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    EXPECT_EQ(report, "");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(Has(Take(), "opened " + photo));
}
