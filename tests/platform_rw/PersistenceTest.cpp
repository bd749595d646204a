/*
 * Checks that object graphs written to an RWFile come back with the same shape, and that damaged
 * input gives a null pointer and a set error flag. Labelled is a small collectable registered
 * under its own class id, so the reader can create it from the id found in the file. TempFile
 * supplies a private path and raw access to its bytes, and ReadBack reads one object from it. The
 * tests write inside an inner scope so that the file is closed before it is read again. The
 * collections do not own their items, so the tests delete what they read back by hand.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "rw/RWBTreeDictionary.h"
#include "rw/RWCString.h"
#include "rw/RWCollectableInt.h"
#include "rw/RWFile.h"
#include "rw/RWHashDictionary.h"
#include "rw/RWOrdered.h"
#include "rw/RWSlistCollectables.h"

namespace {

// A program-style class with a string field, registered through the macros.
class Labelled : public RWCollectable {
  RWDECLARE_COLLECTABLE(Labelled)
 public:
  // This count runs across the whole program, so a test that relies on it has to reset it first.
  static int deleted;
  Labelled() = default;
  explicit Labelled(const char* s) : label(s) {}
  ~Labelled() override { ++deleted; }
  // saveGuts and restoreGuts must handle the same fields in the same order, because the stored
  // bytes carry no field names.
  void saveGuts(RWFile& f) const override { f << label; }
  void restoreGuts(RWFile& f) override { f >> label; }
  RWCString label;
};
int Labelled::deleted = 0;
RWDEFINE_COLLECTABLE(Labelled, 1799)

class TempFile {
 public:
  TempFile() {
    // mkstemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/rwfileXXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path_ = name;
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const char* path() const { return path_.c_str(); }
  std::vector<unsigned char> Bytes() const {
    std::vector<unsigned char> v;
    if (FILE* f = std::fopen(path(), "rb")) {
      // An int keeps EOF distinct from the byte 0xFF.
      int c;
      while ((c = std::fgetc(f)) != EOF) v.push_back(static_cast<unsigned char>(c));
      std::fclose(f);
    }
    return v;
  }
  void SetBytes(const std::vector<unsigned char>& v) const {
    // Opening with "wb" empties the file first, so a shorter sequence leaves no tail of the
    // previous one.
    FILE* f = std::fopen(path(), "wb");
    if (!v.empty()) std::fwrite(v.data(), 1, v.size(), f);
    std::fclose(f);
  }

 private:
  std::string path_;
};

// Reads one object and hands it to the caller, who has to delete it. The error flag is copied out
// here because the file object is gone once the function returns.
RWCollectable* ReadBack(const TempFile& t, bool* failed = nullptr) {
  RWFile f(t.path(), "rb");
  RWCollectable* p = nullptr;
  f >> p;
  if (failed) *failed = f.Error();
  return p;
}

TEST(RWFile, WritesLittleEndianFixedWidths) {
  TempFile t;
  {
    RWFile f(t.path(), "wb");
    f.Write(static_cast<std::int16_t>(-2));
    f.Write(static_cast<std::uint32_t>(0x01020304));
    f.Write(1.5);
  }
  std::vector<unsigned char> b = t.Bytes();
  // Two, four and eight bytes follow each other without padding, which makes 14.
  ASSERT_EQ(b.size(), 14u);
  // -2 in 16 bits is 0xFFFE, so the low byte 0xFE comes first.
  EXPECT_EQ(b[0], 0xFE);
  EXPECT_EQ(b[1], 0xFF);
  EXPECT_EQ(b[2], 0x04);
  EXPECT_EQ(b[5], 0x01);
  EXPECT_EQ(b[13], 0x3F);  // 1.5 = 0x3FF8000000000000
  EXPECT_EQ(b[12], 0xF8);
  RWFile r(t.path(), "rb");
  std::int16_t s = 0;
  std::uint32_t u = 0;
  double d = 0;
  EXPECT_TRUE(r.Read(s) && r.Read(u) && r.Read(d));
  EXPECT_EQ(s, -2);
  EXPECT_EQ(u, 0x01020304u);
  EXPECT_EQ(d, 1.5);
  EXPECT_TRUE(r.Eof());
  // A read past the end fails and leaves the variable at 42.
  std::int32_t past = 42;
  EXPECT_FALSE(r.Read(past));
  EXPECT_EQ(past, 42);
  EXPECT_TRUE(r.Error());
}

TEST(RWFile, OpensWithoutModeForUpdateOrCreates) {
  TempFile t;
  // TempFile has already created the file, so it is removed to make the open without a mode create
  // it.
  std::remove(t.path());
  EXPECT_FALSE(RWFile::Exists(t.path()));
  {
    RWFile f(t.path());
    ASSERT_TRUE(f.isValid());
    EXPECT_TRUE(f.IsEmpty());
    f.Write(static_cast<std::int32_t>(7));
  }
  // The second open without a mode keeps the contents and starts at the beginning, so the 7 can be
  // read.
  RWFile f(t.path());
  std::int32_t v = 0;
  EXPECT_TRUE(f.Read(v));
  EXPECT_EQ(v, 7);
  RWFile missing("/nonexistent-dir/x", "rb");
  EXPECT_FALSE(missing.isValid());
  EXPECT_TRUE(missing.Error());
}

TEST(RWPersistence, RoundTripKeepsStructureSharingAndCycles) {
  TempFile t;
  // This object is put in the list and also used as a dictionary value, so reading must yield one
  // object reached by two paths.
  auto* shared = new Labelled("shared \"text\"");
  RWOrdered top;
  top.insert(new RWCollectableInt(-5));
  top.insert(shared);
  top.insert(nullptr);
  auto* dict = new RWHashDictionary;
  dict->insertKeyAndValue(new RWCollectableInt(9), shared);
  top.insert(dict);
  auto* tree = new RWBTreeDictionary;
  tree->insertKeyAndValue(new RWCollectableInt(2), new Labelled("two"));
  tree->insertKeyAndValue(new RWCollectableInt(1), &top);  // a cycle back to the top
  top.insert(tree);
  {
    RWFile f(t.path(), "wb");
    f << top;
    EXPECT_FALSE(f.Error());
  }
  EXPECT_EQ(t.Bytes().size(), 3 + top.binaryStoreSize());  // tag, class id, then the fields
  bool failed = true;
  RWCollectable* back = ReadBack(t, &failed);
  ASSERT_FALSE(failed);
  auto* o = dynamic_cast<RWOrdered*>(back);
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->entries(), 5u);
  EXPECT_EQ(static_cast<RWCollectableInt*>(o->at(0))->value(), -5);
  auto* l = dynamic_cast<Labelled*>(o->at(1));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->label, "shared \"text\"");
  EXPECT_EQ(o->at(2), nullptr);
  auto* d = dynamic_cast<RWHashDictionary*>(o->at(3));
  ASSERT_NE(d, nullptr);
  RWCollectableInt nine(9);
  EXPECT_EQ(d->findValue(&nine), l);  // shared again, not a second copy
  auto* tr = dynamic_cast<RWBTreeDictionary*>(o->at(4));
  ASSERT_NE(tr, nullptr);
  RWCollectableInt one(1), two(2);
  // The cycle leads to the restored list itself and not to the original or a further copy.
  EXPECT_EQ(tr->findValue(&one), o);
  EXPECT_EQ(static_cast<Labelled*>(tr->findValue(&two))->label, "two");

  // Tear down both graphs: the collections do not own their items.
  for (RWOrdered* g : {&top, o}) {
    // The shared label is fetched first, since the dictionary refers to it too and it must be
    // deleted exactly once.
    RWCollectable* lab = g->at(1);
    auto* dd = static_cast<RWHashDictionary*>(g->at(3));
    auto* tt = static_cast<RWBTreeDictionary*>(g->at(4));
    RWCollectable* v;
    // The removal returns the stored key for deletion and passes the value out through v. That
    // value is the shared label, deleted below through lab.
    delete dd->removeKeyAndValue(&nine, v);
    // This pair must go before clearAndDestroy, because its value is the list g itself. The pair
    // left, 2 and "two", can then be destroyed whole.
    delete tt->removeKeyAndValue(&one, v);
    tt->clearAndDestroy();
    delete dd;
    delete tt;
    delete g->at(0);
    delete lab;
    g->clear();
  }
  delete o;
}

TEST(RWPersistence, EveryTruncationFailsCleanly) {
  TempFile t;
  RWSlistCollectables list;
  Labelled a("alpha"), b("beta");
  RWCollectableInt n(12);
  // The items are stack objects, which works because the list does not delete them. a goes in
  // twice so that the file also contains a reference.
  list.insert(&a);
  list.insert(&b);
  list.insert(&a);
  list.insert(&n);
  {
    RWFile f(t.path(), "wb");
    f << list;
  }
  std::vector<unsigned char> whole = t.Bytes();
  Labelled::deleted = 0;
  // Tries each proper prefix, from the empty file to one byte short of the whole.
  for (std::size_t len = 0; len < whole.size(); ++len) {
    t.SetBytes(std::vector<unsigned char>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(len)));
    bool failed = false;
    EXPECT_EQ(ReadBack(t, &failed), nullptr) << "length " << len;
    EXPECT_TRUE(failed) << "length " << len;
  }
  EXPECT_GT(Labelled::deleted, 0);  // partial objects were made and dropped (LSan checks the rest)
  t.SetBytes(whole);
  bool failed = true;
  RWCollectable* back = ReadBack(t, &failed);
  ASSERT_FALSE(failed);
  auto* l = static_cast<RWSlistCollectables*>(back);
  ASSERT_EQ(l->entries(), 4u);
  // Entries 0 and 2 are one object, so only entries 0, 1 and 3 are deleted.
  EXPECT_EQ(l->at(0), l->at(2));
  delete l->at(0);
  delete l->at(1);
  delete l->at(3);
  delete l;
}

TEST(RWPersistence, HostileBytesAreRefused) {
  // Tag 1 starts an object with a two-byte class id, tag 2 a four-byte reference, and tag 0 stands
  // for nil. Numbers are stored low byte first. The oversized count, for example, is FF FF FF 7F,
  // or 2147483647 items with one byte left. The string case uses 07 07, which is Labelled's id
  // 1799.
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  };
  const unsigned char kOrdered[2] = {static_cast<unsigned char>(RW_ORDERED_ID & 0xFF),
                                     static_cast<unsigned char>(RW_ORDERED_ID >> 8)};
  const unsigned char kDict[2] = {static_cast<unsigned char>(RW_HASHDICTIONARY_ID & 0xFF),
                                  static_cast<unsigned char>(RW_HASHDICTIONARY_ID >> 8)};
  const unsigned char kInt[2] = {static_cast<unsigned char>(RW_COLLECTABLEINT_ID & 0xFF),
                                 static_cast<unsigned char>(RW_COLLECTABLEINT_ID >> 8)};
  std::vector<Case> cases = {
      {"unknown tag", {7}},
      {"unknown class id", {1, 0x34, 0x12}},
      {"count beyond the file", {1, kOrdered[0], kOrdered[1], 0xFF, 0xFF, 0xFF, 0x7F, 0}},
      {"reference to nothing", {2, 0, 0, 0, 0}},
      {"reference ahead", {1, kOrdered[0], kOrdered[1], 1, 0, 0, 0, 2, 5, 0, 0, 0}},
      {"nil dictionary key", {1, kDict[0], kDict[1], 1, 0, 0, 0, 0, 0}},
      {"repeated dictionary key",
       {1, kDict[0], kDict[1], 2, 0, 0, 0, 1, kInt[0], kInt[1], 1, 0, 0, 0, 0, 1, kInt[0], kInt[1], 1, 0, 0, 0, 0}},
      {"string longer than the file", {1, 0x07, 0x07, 0xF0, 0xFF, 0xFF, 0xFF, 'a'}},
  };
  // Nesting deeper than the limit.
  std::vector<unsigned char> deep;
  // The <= makes one list more than the limit, each holding the next, with a final nil in the
  // innermost. The loop further down uses < and stops exactly at the limit.
  for (int i = 0; i <= RW_MAX_RESTORE_DEPTH; ++i) deep.insert(deep.end(), {1, kOrdered[0], kOrdered[1], 1, 0, 0, 0});
  deep.push_back(0);
  cases.push_back({"too deep", deep});

  TempFile t;
  for (const Case& c : cases) {
    t.SetBytes(c.bytes);
    bool failed = false;
    RWCollectable* p = ReadBack(t, &failed);
    EXPECT_EQ(p, nullptr) << c.what;
    EXPECT_TRUE(failed) << c.what;
  }
  // Just inside the limit reads.
  std::vector<unsigned char> ok;
  for (int i = 0; i < RW_MAX_RESTORE_DEPTH; ++i) ok.insert(ok.end(), {1, kOrdered[0], kOrdered[1], 1, 0, 0, 0});
  ok.push_back(0);
  t.SetBytes(ok);
  bool failed = true;
  RWCollectable* p = ReadBack(t, &failed);
  EXPECT_FALSE(failed);
  while (p) {
    auto* o = static_cast<RWOrdered*>(p);
    // The inner list is fetched before its holder is deleted. The innermost holds nil, which ends
    // the loop.
    p = o->at(0);
    delete o;
  }
}

TEST(RWPersistence, TypedExtractionRefusesOtherClasses) {
  TempFile t;
  {
    RWFile f(t.path(), "wb");
    RWCollectableInt n(3);
    f << n;
    Labelled l("x");
    f << l;
  }
  RWFile f(t.path(), "rb");
  Labelled* got = nullptr;
  f >> got;  // an integer, not a Labelled
  EXPECT_EQ(got, nullptr);
  EXPECT_TRUE(f.Error());
  // The refused integer has been read past, so once the error is cleared the next extraction finds
  // the Labelled behind it.
  f.ClearErr();
  f >> got;
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->label, "x");
  delete got;
}

TEST(RWFactory, RegistersCreatorsByIdAndName) {
  RWFactory* factory = getRWFactory();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->classID("Labelled"), 1799);
  EXPECT_EQ(factory->classID("RWOrdered"), RW_ORDERED_ID);
  RWCollectable* made = factory->create(1799);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->isA(), 1799);
  delete made;

  // A creator can also be added at run time under a free id. Once it is removed, both create and
  // getFunction answer null for that id.
  factory->addFunction([]() -> RWCollectable* { return new RWCollectableInt(77); }, 20129);
  RWCollectable* n = factory->create(20129);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(static_cast<RWCollectableInt*>(n)->value(), 77);
  delete n;
  factory->removeFunction(20129);
  EXPECT_EQ(factory->create(20129), nullptr);
  EXPECT_EQ(factory->getFunction(20129), nullptr);
}

}  // namespace
