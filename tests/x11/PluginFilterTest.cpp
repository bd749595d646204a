// A filter module run from the Photo menu of a project window on a real X server: the plug-in folder
// comes from the settings, the menu is opened and the filter chosen with the pointer (xdotool),
// the step is undone and redone with the keyboard, and the photo's pixels are checked each time.
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <chrono>
#include <functional>
#include <thread>

#include "foundation/Preferences.h"
#include "graphics/objects/BezierPath.h"
#include "foundation/String.h"
#include "plugins/PluginManager.h"
#include "plugins/host/FilterIsolation.h"
#include "tools_edit/EditingFixture.h"
#include "ui/PathPreferences.h"
#include "ui/StatusLine.h"
#include "projectwin/RedEyeAction.h"
#include "projectwin/TVarnekWin.h"
#include "tools/edit/RedEyeTool.h"
#include "win/WinMemory.h"
#include "xvt/xvt_native.h"
#include "x11/XInput.h"
#include "x11/XWindows.h"

namespace {

namespace fs = std::filesystem;

QString Plain(QString text)
{
    return text.remove('&').section('\t', 0, 0);
}

// The open popup menu's item of that text, clicked with the pointer.
bool ClickPopupItem(const QString& text)
{
    QAction* item = nullptr;
    QMenu* shown = nullptr;
    // The menu with the item, on the screen.
    ::WaitFor([&] {
        shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        item = nullptr;
        if (shown && shown->isVisible())
            for (QAction* a : shown->actions())
                if (Plain(a->text()) == text)
                    item = a;
        return item != nullptr;
    });
    if (item) {
        const QPoint p = shown->mapToGlobal(shown->actionGeometry(item).center());
        return XdotoolTaken("mousemove " + std::to_string(p.x() + 1) + " " + std::to_string(p.y() + 1) +
                            " mousemove --sync " + std::to_string(p.x()) + " " + std::to_string(p.y()) + " click 1");
    }
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
        for (QAction* a : menu->actions())
            ADD_FAILURE() << "menu item: " << a->text().toStdString();
    else
        ADD_FAILURE() << "no menu open";
    return false;
}

// Alt+F opens the menu bar's File menu and Right walks along to the menu of that title, each Right
// once the menu before it has given way to the next (a key sent sooner would walk past it).
bool OpenMenuBarMenu(const QString& title)
{
    Xdotool("key alt+f");
    if (!WaitFor([] { return QApplication::activePopupWidget() != nullptr; }))
        return false;
    for (int i = 0; i < 8; ++i) {
        QWidget* open = QApplication::activePopupWidget();
        if (auto* menu = qobject_cast<QMenu*>(open); menu && Plain(menu->title()) == title)
            return true;
        Xdotool("key Right");
        if (!WaitFor([&] { return QApplication::activePopupWidget() && QApplication::activePopupWidget() != open; }))
            return false;
    }
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu && Plain(menu->title()) == title;
}

class PluginFilterX11Test : public edittest::EditingTest {
protected:
    void SetUp() override
    {
        xvt_test::EnsureApp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
        folder_ = fs::temp_directory_path() / ("tessaly-x11-plugins-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "modules" / "effects");
        fs::create_directories(folder_ / "photos");
        fs::copy_file(std::string(TESSALY_PLUGIN_DIR) + "/Invert.8bf", folder_ / "modules" / "effects" / "Invert.8bf");
        fs::copy_file(std::string(TESSALY_PLUGIN_DIR) + "/Posterize.8bf", folder_ / "modules" / "effects" / "Posterize.8bf");
        SetFilterProcessProgram(TESSALY_FILTER_PROCESS);
        // The plug-in folder and the photo folder as the user's settings hold them.
        PrefKeyRef paths;
        GetPrefSection(paths, "Paths", kPrefMachine);
        ASSERT_TRUE(paths);
        paths->WriteString(String("Plug-ins Directory"), String((folder_ / "modules").c_str()));
        paths->WriteString(String("My Photo Directory"), String((folder_ / "photos").c_str()));
        manager_ = StartPluginManager();
        manager_->LoadModules(PathPreferences::CheckPathPreferences());
        ASSERT_EQ(manager_->Entries().size(), 2u);
        EditingTest::SetUp();
        AddPhoto(RealRect(20, 20, 120, 100), 200, 40, 40);
        doc_->SelectAll();
        RCT r{40, 40, 600, 700};
        xvt_vobj_move(Win(), &r);
        EXPECT_TRUE(WaitShown(xvt_native_widget(Win())) && WaitPlaced(xvt_native_widget(Win())));
    }
    void TearDown() override
    {
        if (manager_) {
            EditingTest::TearDown();
            StopPluginManager(manager_.get());
            manager_.reset();
        }
        fs::remove_all(folder_);
    }

    TImagePicture* Picture() const
    {
        TImagePicture* p = nullptr;
        const GraphicObjectRef o = GraphicObjectList::At(doc_->GetSelection()->Children(), 0);
        static_cast<LayeredImageObject*>(o.Get())->GetPictureInfo(&p, nullptr);
        return p;
    }
    std::array<uint8_t, 4> Pixel(int x = 5, int y = 5) const
    {
        std::array<uint8_t, 4> px{};
        Picture()->Image()->ReadRectangle(x, y, x, y, px.data(), 0);
        return px;
    }
    // Runs the toolkit's events and the posted commands until the condition holds (at most a minute).
    bool WaitFor(const std::function<bool()>& done)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > kPatienceSeconds * 1000)
                return false;
            xvt_app_process_pending_events();
            app_->ProcessQueuedMessages();
        }
        return true;
    }
    // In the open popup menu, Down until the item of that text is the active one.
    bool WalkPopupTo(const QString& text)
    {
        for (int step = 0; step < 30; ++step) {
            QAction* active = nullptr;
            if (!WaitFor([&] {
                    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    active = menu ? menu->activeAction() : nullptr;
                    return active != nullptr;
                }))
                return false;
            if (Plain(active->text()) == text)
                return true;
            Xdotool("key Down");
            WaitFor([&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return !menu || menu->activeAction() != active;
            });
        }
        return false;
    }
    std::string Shown() const
    {
        MBString s;
        Picture()->GetFileName()->GetNativePath(s);
        return s.CStr();
    }

    // Photo > category > item, from the keyboard and the pointer.
    void ChooseFilter(const QString& category, const QString& item)
    {
        // The window is made active again (after the module's dialog or a tool's window) before
        // its menu's key is typed: a key the server delivers sooner goes to the window it leaves.
        xvt_scr_set_focus_vobj(Win());
        ASSERT_TRUE(WaitFor([&] { return xvt_test::IsActive(Win()); }))
            << "the project window never became the active one: " << xvt_test::FocusState();
        ASSERT_TRUE(OpenMenuBarMenu("Photo")) << xvt_test::FocusState();
        ASSERT_TRUE(ClickPopupItem(category));
        ASSERT_TRUE(ClickPopupItem(item));
    }

    fs::path folder_;
    std::unique_ptr<PluginManager> manager_;
};

