// The program's own start-up wiring, run as the program runs it (its slots filled, its layouts and
// classes registered, then the application started on a private data folder): every slot through which a lower folder reaches a
// higher one is filled once the program is up, what the start-up slots make is there, and the
// shutdown clears what it should. It runs in a child process, so that the wiring's services stay out
// of the other tests.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "document/model/ProjectModel.h"
#include "exchange/services/FileServices.h"
#include "foundation/ChunkStream.h"
#include "app/Main.h"
#include "app/StartUpWiring.h"
#include "engine/images/SharedObjects.h"
#include "engine/render/DitherTables.h"
#include "engine/render/MaskGrid.h"
#include "foundation/Purge.h"
#include "gallery/AlbumDoc.h"
#include "gallerywin/AlbumWin.h"
#include "gallerywin/GalleryServices.h"
#include "plugins/FilterAction.h"
#include "graphics/canvas/CanvasKinds.h"
#include "graphics/render/ToolkitImageSink.h"
#include "print/ResolutionTable.h"
#include "projectwin/ProjectWindowSlots.h"
#include "projectwin/TVarnekDoc.h"
#include "framework/core/CMenuBar.h"

using namespace shelltest;

namespace {

struct Slot {
    const char* name;
    bool filled;
};
#define SLOT(s) Slot{#s, static_cast<bool>(s)}

// The slots as the running program has them; each one empty is named.
std::vector<std::string> EmptySlots()
{
    const ShellSlots& shell = GetShellSlots();
    const ApplicationCommandSlots& c = shell.commands;
    const ProjectDocumentSlots& p = shell.projects;
    const GallerySlots& g = GetGallerySlots();
    const GalleryWinSlots& gw = GetGalleryWinSlots();
    const ProjectWindowSlots& w = GetProjectWindowSlots();
    const ProjectToolSlots& t = GetProjectToolSlots();
    const ProjectPrintSlots& pr = GetProjectPrintSlots();
    const ProjectSaveSlots& sv = GetProjectSaveSlots();
    const ProjectClipboardSlots& cb = GetProjectClipboardSlots();
    const FilterResultSlots& fr = GetFilterResultSlots();
    const Slot slots[] = {
        // The Gallery document's.
        SLOT(g.projectCount), SLOT(g.documentCount), SLOT(g.openEntry), SLOT(g.removeImages),
        SLOT(g.thumbnailMaker), SLOT(g.sendByMail), SLOT(g.shareWithPictra), SLOT(g.selectedScanSource),
        SLOT(g.scanFromSource), SLOT(g.imageCache),
        // The Gallery window's.
        SLOT(gw.files), SLOT(gw.reporter), SLOT(gw.openFile), SLOT(gw.holdService), SLOT(gw.releaseService),
        SLOT(TAlbumWin::ScanSources()), SLOT(TAlbumWin::ChooseFiles()),
        // The project windows'.
        SLOT(w.attributeBarKeyMode), SLOT(w.enablePalette), SLOT(w.fillScanMenus), SLOT(w.selectScanSource),
        SLOT(w.acquireScan), SLOT(w.imageCache), SLOT(w.chooseSubstitute), SLOT(w.substitute),
        SLOT(w.resetGallery), SLOT(w.sendEmail), SLOT(w.shareWithPictra), SLOT(w.newFilm),
        SLOT(w.appendServiceMenuItems), SLOT(w.filmCommand), SLOT(w.makeImageRegistry),
        SLOT(t.openPhotoTool), SLOT(t.applyFilter), SLOT(t.canResetFiltering), SLOT(t.insertImages),
        SLOT(t.chooseImages), SLOT(t.pastePicture), SLOT(t.dropPicture), SLOT(t.attachEditingTools), SLOT(t.runAlignDialog),
        SLOT(t.applyPlacementMode), SLOT(t.deleteCutoutShape), SLOT(t.openCloning), SLOT(t.makeDropTarget),
        SLOT(pr.ensurePrinter), SLOT(pr.runDialog), SLOT(pr.setCopies), SLOT(pr.print), SLOT(pr.openPreview),
        SLOT(pr.layoutStartValues), SLOT(pr.applyPaperLayout), SLOT(pr.setPaperSize),
        SLOT(sv.askSave), SLOT(sv.exportPage), SLOT(sv.addToGallery),
        SLOT(cb.copySelection), SLOT(cb.makeDropSource), SLOT(cb.overTarget),
        // The filter results'.
        SLOT(fr.galleryOpen), SLOT(fr.addToGallery), SLOT(fr.reporter),
        // The application's commands and project documents.
        SLOT(c.windowItem), SLOT(c.cascade), SLOT(c.tile), SLOT(c.galleryOpen), SLOT(c.isGalleryDocument),
        SLOT(c.closeGallery), SLOT(c.refreshGallery), SLOT(c.organizeGallery), SLOT(c.repositionGallery), SLOT(c.galleryStartOption),
        SLOT(c.showAbout), SLOT(c.confirmInternet), SLOT(c.importNewFilm), SLOT(c.runOnlineItem),
        SLOT(c.selectScanSource), SLOT(c.acquireOne), SLOT(c.acquireSeries), SLOT(c.addToGallery),
        SLOT(c.receiveIntoGallery), SLOT(c.forgetCachedFile), SLOT(c.chooseFolder), SLOT(c.removePluginMenus),
        SLOT(c.addPluginMenus),
        SLOT(p.count), SLOT(p.newProject), SLOT(p.open), SLOT(p.insertIntoFront),
        // The shell's start-up services.
        SLOT(shell.setPixmapBudget), SLOT(shell.makeDesktop), SLOT(shell.prepareCanvasCaption),
        SLOT(shell.showSplash), SLOT(shell.makeHelpManager), SLOT(shell.makeProgressMonitor),
        SLOT(shell.makeFileServices), SLOT(shell.registerClipboardHolders), SLOT(shell.makeDragService),
        SLOT(shell.makeGalleryOpener), SLOT(shell.makeNoiseTables),
        SLOT(shell.makeOnlineService), SLOT(shell.makeImageFileService), SLOT(shell.toolkitExists),
        SLOT(shell.makeSharedObjectTable), SLOT(shell.clearRenderingByte), SLOT(shell.makePluginManager),
        SLOT(shell.checkPaths), SLOT(shell.twainProbe), SLOT(shell.fillTaskMenus), SLOT(shell.loadPrintTables),
        SLOT(shell.systemFontHeight), SLOT(shell.openStartWindow), SLOT(shell.setSwapDiskHook),
        SLOT(shell.setCodecAllocator), SLOT(shell.tickAnimations), SLOT(shell.nextAnimationDue),
        SLOT(shell.stopGalleryTimers), SLOT(shell.clearSharingCopies),
        SLOT(shell.evictImageCacheEntry), SLOT(shell.showGallery),
        // The memory pool's purges.
        SLOT(GetPurgeClients().releasePurgeable), SLOT(GetPurgeClients().swapOutUnlocked),
        SLOT(GetPurgeClients().purgeTiles), SLOT(GetPurgeClients().clearProtectedImage),
        SLOT(GetPurgeClients().purgeCodecs),
    };
    std::vector<std::string> empty;
    for (const Slot& s : slots)
        if (!s.filled)
            empty.push_back(s.name);
    // What the start-up slots made is there.
    if (!GetCanvasCaption(CanvasCaption::Canvas)->bits)
        empty.push_back("(no canvas caption)");
    // The captions and the start-up's blank are measured alike: the same height, rows of whole bytes.
    const CaptionImage& caption = *GetCanvasCaption(CanvasCaption::Canvas);
    if (caption.width <= 4 || caption.rowBytes != (caption.width + 7) / 8 ||
        !shell.systemFontHeight || caption.height != shell.systemFontHeight())
        empty.push_back("(the caption's measures differ from the blank's)");
    // Offscreen pictures have a display converter: the sink of the screen's kind.
    std::unique_ptr<TToolkitImageSink> converter(MakeDisplayConverterSink(IntRect(0, 0, 8, 8), 0, NULL_WIN));
    if (!converter || converter->GetDisplayKind() != NormaliseDisplayKind(0))
        empty.push_back("(no display converter)");
    if (!DitherTables::Made())
        empty.push_back("(no noise tables)");
    if (!PrintResolutionTable())
        empty.push_back("(no print tables)");
    return empty;
}

class StartUpWiringTest : public ShellTest {
protected:
    // In the death test's child: the program's folders in the test's home, and SANE given no
    // backend (no scanner).
    static void EnterHome(const std::string& home)
    {
        for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            ::setenv(v, (home + "/" + v).c_str(), 1);
        ::setenv("SANE_CONFIG_DIR", home.c_str(), 1);
        if (std::FILE* dll = std::fopen((home + "/dll.conf").c_str(), "w"))
            std::fclose(dll);
    }
};

TEST_F(StartUpWiringTest, EverySlotIsFilledOnceTheProgramIsUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string home = dir_.path.string();
    EXPECT_EXIT(
        {
            EnterHome(home);
            // Copies an earlier photo-sharing hand-off left: the JPEG copies go at the end, nothing else.
            const std::filesystem::path images = home + "/XDG_CACHE_HOME/Tessaly/Pictra/TessalyImages";
            std::filesystem::create_directories(images);
            std::ofstream(images / "copy.jpg", std::ios::binary)
                << std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20)
                << std::string(64, '\0') << "\xFF\xD9";
            std::ofstream(images / "notes.txt") << "mine";
            FillStartUpSlots();
            std::vector<std::string> empty{"(the program did not start)"};
            if (!PrepareApplication())
                std::_Exit(2);
            Run({"-N"}, [&](ScriptedApp* app) {
                empty = EmptySlots();
                new TQuitCommand(app, 0);
            });
            if (std::filesystem::exists(images / "copy.jpg") || !std::filesystem::exists(images / "notes.txt"))
                empty.push_back("(the sharing copies were not cleared)");
            for (const std::string& name : empty)
                std::fprintf(stderr, "empty slot: %s\n", name.c_str());
            std::fflush(stderr);
            std::_Exit(empty.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A memory shortage in the running program (the pool's purge callback) writes an unlocked shared
// mask raster to the swap file and drops it from memory; locking it again reads it back unchanged.
TEST_F(StartUpWiringTest, AMemoryShortageSwapsUnlockedSharedObjectsOut)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string home = dir_.path.string();
    EXPECT_EXIT(
        {
            EnterHome(home);
            FillStartUpSlots();
            if (!PrepareApplication())
                std::_Exit(2);
            std::string fault = "(the program did not start)";
            Run({"-N"}, [&](ScriptedApp* app) {
                fault.clear();
                TSharedObjectTable* table = TSharedObjectTable::Global();
                auto* grid = new TCellGrid(2, 2);
                grid->MarkFull(1, 0);
                const int32_t index = table ? table->Register(grid) : 0;
                if (!index) {
                    fault = "(no shared-object table)";
                    delete grid;
                } else {
                    table->AddRef(index);
                    if (!TVarnekApp::MemoryPurgeCallback(1, 4096))
                        fault = "(the purge freed nothing)";
                    else if (!table->IsSwapped(index))
                        fault = "(the raster was not swapped out)";
                    auto* back = dynamic_cast<TCellGrid*>(table->Lock(index));
                    int32_t full = 0, empty = -1, coverage = 0;
                    if (back) {
                        back->Lookup(4096 + 100, 100, 1, full, coverage);
                        back->Lookup(100, 100, 1, empty, coverage);
                    }
                    if (fault.empty() && (!back || full != 4096 || empty != 0))
                        fault = "(the raster read back differs)";
                    table->Unlock(index);
                    table->Release(index);
                }
                new TQuitCommand(app, 0);
            });
            std::fprintf(stderr, "%s\n", fault.c_str());
            std::fflush(stderr);
            std::_Exit(fault.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Films fetched in an earlier run (their folders in the program's data folder) are listed in the task
// window's Internet > ZezudEzo... > Import Photos menu right after the start.
TEST_F(StartUpWiringTest, FilmsOfAnEarlierRunAreInTheTaskWindowsMenu)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string home = dir_.path.string();
    EXPECT_EXIT(
        {
            EnterHome(home);
            const std::filesystem::path films = home + "/XDG_DATA_HOME/Tessaly/ZezudEzo";
            for (const char* film : {"Holiday-2026", "Birthday"})
                std::filesystem::create_directories(films / film);
            FillStartUpSlots();
            if (!PrepareApplication())
                std::_Exit(2);
            std::vector<std::string> listed;
            Run({"-N"}, [&](ScriptedApp* app) {
                CWindow* task = CApplication::GetTaskWindowObject();
                CMenuBar* bar = task ? task->GetMenuBar() : nullptr;
                CMenuItem* item = bar ? bar->FindMenuItem(278) : nullptr;
                if (CSubmenu* submenu = item ? item->GetSubmenu() : nullptr)
                    for (const CMenuItem* i : submenu->GetItems())
                        if (i->GetId() >= 9300 && i->GetId() < 9400)
                            listed.push_back(i->GetTitle().data());
                new TQuitCommand(app, 0);
            });
            const bool both = (listed == std::vector<std::string>{"Birthday", "Holiday-2026"});
            for (const std::string& name : listed)
                std::fprintf(stderr, "listed: %s\n", name.c_str());
            std::fflush(stderr);
            std::_Exit(both ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Close Gallery chosen from the Gallery window's own menu: the close is posted to the queue, which
// runs once the window's command has returned, and the program goes on.
TEST_F(StartUpWiringTest, CloseGalleryFromItsOwnMenuClosesItFromTheQueue)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string home = dir_.path.string();
    EXPECT_EXIT(
        {
            EnterHome(home);
            FillStartUpSlots();
            if (!PrepareApplication())
                std::_Exit(2);
            std::vector<std::string> faults{"(the program did not start)"};
            Run({"-N"}, [&](ScriptedApp* app) {
                faults.clear();
                ShowGallery();
                TGalleryAccess* access = TGalleryAccess::Get();
                TAlbumWin* gallery = access ? access->GetGalleryWindow() : nullptr;
                WINDOW native = gallery ? gallery->GetOwnXVTWindow() : NULL_WIN;
                if (!IsGalleryOpen() || !native)
                    faults.push_back("(the Gallery did not open)");
                else if (!xvt_test::ChooseMenuItem(native, 185))
                    faults.push_back("(no Close Gallery in the Gallery's menu)");
                if (IsGalleryOpen())
                    faults.push_back("(the Gallery stayed open)");
                new TQuitCommand(app, 0);
            });
            for (const std::string& f : faults)
                std::fprintf(stderr, "%s\n", f.c_str());
            std::fflush(stderr);
            std::_Exit(faults.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

// A project file whose page was never given a size, mailed as the Gallery mails it: the copy is
// drawn on the paper of the project's printer (A4 or Letter, upright), not refused.
TEST_F(StartUpWiringTest, AProjectWithoutAPageSizeIsExportedOnThePrintersPaper)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string home = dir_.path.string();
    EXPECT_EXIT(
        {
            EnterHome(home);
            FillStartUpSlots();
            if (!PrepareApplication())
                std::_Exit(2);
            int width = 0;
            int height = 0;
            Run({"-N"}, [&](ScriptedApp* app) {
                const std::string project = home + "/unsized.tyi";
                {
                    ProjectModel model;
                    model.Settings().SetCanvas(CreatePageCanvas(kCanvasPortrait, false), kCanvasPortrait);
                    model.RebuildContentChain();
                    ChunkStream s(FicNom(NFSName(project.c_str()), FileTypePtr::ConstructFromCode(TypeCode("VOX2"))),
                                  BinaryStream::kCreate);
                    if (model.Write(s) != 0)
                        std::_Exit(3);
                }
                std::filesystem::create_directories(home + "/mail");
                TFileServices files(NFSName((home + "/imagecache").c_str()), 1u << 30);
                NFSName written;
                int16_t cancelled = 1;
                if (files.ExportForLetter(NFSName(project.c_str()), FileTypePtr::ConstructFromCode(TypeCode("VOX2")),
                                          home + "/mail", written, nullptr, &cancelled) == 1) {
                    MBString path;
                    written->GetNativePath(path);
                    // The frame header of the JPEG: its height and width.
                    std::ifstream in(path.CStr(), std::ios::binary);
                    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                    for (std::size_t i = 2; i + 9 < bytes.size(); ++i)
                        if (uint8_t(bytes[i]) == 0xFF && (uint8_t(bytes[i + 1]) & 0xFC) == 0xC0) {
                            height = uint8_t(bytes[i + 5]) << 8 | uint8_t(bytes[i + 6]);
                            width = uint8_t(bytes[i + 7]) << 8 | uint8_t(bytes[i + 8]);
                            break;
                        }
                }
                new TQuitCommand(app, 0);
            });
            std::fprintf(stderr, "copy: %d x %d\n", width, height);
            std::fflush(stderr);
            const double shape = height > 0 ? double(width) / height : 0;
            std::_Exit(height == 400 && shape > 0.70 && shape < 0.78 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
