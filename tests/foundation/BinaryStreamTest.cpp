#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "StreamFixture.h"
#include "foundation/BinaryStream.h"
#include "foundation/ChunkStream.h"
#include "foundation/Str255.h"
#include "support/FileSizeLimit.h"

namespace {

class BinaryStreamTest : public TempDirTest {};

// The number of a process that has ended.
pid_t EndedProcess() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// Side files of saves in the folder.
int SideFileCount(const std::string& folder) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    n += e.path().filename().string().find(".tessaly-") != std::string::npos;
  return n;
}

// Runs the checks in a child process that is an ordinary user (uid 1000 of a user namespace of
// its own, still the owner of this user's files); their result, or -1 without user namespaces.
int AsOrdinaryUser(const std::function<int()>& checks) {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  const pid_t pid = fork();
  if (pid == 0) {
    const auto write = [](const char* file, const std::string& text) {
      const int fd = open(file, O_WRONLY | O_CLOEXEC);
      const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
      if (fd >= 0) close(fd);
      return ok;
    };
    if (unshare(CLONE_NEWUSER) != 0) _exit(255);
    write("/proc/self/setgroups", "deny");
    if (!write("/proc/self/uid_map", "1000 " + std::to_string(uid) + " 1") ||
        !write("/proc/self/gid_map", "1000 " + std::to_string(gid) + " 1"))
      _exit(255);
    // The capabilities the new namespace gave go: no overriding of file modes.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2] = {};
    if (syscall(SYS_capset, &header, none) != 0) _exit(255);
    _exit(checks() & 0x7F);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
  return WEXITSTATUS(status);
}

// Counts finally failed operations, like the chunk stream does.
struct CountingStream : BinaryStream {
  using BinaryStream::BinaryStream;
  int reports = 0;
  void ReportError() override { ++reports; }
};

TEST_F(BinaryStreamTest, OpenErrors) {
  BinaryStream missing(Ref("missing"), BinaryStream::kRead);
  EXPECT_EQ(missing.Error(), kErrFileNotFound);
  EXPECT_TRUE(missing.Sticky());
  BinaryStream none(FicNom(), BinaryStream::kRead);
  EXPECT_EQ(none.Error(), kErrFileNotFound);
  BinaryStream badMode(Ref("x"), 7);
  EXPECT_NE(badMode.Error(), 0);
  // A read-only file of this user's, in a folder the user may write: opened for update, or
  // created over, it is refused as write-protected and left whole, also by a stream told to delete
  // its file on closing. Each check failed sets a bit.
  Put("locked", S("data"));
  chmod(Path("locked").c_str(), 0444);
  const auto lockedChecks = [&]() -> int {
    int failed = 0;
    {
      BinaryStream locked(Ref("locked"), BinaryStream::kUpdate);
      failed |= locked.Error() != kErrWriteProtected;
    }
    for (int32_t mode : {BinaryStream::kCreate, BinaryStream::kCreateSecond}) {
      {
        BinaryStream over(Ref("locked"), mode, 4096);
        failed |= (over.Error() != kErrWriteProtected) << 1;
        failed |= !over.Sticky() << 2;
        failed |= !over.Write("new", 3) << 3;
        // As a save that failed asks: the file it could not open is not its own to delete.
        over.SetDeleteOnClose(true);
      }
      failed |= (Bytes("locked") != S("data")) << 4;
      failed |= (SideFileCount(dir) != 0) << 5;
    }
    return failed;
  };
  if (geteuid() != 0) {
    EXPECT_EQ(lockedChecks(), 0);
  } else if (const int status = AsOrdinaryUser(lockedChecks); status >= 0) {
    // The superuser writes over any file: the checks run in a user namespace as uid 1000.
    EXPECT_EQ(status, 0);
  }
  BinaryStream created(Ref("new"), BinaryStream::kCreate);
  EXPECT_EQ(created.Error(), 0);
}

TEST_F(BinaryStreamTest, BufferIsCappedAt128K) {
  BinaryStream s(Ref("f"), BinaryStream::kCreate, 1 << 20, kApplicationSignature);
  EXPECT_EQ(s.Capacity(), 131072u);
}

TEST_F(BinaryStreamTest, ReadPastEndRestoresPositionAndReports) {
  Put("f", S("0123456789"));
  for (uint32_t buffer : {0u, 64u}) {
    CountingStream s(Ref("f"), BinaryStream::kRead, buffer, kApplicationSignature);
    if (!buffer) s.SetBuffer(0);
    char b[16];
    ASSERT_FALSE(s.Read(b, 4));
    EXPECT_TRUE(s.Read(b, 10));
    EXPECT_EQ(s.Tell(), 4u);
    EXPECT_EQ(s.reports, 1);
    EXPECT_EQ(s.Error(), buffer ? kErrEndOfFile : kErrRead);
    EXPECT_TRUE(s.Read(b, 1));  // the error stays until cleared
    s.SetError(0);
    EXPECT_FALSE(s.ReadAt(b, 2, 8));
    EXPECT_EQ(std::memcmp(b, "89", 2), 0);
  }
}

TEST_F(BinaryStreamTest, WriteAtPatchesBufferUntilFlush) {
  {
    BinaryStream s(Ref("f"), BinaryStream::kCreate, 4096, kApplicationSignature);
    s.Write("abcdefgh", 8);
    s.FlushChecked();
    EXPECT_EQ(Bytes("f"), S("abcdefgh"));
    s.WriteAt("XY", 2, 2);
    EXPECT_EQ(s.Tell(), 4u);
    EXPECT_EQ(Bytes("f"), S("abcdefgh"));
    s.Write("Z", 1);
    EXPECT_EQ(s.Size(), 8u);
  }
  EXPECT_EQ(Bytes("f"), S("abXYZfgh"));
}

TEST_F(BinaryStreamTest, LargeTransfersBypassTheBuffer) {
  std::vector<unsigned char> big(200000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 7);
  {
    BinaryStream s(Ref("f"), BinaryStream::kCreate, 16384, kApplicationSignature);
    s.Write("hd", 2);
    s.Write(big.data(), uint32_t(big.size()));
    s.Write("tl", 2);
  }
  BinaryStream r(Ref("f"), BinaryStream::kRead, 16384, kApplicationSignature);
  EXPECT_EQ(r.Size(), 200004u);
  std::vector<unsigned char> back(big.size());
  char h[2];
  ASSERT_FALSE(r.Read(h, 2));
  ASSERT_FALSE(r.Read(back.data(), uint32_t(back.size())));
  EXPECT_EQ(back, big);
}

int gRetries = 0;
bool RetryTwice(const NFSName&, int32_t bytes) {
  EXPECT_EQ(bytes, 102400);
  return ++gRetries <= 2;
}

TEST_F(BinaryStreamTest, DiskFullAsksThenSticks) {
  gRetries = 0;
  SetDiskSpaceWarningHook(RetryTwice);
  {
    FicNom full(NFSName("/dev/full"), FileTypePtr::ConstructFromCode(TypeCode("TEMP")));
    CountingStream s(full, BinaryStream::kUpdate);
    ASSERT_EQ(s.Error(), 0);
    EXPECT_TRUE(s.Write("abc", 3));
    EXPECT_EQ(s.Error(), kErrDiskFull);
    EXPECT_EQ(gRetries, 3);
    EXPECT_EQ(s.reports, 1);
    EXPECT_TRUE(s.Sticky());
    EXPECT_TRUE(s.Write("d", 1));  // returns at once
    EXPECT_EQ(gRetries, 3);
  }
  SetDiskSpaceWarningHook(nullptr);
}

// A warning that always finds room (it asks the wrong disk, or a big write needs more than the
// room it wants) lets a few retries through, never endlessly; it is given the file system that
// holds the file, also one the volume table leaves out.
std::string gAskedOf;
bool AlwaysRoom(const NFSName& root, int32_t) {
  MBString path;
  if (!root.IsNull()) root->GetNativePath(path);
  gAskedOf = path.CStr();
  ++gRetries;
  return true;
}

TEST_F(BinaryStreamTest, ADiskThatStaysFullEndsTheWriteAfterAFewRetries) {
  gRetries = 0;
  SetDiskSpaceWarningHook(AlwaysRoom);
  {
    FicNom full(NFSName("/dev/full"), FileTypePtr::ConstructFromCode(TypeCode("TEMP")));
    CountingStream s(full, BinaryStream::kUpdate);
    ASSERT_EQ(s.Error(), 0);
    EXPECT_TRUE(s.Write("abc", 3));
    EXPECT_EQ(s.Error(), kErrDiskFull);
    EXPECT_EQ(gRetries, 3);
    EXPECT_EQ(s.reports, 1);
    EXPECT_EQ(gAskedOf, "/dev");
  }
  SetDiskSpaceWarningHook(nullptr);
}

// A write cut short by the file-size limit is a failure, not a success.
TEST_F(BinaryStreamTest, ShortWriteIsAnError) {
  std::vector<char> data(4000, 'x');
  bool failed, sticky;
  uint16_t error;
  {
    FileSizeLimit limit(1000);
    BinaryStream s(Ref("f"), BinaryStream::kCreate);
    failed = s.Write(data.data(), uint32_t(data.size()));
    error = s.Error();
    sticky = s.Sticky();
  }
  EXPECT_TRUE(failed);
  EXPECT_EQ(error, kErrWrite);
  EXPECT_TRUE(sticky);
}

// A file created over an existing one (in either create mode) replaces it only when complete:
// until the stream closes the old bytes stay at the name, and a failed write leaves them as they
// were.
TEST_F(BinaryStreamTest, CreatingOverAFileReplacesItWhole) {
  for (int32_t mode : {BinaryStream::kCreate, BinaryStream::kCreateSecond}) {
    SCOPED_TRACE(mode);
    Put("doc", S("old contents"));
    ::chmod(Path("doc").c_str(), 0640);
    Put("doc.new", S("a file of the user's"));
    const std::string left = ".doc." + std::to_string(EndedProcess()) + ".tessaly-new";
    Put(left.c_str(), S("left by a stopped writer"));
    {
      BinaryStream s(Ref("doc"), mode, 4096);
      ASSERT_EQ(s.Error(), 0);
      EXPECT_FALSE(s.Write("new contents", 12));
      EXPECT_FALSE(s.Flush());
      EXPECT_EQ(Bytes("doc"), S("old contents"));
    }
    EXPECT_EQ(Bytes("doc"), S("new contents"));
    EXPECT_EQ(Bytes("doc.new"), S("a file of the user's"));
    EXPECT_NE(access(Path(left.c_str()).c_str(), F_OK), 0);
    EXPECT_EQ(SideFileCount(dir), 0);
    struct stat st;
    ASSERT_EQ(stat(Path("doc").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    {
      FileSizeLimit limit(1000);
      std::vector<char> data(4000, 'x');
      BinaryStream s(Ref("doc"), mode, 512);
      s.Write(data.data(), uint32_t(data.size()));
    }
    EXPECT_EQ(Bytes("doc"), S("new contents"));
    EXPECT_EQ(SideFileCount(dir), 0);

    // Committed: in place before the stream closes.
    {
      BinaryStream s(Ref("doc"), mode, 4096);
      EXPECT_FALSE(s.Write("committed", 9));
      EXPECT_FALSE(s.Commit());
      EXPECT_EQ(Bytes("doc"), S("committed"));
    }
    // Left for another file: the buffered bytes go into the replacement first.
    {
      BinaryStream s(Ref("doc"), mode, 4096);
      EXPECT_FALSE(s.Write("reopened", 8));
      s.Open(Ref("doc"), BinaryStream::kRead);
    }
    EXPECT_EQ(Bytes("doc"), S("reopened"));
  }
}

// A file created over one of another owner keeps that owner (this user may give it: root); a
// link that leads in a circle says so.
TEST_F(BinaryStreamTest, ReplacedFilesKeepTheirOwnerAndSpecialNamesAreRefused) {
  if (getuid() == 0) {
    Put("theirs", S("old"));
    ASSERT_EQ(chown(Path("theirs").c_str(), 4321, 4322), 0);
    {
      BinaryStream s(Ref("theirs"), BinaryStream::kCreate, 4096);
      ASSERT_EQ(s.Error(), 0);
      EXPECT_FALSE(s.Write("new", 3));
    }
    struct stat st {};
    ASSERT_EQ(stat(Path("theirs").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
  ASSERT_EQ(symlink("circle", Path("circle").c_str()), 0);
  BinaryStream s(Ref("circle"), BinaryStream::kCreate, 4096);
  EXPECT_EQ(s.Error(), kErrLinkLoop);
}

// A FIFO or a socket is refused at once in every mode as a name that is not a file, and stays what
// it was; a device (a link to one) is refused when read and may be updated or written. Nothing
// waits for a FIFO's other end.
TEST_F(BinaryStreamTest, AFifoSocketOrDeviceIsRefusedAtOnceInEveryMode) {
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(Path("socket").size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, Path("socket").c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(symlink("/dev/null", Path("device").c_str()), 0);
  struct Case {
    const char* name;
    int32_t mode;
    int32_t error;
  } cases[] = {
      {"pipe", BinaryStream::kRead, kErrNotRegularFile},   {"pipe", BinaryStream::kUpdate, kErrNotRegularFile},
      {"pipe", BinaryStream::kCreate, kErrNotRegularFile}, {"socket", BinaryStream::kUpdate, kErrNotRegularFile},
      {"socket", BinaryStream::kCreate, kErrNotRegularFile}, {"device", BinaryStream::kRead, kErrNotRegularFile},
      {"device", BinaryStream::kUpdate, 0},                  {"device", BinaryStream::kCreate, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in mode " + std::to_string(c.mode));
    {
      BinaryStream s(Ref(c.name), c.mode, 4096);
      EXPECT_EQ(s.Error(), c.error);
    }
    struct stat st {};
    ASSERT_EQ(lstat(Path(c.name).c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode)) << "replaced by a file";
  }
  close(listener);
  EXPECT_EQ(SideFileCount(Path("")), 0);
}

TEST_F(BinaryStreamTest, StringForms) {
  struct Case {
    const char* text;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"", B({0})},
      {"abc", B({'a', 'b', 'c', 0})},
      {"\xC3\xA9", B({7, 0, 0, 0, 2, 0xC3, 0xA9, 0})},
      {"\x07x", B({7, 0, 0, 0, 2, 7, 'x', 0})},
  };
  for (const auto& c : cases) {
    {
      BinaryStream s(Ref("s"), BinaryStream::kCreate, 256, kApplicationSignature);
      s.WriteString(MBString(c.text));
    }
    EXPECT_EQ(Bytes("s"), c.bytes) << c.text;
    BinaryStream r(Ref("s"), BinaryStream::kRead, 256, kApplicationSignature);
    MBString back("junk");
    EXPECT_FALSE(r.ReadString(back));
    EXPECT_STREQ(back.CStr(), c.text);
  }
}

TEST_F(BinaryStreamTest, LyingStringLengthStops) {
  Put("s", B({7, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 0}));
  BinaryStream r(Ref("s"), BinaryStream::kRead, 256, kApplicationSignature);
  MBString back;
  EXPECT_TRUE(r.ReadString(back));
  EXPECT_EQ(r.Error(), kErrEndOfFile);
  Put("t", B({'a', 'b'}));  // no terminating zero
  BinaryStream t(Ref("t"), BinaryStream::kRead, 256, kApplicationSignature);
  EXPECT_TRUE(t.ReadString(back));
}

TEST_F(BinaryStreamTest, PStringsAndShorts) {
  {
    BinaryStream s(Ref("p"), BinaryStream::kCreate, 256, kApplicationSignature);
    s.WritePString(Str255(""));
    s.WritePString(Str255("hi"));
    s.WriteThreeShorts(1, -2, 0x1234);
  }
  EXPECT_EQ(Bytes("p"), B({0, 2, 'h', 'i', 0, 1, 0xFF, 0xFE, 0x12, 0x34}));
  BinaryStream r(Ref("p"), BinaryStream::kRead, 256, kApplicationSignature);
  Str255 a("x"), b;
  int16_t three[3];
  EXPECT_FALSE(r.ReadPString(a));
  EXPECT_EQ(a.Length(), 0);
  EXPECT_EQ(r.Tell(), 1u);
  EXPECT_FALSE(r.ReadPString(b));
  EXPECT_STREQ(b.CStr(), "hi");
  EXPECT_FALSE(r.ReadThreeShorts(three));
  EXPECT_EQ(three[1], -2);
  EXPECT_EQ(three[2], 0x1234);
}

// Delete on close removes the file the stream created; over an existing file it drops the
// replacement and keeps the old file.
TEST_F(BinaryStreamTest, DeleteOnCloseRemovesWhatTheStreamCreated) {
  {
    BinaryStream s(Ref("gone"), BinaryStream::kCreate);
    s.SetDeleteOnClose(true);
  }
  EXPECT_NE(access(Path("gone").c_str(), F_OK), 0);
  Put("kept", S("old contents"));
  {
    BinaryStream s(Ref("kept"), BinaryStream::kCreateSecond, 4096);
    EXPECT_FALSE(s.Write("new", 3));
    EXPECT_FALSE(s.FlushChecked());
    s.SetDeleteOnClose(true);
  }
  EXPECT_EQ(Bytes("kept"), S("old contents"));
  EXPECT_NE(access(Path("kept.new").c_str(), F_OK), 0);
}

}  // namespace
