// links: gallerywin gallery ui projectwin
// The Gallery opened on a folder of 1,000 (and 2,500, 5,000, 10,000) photos whose thumbnails are in
// the database: from Gallery > Open Gallery (the document loads the album and the database and
// builds its window) to the window's first complete paint (goal: under 150 ms), one page of the
// thumbnail grid scrolled and painted (goal: under 8 ms), and the album saved (goal: under 100 ms
// at 10,000). The memory the open Gallery holds is reported; at the end, the growth per doubling.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "../tests/gallerywin/GalleryDesktop.h"
#include "BenchScratch.h"
#include "foundation/Preferences.h"
#include "framework/core/CScroller.h"
#include "app/ShellSlots.h"
#include "app/XApplication.h"
#include "framework/core/CGlobalClassLib.h"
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

// Runs a real application in this process and times its album window. A benchmark first calls
// Shared, which builds the album for its photo count on the first request and points the settings
// at that album's folder. It then opens the album through TGalleryAccess, which hands out one
// current document, so the document has to be closed before another count is opened. Average times
// go into Table, which PrintGrowth reads once the runs are over.
struct BenchApp : XApplication {};

// The second field of statm counts resident pages, so it is scaled by the page size: with
// 4,096-byte pages the factor is 4, and 2,560 pages give 10,240 KiB. If the file can't be read,
// the result is 0.
long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

BenchApp* App()
{
    // The static's initializer runs on the first call only, so every Gallery shares one
    // application. It is not deleted and lasts until the process ends.
    static BenchApp* app = [] {
        xvt_test::EnsureApp();
        CGlobalClassLib::ResetIds();
        CUnits::SetCurrent(nullptr);
        auto* a = new BenchApp;
        a->StartUp();
        gwtest::InstallGalleryDesktop(a);
        return a;
    }();
    return app;
}

struct Gallery {
    BenchApp* app = nullptr;
    std::string dir;
    int photos = 0;

    explicit Gallery(int count) : photos(count)
    {
        // The folder must be set before Use, which builds both paths from it, and Use must precede
        // MakeAlbum so that the album is written there.
        dir = bench_scratch::MakeFolder("gallery-open");
        Use();
        app = App();
        MakeAlbum();
    }
    // The Gallery's data folder and thumbnail database are this one's (the database's path is a
    // setting: without it, every count would share the first one's).
    void Use() const
    {
        ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
        PrefKeyRef paths;
        GetPrefSection(paths, "Paths", kPrefUser);
        if (paths)
            paths->WriteString(String("ThumbFile"), String((dir + "/Tessaly/ThumbFile").c_str()));
    }

    // One folder of small photos, every thumbnail made, the album saved.
    void MakeAlbum()
    {
        TGalleryAccess::Get()->ShowGallery();
        TAlbumDoc* doc = TGalleryAccess::Get()->GetAlbumDoc();
        doc->CreateAlbum();
        app->ProcessQueuedMessages();
        TAlbumNode* folder = doc->GetOpenFolder();
        // Without an open folder there is nothing to measure, so the whole process ends with
        // status 1.
        if (!folder) {
            std::fprintf(stderr, "no album to fill: tab %p window %p\n", (void*)doc->GetOpenTab(), (void*)TGalleryAccess::Get()->GetGalleryWindow());
            std::exit(1);
        }
        // The test comes before the decrement, so 1,000 photos are numbered 999 down to 0.
        for (int i = photos; i-- > 0;) {
            QImage image(160, 120, QImage::Format_RGB32);
            // The hue steps by 7 degrees and wraps: photo 51 gets 357, photo 52 gets 364 % 360 =
            // 4. Hues repeat after 360 photos.
            image.fill(QColor::fromHsv(i * 7 % 360, 200, 220));
            const std::string path = dir + "/photo" + std::to_string(i) + ".jpg";
            image.save(QString::fromStdString(path), "JPEG", 85);
            new AddAlbumEntryAction(*doc, *folder, nullptr, NFSName(path.c_str()),
                                    FileTypePtr::ConstructFromCode(TypeCode("JPEG")));
        }
        app->ProcessQueuedMessages();
        TThumbnailFile* db = doc->GetFileStore().GetThumbnailFile();
        db->BeginBatch();
        // The unchecked cast below relies on this folder holding nothing but the entries added
        // above.
        for (TAlbumNode* e : folder->Children())
            static_cast<TAlbumEntry*>(e)->GetThumbnail(doc->GetFileStore(), nullptr, 80, 80, false);
        db->EndBatch();
        doc->GetAlbum().SetModified(true);
        doc->SaveGallery();
        // Leaves no document open, so the first measured opening has to load the saved album.
        Close();
    }

    static void Close()
    {
        TGalleryAccess* access = TGalleryAccess::Get();
        if (TAlbumDoc* doc = access->GetAlbumDoc()) {
            // The access object drops its pointer before the document is deleted, so it can't hand
            // out a dead one. With no document open, Close does nothing.
            access->ForgetAlbumDoc();
            doc->CloseAllWindows();
            delete doc;
        }
    }

    // Opens the Gallery and paints its window completely.
    static TAlbumWin* OpenAndPaint()
    {
        // Returns null when no window came up, which callers must check.
        TGalleryAccess::Get()->ShowGallery();
        TAlbumWin* w = TGalleryAccess::Get()->GetGalleryWindow();
        if (w)
            xvt_dwin_update(w->GetOwnXVTWindow());
        return w;
    }
};

