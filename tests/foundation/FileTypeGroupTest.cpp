// A group of file types: asks its members in order, joins their extensions, clones apart.
#include <gtest/gtest.h>

#include "foundation/FileTypeGroup.h"
#include "foundation/NFSName.h"

namespace {

// A type that answers its probe with a fixed value and counts the questions.
class Probe : public FileType {
 public:
  Probe(const char* ext, uint32_t code, short answer) : FileType(String("probe"), String(ext), code), answer(answer) {}
  short ProbeContent(const NFSName&) override { return ++asked, answer; }
  short answer;
  int asked = 0;
};

TEST(FileTypeGroup, MembersAskedInOrderAndExtensionsJoined) {
  FileTypePtr group(new FileTypeGroup(String("Common Files")));
  auto* g = static_cast<FileTypeGroup*>(group.Get());
  EXPECT_EQ(g->ProbeContent(NFSName("/tmp/x.tif")), 0);
  EXPECT_STREQ(g->GetExtension().CStr(), "");
  FileTypePtr a(new Probe("jpg", TypeCode("ZZA1"), 0)), b(new Probe("tif", TypeCode("ZZA2"), 7)),
      c(new Probe("bmp", TypeCode("ZZA3"), 9));
  g->Append(a.Get());
  g->Append(b.Get());
  g->Append(c.Get());
  EXPECT_STREQ(g->GetExtension().CStr(), "jpg;*.tif;*.bmp");
  EXPECT_EQ(g->ProbeContent(NFSName("/tmp/x.tif")), 7);
  EXPECT_EQ(static_cast<Probe*>(a.Get())->asked, 1);
  EXPECT_EQ(static_cast<Probe*>(c.Get())->asked, 0) << "the second member decided";
  EXPECT_EQ(g->MatchesExtension(MBString("photo.TIF")), 1);
  EXPECT_EQ(g->MatchesExtension(MBString("photo.png")), 0);
  EXPECT_EQ(g->GetTypeCode(), 0u);
  EXPECT_STREQ(g->GetName().CStr(), "Common Files");

  // A clone keeps name and members; later changes stay apart.
  FileTypePtr copy(g->Clone());
  auto* k = static_cast<FileTypeGroup*>(copy.Get());
  g->Remove(b.Get());
  FileType stranger(String("x"), String("xyz"), TypeCode("ZZA4"));
  g->Remove(&stranger);  // not a member: nothing
  EXPECT_EQ(g->Count(), 2);
  EXPECT_EQ(k->Count(), 3);
  EXPECT_STREQ(k->GetExtension().CStr(), "jpg;*.tif;*.bmp");
  FileTypePtr m;
  k->MemberAt(m, 1);
  EXPECT_EQ(m.Get(), b.Get());
  k->MemberAt(m, 3);
  EXPECT_EQ(m.Get(), nullptr);
  g->Prepend(b.Get());
  g->MemberAt(m, 0);
  EXPECT_EQ(m.Get(), b.Get());
}

// Members stay alive while they belong to a group, whoever else dropped them.
TEST(FileTypeGroup, MembersHeldByTheGroup) {
  FileTypePtr group(new FileTypeGroup(String("g")));
  auto* g = static_cast<FileTypeGroup*>(group.Get());
  {
    FileTypePtr only(new Probe("one", TypeCode("ZZB1"), 3));
    g->Append(only.Get());
  }
  EXPECT_EQ(g->ProbeContent(NFSName("/tmp/a.one")), 3);
}

}  // namespace