// The keys a user types into the module's own dialog once it is shown (the dialog belongs to the
// process the module runs in; this thread cannot wait on this process's events, so its input does
// not wait either: it looks for the dialog to go).
// transientFor, when given, takes the window the dialog names as its owner (xprop's answer).
std::thread AnswerDialog(const std::string& title, const std::string& keys, std::string* transientFor = nullptr)
{
    return std::thread([=] {
        // Looked for again until it shows (a loaded machine can take long to bring it up); the
        // caller waits for this thread, so a dialog that never comes fails the test.
        std::string id;  // with its line end, as the focus is given
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (id.empty() && std::chrono::steady_clock::now() < until) {
            const std::string shown = xwindows::Search("^" + title + "$", true);
            id = shown.substr(0, shown.find('\n') + 1);
            if (id.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (id.empty()) {
            ADD_FAILURE() << "the dialog \"" << title << "\" never showed";
            return;
        }
        if (transientFor)
            *transientFor = CommandOutput("xprop -id " + id + " WM_TRANSIENT_FOR 2>/dev/null");
        // The user types once the dialog has the keyboard (a busy machine can take long to give it).
        bool focused = false;
        for (int i = 0; i < 1200 && !focused; ++i) {
            focused = xwindows::FocusedWindow() == id;
            if (!focused)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!focused) {
            // Keys typed now would go elsewhere and leave the module waiting for ever.
            ADD_FAILURE() << "the dialog \"" << title << "\" never got the keyboard";
            XdotoolNoWait("windowkill " + id);
            return;
        }
        // The thread ends once the dialog has left the screen: a next dialog of the same title is
        // not taken for this one. Keys typed as the module's dialog comes up can go before it takes
        // them (its process is not this one's to watch): while it stays, they are typed again.
        for (int typed = 0; typed < 6; ++typed) {
            XdotoolNoWait("key --delay 150 " + keys);
            for (int i = 0; i < 200; ++i) {
                const std::string shown = xwindows::Search("^" + title + "$", true);
                if (("\n" + shown).find("\n" + id) == std::string::npos)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        ADD_FAILURE() << "the dialog \"" << title << "\" stayed after the keys " << keys;
        XdotoolNoWait("windowkill " + id);
    });
}

TEST_F(PluginFilterX11Test, InvertFromThePhotoMenuThenUndoAndRedoByKeyboard)
{
    const std::array<uint8_t, 4> red{0, 200, 40, 40}, inverted{0, 55, 215, 215};
    ASSERT_EQ(Pixel(), red);
    auto* bar = xvt_native_widget(Win())->window()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QAction* photo = nullptr;
    for (QAction* a : bar->actions())
        if (Plain(a->text()) == "Photo")
            photo = a;
    ASSERT_NE(photo, nullptr);
    // The window takes the keyboard first, as a user's click would give it.
    xvt_scr_set_focus_vobj(Win());
    ASSERT_TRUE(WaitActive(xvt_native_widget(Win())));
    // The menu bar from the keyboard: Alt+F opens File, Right walks to Photo.
    ASSERT_TRUE(OpenMenuBarMenu("Photo"));
    ASSERT_TRUE(ClickPopupItem("Color Effects"));
    ASSERT_TRUE(ClickPopupItem("Invert"));
    // The run ends with the result shown.
    auto until = [&](auto done) {
        return WaitFor([&] {
            app_->ProcessQueuedMessages();
            return done();
        });
    };
    until([&] { return Pixel() == inverted; });
    EXPECT_EQ(Shown(), (folder_ / "photos" / "p0_1.fpx").string());
    EXPECT_EQ(Pixel(), inverted);

    xvt_scr_set_focus_vobj(Win());
    ASSERT_TRUE(WaitActive(xvt_native_widget(Win())));
    Xdotool("key ctrl+z");
    until([&] { return Pixel() == red; });
    EXPECT_EQ(Pixel(), red);
    Xdotool("key ctrl+y");
    until([&] { return Pixel() == inverted; });
    EXPECT_EQ(Pixel(), inverted);
    EXPECT_TRUE(fs::exists(folder_ / "photos" / "p0_1.fpx"));
}


// While a filter chosen from the Photo menu runs, the project window's status line names it and the
// photo it works on and draws the run's progress; once it has run the line is empty again.
TEST_F(PluginFilterX11Test, TheStatusLineNamesTheFilterAndShowsItsProgressWhileItRuns)
{
    // A photo of many strips, so that the run reports its progress many times.
    doc_->DeselectAll();
    const GraphicObjectRef storage = doc_->GetModel()->GetObjectStorage();
    while (storage->ChildCount() > 0)
        storage->RemoveChild(GraphicObjectList::At(storage->Children(), 0));
    AddPixelPhoto(RealRect(20, 20, 120, 120), 1200, 1200, [](int, int) { return 0xC82828u; });
    doc_->SelectAll();
    Settle();
    StatusLineView* line = doc_->GetProjectWindow()->GetStatusLine();
    ASSERT_NE(line, nullptr);
    std::vector<std::string> seen;
    bool progress = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const std::string text = line->GetTextView()->GetTitle().c_str();
        if (!text.empty() && (seen.empty() || seen.back() != text))
            seen.push_back(text);
        if (line->GetProgressField() && !progress) {
            progress = true;
            if (const char* out = std::getenv("TESSALY_SCREENSHOT_DIR")) {
                xwindows::Picture(std::to_string(xvt_native_widget(Win())->window()->winId()))
                    .save(QString(out) + "/x11-filter-progress.png");
            }
        }
    });
    poll.start();
    const std::string was = Shown();
    ChooseFilter("Color Effects", "Invert");
    ASSERT_TRUE(WaitFor([&] { return Shown() != was; })) << "no filtered photo";
    poll.stop();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Applying Plugin Filter \"Invert\" on the image \"p1.fpx\""),
              seen.end())
        << (seen.empty() ? std::string("nothing shown") : seen.back());
    EXPECT_TRUE(progress) << "no progress drawn";
    EXPECT_EQ(std::string(line->GetTextView()->GetTitle().c_str()), "");
    EXPECT_EQ(line->GetProgressField(), nullptr);
}