// Milliseconds by step and photo count.
std::map<std::string, std::map<int, double>>& Table()
{
    static std::map<std::string, std::map<int, double>> t;
    return t;
}

Gallery& Shared(int photos)
{
    static std::map<int, std::unique_ptr<Gallery>> all;
    // Indexing inserts an empty pointer for a new count; the album is then built once and reused
    // by the later benchmarks.
    auto& g = all[photos];
    if (!g)
        g = std::make_unique<Gallery>(photos);
    // Needed even for an existing album, because a different count may have redirected the
    // settings since.
    g->Use();
    return *g;
}

void BM_GalleryFirstPaint(benchmark::State& state)
{
    const int photos = int(state.range(0));
    Shared(photos);
    long kib = 0;
    double total = 0;
    for (auto _ : state) {
        const long before = ResidentKiB();
        const auto t0 = std::chrono::steady_clock::now();
        TAlbumWin* w = Gallery::OpenAndPaint();
        benchmark::DoNotOptimize(w);
        // Summed separately so that the table's figure leaves out the memory readings and the
        // closing.
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        // Overwritten on each pass, so the counter reports the last opening.
        kib = ResidentKiB() - before;
        if (!w || !w->GetImageContainer() || !w->GetImageContainer()->GetSubviews() ||
            w->GetImageContainer()->GetSubviews()->entries() == 0)
            state.SkipWithError("the Gallery showed no thumbnails");
        Gallery::Close();
        state.ResumeTiming();
    }
    state.counters["photos"] = photos;
    state.counters["open_kib"] = double(kib);
    Table()["first paint"][photos] = total / double(state.iterations());
}
void Counts(benchmark::internal::Benchmark* b)
{
    b->ArgName("photos")->Arg(1000)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_GalleryFirstPaint)->Apply(Counts)->Iterations(10);

void BM_GalleryScrollPage(benchmark::State& state)
{
    const int photos = int(state.range(0));
    Shared(photos);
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
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        y += page;
        // Wraps to the top before a page would run past the end. With a page of 600 and a length
        // of 2,000, y goes 600, 1,200, then 0, since 1,800 + 600 exceeds 2,000.
        if (y + page > length)
            y = 0;
        const long before = TThumbnailView::DrawnCount();
        // The origin is negative because the content moves up as y grows.
        scroller->SetScrollOrigin(CPoint(0, -y));
        xvt_dwin_update(w->GetOwnXVTWindow());
        drawn += TThumbnailView::DrawnCount() - before;
    }
    // The library divides by the iterations: 6,000 drawn over 200 steps shows as 30.
    state.counters["thumbnails_per_step"] = benchmark::Counter(double(drawn), benchmark::Counter::kAvgIterations);
    state.counters["resident_kib"] = double(ResidentKiB());
    Table()["scroll a page"][photos] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() /
        double(state.iterations());
    Gallery::Close();
}
BENCHMARK(BM_GalleryScrollPage)->Apply(Counts)->Iterations(200);

// The album saved (the Gallery open, the album marked changed).
void BM_AlbumSave(benchmark::State& state)
{
    const int photos = int(state.range(0));
    Shared(photos);
    TAlbumWin* w = Gallery::OpenAndPaint();
    TAlbumDoc* doc = TGalleryAccess::Get()->GetAlbumDoc();
    if (!w || !doc) {
        state.SkipWithError("no Gallery");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        // Marked again before each save, outside the timed span.
        doc->GetAlbum().SetModified(true);
        const auto t0 = std::chrono::steady_clock::now();
        if (!doc->SaveGallery())
            state.SkipWithError("the album was not saved");
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    Table()["album save"][photos] = total / double(state.iterations());
    Gallery::Close();
}
BENCHMARK(BM_AlbumSave)->Apply(Counts)->Iterations(10);

void PrintGrowth()
{
    std::printf("\nMilliseconds (goals at 10,000 photos: first paint 150, a page 8, save 100) and growth per doubling:\n");
    for (const auto& [name, counts] : Table()) {
        std::printf("  %-14s", name.c_str());
        for (const auto& [n, ms] : counts)
            std::printf("  %d: %.2f", n, ms);
        // A ratio needs both counts: 2,500 pairs with 5,000 and 5,000 with 10,000, while 1,000
        // finds no 2,000. Times of 40 and 84 ms print x2.10.
        for (const auto& [n, ms] : counts)
            if (const auto twice = counts.find(2 * n); twice != counts.end() && ms > 0)
                std::printf("  x%.2f (%d->%d)", twice->second / ms, n, 2 * n);
        // Goal over time at 10,000 photos (> 1: met).
        const double goal = name == "first paint" ? 150 : name == "scroll a page" ? 8 : 100;
        // Skipped when a filter left out the 10,000 run; a first paint of 120 ms gives 150 / 120 =
        // 1.25.
        if (const auto at = counts.find(10000); at != counts.end() && at->second > 0)
            std::printf("  goal/time %.2f", goal / at->second);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    // Must follow the runs, which fill the table.
    PrintGrowth();
    benchmark::Shutdown();
    return 0;
}
