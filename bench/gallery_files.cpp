// The Gallery's files: an album of 10,000 entries in 100 folders loaded and saved; 100 photos
// added with their thumbnails; a thumbnail database of 10,000 thumbnails: lookup by name, and
// allocation after 5,000 random frees (the chain grows with the frees: the time per allocation is
// reported against the number of free blocks). SQLite stores the same thumbnails as blobs keyed by
// name in the same run, for the ratio.
// links: gallery foundation
// pkg-config: sqlite3
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/FourCharCode.h"
#include "gallery/AlbumTree.h"
#include "gallery/GalleryFileStore.h"
#include "BenchScratch.h"

namespace {

std::string TempPath(const char* name) { return bench_scratch::Path(name); }

// The type is built on the first call and kept for the whole run, so callers share one object and
// may hold the reference.
const FileTypePtr& Jpeg()
{
    static FileTypePtr t = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
    return t;
}

// Builds the tree from the top down, one tab holding 100 folders of 100 entries each, which makes
// the 10,000 entries. Each node is handed to its parent as a raw pointer and is not deleted here.
std::unique_ptr<TAlbum> BigAlbum()
{
    auto album = std::make_unique<TAlbum>();
    auto* tab = new TAlbumTab(String("Images"));
    album->InsertAfter(tab, nullptr);
    for (int f = 0; f < 100; ++f) {
        auto* folder = new TAlbumFolder(String(("Folder " + std::to_string(f)).c_str()));
        tab->InsertAfter(folder, nullptr);
        for (int e = 0; e < 100; ++e) {
            const std::string p = "/photos/folder" + std::to_string(f) + "/img" + std::to_string(e) + ".jpg";
            auto* entry = new TAlbumEntry(FicNom(NFSName(p.c_str()), Jpeg()));
            // The facts are given directly, as nothing here creates photos under these paths.
            entry->SetFileFacts(123456, 1000000, 2000000);
            folder->InsertAfter(entry, nullptr);
        }
    }
    return album;
}

// Each call returns a new picture of 80 x 60 = 4,800 elements, one per pixel, which the caller
// owns and can hand over.
std::unique_ptr<TThumbnailImage> Image()
{
    auto img = std::make_unique<TThumbnailImage>();
    img->width = 80;
    img->height = 60;
    img->pixels.assign(80 * 60, 0x336699);
    return img;
}

// The album is built once, outside the timing; each iteration runs a full save, from BeginSave
// through the write to EndSave.
void AlbumSave(benchmark::State& state)
{
    auto album = BigAlbum();
    const std::string path = TempPath("bench-album");
    TGalleryFileStore store;
    store.SetFile(NFSName(path.c_str()));
    for (auto _ : state) {
        store.BeginSave();
        SmartPtr<DataStream> target = store.GetSaveStream();
        const int failed = album->Write(*target, nullptr);
        // Drops this function's reference to the stream before EndSave finishes the file.
        target = {};
        // EndSave is told whether the write failed, and a nonzero result from it counts as a
        // failed save.
        if (store.EndSave(failed != 0))
            state.SkipWithError("save failed");
    }
    unlink(path.c_str());
}
BENCHMARK(AlbumSave)->Unit(benchmark::kMillisecond);

// Writes the album once, untimed, then reopens the file and reads it into an empty album in each
// iteration. Destroying that album at the end of the loop body is part of the measured time.
void AlbumLoad(benchmark::State& state)
{
    auto album = BigAlbum();
    const std::string path = TempPath("bench-album-load");
    {
        SmartPtr<DataStream> s(DataStream::FindOrCreate(NFSName(path.c_str())));
        s->Open(FileDataStream::kCreateTruncate, nullptr, 0);
        album->Write(*s, nullptr);
        s->Close();
    }
    for (auto _ : state) {
        SmartPtr<DataStream> s(DataStream::FindOrCreate(NFSName(path.c_str())));
        s->Open(FileDataStream::kReadOnly, nullptr, 0);
        TAlbum back;
        if (ReadAlbumFile(back, *s) != 0)
            state.SkipWithError("load failed");
        s->Close();
    }
    unlink(path.c_str());
}
BENCHMARK(AlbumLoad)->Unit(benchmark::kMillisecond);

// 100 photos into an album of 10,000, each with a new thumbnail in the database.
void AddPhotosWithThumbnails(benchmark::State& state)
{
    const std::string path = TempPath("bench-thumbs-add");
    for (auto _ : state) {
        state.PauseTiming();
        // The file must go before the database is opened on it, or the thumbnails of the previous
        // iteration would still be there.
        unlink(path.c_str());
        auto album = BigAlbum();
        // The first child of the album is its single tab, so this is a folder that already holds
        // 100 entries; it ends with 200.
        TAlbumNode* folder = album->ChildAt(0)->ChildAt(0);
        TThumbnailFile db(NFSName(path.c_str()), nullptr);
        db.MakeIndex();
        state.ResumeTiming();
        for (int i = 0; i < 100; ++i) {
            const std::string p = "/photos/new/img" + std::to_string(i) + ".jpg";
            auto* entry = new TAlbumEntry(FicNom(NFSName(p.c_str()), Jpeg()));
            folder->InsertAfter(entry, nullptr);
            auto image = Image();
            int32_t position = 0;
            db.GetThumbnail(entry->GetFileName(), Jpeg(), 80, 80, &image, nullptr, nullptr, nullptr, &position,
                            true, true);
            // The entry keeps the position that GetThumbnail reported for its record.
            entry->SetThumbnailPosition(position);
        }
    }
    unlink(path.c_str());
}
// The count is fixed because each iteration also rebuilds the whole album while the timer is
// paused.
BENCHMARK(AddPhotosWithThumbnails)->Unit(benchmark::kMillisecond)->Iterations(3);

// A filled thumbnail database with what is needed to query it: names[i] and positions[i] describe
// the same record, so both must grow together.
struct Database {
    std::string path;
    std::unique_ptr<TThumbnailFile> db;
    std::vector<NFSName> names;
    std::vector<int32_t> positions;
};

Database& Thumbs()
{
    static Database d;
    // A set db marks the database as built. The library may call a benchmark function several
    // times, and later calls reuse the 10,000 records.
    if (d.db)
        return d;
    d.path = TempPath("bench-thumbs");
    unlink(d.path.c_str());
    d.db = std::make_unique<TThumbnailFile>(NFSName(d.path.c_str()), nullptr);
    d.db->MakeIndex();
    d.db->LoadIndex();
    // Records written one after the other and the index saved once (adding them one by one
    // rewrites the index each time).
    DataStream& s = *d.db->GetStream();
    for (int i = 0; i < 10000; ++i) {
        d.names.push_back(NFSName(("/photos/lib/img" + std::to_string(i) + ".jpg").c_str()));
        TThumbnailRecord record;
        record.Set(d.names.back(), Jpeg(), Image(), 123456, 1000, 2000);
        record.useCount = 1;
        // Allocate must come directly before the write: no seek stands between them, so the record
        // goes where Allocate left the stream.
        const uint32_t at = d.db->Allocate(uint32_t(record.Size(nullptr)));
        record.Write(s, nullptr);
        d.db->GetIndex()->Add(d.db->GetIndex()->MakeEntry(d.names.back(), int32_t(at)));
        d.positions.push_back(int32_t(at));
    }
    d.db->SaveIndex();
    return d;
}

void ThumbnailLookup(benchmark::State& state)
{
    Database& d = Thumbs();
    size_t i = 0;
    for (auto _ : state) {
        std::unique_ptr<TThumbnailImage> image;
        // A fresh copy for each lookup, since GetThumbnail gets a pointer to it and the stored
        // list must stay as it is.
        int32_t position = d.positions[i % d.names.size()];
        d.db->GetThumbnail(d.names[i % d.names.size()], Jpeg(), 80, 80, &image, nullptr, nullptr, nullptr,
                           &position, false, true);
        benchmark::DoNotOptimize(image);
        // 7919 shares no factor with 10,000, so the lookups jump about (0, 7919, 5838, 3757) and
        // reach every record before one repeats.
        i += 7919;
    }
}
BENCHMARK(ThumbnailLookup)->Unit(benchmark::kMicrosecond);

// Frees `state.range(0)` records of a fresh 10,000-record file in random order, then times
// allocations that fit none of the free blocks (each walks the whole chain) and ones that take
// the first block.
void AllocateAfterFrees(benchmark::State& state)
{
    const std::string path = TempPath("bench-free");
    unlink(path.c_str());
    TThumbnailFile db(NFSName(path.c_str()), nullptr);
    db.MakeIndex();
    std::vector<uint32_t> at;
    DataStream& s = *db.GetStream();
    for (int i = 0; i < 10000; ++i) {
        const uint32_t p = db.Allocate(200);
        // Fills in the block by hand: a tag at p, the size at p + 4, and the size again in the
        // last four bytes, at p + 196.
        WriteLong(s, int32_t(FourCharCode("DATA")));
        WriteLong(s, 200);
        s.Seek(int32_t(p + 196), 0);
        WriteLong(s, 200);
        at.push_back(p);
    }
    // The fixed seed gives the same order on each call, so runs with equal arguments free the same
    // blocks.
    std::mt19937 random(5);
    std::shuffle(at.begin(), at.end(), random);
    // Every other record only, so that no two free blocks merge.
    int freed = 0;
    // The test takes blocks to start at 32, 232, 432 and so on: 432 gives index 2 and is freed,
    // 232 gives 1 and stays. Half of the 10,000 qualify, so 5,000 frees use up all of them.
    for (uint32_t p : at)
        if (freed < state.range(0) && (p - 32) / 200 % 2 == 0) {
            db.FreeSpace(p);
            ++freed;
        }
    for (auto _ : state) {
        const uint32_t p = db.Allocate(state.range(1));
        benchmark::DoNotOptimize(p);
        state.PauseTiming();
        // Given back outside the timing, so that allocated blocks do not pile up over the
        // iterations.
        db.FreeSpace(p);
        state.ResumeTiming();
    }
    state.counters["free_blocks"] = freed;
    unlink(path.c_str());
}
// The first argument is the number of frees, the second the size asked for: 100 fits in a freed
// block of 200, 1000 does not.
BENCHMARK(AllocateAfterFrees)
    ->Args({500, 100})
    ->Args({5000, 100})
    ->Args({500, 1000})
    ->Args({5000, 1000})
    ->Unit(benchmark::kMicrosecond);

// The same thumbnails in SQLite: a table of (name primary key, blob).
void SqliteLookup(benchmark::State& state)
{
    const std::string path = TempPath("bench-thumbs.sqlite");
    unlink(path.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "create table t(name text primary key, pixels blob)", nullptr, nullptr, nullptr);
    // One transaction around all the inserts; without it each insert would be committed on its
    // own.
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into t values(?, ?)", -1, &insert, nullptr);
    const std::vector<unsigned char> pixels(80 * 60 * 3, 0x66);
    for (int i = 0; i < 10000; ++i) {
        const std::string name = "/photos/lib/img" + std::to_string(i) + ".jpg";
        // SQLite has to copy the name, which dies at the end of this pass; the pixels outlive the
        // statement and are bound without a copy.
        sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 2, pixels.data(), int(pixels.size()), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "select pixels from t where name = ?", -1, &select, nullptr);
    size_t i = 0;
    for (auto _ : state) {
        const std::string name = "/photos/lib/img" + std::to_string(i % 10000) + ".jpg";
        sqlite3_bind_text(select, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(select) == SQLITE_ROW) {
            // The blob's memory belongs to SQLite and is valid until the statement is stepped or
            // reset, so it is copied out before the reset below.
            std::vector<unsigned char> copy(static_cast<const unsigned char*>(sqlite3_column_blob(select, 0)),
                                            static_cast<const unsigned char*>(sqlite3_column_blob(select, 0)) +
                                                sqlite3_column_bytes(select, 0));
            benchmark::DoNotOptimize(copy);
        }
        sqlite3_reset(select);
        // The same stride as in ThumbnailLookup, so both visit the names in the same order.
        i += 7919;
    }
    // Statements are finalized before the close, as sqlite3_close refuses to close a connection
    // that still has some.
    sqlite3_finalize(select);
    sqlite3_close(db);
    unlink(path.c_str());
}
BENCHMARK(SqliteLookup)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
