/*
 * Checks how file types are made, shared and matched against names. A type is asked for by a
 * four-character code; the registry is searched first, and only when it holds no such type does
 * the factory make one. The registry does not keep types alive, so objects are shared only while
 * some FileTypePtr holds them, and the tests rely on scopes to release them. The remaining tests
 * match, add and identify extensions, and check that two codes reporting the same type code stay
 * separate.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/FileType.h"
#include "foundation/NFSName.h"

namespace {

std::string Str(const MBString& s) { return s.CStr(); }

TEST(FileTypeTest, RegistryKeepsOneObjectPerCodeWhileHeld) {
  // Types held elsewhere may already be registered, so counts are compared with this one and not
  // with zero.
  const uint32_t before = FileTypeRegistry::Count();
  FileType* first;
  {
    FileTypePtr a = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
    FileTypePtr b = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(FileTypeRegistry::Count(), before + 1);
    first = a.Get();
    EXPECT_EQ(FileTypeRegistry::Find(TypeCode("JPEG")), first);
  }
  // Both holders are gone, so the entry has left the registry with its object.
  EXPECT_EQ(FileTypeRegistry::Find(TypeCode("JPEG")), nullptr);
  EXPECT_EQ(FileTypeRegistry::Count(), before);
  // Code 0 is never found: a new object each time.
  FileTypePtr z1 = FileTypePtr::ConstructFromCode(0);
  FileTypePtr z2 = FileTypePtr::ConstructFromCode(0);
  EXPECT_NE(z1.Get(), z2.Get());
}

TEST(FileTypeTest, FactoryNamesAndExtensions) {
  // The name and extension asked for count only where the factory has none of its own: "BMP "
  // ignores "Other" and "xyz", while "XYZW" takes "Mine" and "myx". The save code can differ from
  // the type code, as MLVI is saved as JPEG.
  struct Case {
    const char* code;
    const char* askName;
    const char* askExt;
    uint32_t typeCode;
    const char* name;
    const char* ext;
    uint32_t saveCode;
  } cases[] = {
      {"BMP ", "Other", "xyz", TypeCode("BMP "), "BMP", "bmp", TypeCode("BMP ")},
      {"JPG2", "", "", TypeCode("JPEG"), "JPEG", "jpeg", TypeCode("JPEG")},
      {"MLVI", "", "", TypeCode("MLVI"), "E-mail Attach.-View (JPEG, 72 dpi)", "jpg", TypeCode("JPEG")},
      {"VOX2", "", "", TypeCode("VOX2"), "TY Project", "tyi", TypeCode("VOX2")},
      {"8BFM", "", "", TypeCode("8BFM"), "Unknown type", "8bf", TypeCode("8BFM")},
      {"????", "", "", TypeCode("????"), "All files", "*", TypeCode("????")},
      {"XYZW", "Mine", "myx", TypeCode("XYZW"), "Mine", "myx", TypeCode("XYZW")},
      {"WSHR", "Share", "", TypeCode("WSHR"), "Share", "", TypeCode("JPEG")},
  };
  for (const auto& c : cases) {
    // TypeCode takes an array of exactly five chars, so each code in the table must be four
    // characters plus the closing zero.
    const uint32_t code = TypeCode(*reinterpret_cast<const char(*)[5]>(c.code));
    // The type is released at the end of each turn, so no row finds the object of an earlier one.
    FileTypePtr t = FileTypePtr::Construct(String(c.askName), String(c.askExt), code);
    ASSERT_NE(t.Get(), nullptr);
    EXPECT_EQ(t->GetTypeCode(), c.typeCode) << c.code;
    EXPECT_EQ(Str(t->GetName()), c.name) << c.code;
    EXPECT_EQ(Str(t->GetExtension()), c.ext) << c.code;
    EXPECT_EQ(t->GetSaveCode(), c.saveCode) << c.code;
  }
  FileTypePtr generic = FileTypePtr::ConstructFromCode(TypeCode("MLSE"));
  EXPECT_EQ(Str(generic->GetName()), "Unknown type");
  EXPECT_TRUE(generic->GetExtension().IsEmpty());
  FileTypePtr unknown = FileTypePtr::ConstructUnknown();
  EXPECT_EQ(unknown->GetTypeCode(), kUnknownTypeCode);
  EXPECT_EQ(Str(unknown->GetName()), "Unknown type");
}

TEST(FileTypeTest, ConstructFindsRegisteredTypeBeforeFactory) {
  FileTypePtr mine = FileTypePtr::Construct(String("Mine"), String("myx"), TypeCode("QQQQ"));
  FileTypePtr again = FileTypePtr::ConstructFromCode(TypeCode("QQQQ"));
  EXPECT_EQ(mine.Get(), again.Get());
  // "B" and "b" are dropped, because mine is still held and is found under the same code.
  FileTypePtr other = FileTypePtr::Construct(String("B"), String("b"), TypeCode("QQQQ"));
  EXPECT_TRUE(other == mine);
  EXPECT_FALSE(other != mine);
  EXPECT_TRUE(FileTypePtr::ConstructFromCode(TypeCode("TIFF")) != mine);
}

TEST(FileTypeTest, ExtensionTest) {
  FileTypePtr jpg = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
  // The part after the last dot counts, without regard to case: "archive.tar.jpg" matches,
  // "photo.jpeg" does not.
  struct Case {
    const char* name;
    bool match;
  } cases[] = {{"photo.JPG", true}, {"archive.tar.jpg", true}, {"photo.", false}, {"photo", false},
               {"photo.jpeg", false}, {".jpg", true}, {"ph\xC3\xA9to.jPg", true}};
  for (const auto& c : cases) EXPECT_EQ(jpg->MatchesExtension(MBString(c.name)) != 0, c.match) << c.name;
  // A type without an extension matches no name here, not even "a.", whose own extension is empty
  // too.
  FileTypePtr none = FileTypePtr::ConstructFromCode(TypeCode("MLSE"));
  EXPECT_EQ(none->MatchesExtension(MBString("a.")), 0);
  EXPECT_EQ(none->MatchesExtension(MBString("a.b")), 0);
}

TEST(FileTypeTest, ApplyExtension) {
  FileTypePtr jpg = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
  // A matching extension is left as written, a trailing dot is not doubled, and a foreign
  // extension is kept with the new one behind it.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"photo", "photo.jpg"}, {"photo.", "photo.jpg"}, {".hidden", ".hidden.jpg"},
               {"photo.JPG", "photo.JPG"}, {"photo.bmp", "photo.bmp.jpg"}, {"", ".jpg"}};
  for (const auto& c : cases) {
    MBString name(c.in);
    jpg->ApplyExtension(name);
    EXPECT_EQ(Str(name), c.out) << c.in;
  }
}

}  // namespace

namespace {

TEST(FileTypeTest, IdentifyByExtension) {
  FileTypePtr jpg = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
  FileTypePtr out;
  EXPECT_EQ(jpg->Identify(NFSName("/tmp/holiday/beach.JPG"), &out), 1);
  EXPECT_EQ(out.Get(), jpg.Get());
  EXPECT_EQ(jpg->Identify(NFSName("/tmp/holiday/beach.jpeg"), &out), 0);
  // A failed match still fills the result, with the unknown type, so the earlier jpg does not
  // linger in it.
  EXPECT_EQ(out->GetTypeCode(), kUnknownTypeCode);
  // The result pointer may be null when only the answer matters. The name "jpg" has no dot and so
  // no extension.
  EXPECT_EQ(jpg->Identify(NFSName("/tmp/jpg"), nullptr), 0);
  FileTypePtr all = FileTypePtr::ConstructFromCode(TypeCode("????"));
  EXPECT_EQ(all->Identify(NFSName("/tmp/anything"), &out), 1);
  EXPECT_EQ(out.Get(), all.Get());
}

}  // namespace

namespace {

// A "JPG2" type (as a stored file reference names it) and a "JPEG" request held at once: each
// request gets its own type, so a ".jpg" file stays a JPEG file.
TEST(FileTypeTest, Jpg2AndJpegStayApart) {
  // mkdtemp writes the real name over the X's, so this must be a writable array.
  char dir[] = "/tmp/jpg2XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/photo.jpg";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("\xFF\xD8\xFF", f);
  std::fclose(f);
  // Both types report the code JPEG, so a lookup by reported code could return whichever was made
  // first; hence both orders.
  for (bool jpegFirst : {false, true}) {
    SCOPED_TRACE(jpegFirst);
    // Declared inside the loop so that both types are released before the second order is tried.
    FileTypePtr jpeg, jpg2;
    if (jpegFirst) jpeg = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
    jpg2 = FileTypePtr::ConstructFromCode(TypeCode("JPG2"));
    if (!jpegFirst) jpeg = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
    EXPECT_NE(jpeg.Get(), jpg2.Get());
    EXPECT_EQ(Str(jpeg->GetExtension()), "jpg");
    EXPECT_EQ(Str(jpg2->GetExtension()), "jpeg");
    EXPECT_EQ(jpg2->GetTypeCode(), TypeCode("JPEG"));
    // While jpg2 is held, asking again gives the same object, although it reports JPEG as its
    // code.
    EXPECT_EQ(FileTypePtr::ConstructFromCode(TypeCode("JPG2")).Get(), jpg2.Get());
    EXPECT_EQ(FileTypePtr::ConstructFromCode(TypeCode("JPEG")).Get(), jpeg.Get());
    EXPECT_EQ(NFSName(path.c_str())->IsOfType(FileTypePtr::ConstructFromCode(TypeCode("JPEG"))), 1);
  }
  // The file goes first, since rmdir removes only an empty directory.
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
