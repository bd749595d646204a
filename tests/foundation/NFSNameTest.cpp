#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include <string>
#include <vector>

#include "NameFixture.h"
#include "foundation/DataStream.h"
#include "foundation/NFSWinNameData.h"

namespace {

TEST_F(NameTest, EqualsHandlesNullAndSharedObjects) {
  NFSName none, other;
  NFSName a = N("a.txt");
  EXPECT_TRUE(none.Equals(other));
  EXPECT_FALSE(none.Equals(a));
  EXPECT_FALSE(a.Equals(none));
  EXPECT_TRUE(a.Equals(N("a.txt")));
  EXPECT_FALSE(a.Equals(N("A.txt")));
}

TEST_F(NameTest, BaseNameAndExtension) {
  struct Case {
    const char* name;
    const char* base;
    const char* ext;
  } cases[] = {{"photo.jpg", "photo", "jpg"}, {"archive.", "archive", ""}, {"noext", "noext", ""},
               {".profile", "profile", "profile"}, {"a.b.c", "a.b", "c"}};
  for (const auto& c : cases) {
    NFSName n = N(c.name);
    MBString base, ext;
    n->GetBaseName(base);
    n->GetExtension(ext);
    EXPECT_EQ(S(base), c.base) << c.name;
    EXPECT_EQ(S(ext), c.ext) << c.name;
  }
}

TEST_F(NameTest, NativePathFormsResolveToOneObject) {
  Mkdir("d");
  Mkdir("d/sub");
  NFSName base = N("d");
  NFSName target = N("d/sub/f.jpg");
  struct Case {
    std::string path;
    bool relative;
  } cases[] = {
      {P("d/sub/f.jpg"), false}, {P("d//sub/f.jpg"), false}, {P("d/sub/../sub/f.jpg"), false},
      {"sub/f.jpg", true},       {"x/../sub/f.jpg", true},   {"sub//f.jpg", true},
  };
  for (const auto& c : cases) {
    NFSName n = c.relative ? MakeFileNameRelative(base, MBString(c.path.c_str()), 1) : Native(c.path);
    EXPECT_EQ(n.Get(), target.Get()) << c.path;
  }
  EXPECT_EQ(Native(P("d/")).Get(), base.Get());
  EXPECT_EQ(MakeFileNameRelative(base, MBString(""), 1).Get(), base.Get());
  EXPECT_EQ(MakeFileNameRelative(base, MBString(".."), 1).Get(), Native(dir).Get());
  NFSName root = Native("/");
  EXPECT_EQ(Native("/..").Get(), root.Get());
  EXPECT_EQ(root->Kind(), kNameVolume);
  // "." is a name component of its own, as the path syntax says.
  MBString dot;
  MakeFileNameRelative(base, MBString("./sub"), 1)->GetNativePath(dot);
  EXPECT_EQ(S(dot), P("d/./sub"));
}

// ".." from the root of a volume mounted below "/" leaves that volume for the folder holding it.
TEST_F(NameTest, DotDotFromAMountedVolumeRootLeavesTheVolume) {
  Mkdir("volB");
  UseFakeVolumes();
  fake.Add(P("volB"), "VOLB", true);
  ResetDriveTable();
  NFSName volB = N("volB");
  ASSERT_EQ(volB->Kind(), kNameVolume);
  const struct {
    std::string path;
    std::string native;
  } cases[] = {
      {P("volB/../a.txt"), P("a.txt")},
      {P("volB/x/../../a.txt"), P("a.txt")},
      {P("volB/.."), dir},
  };
  for (const auto& c : cases) {
    NFSName n = Native(c.path);
    ASSERT_TRUE(n.Get()) << c.path;
    EXPECT_EQ(NativeOf(n), c.native) << c.path;
  }
  EXPECT_EQ(NativeOf(MakeFileNameRelative(volB, MBString("../a.txt"), 1)), P("a.txt"));
  EXPECT_EQ(NativeOf(MakeFileNameRelative(volB, MBString(".."), 1)), dir);
  // The root of "/" has nothing above it.
  EXPECT_EQ(Native("/..").Get(), Native("/").Get());
}

TEST_F(NameTest, ColonAndNativePathsShareTheName) {
  Mkdir("d");
  NFSName file = N("d/f.jpg");
  std::string colon = ColonOf(file);
  NFSName root;
  file->GetRoot(root);
  std::string rootName = ColonOf(root);
  ASSERT_FALSE(rootName.empty());
  EXPECT_EQ(rootName.back(), ':');
  EXPECT_EQ(colon.substr(0, rootName.size()), rootName);
  EXPECT_EQ(Colon(colon).Get(), file.Get());
  EXPECT_EQ(NativeOf(Colon(colon)), P("d/f.jpg"));
  // The colon path of a root is its display name and ":" (read back, the root); of its child, that
  // and the child's name.
  EXPECT_EQ(Colon(rootName).Get(), root.Get());
}

// Every name the system allows survives its colon path, whole and relative: ":" within a name is
// escaped, and so is a run of "\\" before a ":"; paths written before names were escaped read as
// they did.
TEST_F(NameTest, EveryNameSurvivesItsColonPath) {
  Mkdir("d");
  Mkdir("d/in");
  const std::string names[] = {"shot 10:00:00.jpg", "ends in:", ":starts", "::", "a\\b", "ends in\\",
                               "\\", "\\:", "a\\\\:\\b\\\\", "line\nbreak", "-leading dash",
                               "bad \xff\xfe utf-8", "\\\\"};
  for (const std::string& name : names) {
    for (const std::string& folder : {std::string("d"), "d/in/" + name}) {
      Mkdir(folder);
      const std::string rel = folder + "/" + name;
      Write(rel, "x");
      NFSName file = N(rel);
      const std::string colon = ColonOf(file);
      NFSName back = Colon(colon);
      ASSERT_FALSE(back.IsNull()) << colon;
      EXPECT_EQ(NativeOf(back), P(rel)) << colon;
      EXPECT_TRUE(back->Exists()) << colon;
      const MBString relative = N("d")->GetRelativeColonPath(file);
      EXPECT_EQ(NativeOf(MakeFileNameRelative(N("d"), relative, 0)), P(rel)) << S(relative);
    }
  }
  // As written before: a "\\" within a name is itself.
  Write("d/old\\name", "x");
  EXPECT_EQ(NativeOf(MakeFileNameRelative(N("d"), MBString(":old\\name"), 0)), P("d/old\\name"));
  EXPECT_EQ(NativeOf(Colon(ColonOf(N("d")) + ":old\\name")), P("d/old\\name"));
}

// Stored colon paths name nothing outside their folder: components holding "/" or equal to ".."
// are refused, and a volume mounted nowhere never becomes a folder below the current one.
TEST_F(NameTest, HostileStoredColonPathsAreRefused) {
  Mkdir("base");
  Mkdir("base/sub");
  Write("secret.txt", "secret");
  NFSName base = N("base");
  std::string rootName = ColonOf(Native("/"));
  rootName.pop_back();
  const char* refused[] = {
      "..",          ":..",          "::..",           ":sub:..",        ":..:secret.txt",
      "../secret.txt", ":sub/../../secret.txt", ":sub:x/y", "a/b",   ":sub:..:..:secret.txt",
  };
  for (const char* path : refused) {
    NFSName n = MakeFileNameRelative(base, MBString(path), 0);
    EXPECT_TRUE(n.IsNull()) << path << " -> " << (n.IsNull() ? "" : NativeOf(n));
  }
  const std::string absolute[] = {rootName + ":tmp:..:etc:passwd", rootName + ":etc/passwd"};
  for (const auto& path : absolute) EXPECT_TRUE(Colon(path).IsNull()) << path;
  // The forms the format has stay: climbing with leading colons, a parent by a trailing "::".
  EXPECT_EQ(NativeOf(MakeFileNameRelative(N("base/sub"), MBString("::secret.txt"), 0)), P("base/secret.txt"));
  EXPECT_EQ(NativeOf(MakeFileNameRelative(base, MBString(":sub:"), 0)), P("base/sub"));
  EXPECT_EQ(NativeOf(MakeFileNameRelative(base, MBString(":sub::"), 0)), P("base"));

  // A volume label mounted nowhere: its files cannot be opened or made, here or anywhere.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  for (const char* path : {"NOSUCHVOLUME:secret.txt", "NOSUCHVOLUME:made.txt", "//nohost/none:secret.txt"}) {
    NFSName n = Colon(path);
    ASSERT_FALSE(n.IsNull()) << path;
    const std::string native = NativeOf(n);
    EXPECT_EQ(native.compare(0, 1, "/"), 0) << native;  // never relative to the current folder
    EXPECT_FALSE(n->Exists()) << path << " -> " << native;
    SmartPtr<DataStream> s(DataStream::FindOrCreate(n));
    EXPECT_NE(s->Open(FileDataStream::kCreateTruncate, nullptr, 0), 0) << native;
  }
  EXPECT_FALSE(Exists("NOSUCHVOLUME"));
  EXPECT_FALSE(std::filesystem::exists("/nohost"));
  ASSERT_EQ(chdir("/"), 0);
}