// A photo with a red-eye correction (the tool's click) and cloning inverted from the Photo menu:
// the module worked on the photo with both, so the photo shown afterwards holds them in its
// pixels and carries neither over them again; Ctrl+Z shows the photo as it was, with both.
TEST_F(PluginFilterX11Test, InvertTakesThePhotosRedEyeCorrectionAndCloningIntoItsResult)
{
    Choose(TRedEyeTool::kKind);
    Settle();
    ClickAt(At(70, 60));
    auto photo = [&] { return static_cast<LayeredImageObject*>(GraphicObjectList::At(doc_->GetSelection()->Children(), 0).Get()); };
    auto redEyes = [&] {
        int n = 0;
        for (int32_t i = 0; i < photo()->modifiers.Count(); ++i)
            n += IsRedEyeLayer(photo()->modifiers.At(i));
        return n;
    };
    ASSERT_EQ(redEyes(), 1) << "the red-eye tool left no correction";
    // What the cloning window leaves in the picture.
    struct Overlay : TRefObject {};
    const PSmartPtr cloned(new Overlay);
    Picture()->cloningOverlay = cloned;

    const std::string was = Shown();
    ChooseFilter("Color Effects", "Invert");
    ASSERT_TRUE(WaitFor([&] { return Shown() != was; })) << "no filtered photo";
    EXPECT_EQ(redEyes(), 0) << "the red-eye correction is laid over its own result";
    EXPECT_EQ(Picture()->cloningOverlay.Get(), nullptr) << "the cloning is laid over its own result";

    xvt_scr_set_focus_vobj(Win());
    ASSERT_TRUE(WaitActive(xvt_native_widget(Win())));
    Xdotool("key ctrl+z");
    ASSERT_TRUE(WaitFor([&] { return Shown() == was; })) << "Ctrl+Z did not show the photo as it was";
    EXPECT_EQ(redEyes(), 1);
    EXPECT_EQ(Picture()->cloningOverlay.Get(), cloned.Get());
}

