/*
 * Checks how mounted file systems are presented as Windows drives. Mount table text is parsed into
 * volumes first; then the drive calls run on a fake provider whose list the tests edit, so mounts,
 * unmounts and labels can change without touching the machine. The last tests install no fake and
 * ask the running system, so they need a Linux machine with /proc mounted.
 */
#include <gtest/gtest.h>

#include <map>

#include "win/WinVolumes.h"

namespace {

// Nine lines, of which five are volumes: the root, the card, the two network shares and /data.
// proc, both tmpfs mounts and the line that does not parse are left out. The \040 in the card's
// path is the table's octal escape for a space.
const char kMountInfo[] =
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
    "28 27 0:25 / /tmp rw - tmpfs tmpfs rw\n"
    "29 27 8:17 / /media/user/MY\\040CARD rw,nosuid shared:5 - vfat /dev/sdb1 rw\n"
    "30 27 0:40 / /mnt/photos rw - cifs //nas/photos rw\n"
    "31 27 0:41 / /mnt/home rw - nfs4 server:/export/home rw\n"
    "32 27 8:2 / /data rw - ext4 /dev/sda2 rw\n"
    "33 27 0:50 / /run/user/1000 rw - tmpfs tmpfs rw\n"
    "garbage line\n";

TEST(WinMountInfo, KeepsRealAndNetworkFileSystems) {
  auto vols = WinParseMountInfo(kMountInfo, false);
  std::map<std::string, WinVolumeInfo> by;
  for (auto& v : vols) by[v.mountPoint] = v;
  ASSERT_EQ(by.size(), 5u);
  EXPECT_TRUE(by.count("/"));
  EXPECT_TRUE(by.count("/data"));
  ASSERT_TRUE(by.count("/media/user/MY CARD"));
  EXPECT_TRUE(by["/media/user/MY CARD"].removable);
  EXPECT_TRUE(by["/mnt/photos"].remote);
  EXPECT_EQ(by["/mnt/photos"].label, "//nas/photos");
  // The NFS source "server:/export/home" is rewritten to the same "//server/..." form that the
  // CIFS share already has.
  EXPECT_EQ(by["/mnt/home"].label, "//server/export/home");
  EXPECT_FALSE(by["/data"].removable);
}

class FakeVolumes : public WinVolumeProvider {
 public:
  std::vector<WinVolumeInfo> vols;
  uint64_t freeBytes = 0;
  std::vector<WinVolumeInfo> Volumes() override { return vols; }
  // The path is ignored: every volume has the same free space, and the total is twice that.
  bool FreeSpace(const std::string&, uint64_t* f, uint64_t* t) override {
    *f = freeBytes;
    *t = freeBytes * 2;
    return true;
  }
  // Changes the list itself, so a label set through the Windows call can be read back through
  // another.
  bool SetLabel(const std::string& mp, const std::string& label) override {
    for (auto& v : vols)
      if (v.mountPoint == mp) v.label = label;
    return true;
  }
};

WinVolumeInfo Vol(const char* mp, const char* label, bool removable = false, bool remote = false) {
  WinVolumeInfo v;
  v.mountPoint = mp;
  v.label = label;
  v.removable = removable;
  v.remote = remote;
  v.serial = 0x1234;
  return v;
}

class WinVolumesTest : public ::testing::Test {
 protected:
  void SetUp() override { WinSetVolumeProvider(&fake); }
  // The provider points into this fixture, so it is taken out before the fake is destroyed.
  void TearDown() override { WinSetVolumeProvider(nullptr); }
  FakeVolumes fake;
};

TEST_F(WinVolumesTest, SlotsAreStableAndSkipA) {
  fake.vols = {Vol("/data", ""), Vol("/", "root"), Vol("/media/u/CAM", "CAM", true)};
  // Bit n stands for slot n: three volumes fill slots 1 to 3 and bit 0, drive A, stays clear. The
  // root gets slot 1 although it is listed second.
  EXPECT_EQ(GetLogicalDrives(), 0b1110u);
  EXPECT_EQ(WinDriveRoot(1), "/");
  EXPECT_EQ(WinDriveRoot(2), "/data");
  EXPECT_EQ(WinDriveRoot(3), "/media/u/CAM");
  fake.vols.erase(fake.vols.begin());  // /data unmounted
  fake.vols.push_back(Vol("/media/u/USB", "USB", true));
  // CAM keeps slot 3 when /data goes, and USB takes the freed slot 2. Moving the others down would
  // change what a drive letter means while it is in use.
  EXPECT_EQ(WinDriveRoot(3), "/media/u/CAM");
  EXPECT_EQ(WinDriveRoot(2), "/media/u/USB");
  EXPECT_EQ(WinDriveSlot("/media/u/CAM/"), 3);
  EXPECT_EQ(WinDriveSlot("/nowhere"), -1);
  // Slots run from 0 to 25, one for each letter, so 26 has no root.
  EXPECT_EQ(WinDriveRoot(26), "");
}

TEST_F(WinVolumesTest, DriveTypesInformationAndFreeSpace) {
  fake.vols = {Vol("/", ""), Vol("/media/u/CAM", "CAM", true), Vol("/mnt/nas", "//nas/share", false, true)};
  EXPECT_EQ(GetDriveTypeA("/"), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeA("/media/u/CAM"), DRIVE_REMOVABLE);
  EXPECT_EQ(GetDriveTypeA("/mnt/nas"), DRIVE_REMOTE);
  // A share's own name is accepted as well as the folder it is mounted on.
  EXPECT_EQ(GetDriveTypeA("//nas/share"), DRIVE_REMOTE);
  EXPECT_EQ(GetDriveTypeA("/media/u/GONE"), DRIVE_NO_ROOT_DIR);
  char label[64];
  DWORD serial = 0;
  ASSERT_TRUE(GetVolumeInformationA("/media/u/CAM", label, sizeof label, &serial, nullptr, nullptr, nullptr, 0));
  EXPECT_STREQ(label, "CAM");
  EXPECT_EQ(serial, 0x1234u);
  // 6 << 30 does not fit in 32 bits, so a figure cut to a DWORD on the way would show.
  fake.freeBytes = 6ULL << 30;  // above 4 GB
  uint64_t freeBytes = 0;
  ASSERT_TRUE(GetDiskFreeSpaceExA("/", &freeBytes, nullptr, nullptr));
  EXPECT_EQ(freeBytes, 6ULL << 30);
  char remote[64];
  DWORD len = sizeof remote;
  EXPECT_EQ(WNetGetConnectionA("/mnt/nas", remote, &len), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_STREQ(remote, "//nas/share");
  len = sizeof remote;
  EXPECT_EQ(WNetGetConnectionA("/", remote, &len), static_cast<DWORD>(ERROR_NOT_CONNECTED));
  EXPECT_TRUE(SetVolumeLabelA("/media/u/CAM", "HOLIDAY"));
  ASSERT_TRUE(GetVolumeInformationA("/media/u/CAM", label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_STREQ(label, "HOLIDAY");
}

TEST_F(WinVolumesTest, VolumeOfPathTakesLongestMountPoint) {
  // "/media/u/CAM" is also the beginning of "/media/u/CAMERA" as text, so a match has to end at a
  // whole path component.
  fake.vols = {Vol("/", ""), Vol("/media/u/CAM", "CAM", true), Vol("/media/u/CAMERA", "CAMERA", true)};
  WinVolumeInfo v;
  ASSERT_TRUE(WinVolumeOfPath("/media/u/CAMERA/DCIM/x.jpg", &v));
  EXPECT_EQ(v.mountPoint, "/media/u/CAMERA");
  ASSERT_TRUE(WinVolumeOfPath("/media/u/CAM", &v));
  EXPECT_EQ(v.mountPoint, "/media/u/CAM");
  ASSERT_TRUE(WinVolumeOfPath("/home/x", &v));
  EXPECT_EQ(v.mountPoint, "/");
}

TEST(WinRealMounts, RootIsAVolume) {
  WinVolumeInfo v;
  ASSERT_TRUE(WinVolumeOfPath("/", &v));
  EXPECT_EQ(v.mountPoint, "/");
  EXPECT_EQ(GetDriveTypeA("/"), DRIVE_FIXED);
  EXPECT_EQ(WinDriveRoot(1), "/");
}

// A file system the table leaves out (proc, a tmpfs) is found for the paths below it and asked
// for its own free space, never the volume above it; a listed volume stays the volume.
TEST(WinRealMounts, AFileSystemTheTableLeavesOutIsItsOwn) {
  EXPECT_EQ(WinFileSystemOf("/proc/self/status"), "/proc");
  // The name need not exist: the answer comes from the part of the path above it.
  EXPECT_EQ(WinFileSystemOf("/proc/no/such/name"), "/proc");
  EXPECT_FALSE(WinVolumeAt("/proc", nullptr));
  // Both start at 1, so a total of 0 shows that the call really wrote it.
  uint64_t freeBytes = 1, total = 1;
  ASSERT_TRUE(GetDiskFreeSpaceExA("/proc", &freeBytes, &total, nullptr));
  EXPECT_EQ(total, 0u);  // proc's own figures, not the root volume's
  EXPECT_EQ(WinFileSystemOf("/"), "/");
  EXPECT_EQ(WinFileSystemOf("relative/name"), "");
  // A folder that is no mount point is asked through its volume only.
  EXPECT_FALSE(GetDiskFreeSpaceExA("/proc/self", &freeBytes, nullptr, nullptr));
}

}  // namespace