TEST_F(NameTest, RelativeColonPaths) {
  Mkdir("Dir");
  Mkdir("Dir/Sub");
  Mkdir("Dir/Other");
  NFSName dirN = N("Dir");
  NFSName sub = N("Dir/Sub");
  struct Case {
    const char* path;
    NFSName base;
    std::string expect;
  } cases[] = {
      {":Sub:File", dirN, P("Dir/Sub/File")},
      {"Sub", dirN, P("Dir/Sub")},
      {"::", sub, P("Dir")},
      {"::Other", sub, P("Dir/Other")},
      {":::Other:", sub, P("Other")},
      {":", dirN, P("Dir/")},
  };
  for (const auto& c : cases) {
    NFSName n = MakeFileNameRelative(c.base, MBString(c.path), 0);
    ASSERT_TRUE(n.Get()) << c.path;
    EXPECT_EQ(NativeOf(n), c.expect) << c.path;
  }
  EXPECT_EQ(S(dirN->GetRelativeColonPath(N("Dir/Sub/File"))), ":Sub:File");
  EXPECT_EQ(S(sub->GetRelativeColonPath(N("Dir/Other"))), "::Other");
  EXPECT_EQ(S(sub->GetRelativeColonPath(sub)), "");
  // A colon path ending in "::" names the parent of the folder before it.
  std::string vol = ColonOf(dirN);
  EXPECT_EQ(Colon(vol + "::").Get(), N("").Get());
}

