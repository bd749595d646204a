// links: gallerywin gallery ui projectwin
// Photos added to an album with the Gallery open, and their thumbnails made: 1,000, 2,000, 4,000
// and 8,000 photos. "add": the photos dropped on the open folder (one action each, through the
// application's queue) until the window has painted them; "thumbnails": every photo's thumbnail
// made into the database in one batch, as the Gallery's idle requests make them; "add by dialog":
// the same photos chosen in the Add Photos dialog (one action, run at once) for an album that holds
// as many already, selected as a previous Add Photos leaves them. Each the median of five runs.
// Goal: linear, at most x2.2 per doubling; the growth per doubling is printed at the end.
#include <benchmark/benchmark.h>

#include <QColor>
#include <algorithm>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../tests/gallerywin/GalleryDesktop.h"
#include "BenchScratch.h"
#include "Median.h"
#include "app/XApplication.h"
#include "foundation/Preferences.h"
#include "gallery/AlbumActions.h"
#include "gallery/AlbumDoc.h"
#include "exchange/services/FileServices.h"
#include "gallerywin/AlbumWin.h"
#include "gallerywin/GalleryServices.h"
#include "gallerywin/GalleryViews.h"
#include "power/CUnits.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

struct BenchApp : XApplication {};

BenchApp* App()
{
    static BenchApp* app = [] {
        xvt_test::EnsureApp();
        CGlobalClassLib::ResetIds();
        CUnits::SetCurrent(nullptr);
        auto* a = new BenchApp;
        a->StartUp();
        gwtest::InstallGalleryDesktop(a);
        // The files chosen are test-opened by the file services, as in the program.
        auto* files = new TFileServices(NFSName(bench_scratch::MakeFolder("file-cache").c_str()), 64u << 20);
        files->RegisterHandlers();
        GetGalleryWinSlots().files = files;
        return a;
    }();
    return app;
}

// 8,000 small JPEG photos, made once.
const std::vector<std::string>& Photos()
{
    static std::vector<std::string> paths = [] {
        const std::string dir = bench_scratch::MakeFolder("photos");
        std::vector<std::string> out;
        for (int i = 0; i < 8000; ++i) {
            QImage image(160, 120, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 7 % 360, 200, 220));
            out.push_back(dir + "/photo" + std::to_string(i) + ".jpg");
            image.save(QString::fromStdString(out.back()), "JPEG", 85);
        }
        return out;
    }();
    return paths;
}

// A Gallery of its own (album and thumbnail database in a new folder), shown with a new album open.
TAlbumDoc* OpenEmptyGallery()
{
    const std::string data = bench_scratch::MakeFolder("gallery");
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    PrefKeyRef paths;
    GetPrefSection(paths, "Paths", kPrefUser);
    if (paths)
        paths->WriteString(String("ThumbFile"), String((data + "/ThumbFile").c_str()));
    App();
    TGalleryAccess::Get()->ShowGallery();
    TAlbumDoc* doc = TGalleryAccess::Get()->GetAlbumDoc();
    if (!doc)
        return nullptr;
    doc->CreateAlbum();
    App()->ProcessQueuedMessages();
    return doc->GetOpenFolder() ? doc : nullptr;
}

void CloseGallery()
{
    TGalleryAccess* access = TGalleryAccess::Get();
    if (TAlbumDoc* doc = access->GetAlbumDoc()) {
        access->ForgetAlbumDoc();
        doc->CloseAllWindows();
        delete doc;
    }
}

std::map<std::string, std::map<int, double>>& Table()
{
    static std::map<std::string, std::map<int, double>> t;
    return t;
}