// Invert from the Photo menu over long, narrow photos and photos of odd sizes: every pixel of the
// result file, its last row and last column too, is inverted, at full size and at every reduced
// level (the levels the window shows at smaller zooms; odd ones, and ones a pixel high).
TEST_F(PluginFilterX11Test, InvertReachesEveryEdgeOfALongPhoto)
{
    struct Case {
        int width, height;
    } cases[] = {{1000, 64}, {32000, 64}, {64, 1000}, {1001, 65}, {65, 1001}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        doc_->DeselectAll();
        const GraphicObjectRef storage = doc_->GetModel()->GetObjectStorage();
        while (storage->ChildCount() > 0)
            storage->RemoveChild(GraphicObjectList::At(storage->Children(), 0));
        doc_->GetModel()->RebuildContentChain();
        // Placed as an inserted photo is: its size in millimetres at its resolution.
        const double mm = 25.4 / 72;
        AddPixelPhoto(RealRect(10, 10, 10 + c.width * mm, 10 + c.height * mm), c.width, c.height,
                      [](int, int) { return 0xC82828u; });
        doc_->SelectAll();
        Settle();
        const std::string was = Shown();
        ChooseFilter("Color Effects", "Invert");
        ASSERT_TRUE(WaitFor([&] { return Shown() != was; })) << "no filtered photo";
        ++n;
        std::vector<uint8_t> px(std::size_t(c.width) * c.height * 4);
        ASSERT_EQ(Picture()->Image()->ReadRectangle(0, 0, c.width - 1, c.height - 1, px.data(), 0), 0);
        int left = 0, firstBad = -1;
        for (int i = 0; i < c.width * c.height; ++i)
            if (px[std::size_t(i) * 4 + 1] != 55 || px[std::size_t(i) * 4 + 2] != 215) {
                ++left;
                if (firstBad < 0)
                    firstBad = i;
            }
        EXPECT_EQ(left, 0) << "first pixel left: " << firstBad % c.width << ", " << firstBad / c.width;
        // The reduced levels: the same colour, give or take the reduction's rounding.
        PHierarchicalImage* image = Picture()->Image();
        int32_t w = 0, h = 0, columns = 0, rows = 0;
        for (int level = 1; image->GetLevelInfo(level, w, h, columns, rows) == 0 && w > 0 && h > 0; ++level) {
            SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(w) + " x " + std::to_string(h));
            std::vector<uint8_t> reduced(std::size_t(w) * h * 4);
            EXPECT_EQ(image->ReadRectangle(0, 0, w - 1, h - 1, reduced.data(), level), 0);
            int off = 0, first = -1;
            for (int i = 0; i < w * h; ++i)
                if (std::abs(reduced[std::size_t(i) * 4 + 1] - 55) > 8 || std::abs(reduced[std::size_t(i) * 4 + 2] - 215) > 8) {
                    ++off;
                    if (first < 0)
                        first = i;
                }
            EXPECT_EQ(off, 0) << "first pixel off: " << first % w << ", " << first / w;
        }
    }
}

}  // namespace

