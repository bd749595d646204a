/*
 * Checks how names follow the volumes they lie on, using a fake provider whose list of mounts the
 * tests edit while names are held. A labelled volume is known by its label, so a name keeps
 * pointing at the right disk when that disk moves to another mount point or slot. After changing
 * the mounts a test moves the fake clock on, by Tick() or inside a prompt, before it expects the
 * change to be seen. The later tests run a search over several volumes and count its
 * notifications.
 */
#include "NameFixture.h"
#include "foundation/FileType.h"
#include "foundation/Search.h"

namespace {

// Keeps the order of the list, since the order of the volumes is part of what is checked.
std::vector<std::string> Names(const ListHandle& list) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < list.Count(); ++i) {
    MBString n;
    NameAt(list, i)->Name(n);
    out.push_back(S(n));
  }
  return out;
}

TEST_F(NameTest, LocalVolumesFixedFirstThenRemovableFromTheLastSlot) {
  UseFakeVolumes();
  fake.Add("/srv/d", "D");
  fake.Add("/srv/e", "");
  fake.Add("/media/u/F", "F", true);
  fake.Add("/media/u/G", "G", true);
  fake.Add("/mnt/nas", "//nas/share", false, true);
  ListHandle local, net, all;
  ListLocalVolumes(local);
  // The fixed volumes come in the order of their slots and the removable ones backwards, so G
  // stands before F. The volume without a label goes by its mount point, and the network share is
  // left to the other list.
  EXPECT_EQ(Names(local), (std::vector<std::string>{"/", "D", "/srv/e", "G", "F"}));
  ListNetworkVolumes(net);
  EXPECT_EQ(Names(net), (std::vector<std::string>{"//nas/share"}));
  ListAllVolumes(all);
  EXPECT_EQ(all.Count(), 6u);
  EXPECT_TRUE(NameAt(net, 0)->IsRemote());
  EXPECT_TRUE(NameAt(local, 3)->IsRemovable());
}

TEST_F(NameTest, DriveTableEntries) {
  UseFakeVolumes();
  fake.Add("/media/u/CARD", "CARD", true);
  fake.Add("/srv/plain", "");
  String label;
  GetDriveLabel(label, 26);
  // Slot 26 is empty: its label reads ERROR and its flags are 0.
  EXPECT_STREQ(label.CStr(), "ERROR");
  EXPECT_EQ(GetDriveFlags(26), 0u);
  EXPECT_EQ(GetDriveFlags(0), 0u);
  // Slot 1 is the root file system that UseFakeVolumes() puts in, so the card added first gets
  // slot 2.
  EXPECT_EQ(GetDriveFlags(1), kDrivePresent);
  EXPECT_EQ(GetDriveFlags(2), kDrivePresent | kDriveRemovable | kDriveMedia);
  GetDriveLabel(label, 2);
  EXPECT_STREQ(label.CStr(), "CARD");
  GetDriveLabel(label, 3);
  EXPECT_STREQ(label.CStr(), "/srv/plain");  // no label: the mount point
  VolumeId id;
  GetDriveVolumeId(id, 2);
  EXPECT_EQ(id.Value(), 0x5678);
}

