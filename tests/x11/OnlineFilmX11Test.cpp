// pkg-config: GraphicsMagick++
// The online photo service through the window on a real X server, against the reference film
// server on loopback: a film opened by its id (name and film id typed, OK clicked), the download
// window while it comes, its photos fetched in full at the quality clicked and placed in the
// project, checked by another reader, and the placement undone from the keyboard.
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <Magick++.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "../support/FilmServer.h"
#include "framework/views/EditField.h"
#include "app/OnlineServiceSlots.h"
#include "app/ShellSlots.h"
#include "framework/core/CNativeView.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/Picture.h"
#include "engine/images/ReportSink.h"
#include "engine/images/SharedObjects.h"
#include "engine/render/GridCodecs.h"
#include "exchange/actions/PhotoImport.h"
#include "exchange/actions/SubstituteAction.h"
#include "exchange/dialogs/ResolutionChooser.h"
#include "exchange/formats/FlashPixImageObject.h"
#include "exchange/online/ConverterWin.h"
#include "exchange/online/ServiceWindows.h"
#include "exchange/online/ZezudEzoService.h"
#include "exchange/services/FileServices.h"
#include "foundation/Preferences.h"
#include "graphics/objects/LayeredImageObject.h"
#include "projectwin/ProjectWindowFixture.h"
#include "ui/ControlLayoutClasses.h"
#include "xvt/xvt_native.h"
#include "x11/XInput.h"

namespace fs = std::filesystem;