TEST_F(NameTest, RenameIsSeenThroughEveryHandle) {
  Write("old.txt");
  NFSName a = N("old.txt");
  NFSName b = N("old.txt");
  ASSERT_EQ(a.Get(), b.Get());
  ASSERT_TRUE(a->Rename(MBString("new.txt")));
  EXPECT_EQ(NativeOf(b), P("new.txt"));
  EXPECT_TRUE(Exists("new.txt"));
  EXPECT_EQ(N("new.txt").Get(), a.Get());
}

TEST_F(NameTest, CacheComparesExactlyAndPurgesIdleNames) {
  Write("Data.txt");
  NFSName upper = N("Data.txt");
  NFSName lower = N("data.txt");
  EXPECT_NE(upper.Get(), lower.Get());
  EXPECT_TRUE(upper->Exists());
  EXPECT_FALSE(lower->Exists());
  uint32_t held = NameDataCacheCount();
  lower = NFSName();
  Native(P("other"));  // a maker purges at its end: the idle name goes, the new one stays
  EXPECT_EQ(NameDataCacheCount(), held);
  PurgeNameDataCache();  // and now that one is idle too
  EXPECT_EQ(NameDataCacheCount(), held - 1);
  NFSName again = N("Data.txt");
  EXPECT_EQ(again.Get(), upper.Get());
}

TEST_F(NameTest, ManyNamesResolveInLinearWorkAndKeepThePurgePolicy) {
  Mkdir("Sub");
  Write("Sub/moved.txt");
  NFSName base = N("");
  constexpr uint32_t kNames = 20000;
  std::vector<NFSName> held;
  const uint64_t before = NameDataCacheSteps();
  for (uint32_t i = 0; i < kNames; ++i)
    held.push_back(MakeFileNameRelative(base, MBString(("IMG_" + std::to_string(i) + ".jpg").c_str()), 1));
  // Looking each name up again finds the same object (the case differs: another name).
  for (uint32_t i = 0; i < kNames; i += 97) {
    const std::string name = "IMG_" + std::to_string(i) + ".jpg";
    EXPECT_EQ(MakeFileNameRelative(base, MBString(name.c_str()), 1).Get(), held[i].Get());
    EXPECT_NE(MakeFileNameRelative(base, MBString(("img_" + std::to_string(i) + ".jpg").c_str()), 1).Get(),
              held[i].Get());
  }
  PurgeNameDataCache();
  const uint32_t count = NameDataCacheCount();
  EXPECT_GE(count, kNames);
  // The names held stay; the half let go goes at the next maker's purge, in work linear in them.
  for (uint32_t i = 0; i < kNames; i += 2) held[i] = NFSName();
  N("Sub");
  EXPECT_EQ(NameDataCacheCount(), count - kNames / 2 + 1);
  EXPECT_LT(NameDataCacheSteps() - before, uint64_t(kNames) * 4);
  // A moved or renamed name is found by its new place and name only.
  NFSName moved = N("Sub/moved.txt");
  ASSERT_TRUE(moved->MoveInto(base));
  EXPECT_EQ(N("moved.txt").Get(), moved.Get());
  EXPECT_NE(N("Sub/moved.txt").Get(), moved.Get());
}

