/*
 * Gives each Gallery test a running application whose files, file services and scanner
 * configuration are set up for it alone, plus helpers to draw, click and inspect the album window.
 * File choosing and entry opening go through replaceable hooks, so a test decides which files are
 * "chosen" and reads which paths were opened without any dialog. A typical test writes photos,
 * shows the window, runs the idle passes until thumbnails are done, then clicks on views and
 * checks the selected titles. Environment variables, hooks and registries are process-wide, so the
 * set-up replaces them and the tear-down puts them back in a matching order.
 */
#pragma once
// A started application with the Gallery's desktop and layouts in place, its data files in a
// temporary folder, photos written there as real JPEG files, and input through the toolkit.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../framework/views/AppSession.h"
#include "x11/Patience.h"
#include "GalleryDesktop.h"
#include "framework/base/BusyCursor.h"
#include "app/ShellSlots.h"
#include "app/XApplication.h"
#include "framework/core/CGlobalClassLib.h"
#include "gallery/AlbumDoc.h"
#include "exchange/services/FileServices.h"
#include "gallerywin/AlbumWin.h"
#include "gallerywin/GalleryServices.h"
#include "gallerywin/GalleryViews.h"
#include "graphics/TimedAnimation.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "plugins/SaneTestDevice.h"
#include "plugins/scan/TwainSources.h"
#include "projectwin/TVarnekWin.h"
#include "ui/ControlLayoutClasses.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace gwtest {

struct GalleryApp : XApplication {};

class GalleryWindowTest : public AppSessionTest<GalleryApp> {
protected:
    // The data folder and the scanner configuration must be in place before the base class starts
    // the application, so that nothing read during start-up comes from the user's own settings.
    // The desktop is installed afterwards.
    void SetUp() override
    {
        CSwitchBoard::Reset();
        ResetBusyCursor();
        // The process id separates test programs running at the same time, and the serial
        // separates tests within one program: the second test of process 4711 uses
        // "tessaly-gw-4711-2".
        dir_ = std::filesystem::temp_directory_path() /
               ("tessaly-gw-" + std::to_string(::getpid()) + "-" + std::to_string(++serial_));
        std::filesystem::create_directories(dir_ / "data");
        const char* old = std::getenv("XDG_DATA_HOME");
        // Copied at once, because the setenv below may invalidate the pointer that getenv
        // returned.
        oldData_ = old ? old : "";
        hadData_ = old != nullptr;
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        // No scanning source unless a test enables SANE's test device.
        WriteSaneDevices("");
        ResetTwainSources();
        AppSessionTest::SetUp();
        InstallGalleryDesktop(app_);
        opened_.clear();
        // Replaces the opening of an entry with a record of its native path, so a click that opens
        // an entry can be checked without a project window.
        GetGallerySlots().openEntry = [](TAlbumDoc&, TAlbumEntry& e) {
            Opened().push_back(NativePath(e.GetFileName()));
        };
        // Stands in for the file dialog. An empty list returns false, the same as choosing
        // nothing; a request for projects also fills in the file type.
        TAlbumWin::ChooseFiles() = [](const std::string&, bool projects, TAlbumWin::ChosenFiles* chosen) {
            chosen->files = Chosen();
            if (projects) {
                chosen->type = FileTypePtr::ConstructFromCode(TypeCode("VOX2"));
                chosen->typeChosen = 1;
            }
            return !chosen->files.empty();
        };
        // The file services test-open the files that the add buttons choose, as in the program.
        fileServices_ = std::make_unique<TFileServices>(NFSName((dir_ / "file-cache").c_str()), 64u << 20);
        fileServices_->RegisterHandlers();
        // The slot holds a plain pointer; the fixture keeps ownership and must outlast its use.
        GetGalleryWinSlots().files = fileServices_.get();
    }
    // The document goes first, while the application, its hooks and the file services still exist
    // for its windows to use as they close.
    void TearDown() override
    {
        if (TGalleryAccess* a = TGalleryAccess::Get())
            if (TAlbumDoc* doc = a->GetAlbumDoc()) {
                // Detached before the delete, so that the access object no longer hands out a
                // document that is being destroyed.
                a->ForgetAlbumDoc();
                doc->CloseAllWindows();
                delete doc;
            }
        TAlbumWin::ChooseFiles() = nullptr;
        TAlbumWin::ScanSources() = nullptr;
        // Clears the pointer to the file services before the next line destroys them.
        GetGalleryWinSlots() = GalleryWinSlots();
        fileServices_.reset();
        ResetTwainSources();
        GetGallerySlots() = GallerySlots();
        ResetShellSlots();
        AppSessionTest::TearDown();
        ResetViewFactoryForTests();
        ResetLayoutClassesForTests();
        if (hadData_)
            ::setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        // Comes after the file services are gone, since their cache lies inside this folder.
        std::filesystem::remove_all(dir_);
        CSwitchBoard::Reset();
        ResetBusyCursor();
    }

    // Each call overwrites both files, and the temporary streams close at the end of their
    // statements, so the configuration is complete on return. SANE reads backend names from
    // dll.conf, so passing "test" enables its test device.
    static void WriteSaneDevices(const std::string& backends)
    {
        const std::string conf = sanetest::ConfigDir();
        std::ofstream(conf + "/dll.conf") << backends << "\n";
        std::ofstream(conf + "/test.conf") << "number_of_devices 1\nenable-test-options true\n"
                                           << "test-picture \"Grid\"\n";
    }