TEST_F(NameTest, LabelledVolumeIsFoundAgainWhereverItIsMounted) {
  Mkdir("m1");
  Mkdir("m2");
  Mkdir("m1/DCIM");
  Write("m1/DCIM/x.jpg");
  UseFakeVolumes();
  fake.Add(P("m1"), "CAMERA", true);
  NFSName photo = Colon("CAMERA:DCIM:x.jpg");
  EXPECT_EQ(NativeOf(photo), P("m1/DCIM/x.jpg"));
  // The native path and the colon path lead to the same name object, not just to equal text.
  EXPECT_EQ(Native(P("m1/DCIM/x.jpg")).Get(), photo.Get());
  // The card is taken out and put back at another mount point.
  fake.vols.pop_back();
  fake.Add(P("m2"), "CAMERA", true);
  Tick();
  EXPECT_EQ(NativeOf(photo), P("m2/DCIM/x.jpg"));
  EXPECT_EQ(ColonOf(photo), "CAMERA:DCIM:x.jpg");
  // Gone altogether: not available, and the insert-disk question names the label.
  fake.vols.pop_back();
  Tick();
  NFSName root;
  photo->GetRoot(root);
  EXPECT_FALSE(root->Exists());
  static int asked;
  // The prompt captures nothing and keeps its state in statics, so the count is set back to 0 at
  // each run.
  asked = 0;
  static std::string said;
  SetInsertDiskPrompt([](const String& message, const String& retry, const String& ignore) -> short {
    gFakeNow += 2;
    said = std::string(message.CStr()) + "|" + retry.CStr() + "|" + ignore.CStr();
    // Answers Retry twice and Ignore the third time, which ends the questions with asked at 3.
    return ++asked < 3 ? 0 : 1;
  });
  EXPECT_FALSE(photo->EnsureAvailable());
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(said, "Disk CAMERA is not available. Insert it and try again.|Retry|Ignore");
  // Back in: Retry finds it.
  fake.Add(P("m1"), "CAMERA", true);
  // This prompt answers Retry without end, so EnsureAvailable() can finish only because the card
  // is back. No Tick() comes first; the clock moves on inside the prompt.
  SetInsertDiskPrompt([](const String&, const String&, const String&) -> short {
    gFakeNow += 2;  // the user takes a moment
    return 0;
  });
  EXPECT_TRUE(photo->EnsureAvailable());
  EXPECT_EQ(NativeOf(photo), P("m1/DCIM/x.jpg"));
}

TEST_F(NameTest, SwappedDiskIsNoticedOnRefresh) {
  Mkdir("m1");
  Mkdir("m2");
  UseFakeVolumes();
  fake.Add(P("m1"), "FIRST", true);
  NFSName first = Colon("FIRST:");
  EXPECT_TRUE(first->Exists());
  fake.vols.back().label = "SECOND";  // another disk in the same drive
  fake.Add(P("m2"), "FIRST", true);
  Tick();
  MBString native;
  first->NativeName(native);
  // The name follows its label to m2, although m1 is still mounted and was its place before.
  EXPECT_EQ(S(native), P("m2"));
  NFSName second = Colon("SECOND:");
  // The new label gets a name object of its own, even though it sits where FIRST was.
  EXPECT_NE(second.Get(), first.Get());
  second->NativeName(native);
  EXPECT_EQ(S(native), P("m1"));
}

TEST_F(NameTest, FreeSpaceAndSizesAre64Bit) {
  UseFakeVolumes();
  fake.freeBytes = 10ULL << 40;  // 10 TB
  NFSName root = Native("/");
  // 10 << 40 bytes divided by 1024 is 10 << 30 KB, about 10.7 thousand million, which is more than
  // 32 bits can hold.
  EXPECT_EQ(root->FreeSpaceKB(), 10ULL << 30);
  EXPECT_EQ(Native("/usr")->FreeSpaceKB(), 10ULL << 30);
}

TEST_F(NameTest, NetworkPathsAndVolumeRename) {
  Mkdir("nas");
  Mkdir("card");
  UseFakeVolumes();
  fake.Add(P("nas"), "//server/photos", false, true);
  fake.Add(P("card"), "OLD", true);
  String unc;
  EXPECT_TRUE(MapDrivePathToUnc(unc, P("nas/2020/a.jpg").c_str()));
  EXPECT_STREQ(unc.CStr(), "//server/photos/2020/a.jpg");
  // The card is a local volume, so there is no share path to map to.
  EXPECT_FALSE(MapDrivePathToUnc(unc, P("card/a.jpg").c_str()));
  NFSName viaShare = Native("//server/photos/2020");
  EXPECT_EQ(NativeOf(viaShare), P("nas/2020"));
  // A path through the share and one through its mount point give the same name object.
  EXPECT_EQ(Native(P("nas/2020")).Get(), viaShare.Get());
  // A server without a share is not a place a name can stand for.
  EXPECT_EQ(Native("//server").Get(), nullptr);
  NFSName nas;
  viaShare->GetRoot(nas);
  EXPECT_TRUE(nas->IsRemote());
  // The network volume refuses a new name, while the local card takes one and its colon path
  // changes with it.
  EXPECT_FALSE(nas->Rename(MBString("X")));
  NFSName card = Native(P("card"));
  EXPECT_TRUE(card->Rename(MBString("NEW")));
  EXPECT_EQ(ColonOf(card), "NEW:");
  EXPECT_FALSE(card->Delete());
  EXPECT_FALSE(card->CreateFolder(1));
}

