// links: projectwin document print
// The project window's first paint: from a new project's canvas chosen (the set-up dialog's OK) to
// the window's first complete paint (goal: under 150 ms), and from opening a saved project of ten
// 12-megapixel FlashPix photos to its first complete paint (goal: under 400 ms). Beside them the
// page render alone into the same work area (fitted A4, the photos' project, warm and cold).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QImage>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "XVTCustom/WindowPlacer.h"
#include "app/XApplication.h"
#include "graphics/canvas/CanvasSetupDialog.h"
#include "document/model/ProjectModel.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/Picture.h"
#include "engine/images/SharedObjects.h"
#include "engine/render/GridCodecs.h"
#include "foundation/ChunkStream.h"
#include "graphics/objects/LayeredImageObject.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/PTile.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "classlib/CGlobalClassLib.h"
#include "power/CUnits.h"
#include "projectwin/ProjectWorkArea.h"
#include "projectwin/TVarnekDoc.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "projectwin/TVarnekWin.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPhotoW = 4000, kPhotoH = 3000, kPhotos = 10;

FicNom Ref(const std::string& path, uint32_t type) { return FicNom(NFSName(path.c_str()), FileTypePtr::ConstructFromCode(type)); }

void WritePhoto(const std::string& path) {
  auto* v = new FPXImageView(Ref(path, TypeCode("FPix")), kPhotoW, kPhotoH, 11.811024f, 0, 0xFFFFFF00u, 0, 0, 0);
  std::vector<uint8_t> band(size_t(kPhotoW) * 256 * 4);
  for (int y0 = 0; y0 < kPhotoH; y0 += 256) {
    const int rows = std::min(256, kPhotoH - y0);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < kPhotoW; ++x) {
        uint8_t* p = &band[(size_t(y) * kPhotoW + x) * 4];
        p[0] = 0;
        p[1] = uint8_t(x * 255 / kPhotoW);
        p[2] = uint8_t((y0 + y) * 255 / kPhotoH);
        p[3] = uint8_t(128 + 100 * std::sin(x / 9.0) * std::cos((y0 + y) / 7.0));
      }
    v->Image()->WriteRectangle(0, y0, kPhotoW - 1, y0 + rows - 1, band.data(), -1, 0);
  }
  v->Close();
  delete v;
}

struct BenchApp : XApplication {};

// A started application with the program's desktop, the image services and a saved project of
// ten photos.
struct Session {
  TSharedObjectTable table;
  std::unique_ptr<TImageFileService> service;
  BenchApp* app = nullptr;
  std::string dir, project;

  Session() {
    xvt_test::EnsureApp();
    TSharedObjectTable::SetGlobal(&table);
    service = std::make_unique<TImageFileService>(nullptr, nullptr, nullptr, nullptr);
    TImageFileService::SetGlobal(service.get());
    InstallLayeredImageObjects();
    AllocateGridScratch();
    TVarnekDoc::SetMeasurementForTests(0);
    CGlobalClassLib::ResetIds();
    CUnits::SetCurrent(nullptr);
    app = new BenchApp;
    app->StartUp();
    CGlobalClassLib& g = CGlobalClassLib::Require();
    CDesktop* old = g.GetDesktop();
    auto* desktop = new AppDesktop(app);
    if (old) {
      *desktop = *old;
      delete old;
    }
    g.SetDesktop(desktop);
    // The layouts as start-up registers them, in the application set.
    AppViewFactory* factory = EnsureViewFactory();
    RegisterApplicationLayouts(factory);
    RegisterProjectWindowLayoutClasses();
    factory->SetDefaultLayer(1146);
    factory->SelectLayer(1146);

    char tmpl[] = "/tmp/tessaly-bench-window-XXXXXX";
    dir = mkdtemp(tmpl) ? tmpl : "/tmp";
    WritePhoto(dir + "/photo0.fpx");
    for (int i = 1; i < kPhotos; ++i)
      std::filesystem::copy_file(dir + "/photo0.fpx", dir + "/photo" + std::to_string(i) + ".fpx");
    ProjectModel model;
    model.Settings().SetWidth(210, LengthUnit::Millimetre);
    model.Settings().SetHeight(297, LengthUnit::Millimetre);
    GraphicObjectRef root = model.GetObjectStorage();
    for (int i = 0; i < kPhotos; ++i) {
      const double x = 10 + (i % 2) * 97, y = 16 + (i / 2) * 51;
      GraphicObjectRef o(2);
      o->SetFrame(RealRect(x, y, x + 93, y + 50), RealTransform());
      TImagePicture* p = service->OpenImage(Ref(dir + "/photo" + std::to_string(i) + ".fpx", TypeCode("FPix")),
                                            nullptr, nullptr, nullptr, false, false);
      if (p) static_cast<LayeredImageObject*>(o.Get())->SetPicture(p, nullptr, false);
      root->AddChild(o);
    }
    model.RebuildContentChain();
    project = dir + "/ten.voxa";
    ChunkStream s(Ref(project, TVarnekDoc::kProjectType), BinaryStream::kCreateSecond, 0x20000);
    model.Write(s);
    root->RemoveChildren(root->Children());
  }
};