TEST_F(NameTest, MoveOntoExistingFileReplacesItOnlyOnSuccess) {
  Write("src.txt", "source");
  Write("dst.txt", "target");
  ASSERT_TRUE(N("src.txt")->MoveTo(N("dst.txt")));
  EXPECT_EQ(Read("dst.txt"), "source");
  EXPECT_FALSE(Exists("src.txt"));
  EXPECT_FALSE(Exists("dst.txt.moving"));
  // A move that cannot happen leaves the existing target as it was.
  Write("dst2.txt", "keep me");
  EXPECT_FALSE(N("missing.txt")->MoveTo(N("dst2.txt")));
  EXPECT_EQ(Read("dst2.txt"), "keep me");
  Mkdir("full");
  Write("full/x");
  Write("s2.txt");
  EXPECT_FALSE(N("s2.txt")->MoveTo(N("full")));
  EXPECT_TRUE(Exists("full/x"));
}

TEST_F(NameTest, MoveIntoAnotherFolderAndRename) {
  Write("a.txt", "a");
  Mkdir("dest");
  NFSName src = N("a.txt");
  ASSERT_TRUE(src->MoveTo(N("dest/b.txt")));
  EXPECT_EQ(Read("dest/b.txt"), "a");
  EXPECT_EQ(NativeOf(src), P("dest/b.txt"));
}

TEST_F(NameTest, MoveAcrossVolumesCopiesThenDeletes) {
  Mkdir("volB");
  UseFakeVolumes();
  fake.Add(P("volB"), "VOLB", true);
  Write("a.txt", "payload");
  NFSName target = N("volB/a.txt");
  NFSName root;
  target->GetRoot(root);
  EXPECT_EQ(ColonOf(root), "VOLB:");
  EXPECT_EQ(ColonOf(target), "VOLB:a.txt");
  ASSERT_TRUE(N("a.txt")->MoveTo(target));
  EXPECT_EQ(Read("volB/a.txt"), "payload");
  EXPECT_FALSE(Exists("a.txt"));
  // The copy never overwrites: a failed copy keeps the source.
  Write("b.txt", "b");
  Mkdir("nofolder");
  EXPECT_FALSE(N("b.txt")->MoveTo(N("volB/missing/b.txt")));
  EXPECT_TRUE(Exists("b.txt"));
}

TEST_F(NameTest, FileOperations) {
  Write("f", std::string(1500, 'x'));
  struct timespec times[2] = {{10, 0}, {10, 0}};
  utimensat(AT_FDCWD, P("f").c_str(), times, 0);
  NFSName f = N("f");
  EXPECT_EQ(f->GetSize(), 1500u);
  EXPECT_EQ(f->GetSizeKB(), 1u);
  EXPECT_EQ(f->GetModificationTime(), 10u);
  EXPECT_GT(f->GetCreationTime(), 0u);
  int fd = open(P("big").c_str(), O_CREAT | O_WRONLY, 0666);
  ASSERT_EQ(ftruncate(fd, 5LL << 30), 0);
  close(fd);
  EXPECT_EQ(N("big")->GetSizeKB(), 5242880u);
  EXPECT_EQ(N("big")->GetSize(), 5ULL << 30);
  Mkdir("folder");
  NFSName folder = N("folder");
  EXPECT_EQ(folder->GetSize(), 0u);
  EXPECT_EQ(folder->GetModificationTime(), 0u);
  EXPECT_EQ(folder->Kind(), kNameFolder);
  EXPECT_EQ(f->Kind(), kNameFile);
  EXPECT_EQ(N("nothing")->Kind(), kNameMissing);
  Write("other", "other");
  EXPECT_FALSE(f->CopyTo(N("other")));
  EXPECT_EQ(Read("other"), "other");
  EXPECT_TRUE(f->CopyTo(N("copy")));
  EXPECT_EQ(Read("copy").size(), 1500u);
  NFSName missing = N("missing");
  missing->SetReadOnly(1);
  EXPECT_FALSE(Exists("missing"));
  EXPECT_TRUE(missing->IsWritable());
  EXPECT_TRUE(missing->IsHidden());
  f->SetReadOnly(1);
  EXPECT_FALSE(f->IsWritable());
  f->SetReadOnly(0);
  EXPECT_TRUE(f->IsWritable());
  EXPECT_TRUE(N(".dot")->IsHidden() || !N(".dot")->Exists());
}