namespace {

class Sink : public ReportSink {
public:
    int32_t Report(int32_t, int32_t) override { return 0; }
    int32_t ReportFile(const NFSName&, const FileTypePtr&, int32_t, int32_t) override { return 0; }
};

TFileServices* gServices = nullptr;

CView* FindView(CView* v, const std::function<bool(CView*)>& test)
{
    if (test(v))
        return v;
    if (RWOrdered* subs = v->GetSubObjects())
        for (std::size_t i = 0; i < subs->entries(); ++i)
            if (CView* found = FindView(static_cast<CView*>(subs->at(i)), test))
                return found;
    return nullptr;
}

// The native widget of the window's button with that command, or of its entry field.
QWidget* Button(CWindow* w, long command)
{
    auto* b = dynamic_cast<CNativeView*>(
        FindView(w, [command](CView* v) { return dynamic_cast<CNativeView*>(v) && v->GetCommand() == command; }));
    return b ? xvt_native_widget(b->GetControl()) : nullptr;
}
QWidget* Field(CWindow* w, long command)
{
    auto* f = dynamic_cast<EditField*>(FindView(w, [command](CView* v) {
        auto* e = dynamic_cast<EditField*>(v);
        return e && e->GetFocusLostCommand() == command;
    }));
    return f ? xvt_native_widget(f->GetTextEdit()) : nullptr;
}

template <class W>
W* OpenWindowOf()
{
    CDesktop* desktop = CGlobalClassLib::Get()->GetDesktop();
    const RWOrdered& list = desktop->WindowList();
    for (std::size_t i = list.entries(); i-- > 0;)
        if (auto* w = dynamic_cast<W*>(static_cast<CWindow*>(list.at(i))); w && w->IsVisible() && !w->IsClosing())
            return w;
    return nullptr;
}

std::string Identify(const std::string& file, const char* format = "%w %h")
{
    std::string out;
    if (FILE* p = popen(("gm identify -format '" + std::string(format) + "' '" + file + "' 2>/dev/null").c_str(),
                        "r")) {
        char line[64] = {};
        if (fgets(line, sizeof line, p))
            out = line;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// A picture of the window for the reader, when screenshots are asked for.
void Grab(CWindow* w, const char* name)
{
    if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
        xvt_test::Grab(w->GetOwnXVTWindow()).save(QString::fromStdString(std::string(out) + "/" + name + ".png"));
}

class OnlineFilmX11Test : public pwtest::ProjectWindowTest {
protected:
    void SetUp() override
    {
        static const bool started = (Magick::InitializeMagick(nullptr), true);
        (void)started;
        ProjectWindowTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
        for (const char* n : {"0001.jpg", "0002.jpg"}) {
            fs::create_directories(File("server/films/ROLL42"));
            fs::copy_file(fs::path(TESSALY_SOURCE_DIR) / "tests/platform_opc/data/photo1.jpg",
                          fs::path(File("server/films/ROLL42")) / n);
        }
        server = std::make_unique<FilmServer>(File("server"));
        ASSERT_NE(server->port(), 0);
        setenv("XDG_DATA_HOME", File("data").c_str(), 1);
        PrefKeyRef section;
        GetPrefSection(section, "ZezudEzo", kPrefMachine);
        section->WriteString(String("ServerName"), String("127.0.0.1"));
        section->WriteLong(String("Port"), server->port());
        TSharedObjectTable::SetGlobal(&table);
        AllocateGridScratch();
        InstallLayeredImageObjects();
        InstallFlashPixWriter();
        services = std::make_unique<TFileServices>(NFSName(File("cache").c_str()), 1u << 30);
        services->RegisterHandlers();
        gServices = services.get();
        pictures = std::make_unique<TImageFileService>(services.get(), nullptr, nullptr, &sink);
        TImageFileService::SetGlobal(pictures.get());
        InstallPhotoImport(services.get(), pictures.get(), &sink);
        RegisterControlLayoutClasses();
        RegisterExchangeLayoutClasses();
        InstallOnlineService([]() { return gServices; });
        online.reset(GetShellSlots().makeOnlineService(nullptr));
        online->StartUp();
    }
    void TearDown() override
    {
        if (!services) {
            ProjectWindowTest::TearDown();
            return;
        }
        // A test that stopped early leaves its answering on: it must not answer while the windows go.
        poll.stop();
        qApp->removeEventFilter(&showWatch);
        BillingValues::Get() = BillingValues();  // this run's billing data go with the test
        CloseAll();
        online.reset();
        RemoveOnlineService();
        RemovePhotoImport();
        TImageFileService::SetGlobal(nullptr);
        pictures.reset();
        services.reset();
        gServices = nullptr;
        FreeGridScratch();
        TSharedObjectTable::SetGlobal(nullptr);
        server.reset();
        PrefKeyRef section;
        GetPrefSection(section, "ZezudEzo", kPrefMachine);
        section->DeleteChild(String("ROLL42"));
        // The billing texts the user's settings keep go with the test too.
        PrefKeyRef user;
        GetPrefSection(user, "ZezudEzo", kPrefUser);
        for (uint32_t i = user ? user->CountValues() : 0; i-- > 0;) {
            String name;
            user->ValueName(name, i);
            user->DeleteValue(name);
        }
        ProjectWindowTest::TearDown();
    }

    // A new project whose window stands at a known place.
    TVarnekDoc* OpenProject()
    {
        TVarnekDoc* doc = NewProject(1);
        if (!doc)
            return nullptr;
        RCT place{60, 60, 560, 760};
        xvt_vobj_move(Native(doc), &place);
        EXPECT_TRUE(WaitShown(xvt_native_widget(Native(doc))) && WaitPlaced(xvt_native_widget(Native(doc))));
        return doc;
    }
    // Answers each window as it comes, as a user would: the film id typed, the quality and the
    // billing data entered, message boxes confirmed (their texts kept). The button that closes a
    // window is clicked without a wait: the next window's modal loop starts from the click, and
    // a tick after the click has been handled answers it.
    void StartAnswering()
    {
        QObject::connect(&poll, &QTimer::timeout, [this] { Answer(); });
        poll.start(200);
        // The download window is seen as it is shown, however short the download.
        showWatch.seen = [this] {
            if (TOpcSession::ProgressWindow() && TOpcSession::ProgressWindow()->IsVisible())
                downloadShown = true;
        };
        qApp->installEventFilter(&showWatch);
    }
    // Calls seen after each widget that is shown.
    struct ShowWatch : QObject {
        std::function<void()> seen;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Show && seen)
                seen();
            return false;
        }
    } showWatch;
    // A click on the button that closes a window, without waiting for it: the next window's modal
    // loop may start from it. Nothing more is answered until the click has been handled, so that
    // the window it closes is not answered twice on a slow machine.
    void ClickClosing(QWidget* button)
    {
        closing = XdotoolMarked(ClickArgs(button->mapToGlobal(button->rect().center())));
    }
    void Answer()
    {
        if (closing >= 0 && !MarkSeen(closing))
            return;
        if (TOpcSession::ProgressWindow() && TOpcSession::ProgressWindow()->IsVisible()) {
            if (!downloadShown)
                Grab(TOpcSession::ProgressWindow(), "online-download");
            downloadShown = true;
        }
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (boxes.empty() || boxes.back() != box->text().toStdString())
                boxes.push_back(box->text().toStdString());
            if (!box->buttons().isEmpty())
                ClickClosing(box->buttons().first());
            return;
        }
        if (auto* w = OpenWindowOf<ZezudEzoEnter>(); w && !entered) {
            entered = true;
            ClickWidget(Field(w, ZezudEzoEnter::kNameChanged));
            Xdotool("type --delay 30 Ann");
            ClickWidget(Field(w, ZezudEzoEnter::kFilmChanged));
            EXPECT_TRUE(XdotoolTaken("type --delay 30 --args 1 ROLL42"));
            Grab(w, "online-film-id");
            ClickClosing(Button(w, ZezudEzoEnter::kOk));
            return;
        }
        if (auto* w = OpenWindowOf<ZezudEzoBilling>()) {
            // A second billing window means the first data was refused: the flow is given up.
            if (billed) {
                ClickClosing(Button(w, ZezudEzoBilling::kCancel));
                return;
            }
            billed = true;
            const std::pair<long, const char*> entries[] = {{17514, "12"},        {17515, "2035"},
                                                            {17505, "Ann Lee"},   {17511, "5550100"},
                                                            {17512, "ann@example.org"}, {17513, "4111111111111111"}};
            for (const auto& [command, text] : entries) {
                ClickWidget(Field(w, command));
                Xdotool("key End BackSpace BackSpace");
                EXPECT_TRUE(XdotoolTaken(std::string("type --delay 20 --args 1 '") + text + "'"));
            }
            xvt_app_process_pending_events();
            Grab(w, "online-billing-x");
            ClickClosing(Button(w, ZezudEzoBilling::kOk));
            return;
        }
        if (auto* w = OpenWindowOf<ZezudEzoQuality>()) {
            if (++qualities == 1)
                Grab(w, "online-quality");
            ClickClosing(Button(w, ZezudEzoQuality::kOk));
        }
    }
    bool BoxSaid(const std::string& part) const
    {
        for (const auto& b : boxes)
            if (b.find(part) != std::string::npos)
                return true;
        return false;
    }