namespace {

TEST_F(PluginFilterX11Test, TheModulesOwnDialogTakesTypedValuesOkAndEscape)
{
    const std::array<uint8_t, 4> red{0, 200, 40, 40}, posterized{0, 255, 0, 0};
    ASSERT_EQ(Pixel(), red);
    // Two levels typed over the proposed four, Return for OK.
    std::string owner;
    std::thread answer = AnswerDialog("Posterize", "ctrl+a 2 Return", &owner);
    ChooseFilter("Artistic", "Posterize...");
    app_->ProcessQueuedMessages();
    answer.join();
    // The dialog is kept over the program's window: it names that window as its owner.
    char window[32];
    std::snprintf(window, sizeof window, "0x%llx", static_cast<unsigned long long>(xvt_native_widget(Win())->window()->winId()));
    EXPECT_NE(owner.find(std::string("window id # ") + window), std::string::npos) << owner << " (the program: " << window << ")";
    WaitFor([&] { return Pixel() == posterized; });
    EXPECT_EQ(Shown(), (folder_ / "photos" / "p0_1.fpx").string());
    EXPECT_EQ(Pixel(), posterized);
    EXPECT_EQ(doc_->GetUndoCount(), 1u);
    // The step is named by the filter, without the dots of its menu item.
    RWCString undo;
    EXPECT_STREQ(doc_->GetUndoName(undo).data(), "Posterize");
    // The dialog shows the value kept; Escape cancels it and changes nothing.
    // The first dialog has left the screen before the second is looked for.
    ASSERT_TRUE(WaitFor([] { return xwindows::Search("^Posterize$", true).empty(); }));
    answer = AnswerDialog("Posterize", "Escape");
    ChooseFilter("Artistic", "Posterize...");
    app_->ProcessQueuedMessages();
    answer.join();
    app_->ProcessQueuedMessages();
    EXPECT_EQ(Shown(), (folder_ / "photos" / "p0_1.fpx").string());
    EXPECT_EQ(doc_->GetUndoCount(), 1u);
    EXPECT_FALSE(fs::exists(folder_ / "photos" / "p0_2.fpx"));
    PSFilterPlugin* posterize = nullptr;
    for (std::size_t i = 0; i < manager_->Host().Count(); ++i)
        if (manager_->Host().At(i)->Name() == "Posterize...")
            posterize = static_cast<PSFilterPlugin*>(manager_->Host().At(i));
    ASSERT_NE(posterize, nullptr);
    ASSERT_NE(posterize->parameters, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(GlobalLock(posterize->parameters)), 2);
    GlobalUnlock(posterize->parameters);
}

}  // namespace

