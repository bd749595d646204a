// links: document print
// Saving and opening a project of 100 page objects (groups with frames, shadows and cutouts), in
// milliseconds per save and per open, with the file size. The streams are buffered (128 KB), as
// the project document opens them; an unbuffered stream makes a system call per field.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "document/model/ProjectModel.h"
#include "foundation/ChunkStream.h"
#include "BenchScratch.h"

namespace {

// The folder of the project file, made on first use; main removes it.
std::string gDir;

std::string TempPath() {
  if (gDir.empty()) {
    gDir = bench_scratch::MakeFolder("project");
  }
  return gDir + "/bench.vox";
}

FicNom Ref() { return FicNom(NFSName(TempPath().c_str()), FileTypePtr::ConstructFromCode(TypeCode("VOX2"))); }

void Fill(ProjectModel& model, int count) {
  model.Settings().SetWidth(210, LengthUnit::Millimetre);
  model.Settings().SetHeight(297, LengthUnit::Millimetre);
  for (int i = 0; i < count; ++i) {
    GraphicObjectRef object(3);
    const double x = 10 + (i % 10) * 19, y = 10 + (i / 10) * 28;
    object->SetFrame(RealRect(x, y, x + 15, y + 22), RealTransform());
    ShadowSpec shadow;
    shadow.opacity = 2048;
    shadow.softness = 10;
    object->SetShadow(shadow);
    object->SetOpacity(int16_t(1000 + i * 30));
    model.GetObjectStorage()->AddChild(object);
  }
}

void BM_SaveProject(benchmark::State& state) {
  ProjectModel model;
  Fill(model, int(state.range(0)));
  for (auto _ : state) {
    ChunkStream s(Ref(), BinaryStream::kCreate, BinaryStream::kMaxBuffer);
    if (model.Write(s) != 0) state.SkipWithError("save failed");
  }
  ChunkStream s(Ref(), BinaryStream::kRead, BinaryStream::kMaxBuffer);
  state.counters["bytes"] = double(s.Size());
}
BENCHMARK(BM_SaveProject)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_OpenProject(benchmark::State& state) {
  {
    ProjectModel model;
    Fill(model, int(state.range(0)));
    ChunkStream s(Ref(), BinaryStream::kCreate, BinaryStream::kMaxBuffer);
    model.Write(s);
  }
  for (auto _ : state) {
    ProjectModel model;
    ChunkStream s(Ref(), BinaryStream::kRead, BinaryStream::kMaxBuffer);
    if (model.Read(s, nullptr) != 0 || model.GetObjectStorage()->ChildCount() != state.range(0))
      state.SkipWithError("open failed");
  }
}
BENCHMARK(BM_OpenProject)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!gDir.empty()) std::filesystem::remove_all(gDir);
  return 0;
}
