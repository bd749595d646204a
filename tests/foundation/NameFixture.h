/*
 * Gives each test its own folder under /tmp and short helpers that turn paths into name objects
 * and back into text. P makes a relative path absolute, N turns that into an NFSName, and NativeOf
 * and ColonOf read the two text forms back. The name cache, drive table, provider and clock
 * outlive a single test, so SetUp and TearDown reset what a previous test may have left. A test
 * that needs volumes calls UseFakeVolumes and describes them through the fake member.
 */
#pragma once
// A temporary folder tree for file-name tests, and a fake volume provider.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/NFSName.h"
#include "foundation/Volumes.h"
#include "win/WinVolumes.h"

inline std::string S(const MBString& s) { return std::string(s.CStr(), s.ByteLength()); }
inline std::string NativeOf(const NFSName& n) {
  MBString p;
  n->GetNativePath(p);
  return S(p);
}
inline std::string ColonOf(const NFSName& n) {
  MBString p;
  n->GetColonPath(p);
  return S(p);
}
// The last argument picks the syntax: 1 reads a native path with slashes, 0 reads a colon path.
inline NFSName Native(const std::string& path) { return MakeFileName(MBString(path.c_str()), 1); }
inline NFSName Colon(const std::string& path) { return MakeFileName(MBString(path.c_str()), 0); }

class FakeVolumes : public WinVolumeProvider {
 public:
  std::vector<WinVolumeInfo> vols;
  uint64_t freeBytes = 0;
  std::vector<WinVolumeInfo> Volumes() override { return vols; }
  bool FreeSpace(const std::string&, uint64_t* f, uint64_t* t) override {
    *f = freeBytes;
    *t = freeBytes;
    return true;
  }
  // Reports success even when no volume has that mount point, in which case nothing changes.
  bool SetLabel(const std::string& mp, const std::string& label) override {
    for (auto& v : vols)
      if (v.mountPoint == mp) v.label = label;
    return true;
  }
  void Add(const std::string& mp, const std::string& label, bool removable = false, bool remote = false) {
    WinVolumeInfo v;
    v.mountPoint = mp;
    v.label = label;
    v.removable = removable;
    v.remote = remote;
    // Every fake volume gets the same serial, so only the mount point and label tell two of them
    // apart.
    v.serial = 0x5678;
    vols.push_back(v);
  }
};

inline uint32_t gFakeNow = 1000;
inline uint32_t FakeNow() { return gFakeNow; }

class NameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/nfsnameXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ResetNameDataCache();
    ResetDriveTable();
  }
  void TearDown() override {
    ResetNameDataCache();
    // The provider is a pointer to the fixture's own fake member, so it has to be unregistered
    // before the fixture is destroyed.
    WinSetVolumeProvider(nullptr);
    SetVolumeClock(nullptr);
    SetInsertDiskPrompt(nullptr);
    ResetDriveTable();
    // Write permission is restored first, because a folder left read-only would keep rm from
    // removing its entries.
    system(("chmod -R u+w '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'").c_str());
  }
  // Volumes from a fake provider: the root file system plus the given ones; a fake clock.
  void UseFakeVolumes() {
    fake.Add("/", "");
    WinSetVolumeProvider(&fake);
    SetVolumeClock(FakeNow);
    gFakeNow = 1000;
    ResetDriveTable();
  }
  void Tick(uint32_t seconds = 2) { gFakeNow += seconds; }
  std::string P(const std::string& rel) const { return dir + "/" + rel; }
  void Write(const std::string& rel, const std::string& text = "x") { std::ofstream(P(rel)) << text; }
  void Mkdir(const std::string& rel) { mkdir(P(rel).c_str(), 0777); }
  std::string Read(const std::string& rel) {
    std::ifstream in(P(rel));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& rel) {
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link still counts as existing.
    return lstat(P(rel).c_str(), &st) == 0;
  }
  NFSName N(const std::string& rel) { return Native(P(rel)); }

  std::string dir;
  FakeVolumes fake;
};