    // Function statics, here and in Chosen, because the hooks are lambdas without captures and
    // cannot reach the fixture's members.
    static std::vector<std::string>& Opened()
    {
        static std::vector<std::string> opened;
        return opened;
    }
    static std::vector<std::string>& Chosen()
    {
        static std::vector<std::string> chosen;
        return chosen;
    }

    // A photo of one colour, a JPEG file in the test folder.
    std::string Photo(const std::string& name, QColor colour, int width = 120, int height = 90)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        const std::string path = (dir_ / name).string();
        // JPEG is lossy even at quality 95, so compare colours read back with a tolerance. A
        // failed save marks the test as failed but still returns the path.
        EXPECT_TRUE(image.save(QString::fromStdString(path), "JPEG", 95));
        return path;
    }

    // These four build on one another and give null (NULL_WIN for the last) as soon as a link is
    // absent, so they can be called before the window exists.
    TGalleryAccess* Access() const { return TGalleryAccess::Get(); }
    TAlbumDoc* Doc() const { return Access() ? Access()->GetAlbumDoc() : nullptr; }
    TAlbumWin* Win() const { return Access() ? Access()->GetGalleryWindow() : nullptr; }
    WINDOW Native() const { return Win() ? Win()->GetOwnXVTWindow() : NULL_WIN; }

    // Shows the Gallery as the menu command does and lets it draw.
    TAlbumWin* Show()
    {
        // Needs the access object to exist already; it is used without a check.
        Access()->ShowGallery();
        xvt_test::Settle();
        return Win();
    }

    // Runs the idle passes until no thumbnail request waits.
    void RunIdle()
    {
        xvt_test::PumpUntil(
            [this] {
                // A missing document counts as finished, so the wait ends at once when no album is
                // open.
                if (!Doc() || Doc()->PendingThumbnailRequests() == 0)
                    return true;
                TickAnimations();
                return false;
            },
            kPatienceSeconds * 1000);
        xvt_test::Settle();
    }

    // Window pixel coordinates of a point inside a view (offset from its top-left corner).
    // The view is scrolled into sight first, as the user would.
    static void At(CView* v, int dx, int dy, int* x, int* y)
    {
        if (auto* item = dynamic_cast<TAlbumItemView*>(v))
            if (auto* c = dynamic_cast<TAlbumContainerView*>(item->GetEnclosure())) {
                c->ScrollIntoView(item);
                xvt_test::Settle();
            }
        // Read only after the scroll has settled, because scrolling moves the frame. With a frame
        // at left 100 and top 40, the default click offset of 20, 20 gives 120, 60.
        const CRect f = v->GetGlobalFrame();
        *x = int(f.left) + dx;
        *y = int(f.top) + dy;
    }
    // Press and release land on the same point, so this is a click and not a drag. Events are
    // settled before returning, so callers can check the result straight away.
    void Click(CView* v, int dx = 20, int dy = 20, bool shift = false, bool control = false)
    {
        int x, y;
        At(v, dx, dy, &x, &y);
        xvt_test::MouseDown(Native(), x, y, 0, shift, control);
        xvt_test::MouseUp(Native(), x, y, 0, shift, control);
        xvt_test::Settle();
    }

    // The item views a container holds, in order.
    template <class View>
    static std::vector<View*> Items(CView* container)
    {
        // A null container gives an empty list, and subviews of another type are skipped, so an
        // index counts only views of the requested type.
        std::vector<View*> out;
        RWOrdered* subs = container ? container->GetSubviews() : nullptr;
        for (std::size_t i = 0; subs && i < subs->entries(); ++i)
            if (auto* v = dynamic_cast<View*>(static_cast<CObjectRWC*>(subs->at(i))))
                out.push_back(v);
        return out;
    }
    // The window must exist for both of these; only a null container is tolerated.
    std::vector<ImageView*> Images() const { return Items<ImageView>(Win()->GetImageContainer()); }
    std::vector<TAlbumFolderView*> Folders() const { return Items<TAlbumFolderView>(Win()->GetFolderContainer()); }

    // The titles of the open entries of the album.
    std::vector<std::string> SelectedTitles() const
    {
        std::vector<std::string> out;
        // Each entry found becomes the starting point of the next search; null starts the walk and
        // also ends it.
        for (TAlbumNode* e = nullptr; (e = Doc()->GetAlbum().FindNextEntry(kEntryKind, e, IsOpenTest::Get(),
                                                                            IsOpenTest::Get())) != nullptr;)
            out.push_back(e->GetTitle().CStr());
        return out;
    }

    std::filesystem::path dir_;
    std::unique_ptr<TFileServices> fileServices_;
    std::vector<std::string> opened_;
    std::string oldData_;
    // Tells an unset variable from one set to an empty string, so that the tear-down unsets it
    // only in the first case.
    bool hadData_ = false;
    // Shared by all tests in the process and never reset, which keeps folder names distinct.
    static inline int serial_ = 0;
};

}  // namespace gwtest