namespace {

// A photo with a triangular cutout: Photo > Color Effects > Invert, all by keys, inverts the pixels
// within the cutout and leaves the rest; Ctrl+Z shows the photo as it was.
TEST_F(PluginFilterX11Test, InvertOnACutOutPhotoChangesOnlyItsCutoutByKeys)
{
    // The cutout as the cutout editor applies it, in page units (the photo's 80 x 64 pixels fill
    // the frame 20, 20 - 120, 100: a page unit is 0.8 pixel).
    auto* path = new BezierPath;
    path->MoveTo(RealPoint(30, 30), RealPoint(30, 30), RealPoint(110, 30), RealPoint(110, 30));
    path->LineTo(RealPoint(30, 90));
    path->LineTo(RealPoint(30, 30));
    doc_->SetSelectionCutout(ShapeRef(path));
    app_->ProcessQueuedMessages();
    const std::array<uint8_t, 4> red{0, 200, 40, 40}, inverted{0, 55, 215, 215};
    struct Pt {
        int x, y;
    };
    const Pt inside[] = {{9, 9}, {40, 10}, {10, 50}, {30, 25}};
    const Pt outside[] = {{5, 5}, {70, 50}, {60, 30}, {79, 63}, {4, 60}};
    for (const Pt& p : inside)
        ASSERT_EQ(Pixel(p.x, p.y), red);

    xvt_scr_set_focus_vobj(Win());
    ASSERT_TRUE(WaitFor([&] { return xvt_native_widget(Win())->window()->isActiveWindow(); }));
    // The menu bar from the keyboard: Alt+F opens File, Right walks to Photo; Down to the category,
    // Right into it, Down to the filter, Return.
    ASSERT_TRUE(OpenMenuBarMenu("Photo"));
    auto* photoMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(photoMenu && Plain(photoMenu->title()) == "Photo");
    ASSERT_TRUE(WalkPopupTo("Color Effects"));
    Xdotool("key Right");
    ASSERT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() != photoMenu; }));
    ASSERT_TRUE(WalkPopupTo("Invert"));
    Xdotool("key Return");
    ASSERT_TRUE(WaitFor([&] { return Shown() == (folder_ / "photos" / "p0_1.fpx").string(); })) << Shown();
    for (const Pt& p : inside)
        EXPECT_EQ(Pixel(p.x, p.y), inverted) << "inside at " << p.x << "," << p.y;
    for (const Pt& p : outside)
        EXPECT_EQ(Pixel(p.x, p.y), red) << "outside at " << p.x << "," << p.y;

    xvt_scr_set_focus_vobj(Win());
    Xdotool("key ctrl+z");
    ASSERT_TRUE(WaitFor([&] { return Shown().find("p0_1") == std::string::npos; }))
        << Shown();
    for (const Pt& p : inside)
        EXPECT_EQ(Pixel(p.x, p.y), red) << "inside at " << p.x << "," << p.y;
    for (const Pt& p : outside)
        EXPECT_EQ(Pixel(p.x, p.y), red) << "outside at " << p.x << "," << p.y;
}

}  // namespace