Session* gSession = nullptr;

Session& TheSession() {
  if (!gSession) gSession = new Session();
  return *gSession;
}

// Paints what the window has invalidated, at once.
void FirstPaint(TVarnekDoc* doc) {
  if (TVarnekWin* w = doc->GetProjectWindow()) xvt_dwin_update(w->GetOwnXVTWindow());
}

void BM_NewProjectToFirstPaint(benchmark::State& state) {
  Session& s = TheSession();
  for (auto _ : state) {
    auto* doc = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(s.app));
    Clock::time_point chosen;
    QTimer::singleShot(0, [&chosen] {
      if (TCanvasSetupDialog* d = TVarnekDoc::RunningCanvasDialog()) {
        chosen = Clock::now();
        xvt_test::Click(d->Control(TCanvasSetupDialog::kOk));
      }
    });
    if (!projectwin::NewProject(doc, 1)) state.SkipWithError("no new project");
    FirstPaint(doc);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - chosen).count());
    doc->SetModified(0);
    delete doc;
  }
}
BENCHMARK(BM_NewProjectToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_OpenTenPhotosToFirstPaint(benchmark::State& state) {
  Session& s = TheSession();
  for (auto _ : state) {
    state.PauseTiming();
    PTile::PurgeTiles(nullptr, true);
    state.ResumeTiming();
    auto* doc = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(s.app));
    if (!projectwin::OpenProject(doc, "ten.voxa", -1, s.project)) state.SkipWithError("open failed");
    FirstPaint(doc);
    state.PauseTiming();
    if (doc->GetModel()->GetObjectStorage()->ChildCount() != kPhotos) state.SkipWithError("photos missing");
    delete doc;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenTenPhotosToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

// The page render alone, into the work area of the opened project (cold: no tiles cached).
void BM_PageRenderInWorkArea(benchmark::State& state) {
  Session& s = TheSession();
  auto* doc = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(s.app));
  if (!projectwin::OpenProject(doc, "ten.voxa", -1, s.project)) state.SkipWithError("open failed");
  ProjectWorkArea* area = doc->GetProjectWindow()->GetWorkArea();
  const CRect f = area->GetGlobalFrame();
  const bool cold = state.range(0) != 0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      PTile::PurgeTiles(nullptr, true);
      state.ResumeTiming();
    }
    area->DrawPage(f);
  }
  // The first photo shows (not the white of an empty page).
  const CPoint centre = area->DocToViewPoint(CPoint(56, 41));
  const QRgb shown = xvt_test::BackingImage(doc->GetProjectWindow()->GetOwnXVTWindow())
                         .pixel(int(f.left + centre.x), int(f.top + centre.y));
  if ((shown & 0xFFFFFF) == 0xFFFFFF) state.SkipWithError("the photos did not render");
  state.counters["width"] = f.Width();
  state.counters["height"] = f.Height();
  delete doc;
}
BENCHMARK(BM_PageRenderInWorkArea)->Arg(1)->Arg(0)->ArgNames({"cold"})->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The photos and the project are large: never left behind.
  if (gSession) std::filesystem::remove_all(gSession->dir);
  return 0;
}