    QTimer poll;
    int closing = -1;  // the mark of the last closing click
    bool entered = false, billed = false, downloadShown = false;
    int qualities = 0;
    std::vector<std::string> boxes;
    Sink sink;
    TSharedObjectTable table;
    std::unique_ptr<FilmServer> server;
    std::unique_ptr<TFileServices> services;
    std::unique_ptr<TImageFileService> pictures;
    std::unique_ptr<ShellOnlineService> online;
};

TEST_F(OnlineFilmX11Test, AFilmOpenedByItsIdIsPlacedInTheProjectAndUndoneByKeyboard)
{
    TVarnekDoc* doc = OpenProject();
    ASSERT_NE(doc, nullptr);

    StartAnswering();
    // Internet > ZezudEzo... > Import Photos > New Film... runs the service's import of a new film.
    bool finished = false;
    QTimer::singleShot(0, [&finished] {
        GetShellSlots().commands.importNewFilm();
        finished = true;
    });
    QElapsedTimer t;
    t.start();
    while (!(finished && doc->GetModel()->GetObjectStorage()->ChildCount() >= 2) && t.elapsed() < 240000)
        xvt_app_process_pending_events();
    poll.stop();
    ASSERT_TRUE(finished) << "the import did not end";
    EXPECT_TRUE(entered);
    EXPECT_TRUE(BoxSaid("This film will expire on"));
    // 24 places, 2 taken: the last place is never offered free.
    EXPECT_TRUE(BoxSaid("You can save 21 more pictures"));
    EXPECT_EQ(ZezudEzoEnter::KeptName(), "Ann");
    EXPECT_EQ(ZezudEzoEnter::KeptFilmId(), "ROLL42");
    EXPECT_TRUE(downloadShown);
    EXPECT_GE(qualities, 2);
    ASSERT_EQ(doc->GetModel()->GetObjectStorage()->ChildCount(), 2);

    // The photos placed are the full images at the medium quality, as another reader sees them.
    const std::string film = File("data") + "/Tessaly/ZezudEzo/ROLL42";
    EXPECT_EQ(Identify(film + "/t0001.jpg").substr(0, 3), "96 ");
    EXPECT_EQ(Identify(film + "/0001.jpg"), "768 538");
    EXPECT_EQ(Identify(film + "/0002.jpg"), "768 538");
    // The film is one of the window's films now.
    EXPECT_TRUE(WaitFor([&] { return Title(doc, 9400) == "ROLL42"; })) << Title(doc, 9400);

    // Undone from the keyboard.
    PNT inside{300, 250};
    xvt_vobj_translate_points(Native(doc), static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)),
                              &inside, 1);
    Xdotool("mousemove --sync " + std::to_string(inside.h) + " " + std::to_string(inside.v) + " click 1");
    ASSERT_TRUE(WaitActive(xvt_native_widget(Native(doc))));
    Xdotool("key ctrl+z");
    WaitFor([&] { return doc->GetModel()->GetObjectStorage()->ChildCount() == 0; });
    EXPECT_EQ(doc->GetModel()->GetObjectStorage()->ChildCount(), 0);
}

