/*
 * Exercises the OLE wrappers from storages and streams up to property sets and links, mostly
 * against real compound files in a temporary folder. Tests usually write through one wrapper,
 * commit and delete it, and then check either the raw stream bytes or what a reopened set returns.
 * Errors are read from lastError of the object that was called, as toolkit numbers. Wrappers for
 * substorages, streams and sets are deleted by the test, while a file's own root storage is left
 * to the file. Tests that need the data on disk close the fixture's file first.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <filesystem>

#include "platform_ole/OleTestUtil.h"
#include "support/BytesRead.h"
#include "imagekit/ole/OLEFile.h"
#include "imagekit/ole/OLEPropertySet.h"
#include "imagekit/ole/OLEStorage.h"
#include "imagekit/ole/OLEStream.h"

using namespace oletest;

namespace {

// Exclusive sharing matters in FileOpensOnceAndReportsItsClass, where opening with this mode must
// fail while another OLEFile has the same file open for reading.
constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
const GUID kFormat = {0x56616000, 0xC154, 0x11CE, {0x85, 0x53, 0x00, 0xAA, 0x00, 0xA1, 0xF9, 0x5B}};
const GUID kImageClass = {0x56616700, 0xC154, 0x11CE, {0x85, 0x53, 0x00, 0xAA, 0x00, 0xA1, 0xF9, 0x5B}};

// Gives each test a new w.fpx with an open root storage. The fixture owns file, and no test
// deletes root or uses it after deleting file. A test that closes the file early must set file to
// null, or TearDown would delete it a second time.
class OLEWrappers : public ::testing::Test {
 protected:
  void SetUp() override {
    // The second argument is the path of a storage inside the file. Null means the file's root;
    // the link test passes "Group" to start lower down.
    file = new OLEFile(dir.File("w.fpx").c_str(), nullptr);
    ASSERT_TRUE(file->CreateStorage(kImageClass, &root));
  }
  void TearDown() override { delete file; }

  // Bytes of a stream of the root.
  std::vector<uint8_t> Bytes(const char* name) {
    OLEStream* s = nullptr;
    std::vector<uint8_t> out;
    // A stream that cannot be opened gives an empty vector, so callers check the size before they
    // index the bytes.
    if (!root->OpenStream(name, &s, kRW)) return out;
    uint32_t size = 0;
    // Seeking to the end is how the size is found; without the seek back to the start the read
    // would begin behind the data.
    s->SeekToEnd(&size);
    s->Seek(0, STREAM_SEEK_SET);
    out.resize(size);
    s->Read(out.data(), size);
    delete s;
    return out;
  }

  TempDir dir;
  OLEFile* file = nullptr;
  OLEStorage* root = nullptr;
};

TEST(OLEErrors, ResultsMapToTheToolkitNumbers) {
  // Listed results have their own number. 1000 is the answer for 0x80030109 and 0x80040013, each
  // one past a listed code, 0x80030108 (33) and 0x80040012 (62).
  const struct {
    uint32_t hr;
    int32_t number;
  } cases[] = {{0, 0},           {0x80030002, 2},  {0x80030008, 7},  {0x80030070, 18},
               {0x80030108, 33}, {0x8000FFFF, 34}, {0x80070057, 37}, {0x80070005, 43},
               {0x80040000, 44}, {0x8004000A, 54}, {0x80040012, 62}, {0x80040013, 1000},
               {0x80030109, 1000}, {0x80004005, 42}};
  for (auto& c : cases) EXPECT_EQ(OLEErrorNumber(static_cast<HRESULT>(c.hr)), c.number) << std::hex << c.hr;
}

TEST_F(OLEWrappers, WrapperCountsAndRelease) {
  OLEStorage* sub = nullptr;
  ASSERT_TRUE(root->CreateStorage("Sub", &sub));
  // The count belongs to the wrapper. Reaching 0 drops the interface but does not destroy the
  // wrapper, which is why it can still be questioned below and has to be deleted.
  EXPECT_EQ(sub->GetRefCount(), 1);
  EXPECT_TRUE(sub->IsValid());
  EXPECT_EQ(sub->AddRef(), 2);
  EXPECT_TRUE(sub->Release());
  EXPECT_TRUE(sub->IsValid());
  EXPECT_NE(sub->GetStorageInterface(), nullptr);
  EXPECT_TRUE(sub->Release());
  EXPECT_EQ(sub->GetRefCount(), 0);
  EXPECT_FALSE(sub->IsValid());
  EXPECT_EQ(sub->GetStorageInterface(), nullptr);
  // There is no reference left to give up, so Release says false and the count does not go below
  // 0.
  EXPECT_FALSE(sub->Release());
  OLEStream* s = nullptr;
  EXPECT_FALSE(sub->OpenStream("x", &s, kRW));
  EXPECT_EQ(sub->lastError, 0);  // no interface: the error is left alone
  delete sub;

  EXPECT_FALSE(root->OpenStream("missing", &s, kRW));
  EXPECT_EQ(s, nullptr);
  // 2 is the toolkit number for the result 0x80030002 in the table above.
  EXPECT_EQ(root->lastError, 2);
  ASSERT_TRUE(root->CreateStream("ok", &s));
  delete s;
  EXPECT_EQ(root->lastError, 2);  // never cleared by a success
}

TEST_F(OLEWrappers, HeaderStreamSeeksPastItsHeader) {
  OLEHeaderStream* h = nullptr;
  ASSERT_TRUE(root->CreateHeaderStream(kFormat, "H", &h));
  ASSERT_TRUE(h->Commit());
  // The position is read through the raw interface, because the wrapper's own Seek hides the
  // header.
  ULARGE_INTEGER pos;
  LARGE_INTEGER zero{};
  h->GetStreamInterface()->Seek(zero, STREAM_SEEK_CUR, &pos);
  // The header takes 28 bytes: 2 of byte order, 2 of version, 4 of system version, 16 of class id
  // and 4 of section count.
  EXPECT_EQ(pos.QuadPart, 28u);
  // An offset from the start is counted from behind the header, so 0 is raw byte 28. An offset
  // from the current position is passed on as it is: 28 + 10 = 38.
  ASSERT_TRUE(h->Seek(0, STREAM_SEEK_SET));
  ASSERT_TRUE(h->Seek(10, STREAM_SEEK_CUR));
  h->GetStreamInterface()->Seek(zero, STREAM_SEEK_CUR, &pos);
  EXPECT_EQ(pos.QuadPart, 38u);
  // SetSize also leaves the header out of its argument, but SeekToEnd reports the raw end: 100 +
  // 28 = 128.
  ASSERT_TRUE(h->SetSize(100));
  uint32_t end = 0;
  ASSERT_TRUE(h->SeekToEnd(&end));
  EXPECT_EQ(end, 128u);
  // A header with the other byte order sets the flag; values stay little-endian.
  ASSERT_TRUE(h->Seek(-28, STREAM_SEEK_SET));
  const uint8_t swapped[] = {0xFF, 0xFE, 0, 0, 2, 0, 0, 0};
  ASSERT_TRUE(h->Write(swapped, sizeof(swapped)));
  // The write left the position at byte 8, yet the fields come from the start of the header. Read
  // in swapped order, 2 0 0 0 would give 0x02000000 instead of 2. The class id was not overwritten
  // and is still kFormat.
  ASSERT_TRUE(h->ReadHeader());
  EXPECT_TRUE(h->byteOrderSwapped);
  EXPECT_EQ(h->osVersion, 2u);
  EXPECT_TRUE(h->classId == kFormat);
  delete h;
}

TEST_F(OLEWrappers, EnumeratorKindsAndDump) {
  OLEStream* s = nullptr;
  // The leading byte 5 in the name marks a property set. The enumerator puts such a stream in that
  // kind alone, so the counts below are one of each.
  ASSERT_TRUE(root->CreateStream("\x05Props", &s));
  delete s;
  ASSERT_TRUE(root->CreateStream("Data", &s));
  s->Write("abc", 3);
  delete s;
  OLEStorage* sub = nullptr;
  ASSERT_TRUE(root->CreateStorage("Sub", &sub));
  ASSERT_TRUE(sub->CreateStream("Inner", &s));
  delete s;
  delete sub;
  OLEEnumStatstg* en = nullptr;
  ASSERT_TRUE(root->EnumElements(&en));
  STATSTG st;
  int props = 0, streams = 0, storages = 0;
  while (en->Next(&st)) {
    props += en->IsPropertySet(&st);
    streams += en->IsStream(&st);
    storages += en->IsStorage(&st);
    // Next hands over the name's memory with each entry, and the caller frees it.
    CoTaskMemFree(st.pwcsName);
  }
  EXPECT_EQ(props, 1);
  EXPECT_EQ(streams, 1);
  EXPECT_EQ(storages, 1);
  delete en;

  char* text = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&text, &len);
  ASSERT_TRUE(root->Dump(out));
  // The text and its length are only certain once the memory stream is closed; the buffer then
  // belongs to the caller, who frees it.
  std::fclose(out);
  std::string dump(text, len);
  free(text);
  EXPECT_NE(dump.find("This object is a stream, its name is Data, its size is 03\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("This object is a storage, its name is Sub, its size is 00\n"), std::string::npos);
  // Elements of a substorage are dumped too, one tab deeper than their parent.
  EXPECT_NE(dump.find("\tThis object is a stream, its name is Inner, "), std::string::npos);
  EXPECT_NE(dump.find("This object is a property set, its name is \x05Props, "), std::string::npos);
}

// ---- typed values ----

TEST_F(OLEWrappers, TypedValuesHaveTheirSerialisedForms) {
  OLEStream* s = nullptr;
  ASSERT_TRUE(root->CreateStream("V", &s));
  // Texts are stored as a 4-byte count that includes the terminator, then the characters, padded
  // to a multiple of 4. "abc" takes 4 + 4 = 8 bytes; "abcd" has 5 characters to store, padded to
  // 8, which makes 12.
  EXPECT_EQ(s->WriteVT_LPSTR("abc"), 8u);
  EXPECT_EQ(s->WriteVT_LPSTR("abcd"), 12u);
  // The wide count is in characters, not bytes: 3 with the terminator, so 6 bytes padded to 8,
  // plus 4 for the count.
  EXPECT_EQ(s->WriteVT_LPWSTR(u"ab"), 12u);
  // An empty text is just a count of 0, without even a terminator.
  EXPECT_EQ(s->WriteVT_LPSTR(""), 4u);
  int16_t yes = 1;
  // True is stored as four 0xFF bytes, whatever non-zero value the caller used; reading turns it
  // back into 1.
  EXPECT_EQ(s->WriteVT_BOOL(&yes), 4u);
  OLEVector* v3 = OLEAllocVector(VT_I2, 3);
  OLEVector* v4 = OLEAllocVector(VT_I2, 4);
  static_cast<int16_t*>(v3->pElems)[2] = -2;
  // Elements are packed and only the whole vector is padded: 4 + 3 * 2 + 2 = 12, the same size as
  // four elements without padding, 4 + 4 * 2.
  EXPECT_EQ(s->WriteVT_VECTOR(VT_VECTOR | VT_I2, v3), 12u);
  EXPECT_EQ(s->WriteVT_VECTOR(VT_VECTOR | VT_I2, v4), 12u);
  // A null value writes nothing, so the stream still ends with the second vector.
  EXPECT_EQ(s->WriteVT_I4(nullptr), 0u);
  delete s;

  auto b = Bytes("V");
  const uint8_t expect[] = {4, 0, 0, 0, 'a', 'b', 'c', 0,  5, 0, 0, 0, 'a', 'b', 'c', 'd', 0, 0, 0, 0,
                            3, 0, 0, 0, 'a', 0, 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                            3, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(b.size(), sizeof(expect));
  EXPECT_EQ(0, std::memcmp(b.data(), expect, sizeof(expect)));

  ASSERT_TRUE(root->OpenStream("V", &s, kRW));
  char* t = nullptr;
  EXPECT_EQ(s->ReadVT_LPSTR(&t), 8u);
  EXPECT_STREQ(t, "abc");
  EXPECT_GT(s->ReadVT_LPSTR(&t), 0u);
  EXPECT_STREQ(t, "abcd");
  char16_t* w = nullptr;
  EXPECT_GT(s->ReadVT_LPWSTR(&w), 0u);
  EXPECT_EQ(std::u16string(w), u"ab");
  char* kept = t;
  EXPECT_EQ(s->ReadVT_LPSTR(&t), 4u);  // empty: the destination stays
  EXPECT_EQ(t, kept);
  int16_t flag = 0;
  // The return value counts the 2 bytes of the flag. The vector after it is still read correctly,
  // so the 2 bytes of padding have been passed as well.
  EXPECT_EQ(s->ReadVT_BOOL(&flag), 2u);
  EXPECT_EQ(flag, 1);
  OLEVector* back = nullptr;
  EXPECT_GT(s->ReadVT_VECTOR(VT_VECTOR | VT_I2, &back), 0u);
  ASSERT_EQ(back->cElems, 3u);
  EXPECT_EQ(static_cast<int16_t*>(back->pElems)[2], -2);
  // The element type goes in without the VT_VECTOR flag, unlike in the read and write calls.
  OLEFreeVector(back, VT_I2);
  back = nullptr;
  EXPECT_GT(s->ReadVT_VECTOR(VT_VECTOR | VT_I2, &back), 0u);
  EXPECT_EQ(back->cElems, 4u);
  OLEFreeVector(back, VT_I2);
  OLEFree(t);
  OLEFree(w);
  delete s;
  OLEFreeVector(v3, VT_I2);
  OLEFreeVector(v4, VT_I2);
}

TEST_F(OLEWrappers, ATextCutToTheBufferStaysTerminated) {
  OLEStream* s = nullptr;
  ASSERT_TRUE(root->CreateStream("Long", &s));
  // Both texts are longer than the 1024 characters that a read returns, and "after" follows them
  // to show where each read leaves the stream.
  std::string longText(2000, 'x');
  std::u16string longWide(1500, u'y');
  ASSERT_GT(s->WriteVT_LPSTR(longText.c_str()), 0u);
  ASSERT_GT(s->WriteVT_LPWSTR(longWide.c_str()), 0u);
  ASSERT_GT(s->WriteVT_LPSTR("after"), 0u);
  ASSERT_TRUE(s->Seek(0, STREAM_SEEK_SET));
  char* t = nullptr;
  char16_t* w = nullptr;
  ASSERT_GT(s->ReadVT_LPSTR(&t), 0u);
  ASSERT_GT(s->ReadVT_LPWSTR(&w), 0u);
  // strlen can only give 1024 if a terminator stands behind the last kept character. The wide
  // limit is the same number of characters, hence twice the bytes.
  EXPECT_EQ(std::strlen(t), 1024u);
  EXPECT_EQ(OLEWideLength(w), 1024u);
  char* next = nullptr;
  ASSERT_GT(s->ReadVT_LPSTR(&next), 0u);
  EXPECT_STREQ(next, "after");  // the rest of a cut text is skipped
  OLEFree(t);
  OLEFree(w);
  OLEFree(next);
  delete s;
}

TEST(OLEValues, HelpersAndVariantCopies) {
  EXPECT_EQ(OLEValueSize(71), 12u);
  EXPECT_EQ(OLEValueSize(72), 16u);
  EXPECT_EQ(OLEValueSize(13), 0u);
  EXPECT_EQ(OLEValueSize(0x1000), 8u);
  // The vector and array flags win over the element type in the low bits: 0x101F is named
  // VT_VECTOR although 0x1F is a type of its own.
  EXPECT_STREQ(OLETypeName(0x101F), "VT_VECTOR");
  EXPECT_STREQ(OLETypeName(0x2003), "VT_ARRAY");
  EXPECT_STREQ(OLETypeName(15), "?");
  EXPECT_STREQ(OLETypeName(72), "VT_CLSID");

  OLEVector* v = OLEAllocVector(VT_VARIANT, 5);
  auto* e = static_cast<OLEValue*>(v->pElems);
  e[0].vt = VT_UI2;
  e[0].uiVal = 7;
  e[1].vt = VT_UI2;
  e[1].uiVal = 8;
  e[2].vt = VT_BOOL;
  e[2].iVal = 1;
  e[3].vt = VT_BOOL;
  e[4].vt = VT_LPSTR;
  // The text has to be on the heap, because freeing the vector frees the text of its elements.
  e[4].pszVal = OLEDuplicateString("text");
  OLEVector* c = OLECopyVector(v, VT_VECTOR | VT_VARIANT);
  ASSERT_EQ(c->cElems, 5u);
  auto* ce = static_cast<OLEValue*>(c->pElems);
  EXPECT_EQ(ce[1].uiVal, 8);
  EXPECT_EQ(ce[2].iVal, 1);
  EXPECT_STREQ(ce[4].pszVal, "text");
  // The copy is deep: equal text at another address. This is what allows c and v to be freed
  // separately below.
  EXPECT_NE(ce[4].pszVal, e[4].pszVal);
  // Element types without vector support give null instead of a vector.
  EXPECT_EQ(OLEAllocVector(VT_DATE, 3), nullptr);

  OLEValue value;
  value.vt = VT_VECTOR | VT_VARIANT;
  // value takes over the copy, so OLEFreeValue releases c and the test must not free it again.
  value.vec = c;
  char* text = nullptr;
  ASSERT_TRUE(OLEDumpValue(value, &text));
  EXPECT_NE(std::string(text).find("[VECTOR of 5 elements, type is VT_VARIANT.]\n"), std::string::npos);
  OLEFree(text);
  OLEFreeValue(value);
  OLEFreeVector(v, VT_VARIANT);

  OLEBlob blob{3, reinterpret_cast<uint8_t*>(const_cast<char*>("xyz"))};
  OLEBlobBuffer buf(&blob);
  uint8_t four[4];
  // Only three bytes are there. A read that asks for four fails as a whole and leaves the offset
  // at 0, rather than returning a part.
  EXPECT_FALSE(buf.Read(four, 4));
  EXPECT_EQ(buf.Offset(), 0u);
  EXPECT_TRUE(buf.Read(four, 2));
  // Append writes at the current offset, not at the end: after two bytes were read, "abcd"
  // replaces the "z" and extends the size to 2 + 4 = 6.
  EXPECT_TRUE(buf.Append("abcd", 4));
  EXPECT_EQ(buf.Size(), 6u);
  EXPECT_EQ(std::memcmp(buf.Data(), "xyabcd", 6), 0);
}

TEST(OLEValues, TextForms) {
  struct Case {
    uint16_t vt;
    uint64_t bits;
    const char* text;
  };
  float f = 1.5f;
  uint32_t fbits;
  // The float's bit pattern is copied so that it can go through the same 64-bit field as the other
  // values.
  std::memcpy(&fbits, &f, 4);
  // Each entry sets the raw bits and the type that decides how they are read: 0xFFFF as VT_I2 is
  // -1. The file time counts 100 ns steps from 1601, and its text is in UTC.
  const Case cases[] = {
      {VT_I2, 0xFFFF, "-1"},
      {VT_I4, 0xFFFFFFFE, "-2"},
      {VT_UI2, 65535, "65535"},
      {VT_UI4, 4000000000u, "4000000000"},
      {VT_R4, fbits, "1.500000"},
      {VT_BOOL, 1, "TRUE"},
      {VT_BOOL, 0, "FALSE"},
      {VT_UI1, 'k', "k"},
      {VT_CY, (uint64_t{2} << 32) | 7, "$7.2"},
      {VT_UI8, (uint64_t{1} << 32) | 5, "15"},
      {VT_FILETIME, 130604389193744384ull, "11/14/2014 11:41:59"},
      {VT_EMPTY, 0, "Unknown type!"},
  };
  for (const Case& c : cases) {
    OLEValue v;
    v.vt = c.vt;
    // Writing the widest member fills the whole value; on a little-endian machine the narrower
    // members then see its low bytes.
    v.uhVal = c.bits;
    char* text = nullptr;
    ASSERT_TRUE(OLEDumpValue(v, &text));
    EXPECT_STREQ(text, c.text) << c.vt;
    OLEFree(text);
  }
  OLEValue blob;
  blob.vt = VT_BLOB;
  // The data pointer is null on purpose: the dump prints the length and needs none of the bytes.
  OLEBlob b{12, nullptr};
  blob.blob = &b;
  char* text = nullptr;
  ASSERT_TRUE(OLEDumpValue(blob, &text));
  EXPECT_STREQ(text, "[12 byte BLOB]");
  OLEFree(text);
}

// ---- property sets ----

TEST_F(OLEWrappers, EmptyPropertySetIsSeventyTwoBytes) {
  OLEPropertySet* set = nullptr;
  ASSERT_TRUE(root->CreatePropertySet(kFormat, "\x05Test", &set));
  ASSERT_TRUE(set->Commit());
  delete set;
  auto b = Bytes("\x05Test");
  // 48 bytes come before the section (28 of header, 16 of format id, 4 of section offset), and the
  // section takes 24. Even an empty set holds one property, the code page.
  ASSERT_EQ(b.size(), 72u);
  const uint8_t head[] = {0xFE, 0xFF, 0, 0, 2, 0, 0, 0};
  EXPECT_EQ(std::memcmp(b.data(), head, 8), 0);
  GUID g;
  std::memcpy(&g.Data1, &b[8], 4);
  EXPECT_EQ(g.Data1, kFormat.Data1);
  EXPECT_EQ(std::memcmp(&b[8], &b[28], 16), 0);  // class id = format id
  // The first four bytes are the section count at byte 24. The rest starts at byte 44, behind the
  // format id: section offset 48, section size 24, one property, id 1 at offset 16, type 2 (VT_I2)
  // and the value 0x04B0 = 1200.
  const uint8_t tail[] = {1, 0, 0, 0, 48, 0, 0, 0, 24, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 16, 0, 0, 0,
                          2, 0, 0, 0, 0xB0, 0x04, 0, 0};
  EXPECT_EQ(std::memcmp(&b[24], tail, 4), 0);
  EXPECT_EQ(std::memcmp(&b[44], tail + 4, sizeof(tail) - 4), 0);
}

TEST_F(OLEWrappers, PropertiesAreReplacedDeletedAndReadBack) {
  OLEPropertySet* set = nullptr;
  ASSERT_TRUE(root->CreatePropertySet(kFormat, "\x05P", &set));
  OLEProperty* p = nullptr;
  // Properties belong to the set: p is only borrowed, and deleting the set ends it.
  ASSERT_TRUE(set->NewProperty(2, VT_I4, &p));
  p->SetInt32(-5);
  ASSERT_TRUE(set->NewProperty(3, VT_LPWSTR, &p));
  // The result is the text's size in bytes without the terminator: 4 characters of 2 bytes.
  EXPECT_EQ(p->SetWideText(u"wide"), 8u);
  EXPECT_EQ(p->SetText("narrow"), 0u);  // not a byte-text property
  ASSERT_TRUE(set->NewProperty(4, VT_R8, &p));
  p->SetDouble(2.25);
  ASSERT_TRUE(set->NewProperty(2, VT_UI4, &p));  // replaces id 2 and moves it to the end
  p->SetUInt32(99);
  ASSERT_TRUE(set->NewProperty(5, VT_BLOB, &p));
  OLEBlob blob{5, reinterpret_cast<uint8_t*>(const_cast<char*>("12345"))};
  // The result includes the 4-byte length: 4 + 5 = 9.
  EXPECT_EQ(p->SetBlob(&blob), 9u);
  ASSERT_TRUE(set->NewProperty(6, VT_CLSID, &p));
  p->SetCLSID(&kImageClass);
  ASSERT_TRUE(set->DeleteProperty(4));
  EXPECT_FALSE(set->DeleteProperty(4));
  OLEPropertySection* sec = nullptr;
  // Sections are found by format id, and this set has none for kImageClass.
  EXPECT_FALSE(set->GetSection(kImageClass, &sec));
  ASSERT_TRUE(set->GetSection(kFormat, &sec));
  // Ids 2, 3, 5 and 6 plus the code page under id 1; id 4 was deleted and the second id 2 replaced
  // the first.
  ASSERT_EQ(sec->GetCount(), 5u);
  OLEProperty* q;
  for (uint32_t id : {1u, 3u, 2u, 5u, 6u}) ASSERT_TRUE(set->GetProperty(id, &q)) << id;
  ASSERT_TRUE(set->Commit());
  delete set;
  // The stored section lists the ids in that order: the replaced one moved to the end of those
  // present before it.
  auto b = Bytes("\x05P");
  ASSERT_GE(b.size(), 48u + 8 + 5 * 8);
  uint32_t count;
  // The section starts at byte 48 with its size, so the count is at 52 and the table of 8-byte
  // entries, id and then offset, begins at 56.
  std::memcpy(&count, &b[52], 4);
  ASSERT_EQ(count, 5u);
  std::vector<uint32_t> order(5);
  for (size_t i = 0; i < 5; ++i) std::memcpy(&order[i], &b[56 + 8 * i], 4);
  // Before id 5 was added the order was 1, 3, 4, 2, since replacing id 2 moved it behind 4. Then 5
  // and 6 were appended and 4 was removed.
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 3, 2, 5, 6}));

  ASSERT_TRUE(root->OpenPropertySet(kFormat, "\x05P", &set, kRW));
  ASSERT_TRUE(set->GetSection(kFormat, &sec));
  ASSERT_EQ(sec->GetCount(), 5u);
  ASSERT_TRUE(set->GetProperty(2, &p));
  EXPECT_EQ(p->GetType(), VT_UI4);
  EXPECT_EQ(p->GetUInt32(), 99u);
  ASSERT_TRUE(set->GetProperty(3, &p));
  EXPECT_EQ(std::u16string(p->GetWideText()), u"wide");
  ASSERT_TRUE(set->GetProperty(5, &p));
  ASSERT_EQ(p->GetBlob()->cbSize, 5u);
  EXPECT_EQ(std::memcmp(p->GetBlob()->pBlobData, "12345", 5), 0);
  ASSERT_TRUE(set->GetProperty(6, &p));
  EXPECT_TRUE(*p->GetCLSID() == kImageClass);
  EXPECT_FALSE(set->GetProperty(4, &p));
  delete set;
}

// Opening a property set reads its stream from the file in a few reads, not one for each field,
// and the set can still be changed and written back after it.
TEST_F(OLEWrappers, APropertySetIsReadInAFewFileReads) {
  // Ids 2 to 301: even ones hold the number id * 3, odd ones a text. One read per field would take
  // hundreds of reads, far above the limit of 20 below.
  constexpr uint32_t kCount = 300;
  OLEPropertySet* set = nullptr;
  ASSERT_TRUE(root->CreatePropertySet(kFormat, "\x05Many", &set));
  OLEProperty* p = nullptr;
  for (uint32_t id = 2; id < 2 + kCount; ++id) {
    ASSERT_TRUE(set->NewProperty(id, id % 2 ? VT_LPSTR : VT_I4, &p));
    if (id % 2)
      p->SetText(("text " + std::to_string(id)).c_str());
    else
      p->SetInt32(int32_t(id) * 3);
  }
  ASSERT_TRUE(set->Commit());
  delete set;
  // The file is closed so that each pass reopens it from disk and its reads can be counted.
  delete file;
  file = nullptr;
  for (int pass = 0; pass < 2; ++pass) {
    OLEFile again(dir.File("w.fpx").c_str(), nullptr);
    OLEStorage* top = nullptr;
    ASSERT_TRUE(again.OpenStorage(GUID_NULL, &top, kRW));
    // The counter is taken after OpenStorage, so that only the reads made for the property set are
    // measured.
    const int64_t before = ReadCallsSoFar();
    ASSERT_TRUE(top->OpenPropertySet(kFormat, "\x05Many", &set, kRW));
    EXPECT_LT(ReadCallsSoFar() - before, 20) << pass;
    OLEPropertySection* sec = nullptr;
    ASSERT_TRUE(set->GetSection(kFormat, &sec));
    ASSERT_EQ(sec->GetCount(), kCount + 1 + pass) << pass;  // with the code page, id 1
    // Id 300 is even and holds 300 * 3 = 900; id 301 below is odd and holds "text 301".
    ASSERT_TRUE(set->GetProperty(2 + kCount - 2, &p));
    EXPECT_EQ(p->GetInt32(), int32_t(kCount) * 3);
    ASSERT_TRUE(set->GetProperty(2 + kCount - 1, &p));
    EXPECT_STREQ(p->GetText(), ("text " + std::to_string(1 + kCount)).c_str());
    if (pass == 0) {
      ASSERT_TRUE(set->NewProperty(1000, VT_I4, &p));
      p->SetInt32(-7);
      ASSERT_TRUE(set->Commit());
      // The set's commit only reaches its stream in the storage; the storage is committed too, and
      // the second pass then finds id 1000 in the file.
      ASSERT_TRUE(top->Commit());
    } else {
      ASSERT_TRUE(set->GetProperty(1000, &p));
      EXPECT_EQ(p->GetInt32(), -7);
    }
    // The set has to go before again, which closes the file at the end of each pass.
    delete set;
  }
}

TEST_F(OLEWrappers, CompoundRecordsRoundTrip) {
  OLEPropertySet* set = nullptr;
  ASSERT_TRUE(root->CreatePropertySet(kFormat, "\x05R", &set));
  OLEProperty* p = nullptr;
  ASSERT_TRUE(set->NewProperty(10, VT_VECTOR | VT_VARIANT, &p));
  FPXSizeBlock size{2.5f, 3.5f, 7};
  // The record setters return 1 when the record was stored and 0 when it was refused.
  EXPECT_EQ(p->SetSizeBlock(&size), 1u);
  ASSERT_TRUE(set->NewProperty(11, VT_VECTOR | VT_VARIANT, &p));
  FPXDescriptionBlock desc{};
  desc.first = 3;
  desc.second = 4;
  desc.flag1 = 1;
  std::memset(desc.text, 'q', sizeof(desc.text));  // 100 bytes, no terminator
  EXPECT_EQ(p->SetDescription(&desc), 1u);
  ASSERT_TRUE(set->NewProperty(12, VT_VECTOR | VT_VARIANT, &p));
  // Three characters without a terminator; the array's length says where they end.
  uint16_t head[] = {u'C', u'o', u'l'};
  FPXWideArray heading{3, head};
  FPXWideStrArray headings{1, &heading};
  float values[] = {1.5f, -2.0f};
  FPXTableRecord32 rec{5, 6, headings, FPXRealArray{2, values}};
  FPXTableBlock32 table{1, &rec};
  EXPECT_EQ(p->SetTable32(&table), 1u);
  ASSERT_TRUE(set->NewProperty(13, VT_VECTOR | VT_I4, &p));
  uint32_t longs[] = {1, 2, 3};
  FPXLongArray la{3, longs};
  EXPECT_EQ(p->SetLongArray(&la), 1u);
  EXPECT_EQ(p->SetRealArray(nullptr), 0u);
  FPXRealArray ra{2, values};
  EXPECT_EQ(p->SetRealArray(&ra), 0u);  // wrong stored form for this property
  ASSERT_TRUE(set->NewProperty(14, VT_LPSTR, &p));
  FPXStr counted{3, reinterpret_cast<uint8_t*>(const_cast<char*>("abcdef"))};
  // Only the counted 3 of the 6 characters are stored.
  EXPECT_EQ(p->SetStr(&counted), 3u);
  ASSERT_TRUE(set->Commit());
  delete set;

  ASSERT_TRUE(root->OpenPropertySet(kFormat, "\x05R", &set, kRW));
  ASSERT_TRUE(set->GetProperty(10, &p));
  FPXSizeBlock sb;
  ASSERT_TRUE(p->GetSizeBlock(&sb));
  EXPECT_EQ(sb.width, 2.5f);
  EXPECT_EQ(sb.height, 3.5f);
  EXPECT_EQ(sb.unit, 7u);
  ASSERT_TRUE(set->GetProperty(11, &p));
  FPXDescriptionBlock db;
  ASSERT_TRUE(p->GetDescription(&db));
  EXPECT_EQ(db.first, 3);
  EXPECT_EQ(db.flag1, 1);
  EXPECT_EQ(db.flag2, 0);
  // The field holds 100 bytes, so reading it back gives up the last character for a terminator.
  EXPECT_EQ(std::strlen(db.text), 99u);
  ASSERT_TRUE(set->GetProperty(12, &p));
  const OLEVector* v = p->GetVector();
  ASSERT_TRUE(v);
  // One table row becomes four variants: the two numbers, the headings as a vector of wide texts
  // (0x101F) and the values.
  ASSERT_EQ(v->cElems, 4u);
  EXPECT_EQ(static_cast<OLEValue*>(v->pElems)[2].vt, 0x101F);
  FPXTableBlock32 tb;
  ASSERT_TRUE(p->GetTable32(&tb));
  ASSERT_EQ(tb.length, 1u);
  EXPECT_EQ(tb.ptr[0].first, 5u);
  ASSERT_EQ(tb.ptr[0].headings.length, 1u);
  EXPECT_EQ(tb.ptr[0].headings.ptr[0].length, 4u);  // with its terminator
  EXPECT_EQ(tb.ptr[0].values.ptr[1], -2.0f);
  // Tables, arrays and counted texts are allocated by their getters and must be freed with
  // FPXFreeRecord. The size and description blocks hold their values inline and need no such call.
  FPXFreeRecord(&tb);
  ASSERT_TRUE(set->GetProperty(13, &p));
  FPXLongArray lb;
  ASSERT_TRUE(p->GetLongArray(&lb));
  ASSERT_EQ(lb.length, 3u);
  EXPECT_EQ(lb.ptr[2], 3u);
  FPXFreeRecord(&lb);
  ASSERT_TRUE(set->GetProperty(14, &p));
  FPXStr str;
  ASSERT_TRUE(p->GetStr(&str));
  // The length read back includes the terminator that storing added: 3 + 1.
  EXPECT_EQ(str.length, 4u);
  EXPECT_STREQ(reinterpret_cast<char*>(str.ptr), "abc");
  FPXFreeRecord(&str);
  char* dump = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&dump, &len);
  set->DumpHeader(out);
  std::fclose(out);
  EXPECT_NE(std::string(dump, len).find("Byte-order Indicator:\t\tFFFE\n"), std::string::npos);
  // This is the code page, which was never set by the test: id 1 with the value 1200.
  EXPECT_NE(std::string(dump, len).find("  1.\t00000001\tVT_I2               \t1200\n"), std::string::npos)
      << dump;
  free(dump);
  delete set;
}

TEST_F(OLEWrappers, IndependentReaderReadsOurPropertySets) {
  OLEPropertySet* set = nullptr;
  ASSERT_TRUE(root->CreatePropertySet(kFormat, "\x05Info", &set));
  OLEProperty* p = nullptr;
  ASSERT_TRUE(set->NewProperty(2, VT_I4, &p));
  p->SetInt32(-7);
  ASSERT_TRUE(set->NewProperty(3, VT_LPWSTR, &p));
  p->SetWideText(u"Photo");
  ASSERT_TRUE(set->NewProperty(4, VT_UI4, &p));
  p->SetUInt32(4000000000u);
  ASSERT_TRUE(set->NewProperty(5, VT_BLOB, &p));
  OLEBlob blob{3, reinterpret_cast<uint8_t*>(const_cast<char*>("\x01\x02\x03"))};
  p->SetBlob(&blob);
  ASSERT_TRUE(set->NewProperty(6, VT_FILETIME, &p));
  // The reader prints this as 13060438919, the number of 100 ns steps divided by 10,000,000 with
  // the fraction dropped.
  p->SetFileTime(0x01D0000000000000ull);
  ASSERT_TRUE(set->NewProperty(7, VT_BOOL, &p));
  p->SetInt16(1);
  ASSERT_TRUE(set->NewProperty(8, VT_UI2, &p));
  p->SetUInt16(65000);
  ASSERT_TRUE(set->Commit());
  delete set;
  // The file is closed before another process reads it, and file is cleared for TearDown.
  delete file;
  file = nullptr;
  int status = 0;
  std::string out = RunPython("platform_ole/olecheck.py", dir.File("w.fpx") + " props", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("root 56616700-C154-11CE-8553-00AA00A1F95B"), std::string::npos) << out;
  // That reader shows VT_I4 as unsigned, keeps the terminator of wide texts and gives file times
  // in whole seconds.
  for (const char* line :
       {"prop \x05Info 1 1200\n", "prop \x05Info 2 4294967289\n", "prop \x05Info 3 'Photo\\x00'\n",
        "prop \x05Info 4 4000000000\n", "prop \x05Info 5 bytes:010203\n",
        "prop \x05Info 6 13060438919\n", "prop \x05Info 7 True\n", "prop \x05Info 8 65000\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST_F(OLEWrappers, AFailedPropertySetWriteIsReported) {
  OLEPropertySet* set = nullptr;
  // The literal is split because B is a hexadecimal digit: written in one piece, the escape would
  // run on and give the single character 0x5B.
  ASSERT_TRUE(root->CreatePropertySet(kFormat, "\x05" "Big", &set));
  OLEProperty* p = nullptr;
  ASSERT_TRUE(set->NewProperty(2, VT_BLOB, &p));
  std::vector<uint8_t> data(300000, 7);
  OLEBlob blob{static_cast<uint32_t>(data.size()), data.data()};
  p->SetBlob(&blob);
  // Committing first brings the file to a settled size, from which the limit below is worked out.
  root->Commit();
  auto size = std::filesystem::file_size(dir.File("w.fpx"));
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  // Going over the file size limit raises SIGXFSZ, which would end the process by default. Once it
  // is ignored, the write fails with an error instead.
  auto handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit lim = old;
  // Only the soft limit is lowered, so it can be raised again afterwards. 8192 bytes more are far
  // too few for the 300000 of the blob.
  lim.rlim_cur = size + 8192;
  setrlimit(RLIMIT_FSIZE, &lim);
  // The result is kept and checked only after the limit and the signal handler are restored, so
  // that nothing else runs under them.
  bool ok = set->Commit();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, handler);
  EXPECT_FALSE(ok);
  EXPECT_EQ(set->lastError, 18);  // medium full
  delete set;
}

TEST_F(OLEWrappers, LyingPropertySetsGiveNoCrashAndNoHugeAllocation) {
  // header, format id, section offset 48, then a section whose counts and sizes lie.
  auto make = [&](std::vector<uint8_t> section) {
    // A valid start, little-endian throughout: byte order mark, system version 2, one section, a
    // format id of zeros and the section offset 48. What is wrong therefore lies in the section
    // alone.
    std::vector<uint8_t> b(48, 0);
    b[0] = 0xFE;
    b[1] = 0xFF;
    b[4] = 2;
    b[24] = 1;
    b[44] = 48;
    b.insert(b.end(), section.begin(), section.end());
    return b;
  };
  auto u32 = [](uint32_t v) {
    return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  };
  auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // Each section claims 100 bytes but has fewer. Offset 16 points just behind the size, the count
  // and one 8-byte entry, where the value's type stands. The lengths are chosen to strain the
  // arithmetic as well: 0x40000000 elements of 4 bytes make 2^32, which is 0 in 32 bits, and
  // 0xFFFFFFFF rounded up to a multiple of 4 wraps to 0 too.
  const std::vector<std::vector<uint8_t>> cases = {
      cat({u32(100), u32(0x7FFFFFFF)}),                                               // count
      cat({u32(100), u32(1), u32(2), u32(0x7FFFFF00)}),                               // offset past end
      cat({u32(100), u32(1), u32(2), u32(16), u32(VT_BLOB), u32(0xFFFFFFF0)}),       // blob size
      cat({u32(100), u32(1), u32(2), u32(16), u32(VT_VECTOR | VT_I4), u32(0x40000000)}),
      cat({u32(100), u32(1), u32(2), u32(16), u32(VT_VECTOR | VT_LPSTR), u32(3), u32(0xFFFFFFFF)}),
      cat({u32(100), u32(1), u32(2), u32(16), u32(VT_VECTOR | VT_VARIANT), u32(2),
           u32(VT_VECTOR | VT_VARIANT), u32(2), u32(VT_VECTOR | VT_VARIANT), u32(1)}),
      cat({u32(100), u32(1), u32(2), u32(16), u32(VT_CF), u32(0x10000000)}),
      cat({u32(100), u32(1), u32(2), u32(16), u32(VT_LPWSTR), u32(0x7FFFFFFF), u32(0x00410041)}),
  };
  int i = 0;
  for (const auto& c : cases) {
    auto bytes = make(c);
    OLEStream* s = nullptr;
    std::string name = "\x05L" + std::to_string(i++);
    ASSERT_TRUE(root->CreateStream(name.c_str(), &s));
    s->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    delete s;
    OLEPropertySet* set = nullptr;
    // Opening has to succeed even with a damaged section; this form of the call takes no format
    // id.
    ASSERT_TRUE(root->OpenPropertySet(name.c_str(), &set, kRW));
    OLEProperty* p = nullptr;
    // Whether the property survives is left open. What counts is that looking it up, dumping it
    // and deleting the set all end normally.
    if (set->GetProperty(2, &p)) {
      char* text = nullptr;
      if (OLEDumpValue(p->value, &text)) OLEFree(text);
    }
    delete set;
  }
}

// ---- files and links ----

TEST_F(OLEWrappers, FileOpensOnceAndReportsItsClass) {
  // The fixture holds the file open for writing, so it is closed before the opens below.
  delete file;
  file = nullptr;
  OLEFile a(dir.File("w.fpx").c_str(), nullptr);
  OLEStorage* s1 = nullptr;
  OLEStorage* s2 = nullptr;
  ASSERT_TRUE(a.OpenStorage(GUID_NULL, &s1, STGM_READ | STGM_SHARE_EXCLUSIVE));
  ASSERT_TRUE(a.OpenStorage(GUID_NULL, &s2, STGM_READ | STGM_SHARE_EXCLUSIVE));
  // A second open of the same OLEFile returns the wrapper it already has. It belongs to the file,
  // and the test deletes neither pointer.
  EXPECT_EQ(s1, s2);
  // Read-only opens share the file.
  OLEFile b(dir.File("w.fpx").c_str(), nullptr);
  GUID cls{};
  ASSERT_TRUE(b.GetCLSID(&cls, STGM_READ | STGM_SHARE_EXCLUSIVE));
  EXPECT_TRUE(cls == kImageClass);
  OLEFile c(dir.File("w.fpx").c_str(), nullptr);
  OLEStorage* s3 = nullptr;
  EXPECT_FALSE(c.OpenStorage(GUID_NULL, &s3, kRW));
  EXPECT_EQ(c.lastError, 14);  // share violation
  OLEFile missing(dir.File("none.fpx").c_str(), "Sub");
  EXPECT_FALSE(missing.OpenStorage(GUID_NULL, &s3, kRW));
  EXPECT_EQ(missing.lastError, 2);
}

// Makes a link storage with the given texts (id, text) and moniker blob.
void MakeLink(OLEStorage* in, const char* name, const std::vector<std::pair<uint32_t, std::u16string>>& texts,
              const std::vector<uint8_t>& moniker = {}) {
  OLEStorage* link = nullptr;
  // The class id is what marks the storage as a link, so that a later OpenStorage follows it
  // instead of returning the storage itself.
  ASSERT_TRUE(in->CreateStorage(kOLELinkClass, name, &link));
  OLEPropertySet* set = nullptr;
  ASSERT_TRUE(link->CreatePropertySet(kOLELinkFormat, kOLELinkSetName, &set));
  OLEProperty* p = nullptr;
  for (auto& [id, text] : texts) {
    ASSERT_TRUE(set->NewProperty(id, VT_LPWSTR, &p));
    p->SetWideText(text.c_str());
  }
  // Without moniker bytes the property is left out altogether, not stored as an empty blob.
  if (!moniker.empty()) {
    ASSERT_TRUE(set->NewProperty(kLinkMoniker, VT_BLOB, &p));
    OLEBlob blob{static_cast<uint32_t>(moniker.size()), const_cast<uint8_t*>(moniker.data())};
    p->SetBlob(&blob);
  }
  ASSERT_TRUE(set->Commit());
  delete set;
  delete link;
}

// Builds the serialised form of a moniker: class id, a 16-bit count, the path's length and bytes,
// then a fixed tail. Numbers are little-endian. The class id and the count are parameters so that
// the tests can make monikers which must be refused.
std::vector<uint8_t> FileMoniker(const GUID& cls, const std::string& path, uint16_t anti = 0) {
  std::vector<uint8_t> b;
  auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); };
  auto put16 = [&](uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
  put32(cls.Data1);
  put16(cls.Data2);
  put16(cls.Data3);
  b.insert(b.end(), cls.Data4, cls.Data4 + 8);
  put16(anti);
  // The length counts the terminator: "b.fpx" gives 6.
  put32(static_cast<uint32_t>(path.size() + 1));
  b.insert(b.end(), path.begin(), path.end());
  b.push_back(0);
  put16(0xFFFF);
  put16(0xDEAD);
  b.insert(b.end(), 20, 0);
  put32(0);
  return b;
}

// Leaves a text in a storage, so that a test can tell which storage a link really led to.
void PutMarker(OLEStorage* s, const char* text) {
  OLEStream* m = nullptr;
  ASSERT_TRUE(s->CreateStream("Marker", &m));
  m->Write(text, static_cast<uint32_t>(std::strlen(text)));
  delete m;
}

// Reads back what PutMarker wrote, or "" when there is none. It opens the stream only for reading,
// so it also works in a file opened that way.
std::string Marker(OLEStorage* s) {
  OLEStream* m = nullptr;
  if (!s->OpenStream("Marker", &m, STGM_READ | STGM_SHARE_EXCLUSIVE)) return "";
  char buf[64] = {};
  // At most 63 of the 64 zeroed bytes are filled, which leaves a terminator.
  m->Read(buf, 63);
  delete m;
  return buf;
}

// Whether this process holds the file open for writing: 1, 0 (for reading only), -1 (not open).
int OpenedForWriting(const std::string& path) {
  int result = -1;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    // Some descriptors cannot be resolved or do not name this file; with the error code they are
    // passed over instead of throwing.
    std::error_code ec;
    auto target = std::filesystem::read_symlink(e.path(), ec);
    if (ec || target != path) continue;
    std::ifstream info("/proc/self/fdinfo/" + e.path().filename().string());
    std::string key, value;
    // The flags are printed in octal, hence base 8. If several descriptors are open on the file,
    // max lets one opened for writing decide.
    while (info >> key >> value)
      if (key == "flags:") result = std::max(result, (std::stoi(value, nullptr, 8) & O_ACCMODE) != O_RDONLY ? 1 : 0);
  }
  return result;
}

TEST_F(OLEWrappers, LinksFollowStoragePathsAndFileNames) {
  // Inside the file: Group/Images/One holds the data; Group/Link points at it with ../Images/One.
  OLEStorage* group = nullptr;
  ASSERT_TRUE(root->CreateStorage("Group", &group));
  OLEStorage* images = nullptr;
  OLEStorage* one = nullptr;
  ASSERT_TRUE(group->CreateStorage("Images", &images));
  ASSERT_TRUE(images->CreateStorage("One", &one));
  PutMarker(one, "inner");
  delete one;
  delete images;
  // The path starts at the link itself: ".." leaves Group/Link for Group, and Images/One is found
  // from there.
  MakeLink(group, "Link", {{kLinkStoragePath, u"../Images/One"}});
  MakeLink(group, "Dead", {{kLinkFullPath, u"nowhere.fpx"}});
  MakeLink(group, "Self", {{kLinkStoragePath, u"/Group/Self"}});
  OLEStorage* linked = nullptr;
  ASSERT_TRUE(group->OpenStorage("Link", &linked, kRW));
  EXPECT_EQ(Marker(linked), "inner");
  // A storage reached through a link keeps that link; the caller gets the target's contents under
  // the link's name.
  EXPECT_NE(linked->GetLink(), nullptr);
  delete linked;
  EXPECT_FALSE(group->OpenStorage("Dead", &linked, kRW));
  // 54 is the toolkit number a link that cannot be resolved leaves behind, whether its file is
  // missing or it points at itself.
  EXPECT_EQ(group->lastError, 54);
  EXPECT_FALSE(group->OpenStorage("Self", &linked, kRW));  // a link to itself ends
  EXPECT_EQ(group->lastError, 54);

  // Another file, named relative to the linking file's folder (not the working folder): only a
  // file beside it or in a folder below it is followed.
  std::filesystem::create_directories(dir.File("docs/pics"));
  // Writes a file with a marker either in its root or in a storage "Data". The file is closed when
  // the lambda returns, so links can open it afterwards.
  auto makeTarget = [&](const std::string& path, const char* marker, bool inData) {
    OLEFile target(dir.File(path).c_str(), nullptr);
    OLEStorage* troot = nullptr;
    ASSERT_TRUE(target.CreateStorage(kImageClass, &troot));
    if (inData) {
      OLEStorage* data = nullptr;
      ASSERT_TRUE(troot->CreateStorage("Data", &data));
      PutMarker(data, marker);
      delete data;
    } else {
      PutMarker(troot, marker);
    }
  };
  makeTarget("docs/pics/a.fpx", "other file", true);
  makeTarget("docs/b.fpx", "by moniker", false);
  makeTarget("outside.fpx", "outside", true);  // above the linking file: never followed
  // Normalising only changes the separators; ".." parts stay in the text, so the check for them
  // has to come separately.
  EXPECT_EQ(OLENormaliseLinkPath("../pics/a.fpx"), "..\\pics\\a.fpx");
  EXPECT_EQ(OLENormaliseLinkPath("../../x/y"), "..\\..\\x\\y");
  MakeLink(group, "Full", {{kLinkFullPath, u"pics/a.fpx"}, {kLinkStoragePath, u"Data"}});
  // The file name and its folder are stored in two properties here and have to be joined to
  // pics/a.fpx.
  MakeLink(group, "Name", {{kLinkFileName, u"a.fpx"}, {kLinkFolder1, u"pics/"}, {kLinkStoragePath, u"Data"}});
  const std::u16string outside(U16(dir.File("outside.fpx")));
  MakeLink(group, "Absolute", {{kLinkFullPath, outside.c_str()}, {kLinkStoragePath, u"Data"}});
  MakeLink(group, "Up", {{kLinkFullPath, u"../outside.fpx"}, {kLinkStoragePath, u"Data"}});
  // This path begins in a folder below but climbs out again: from docs it ends at outside.fpx, one
  // level above.
  MakeLink(group, "UpInside", {{kLinkFullPath, u"pics/../../outside.fpx"}, {kLinkStoragePath, u"Data"}});
  MakeLink(group, "UpFolder", {{kLinkFileName, u"outside.fpx"}, {kLinkFolder1, u"..\\"}, {kLinkStoragePath, u"Data"}});
  const GUID fileMoniker = {0x00000303, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  const GUID urlMoniker = {0x79EAC9E0, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
  // Images exists only in the linking file, yet the marker expected below is the one in the root
  // of b.fpx, so the moniker decides where this link leads.
  MakeLink(group, "Moniker", {{kLinkStoragePath, u"Images"}}, FileMoniker(fileMoniker, "b.fpx"));
  MakeLink(group, "Foreign", {}, FileMoniker(urlMoniker, "b.fpx"));
  // The path is a plain name, but the count of 1 before it is enough for the link to be refused.
  MakeLink(group, "Climbing", {}, FileMoniker(fileMoniker, "b.fpx", 1));
  // From docs this path leads back to docs/b.fpx, a file that may be followed. It is refused all
  // the same, because a moniker must hold a file name without folders.
  MakeLink(group, "Folders", {}, FileMoniker(fileMoniker, "../docs/b.fpx"));
  delete group;
  delete file;
  file = nullptr;
  // Moving the closed file into docs after the links were made shows that names are resolved from
  // where the linking file is now.
  std::filesystem::rename(dir.File("w.fpx"), dir.File("docs/w.fpx"));

  OLEFile linking(dir.File("docs/w.fpx").c_str(), "Group");
  OLEStorage* g = nullptr;
  ASSERT_TRUE(linking.OpenStorage(GUID_NULL, &g, kRW));
  for (const char* name : {"Full", "Name"}) {
    OLEStorage* l = nullptr;
    ASSERT_TRUE(g->OpenStorage(name, &l, kRW)) << name << " " << g->lastError;
    EXPECT_EQ(Marker(l), "other file") << name;
    // Checked before the linked storage is deleted, while its file is still open.
    EXPECT_EQ(OpenedForWriting(dir.File("docs/pics/a.fpx")), 1) << name;  // the caller's mode
    delete l;
  }
  OLEStorage* l = nullptr;
  ASSERT_TRUE(g->OpenStorage("Moniker", &l, kRW));
  EXPECT_EQ(Marker(l), "by moniker");
  delete l;
  // Monikers that are not a plain file name, absolute paths and "..", are never followed.
  for (const char* name : {"Foreign", "Climbing", "Folders", "Absolute", "Up", "UpInside", "UpFolder"}) {
    EXPECT_FALSE(g->OpenStorage(name, &l, kRW)) << name;
    EXPECT_EQ(g->lastError, 54) << name;
    // -1 means that no descriptor for the outside file is left when the failed call returns.
    EXPECT_EQ(OpenedForWriting(dir.File("outside.fpx")), -1) << name;
  }
  // The exclusive hold on docs/w.fpx has to end here, or the read-only open below would be
  // refused.
  linking.Release();

  // A file opened for reading resolves its links too, and opens their files only for reading.
  const auto before = std::filesystem::last_write_time(dir.File("docs/pics/a.fpx"));
  OLEFile reading(dir.File("docs/w.fpx").c_str(), "Group");
  ASSERT_TRUE(reading.OpenStorage(GUID_NULL, &g, STGM_READ | STGM_SHARE_EXCLUSIVE));
  ASSERT_TRUE(g->OpenStorage("Full", &l, STGM_READ | STGM_SHARE_EXCLUSIVE)) << g->lastError;
  EXPECT_EQ(Marker(l), "other file");
  // 0 means open for reading only: the mode given to OpenStorage carries over to the file behind
  // the link.
  EXPECT_EQ(OpenedForWriting(dir.File("docs/pics/a.fpx")), 0);
  delete l;
  ASSERT_TRUE(g->OpenStorage("Link", &l, STGM_READ | STGM_SHARE_EXCLUSIVE)) << g->lastError;
  EXPECT_EQ(Marker(l), "inner");
  delete l;
  // Release comes before the time check, so that anything written on closing would show up in the
  // target's modification time.
  reading.Release();
  EXPECT_EQ(std::filesystem::last_write_time(dir.File("docs/pics/a.fpx")), before);
}

}  // namespace