// Counts the notifications of a search over volumes. BeginVolume still calls the base so that its
// own handling of a volume goes on.
class CountingTask : public TMissingFileResolver {
 public:
  int begins = 0, ends = 0, volumes = 0;
  void OnBegin() override { ++begins; }
  void OnEnd() override { ++ends; }
  void BeginVolume(const MBString& name) override {
    ++volumes;
    TMissingFileResolver::BeginVolume(name);
  }
};

TEST_F(NameTest, SearchOverVolumesBeginsAndEndsOnce) {
  for (const char* v : {"v1", "v2", "v3"}) Mkdir(v);
  Write("v3/wanted.jpg");
  fake.Add(P("v1"), "V1");
  fake.Add(P("v2"), "V2");
  fake.Add(P("v3"), "V3", true);
  WinSetVolumeProvider(&fake);  // no root file system: only the three small volumes
  SetVolumeClock(FakeNow);
  ResetDriveTable();
  CountingTask task;
  NFSName found;
  ListHandle hits;
  MakeNameList(hits);
  FileTypePtr jpeg = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
  // The empty name in the last place means all volumes. The file is on the third one, so all three
  // have to be begun.
  EXPECT_EQ(task.Search(MBString("wanted"), jpeg, found, &hits, NFSName()), kSearchFound);
  EXPECT_EQ(task.begins, 1);
  EXPECT_EQ(task.ends, 1);
  EXPECT_EQ(task.volumes, 3);
  EXPECT_EQ(NativeOf(found), P("v3/wanted.jpg"));
  int32_t items = task.ItemCount();
  EXPECT_GT(items, 0);
  task.Search(MBString("nothing"), jpeg, found, &hits, NFSName());
  // The same task is used for a second search, which adds exactly one more begin and end.
  EXPECT_EQ(task.begins, 2);
  EXPECT_EQ(task.ends, 2);
  EXPECT_GT(task.ItemCount(), items);
  ListHandle all;
  FindAllOnLocalVolumes(all, MBString("wanted"), nullptr);
  EXPECT_EQ(all.Count(), 1u);
  // Over one given volume: one begin and one end around its search, no volume notification.
  CountingTask one;
  EXPECT_EQ(one.Search(MBString("wanted"), jpeg, found, &hits, Native(P("v3"))), kSearchFound);
  EXPECT_EQ(one.begins, 1);
  EXPECT_EQ(one.ends, 1);
  EXPECT_EQ(one.volumes, 0);
  EXPECT_EQ(one.Nesting(), 0);
}

}  // namespace

namespace {

TEST_F(NameTest, ReusedSlotDoesNotChangeAVolumeKnownByLabel) {
  Mkdir("data");
  Mkdir("usb");
  UseFakeVolumes();
  fake.Add(P("data"), "DATA");
  NFSName data = Native(P("data"));
  EXPECT_EQ(ColonOf(data), "DATA:");
  int slot = DriveOfPath(MBString(P("data").c_str()));
  fake.vols.pop_back();  // unmounted; a stick takes the same slot
  // The removal is noticed before the stick is added, so the table has seen the slot empty in
  // between.
  Tick();
  fake.Add(P("usb"), "STICK", true);
  // Makes sure the stick really took over the slot; otherwise the checks below would prove
  // nothing.
  EXPECT_EQ(DriveOfPath(MBString(P("usb").c_str())), slot);
  Tick();
  EXPECT_FALSE(data->Exists());
  MBString native;
  data->NativeName(native);
  // A name tied to the slot and not to the label would now lead to the stick.
  EXPECT_NE(S(native), P("usb"));
  NFSName plain = Native(P("usb"));
  EXPECT_EQ(ColonOf(plain), "STICK:");
}

}  // namespace