// A thumbnail of the film put in the place of a placed photo (as the Gallery's Substitute does with
// the photos of its Internet album) is downloaded first: the photo then shows the full image.
TEST_F(OnlineFilmX11Test, AFilmThumbnailSubstitutedIsDownloadedFirst)
{
    TVarnekDoc* doc = OpenProject();
    ASSERT_NE(doc, nullptr);
    StartAnswering();
    QTimer::singleShot(0, [] { GetShellSlots().commands.importNewFilm(); });
    ASSERT_TRUE(WaitFor([&] { return doc->GetModel()->GetObjectStorage()->ChildCount() >= 2; }));
    const std::string film = File("data") + "/Tessaly/ZezudEzo/ROLL42";
    // The first photo alone selected.
    CompositeObjectRef selection;
    selection->AddChild(GraphicObjectList::At(doc->GetModel()->GetObjectStorage()->Children(), 0));
    doc->SetSelection(selection, true);
    const auto shown = [&] {
        TImagePicture* picture = nullptr;
        SelectedPhoto(doc, &picture);
        if (!picture)
            return std::string();
        MBString path;
        picture->GetFileName()->GetNativePath(path);
        return std::string(path.CStr());
    };
    ASSERT_EQ(fs::path(shown()).filename(), "0001.jpg");
    new TSubstituteAction(doc, nullptr, film + "/t0002.jpg", TypeCode("JPEG"));
    app_->ProcessQueuedMessages();
    EXPECT_TRUE(WaitFor([&] { return fs::path(shown()).filename() == "0002.jpg"; })) << shown();
    poll.stop();
    EXPECT_EQ(fs::path(shown()), fs::path(film) / "0002.jpg");
    EXPECT_EQ(Identify(film + "/0002.jpg"), "768 538");
    EXPECT_EQ(doc->GetModel()->GetObjectStorage()->ChildCount(), 2);
}

TEST_F(OnlineFilmX11Test, AProjectsPageBecomesANewFilmAfterBillingAndItsPrice)
{
    TVarnekDoc* doc = OpenProject();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(Enabled(doc, 280));
    StartAnswering();
    // Internet > ZezudEzo... > Export Photos > New Film...
    bool finished = false;
    QTimer::singleShot(0, [doc, &finished] {
        xvt_test::ChooseMenuItem(Native(doc), 280);
        finished = true;
    });
    QElapsedTimer t;
    t.start();
    TZezudEzoService* service = GetZezudEzoService();
    while (!(finished && doc->GetModel()->GetObjectStorage()->ChildCount() >= 1) && t.elapsed() < 240000)
        xvt_app_process_pending_events();
    poll.stop();
    ASSERT_TRUE(finished) << "the export did not end";
    EXPECT_TRUE(billed);
    EXPECT_EQ(BillingValues::Get().name, "Ann Lee");
    EXPECT_EQ(BillingValues::Get().expYear, 2035);
    EXPECT_TRUE(BoxSaid("Creating a new film will cost you $5.00"));
    EXPECT_TRUE(BoxSaid("The name of the new film created is "));
    ASSERT_EQ(service->GetFilms().size(), 1u);
    // The server holds the page as the film's one photo, a JPEG of the page's size written as
    // the service's kind of JPEG ("WSHR", quality 80; the plain JPEG export gives 50).
    const fs::path film = fs::path(File("server/films")) / service->GetFilms()[0];
    EXPECT_FALSE(Identify((film / "0001.jpg").string()).empty());
    EXPECT_EQ(Identify((film / "0001.jpg").string(), "%Q"), "80");
    // No card is left behind; the new film's photo is in the project.
    EXPECT_FALSE(fs::exists(File("data") + "/Tessaly/ZezudEzo/Card0.jpg"));
    EXPECT_EQ(doc->GetModel()->GetObjectStorage()->ChildCount(), 1);
}

}  // namespace
