// links: gallerywin gallery ui projectwin
// The Gallery opened on a folder of 1,000 photos whose thumbnails are in the database: from
// Gallery > Open Gallery (the document loads the album and the database and builds its window) to
// the window's first complete paint (goal: under 150 ms), and one page of the thumbnail grid
// scrolled and painted (goal: under 8 ms). The memory the open Gallery holds is reported.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "../tests/gallerywin/GalleryDesktop.h"
#include "XVTCustom/CScroller.h"
#include "app/ShellSlots.h"
#include "app/XApplication.h"
#include "classlib/CGlobalClassLib.h"
#include "gallery/AlbumActions.h"
#include "gallery/AlbumDoc.h"
#include "gallerywin/AlbumWin.h"
#include "gallerywin/GalleryViews.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "power/CUnits.h"
#include "projectwin/TVarnekWin.h"
#include "ui/ControlLayoutClasses.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

constexpr int kPhotos = 1000;

struct BenchApp : XApplication {};

long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Gallery {
    BenchApp* app = nullptr;
    std::string dir;

    Gallery()
    {
        std::string tmpl = "/tmp/gallery-open-XXXXXX";
        dir = mkdtemp(tmpl.data()) ? tmpl : "/tmp";
        ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
        xvt_test::EnsureApp();
        CGlobalClassLib::ResetIds();
        CUnits::SetCurrent(nullptr);
        app = new BenchApp;
        app->StartUp();
        gwtest::InstallGalleryDesktop(app);
        MakeAlbum();
    }

    // One folder of 1,000 small photos, every thumbnail made, the album saved.
    void MakeAlbum()
    {
        TGalleryAccess::Get()->ShowGallery();
        TAlbumDoc* doc = TGalleryAccess::Get()->GetAlbumDoc();
        doc->CreateAlbum();
        app->ProcessQueuedMessages();
        TAlbumNode* folder = doc->GetOpenFolder();
        if (!folder) {
            std::fprintf(stderr, "no album to fill: tab %p window %p\n", (void*)doc->GetOpenTab(), (void*)TGalleryAccess::Get()->GetGalleryWindow());
            std::exit(1);
        }
        for (int i = kPhotos; i-- > 0;) {
            QImage image(160, 120, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 7 % 360, 200, 220));
            const std::string path = dir + "/photo" + std::to_string(i) + ".jpg";
            image.save(QString::fromStdString(path), "JPEG", 85);
            new AddAlbumEntryAction(*doc, *folder, nullptr, NFSName(path.c_str()),
                                    FileTypePtr::ConstructFromCode(TypeCode("JPEG")));
        }
        app->ProcessQueuedMessages();
        for (TAlbumNode* e : folder->Children())
            static_cast<TAlbumEntry*>(e)->GetThumbnail(doc->GetFileStore(), nullptr, 80, 80, false);
        doc->GetAlbum().SetModified(true);
        doc->SaveGallery();
        Close();
    }

    static void Close()
    {
        TGalleryAccess* access = TGalleryAccess::Get();
        if (TAlbumDoc* doc = access->GetAlbumDoc()) {
            access->ForgetAlbumDoc();
            doc->CloseAllWindows();
            delete doc;
        }
    }

    // Opens the Gallery and paints its window completely.
    static TAlbumWin* OpenAndPaint()
    {
        TGalleryAccess::Get()->ShowGallery();
        TAlbumWin* w = TGalleryAccess::Get()->GetGalleryWindow();
        if (w)
            xvt_dwin_update(w->GetOwnXVTWindow());
        return w;
    }
};

Gallery& Shared()
{
    static Gallery g;
    return g;
}

void BM_GalleryFirstPaint(benchmark::State& state)
{
    Shared();
    long kib = 0;
    for (auto _ : state) {
        const long before = ResidentKiB();
        TAlbumWin* w = Gallery::OpenAndPaint();
        benchmark::DoNotOptimize(w);
        state.PauseTiming();
        kib = ResidentKiB() - before;
        if (!w || !w->GetImageContainer() || !w->GetImageContainer()->GetSubviews() ||
            w->GetImageContainer()->GetSubviews()->entries() == 0)
            state.SkipWithError("the Gallery showed no thumbnails");
        Gallery::Close();
        state.ResumeTiming();
    }
    state.counters["photos"] = kPhotos;
    state.counters["open_kib"] = double(kib);
}
BENCHMARK(BM_GalleryFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GalleryScrollPage(benchmark::State& state)
{
    Shared();
    TAlbumWin* w = Gallery::OpenAndPaint();
    CScroller* scroller = w ? w->GetImageContainer()->GetScroller() : nullptr;
    if (!scroller) {
        state.SkipWithError("no thumbnail grid");
        return;
    }
    const float page = scroller->GetVisibleArea().Height();
    const float length = w->GetImageContainer()->GetFrame().Height();
    float y = 0;
    long drawn = 0;
    for (auto _ : state) {
        y += page;
        if (y + page > length)
            y = 0;
        const long before = TThumbnailView::DrawnCount();
        scroller->SetScrollOrigin(CPoint(0, -y));
        xvt_dwin_update(w->GetOwnXVTWindow());
        drawn += TThumbnailView::DrawnCount() - before;
    }
    state.counters["thumbnails_per_step"] = benchmark::Counter(double(drawn), benchmark::Counter::kAvgIterations);
    state.counters["resident_kib"] = double(ResidentKiB());
    Gallery::Close();
}
BENCHMARK(BM_GalleryScrollPage)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
