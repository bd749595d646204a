#pragma once
// The start of the project benchmarks: the render services, a started application with the
// program's desktop and a temporary folder, and a saved project of photos in it.
#include <cstdlib>
#include <string>

#include "../tests/document/RenderServices.h"
#include "../tests/projectwin/ProgramDesktop.h"
#include "BenchPhotos.h"
#include "app/XApplication.h"
#include "framework/core/CGlobalClassLib.h"
#include "document/model/ProjectModel.h"
#include "foundation/ChunkStream.h"
#include "foundation/MemoryPool.h"
#include "graphics/render/OffscreenPool.h"
#include "power/CUnits.h"
#include "projectwin/TVarnekDoc.h"
#include "BenchScratch.h"

namespace bench_session {

struct BenchApp : XApplication {};

struct Session : project_render::RenderServices {
  BenchApp* app = nullptr;
  std::string dir;

  // name: the folder's name in the run's folder (a random ending is added).
  explicit Session(const std::string& name) {
    InstallRenderServices();
    TVarnekDoc::SetMeasurementForTests(0);
    CGlobalClassLib::ResetIds();
    CUnits::SetCurrent(nullptr);
    app = new BenchApp;
    app->StartUp();
    pwtest::InstallProgramDesktop(app);
    dir = bench_scratch::MakeFolder(name);
    // The work area's tiles get the budget the program gives them at its start: an eighth of the
    // memory pool.
    OffscreenPool::Instance().SetBudget(uint32_t((int64_t(GetPoolSize()) - 5 * 1024 * 1024) / 8));
  }

  // Writes count w x h photos into the folder, places them on a page and saves it as dir/file;
  // answers the project's path.
  std::string SaveProjectOfPhotos(const std::string& file, int count, int w, int h) {
    const std::string path = dir + "/" + file;
    ProjectModel model;
    bench_photos::PlacePhotos(model, *service, dir, count, w, h);
    model.RebuildContentChain();
    {
      ChunkStream s(FicNom(NFSName(path.c_str()), FileTypePtr::ConstructFromCode(TVarnekDoc::kProjectType)),
                    BinaryStream::kCreateSecond, 0x20000);
      model.Write(s);
    }
    GraphicObjectRef root = model.GetObjectStorage();
    root->RemoveChildren(root->Children());
    return path;
  }
};

}  // namespace bench_session