void BM_AddAndMakeThumbnails(benchmark::State& state)
{
    const int photos = int(state.range(0));
    const std::vector<std::string>& files = Photos();
    std::vector<double> adds, thumbnails;
    for (auto _ : state) {
        TAlbumDoc* doc = OpenEmptyGallery();
        if (!doc) {
            state.SkipWithError("no album");
            return;
        }
        TAlbumNode* folder = doc->GetOpenFolder();
        const FileTypePtr jpeg = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < photos; ++i)
            new AddAlbumEntryAction(*doc, *folder, nullptr, NFSName(files[size_t(i)].c_str()), jpeg);  // posts itself
        App()->ProcessQueuedMessages();
        if (TAlbumWin* w = TGalleryAccess::Get()->GetGalleryWindow())
            xvt_dwin_update(w->GetOwnXVTWindow());
        const auto t1 = std::chrono::steady_clock::now();
        if (folder->ChildCount() != size_t(photos))
            state.SkipWithError("not every photo was added");
        TThumbnailFile* db = doc->GetFileStore().GetThumbnailFile();
        db->BeginBatch();
        int made = 0;
        for (TAlbumNode* e : folder->Children())
            made += static_cast<TAlbumEntry*>(e)->GetThumbnail(doc->GetFileStore(), nullptr, 80, 80, false) ? 1 : 0;
        db->EndBatch();
        const auto t2 = std::chrono::steady_clock::now();
        if (made != photos)
            state.SkipWithError("not every thumbnail was made");
        adds.push_back(std::chrono::duration<double>(t1 - t0).count());
        thumbnails.push_back(std::chrono::duration<double>(t2 - t1).count());
        state.PauseTiming();
        CloseGallery();
        state.ResumeTiming();
    }
    const double add = Median(adds), thumbs = Median(thumbnails);
    state.counters["add_ms"] = 1000 * add;
    state.counters["thumbnails_ms"] = 1000 * thumbs;
    Table()["add"][photos] = add;
    Table()["thumbnails"][photos] = thumbs;
}
BENCHMARK(BM_AddAndMakeThumbnails)
    ->ArgName("photos")
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_AddByDialog(benchmark::State& state)
{
    const int photos = int(state.range(0));
    const std::vector<std::string>& files = Photos();
    std::vector<double> adds;
    for (auto _ : state) {
        TAlbumDoc* doc = OpenEmptyGallery();
        TAlbumWin* w = TGalleryAccess::Get()->GetGalleryWindow();
        if (!doc || !w) {
            state.SkipWithError("no album");
            return;
        }
        TAlbumNode* folder = doc->GetOpenFolder();
        const FileTypePtr jpeg = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
        // As a previous Add Photos leaves them: selected.
        for (int i = 0; i < photos; ++i) {
            auto* entry = new TAlbumEntry(FicNom(NFSName(files[size_t(i)].c_str()), jpeg));
            folder->InsertAt(entry, folder->ChildCount());
            entry->SetOpen(true);
        }
        doc->RefreshAllViews();
        TAlbumWin::ChooseFiles() = [&files, photos](const std::string&, bool, TAlbumWin::ChosenFiles* chosen) {
            chosen->files.assign(files.begin(), files.begin() + photos);
            return true;
        };
        const auto t0 = std::chrono::steady_clock::now();
        w->AddToOpenFolder();
        App()->ProcessQueuedMessages();
        xvt_dwin_update(w->GetOwnXVTWindow());
        adds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        TAlbumWin::ChooseFiles() = nullptr;
        if (folder->ChildCount() != size_t(2 * photos))
            state.SkipWithError("not every photo was added");
        state.PauseTiming();
        CloseGallery();
        state.ResumeTiming();
    }
    const double add = Median(adds);
    state.counters["add_ms"] = 1000 * add;
    Table()["add by dialog"][photos] = add;
}
BENCHMARK(BM_AddByDialog)
    ->ArgName("photos")
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void PrintGrowth()
{
    std::printf("\nSeconds and growth per doubling (goal: at most x2.2):\n");
    for (const auto& [name, counts] : Table()) {
        std::printf("  %-11s", name.c_str());
        for (const auto& [n, s] : counts)
            std::printf("  %d: %.3f", n, s);
        double worst = 0;
        for (const auto& [n, s] : counts)
            if (const auto twice = counts.find(2 * n); twice != counts.end() && s > 0) {
                std::printf("  x%.2f", twice->second / s);
                worst = std::max(worst, twice->second / s);
            }
        std::printf("  %s\n", worst <= 2.2 ? "linear" : "NOT LINEAR");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    PrintGrowth();
    benchmark::Shutdown();
    return 0;
}