TEST_F(NameTest, CreateFolderWithAndWithoutParents) {
  Mkdir("a");
  EXPECT_FALSE(N("a/b/c")->CreateFolder(0));
  EXPECT_FALSE(Exists("a/b"));
  EXPECT_TRUE(N("a/b/c")->CreateFolder(1));
  EXPECT_TRUE(Exists("a/b/c"));
  EXPECT_TRUE(N("a/b/c")->Delete());
  EXPECT_FALSE(N("a")->Delete());
}

TEST(FileTime, ConvertsToUnixSeconds) {
  const uint64_t epoch = 116444736000000000ULL;
  struct Case {
    uint64_t ft;
    uint32_t secs;
  } cases[] = {{0, 0}, {epoch - 1, 0}, {epoch, 0}, {epoch + 10ULL * 10000000ULL, 10},
               {epoch + 1700000000ULL * 10000000ULL + 9999999ULL, 1700000000u}};
  for (const auto& c : cases)
    EXPECT_EQ(FileTimeToUnixSeconds(uint32_t(c.ft), uint32_t(c.ft >> 32)), c.secs) << c.ft;
}

TEST_F(NameTest, SpecialFolders) {
  Mkdir("my app");
  NFSName app = ApplicationDirectoryFromCommandLine(("\"" + P("my app/tessaly") + "\" -N file.vox").c_str());
  ASSERT_TRUE(app.Get());
  EXPECT_EQ(NativeOf(app), P("my app"));
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  EXPECT_EQ(NativeOf(GetCurrentDirectoryName()), cwd);
  NFSName tmp = GetTempDirectory();
  ASSERT_TRUE(tmp.Get());
  EXPECT_EQ(tmp->Kind() == kNameFolder || tmp->Kind() == kNameVolume, true);
  EXPECT_TRUE(GetApplicationDirectory().Get());
}

}  // namespace

#include "foundation/DataStream.h"

namespace {

TEST_F(NameTest, VolumeIdStreamForm) {
  NFSName file = N("ids.bin");
  SmartPtr<DataStream> out(new FileDataStream(file));
  ASSERT_EQ(out->Open(FileDataStream::kCreateTruncate, nullptr, 0), 0);
  EXPECT_EQ(VolumeId().Write(*out), 0);
  EXPECT_EQ(VolumeId(0x11223344).Write(*out), 0);
  // A body of another length: tag, length 6, six bytes, then a plain value follows.
  out->WriteInt32(0x57494E20, DataStream::kDefaultOrder);
  out->WriteInt32(6, DataStream::kDefaultOrder);
  uint32_t six = 6;
  out->WriteBytes("abcdef", six);
  out->WriteInt32(77, DataStream::kDefaultOrder);
  out->Close();
  EXPECT_EQ(file->GetSize(), 4u + 12u + 14u + 4u);
  EXPECT_EQ(VolumeId().StoredSize(), 4u);
  EXPECT_EQ(VolumeId(5).StoredSize(), 12u);
  SmartPtr<DataStream> in(new FileDataStream(file));
  ASSERT_EQ(in->Open(FileDataStream::kReadOnly, nullptr, 0), 0);
  VolumeId none, some, skipped(9);
  EXPECT_EQ(none.Read(*in), 0);
  EXPECT_FALSE(none.HasValue());
  EXPECT_EQ(some.Read(*in), 0);
  EXPECT_EQ(some.Value(), 0x11223344);
  EXPECT_EQ(skipped.Read(*in), 0);
  EXPECT_EQ(skipped.Value(), 9);
  int32_t after = 0;
  in->ReadInt32(after, DataStream::kDefaultOrder);
  EXPECT_EQ(after, 77);
  in->Close();
}

}  // namespace
