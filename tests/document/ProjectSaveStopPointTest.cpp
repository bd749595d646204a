// The project save over an existing project, stopped at every file-changing call (before it, or
// after half of its bytes) or failing on a full disk: the name holds the old project or the new
// one, never a mix, and a fresh reader never crashes on it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "document/model/ProjectModel.h"
#include "foundation/ChunkStream.h"
#include "foundation/StreamFixture.h"
#include "support/StopShim.h"
#include "xvt/xvt_test.h"

namespace {

class ProjectSaveStopPoint : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    xvt_test::EnsureApp();
    xvt_test::ClearShownDialogs();
    Fill(oldModel, 40, 0);
    ASSERT_EQ(Save(oldModel), 0);
    old = Bytes("project.vox");
    Fill(newModel, 3000, 7);  // several buffers' worth: the save makes several writes
  }
  FicNom File() const {
    return FicNom(NFSName(Path("project.vox").c_str()), FileTypePtr::ConstructFromCode(TypeCode("VOX2")));
  }
  static void Fill(ProjectModel& model, int count, int shift) {
    model.Settings().SetWidth(210, LengthUnit::Millimetre);
    model.Settings().SetHeight(297, LengthUnit::Millimetre);
    for (int i = 0; i < count; ++i) {
      GraphicObjectRef group(3);
      group->SetFrame(RealRect(i % 100 + shift, i / 100, i % 100 + shift + 5, i / 100 + 8), RealTransform());
      model.GetObjectStorage()->AddChild(group);
    }
  }
  // As the document saves: mode 1, a 128 KB buffer.
  uint16_t Save(ProjectModel& model) {
    ChunkStream s(File(), BinaryStream::kCreateSecond, 0x20000);
    return model.Write(s);
  }
  void Restore() {
    Put("project.vox", old);
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().filename().string().find(".tessaly-") != std::string::npos) std::filesystem::remove(e.path());
  }
  // Opens the project in a child process: 0 read without error, 1 an error, 2 the reader crashed.
  int ReadInChild() {
    const pid_t pid = fork();
    if (pid == 0) {
      ProjectModel model;
      ChunkStream s(File(), BinaryStream::kRead, 0x20000);
      _exit(model.Read(s, nullptr) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
  }

  ProjectModel oldModel, newModel;
  std::vector<unsigned char> old;
};

TEST_F(ProjectSaveStopPoint, StoppedSaveLeavesTheOldProjectOrTheNew) {
  const auto writer = [&] { Save(newModel); };
  Restore();
  const long calls = stopshim::RunStopped(writer, 0, false);
  ASSERT_GT(calls, 4);
  const std::vector<unsigned char> fresh = Bytes("project.vox");
  ASSERT_NE(fresh, old);
  ASSERT_EQ(ReadInChild(), 0);
  int crashes = 0;
  const stopshim::Tally t = stopshim::Sweep(writer, calls, 200, [&] { Restore(); }, [&] {
    const int read = ReadInChild();
    if (read == 2) ++crashes;
    const std::vector<unsigned char> got = Bytes("project.vox");
    if (got == old) return read == 0 ? stopshim::kOld : stopshim::kMixed;
    if (got == fresh) return read == 0 ? stopshim::kNew : stopshim::kMixed;
    return read == 1 ? stopshim::kError : stopshim::kMixed;
  });
  EXPECT_EQ(t.mixed, 0);
  EXPECT_EQ(crashes, 0);
  EXPECT_GT(t.olds, 0);
  EXPECT_GT(t.news, 0);
}

// A disk that fills at any write of the save: the save reports the full disk (13021) and the
// old project is left as it was, with no side file beside it.
TEST_F(ProjectSaveStopPoint, SaveOnAFullDiskKeepsTheOldProject) {
  uint16_t result = 0;
  const auto writer = [&] { result = Save(newModel); };
  Restore();
  const long calls = stopshim::RunWithFullDisk(writer, 0);
  ASSERT_EQ(result, 0);
  int writesThatFailed = 0;
  for (long n = 1; n <= calls; ++n) {
    SCOPED_TRACE(n);
    Restore();
    stopshim::RunWithFullDisk(writer, n);
    if (result == 0) continue;  // from here on no data write is left: the save went through
    ++writesThatFailed;
    EXPECT_EQ(result, kErrDiskFull);
    EXPECT_EQ(Bytes("project.vox"), old);
    for (const auto& e : std::filesystem::directory_iterator(dir))
      EXPECT_EQ(e.path().filename().string().find(".tessaly-"), std::string::npos) << e.path();
    EXPECT_EQ(ReadInChild(), 0);
  }
  EXPECT_GT(writesThatFailed, 1);
}

}  // namespace
