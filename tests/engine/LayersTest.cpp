/*
 * Tests layers and layer lists with small fake contents in place of the drawing ones. The fixture
 * installs hooks through which layers create, read, write, clone and destroy their contents, and
 * counts the live ones to catch leaks. The storage tests compare written bytes with chunks
 * assembled by hand, read lists back, and feed older records to the reader. The others cover
 * grouping, cloning and the debug dump, whose stream is shared by the whole process and so has to
 * be reset around its test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ArchiveFixture.h"
#include "engine/render/DebugStream.h"
#include "engine/render/Layers.h"

namespace {

// A content kind stand-in: chunk "Q00n" "0001" holding its mode byte.
struct FakeContent {
  // Kinds 0 to 6 map to the tags Q001 to Q007. Negative kinds, which some layer types get, have no
  // chunk and are skipped by the write hook.
  int kind;
  uint8_t mode = 0;
  int32_t parameter = 0;
  int32_t inUse = 0;
};
// While the fake hooks are installed, a TCalque pointer held by a layer really points to a
// FakeContent. It may only be passed around or cast back here, never used as a TCalque.
FakeContent* F(TCalque* c) { return reinterpret_cast<FakeContent*>(c); }
const FakeContent* F(const TCalque* c) { return reinterpret_cast<const FakeContent*>(c); }
TCalque* T(FakeContent* f) { return reinterpret_cast<TCalque*>(f); }
// Raised by the create, createForTag and clone hooks and lowered by destroy. A test that allocates
// a FakeContent itself must raise it by hand.
int gLive = 0;

LayerContentHooks FakeHooks() {
  LayerContentHooks h;
  h.create = [](int kind, int32_t p) { ++gLive; auto* f = new FakeContent{kind}; f->parameter = p; return T(f); };
  h.createForTag = [](uint32_t tag) -> TCalque* {
    const uint32_t base = ChunkTag("Q001");
    // Null tells the caller that the tag names no content kind; nothing is counted in that case.
    if (tag < base || tag > base + 6) return nullptr;
    ++gLive;
    return T(new FakeContent{int(tag - base)});
  };
  h.read = [](TCalque* c, ChunkStream& s, uint32_t) { s.Read(&F(c)->mode, 1); };
  h.write = [](TCalque* c, ChunkStream& s) {
    if (F(c)->kind < 0) return;
    s.BeginChunk(ChunkTag("Q001") + uint32_t(F(c)->kind), ChunkTag("0001"));
    s.Write(&F(c)->mode, 1);
    s.EndChunk();
  };
  h.clone = [](const TCalque* c) { ++gLive; return T(new FakeContent(*F(c))); };
  h.destroy = [](TCalque* c) { --gLive; delete F(c); };
  h.kind = [](const TCalque* c) { return F(c)->kind; };
  h.modeSet = [](const TCalque* c) { return F(c)->mode != 0; };
  h.setInUse = [](TCalque* c, int32_t v) { F(c)->inUse = v; };
  return h;
}

class LayersTest : public ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    gLive = 0;
    // Installed before the test body makes any layer, because a content must be destroyed by the
    // same set of hooks that created it.
    SetLayerContentHooks(FakeHooks());
  }
  void TearDown() override {
    // Locals of the test body are already gone here. A layer kept longer would hand its fake
    // content to the engine's own destroy hook, so none may outlive the test.
    SetLayerContentHooks(EngineLayerContentHooks());
    EXPECT_EQ(gLive, 0);
    ArchiveTest::TearDown();
  }
  VOXALayer* V(const LayerRef& r) { return r->AsVOXALayer(); }
  void WriteList(const char* file, LayerList& list) {
    WriteChunk(file, [&](ChunkArchive& a) { a.LayerList(&list); });
  }
  LayerList ReadList(const char* file) {
    LayerList out;
    EXPECT_EQ(ReadChunk(file, [&](ChunkArchive& a) { a.LayerList(&out); }), 0);
    return out;
  }
};

// Builds the stored form: tag, version, length, body, and the length again. The length is
// big-endian and is the body size plus 4, so a one-byte body gives 0, 0, 0, 5 on both sides. A
// nested chunk counts in its parent's body with all its own framing.
std::vector<unsigned char> Chunk(const char* tag, const char* version, const std::vector<unsigned char>& body) {
  const uint32_t L = uint32_t(body.size()) + 4;
  auto len = B({int(L >> 24), int((L >> 16) & 255), int((L >> 8) & 255), int(L & 255)});
  return Cat(Cat(Cat(S(tag), S(version)), Cat(len, body)), len);
}
// Ends a run of child chunks; unlike a chunk it has no version and no repeated length.
const auto kEofd = Cat(S("EOFD"), B({0, 0, 0, 0}));

TEST_F(LayersTest, ContentKindsAndTextIdsByLayerType) {
  // Several types share a content kind, so the kind alone cannot tell them apart: 10 and 13 both
  // use kind 2 but have different text ids.
  struct Case { int32_t type; int kind; int32_t text; } cases[] = {
      {2, -2, -1}, {3, 0, 3034}, {4, 5, 3031}, {5, 6, 3034}, {6, 4, 3036}, {7, 3, 3033}, {8, 3, -1},
      {9, 1, 3030}, {10, 2, 3032}, {11, 1, 3030}, {12, 3, 3033}, {13, 2, 3035}, {14, 5, 3037},
      {0, -1, -1}, {1, -1, -1}, {15, -1, -1}, {16, -1, -1}};
  for (const Case& c : cases) {
    VOXALayer layer(c.type, 77);
    EXPECT_EQ(F(layer.Content())->kind, c.kind) << c.type;
    EXPECT_EQ(F(layer.Content())->parameter, 77) << c.type;
    EXPECT_EQ(layer.KindTextId(), c.text) << c.type;
  }
  EXPECT_EQ(LayerRef::Create(1, 0).Kind(), 1);
  EXPECT_EQ(LayerRef::Create(9, 0).Kind(), 9);
  // A wrapped content gives the layer its type; a kind-2 content with its mode byte gives 13.
  auto* q3 = new FakeContent{2};
  // This content bypassed the create hook, so it is counted here to balance the destroy hook when
  // the temporary layer goes.
  ++gLive;
  q3->mode = 1;
  EXPECT_EQ(LayerRef::FromContent(T(q3)).Kind(), 13);
}

TEST_F(LayersTest, HeaderAndLayerChunksByteExact) {
  LayerList list;
  list.SetName("L");
  LayerRef photo = LayerRef::Create(3, 0);
  photo->SetName("ab");
  photo->SetLayerAlpha(9);
  list.Append(photo);
  list.Append(LayerRef::Create(2, 0));  // a placeholder is not stored
  WriteList("l", list);
  // The body is a name length byte, the name, a 1 and the alpha: "ab" with alpha 9 gives five
  // bytes, hence a stored length of 9.
  const auto layg = [](const char* name, int alpha) {
    return Chunk("LAYG", "0002", Cat(Cat(B({int(std::strlen(name))}), S(name)), B({1, alpha})));
  };
  const auto layf = Chunk("LAYF", "0002", Cat(Cat(Cat(B({0, 0, 0, 3}), layg("ab", 9)), Chunk("Q001", "0001", B({0}))), kEofd));
  // The test chunk that holds the list ends its children with its own end marker.
  EXPECT_EQ(Body("l"), Cat(Chunk("LAYL", "0001", Cat(Cat(layg("L", 0), layf), kEofd)), kEofd));
}

TEST_F(LayersTest, NestedListsRoundTrip) {
  LayerList list;
  LayerRef inner = LayerRef::Create(1, 0);
  inner->SetName("group");
  // A new layer is visible, so only a hidden one shows that the flag really comes back from the
  // file.
  inner->SetVisible(0);
  inner->AsLayerList()->Append(LayerRef::Create(10, 0));
  inner->AsLayerList()->Append(LayerRef::Create(6, 0));
  list.Append(LayerRef::Create(3, 0));
  list.Append(inner);
  WriteList("n", list);
  LayerList back = ReadList("n");
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.At(0).Kind(), 3);
  LayerList* group = back.At(1)->AsLayerList();
  ASSERT_NE(group, nullptr);
  EXPECT_STREQ(Str255(group->Name()).CStr(), "group");
  EXPECT_EQ(group->Visible(), 0);
  ASSERT_EQ(group->Count(), 2);
  EXPECT_EQ(group->At(0).Kind(), 10);
  EXPECT_EQ(F(V(group->At(1))->Content())->kind, 4);
}

// Old layer records: "LAYF" "0001" has no type (it comes from the content), "LAYG" "0001" no
// alpha byte, and "LAYP" reads as a layer of type 16.
TEST_F(LayersTest, OlderRecordVersions) {
  const auto layg1 = Chunk("LAYG", "0001", Cat(B({2}), Cat(S("hi"), B({1}))));
  // Kind 2 with its mode byte set, from which the untyped record must be given type 13.
  const auto q3 = Chunk("Q003", "0001", B({1}));
  const auto layf1 = Chunk("LAYF", "0001", Cat(Cat(layg1, q3), kEofd));
  const auto layp = Chunk("LAYP", "0001", Cat(layg1, kEofd));
  // Placed between two layers to show that an unknown chunk is skipped without losing the layer
  // after it.
  const auto unknown = Chunk("ZZZZ", "0001", B({1, 2, 3}));
  const auto layl = Chunk("LAYL", "0001", Cat(Cat(Cat(layf1, unknown), layp), kEofd));
  Put("old", Cat(Chunk("TEST", "0001", layl), S("EOFF")));
  LayerList back = ReadList("old");
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.At(0).Kind(), 13);
  EXPECT_EQ(back.At(0)->LayerAlpha(), 0);
  EXPECT_STREQ(Str255(back.At(0)->Name()).CStr(), "hi");
  EXPECT_EQ(back.At(1).Kind(), 16);
}

TEST_F(LayersTest, ListEditing) {
  LayerList list;
  EXPECT_EQ(list.At(0).Kind(), 0);  // a new empty layer on an empty list
  LayerRef a = LayerRef::Create(3, 0), b = LayerRef::Create(4, 0), c = LayerRef::Create(5, 0);
  list.Append(a);
  list.Append(b);
  list.Append(c);
  // An index past the end gives the last layer.
  EXPECT_EQ(list.At(99), c);
  LayerList one;
  one.Append(b);
  // Grouping is refused with -1 for a single layer, and below for a selection containing a layer
  // that is not in this list; the list stays as it was.
  EXPECT_EQ(list.Group(one), -1);
  LayerList stranger;
  stranger.Append(b);
  stranger.Append(LayerRef::Create(3, 0));
  EXPECT_EQ(list.Group(stranger), -1);
  EXPECT_EQ(list.Count(), 3);

  LayerList pair;
  pair.Append(b);
  pair.Append(c);
  // The group takes the place of its first member, index 1, and that index is returned; three
  // entries become two.
  EXPECT_EQ(list.Group(pair), 1);
  ASSERT_EQ(list.Count(), 2);
  LayerRef group = list.At(1);
  EXPECT_EQ(group.Kind(), 1);
  EXPECT_EQ(group->AsLayerList()->At(0), b);
  // The members return to the group's position in their old order, as the same layer objects. A
  // layer that is not a group is refused.
  EXPECT_TRUE(list.Ungroup(group));
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.At(0), a);
  EXPECT_EQ(list.At(1), b);
  EXPECT_EQ(list.At(2), c);
  EXPECT_FALSE(list.Ungroup(a));

  list.SetContentInUse(4096);
  EXPECT_EQ(F(V(b)->Content())->inUse, 4096);
  LayerRef copy = a.Clone();
  EXPECT_NE(copy, a);
  // Cloning is deep: sharing the content would let an edit of the copy change the original.
  EXPECT_NE(V(copy)->Content(), V(a)->Content());
  EXPECT_EQ(copy.Kind(), 3);
}

// The debug dump writes, under its switch only, to "debug.txt" of the folder current at the first
// dump; later dumps of the run follow in the same stream, whatever the current folder is by then.
TEST_F(LayersTest, DebugDumpGoesToDebugTxtOnlyWhenSwitchedOn) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The dump opens its file by a relative name, so the test folder has to be current for the first
  // dump.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  // A stream left open by an earlier dump would be reused and no file would appear here.
  if (DebugStream()) std::fclose(DebugStream());
  DebugStream() = nullptr;
  LayerList list;
  list.SetName("top");
  list.Append(LayerRef::Create(3, 0));
  unsetenv("TESSALY_DEBUG_LAYERS");
  DebugDumpLayers(list);
  EXPECT_NE(access("debug.txt", F_OK), 0);
  EXPECT_EQ(DebugStream(), nullptr);
  setenv("TESSALY_DEBUG_LAYERS", "1", 1);
  DebugDumpLayers(list);
  // Leaving the folder before the second dump shows that the open stream is kept rather than the
  // name being opened again.
  ASSERT_EQ(chdir(cwd), 0);
  list.SetName("second");
  DebugDumpLayers(list);
  unsetenv("TESSALY_DEBUG_LAYERS");
  ASSERT_NE(DebugStream(), nullptr);
  // The file is read through a separate stream, which sees only what has been flushed.
  std::fflush(DebugStream());
  std::ifstream in(dir + "/debug.txt");
  const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(out.find("obj_LayerList 0x"), std::string::npos);
  EXPECT_NE(out.find("name='top' visible=1\n{\n\tobj_VOXALayer 0x"), std::string::npos);
  EXPECT_NE(out.find("type=3 calque=0x"), std::string::npos);
  EXPECT_LT(out.find("name='top'"), out.find("name='second'"));
  EXPECT_NE(out.find("name='second'"), std::string::npos);
  std::fclose(DebugStream());
  DebugStream() = nullptr;

  // A new run empties the file; a link in its place is not followed.
  ASSERT_NE(OpenDebugStream((dir + "/debug.txt").c_str()), nullptr);
  std::fclose(DebugStream());
  EXPECT_EQ(std::filesystem::file_size(dir + "/debug.txt"), 0u);
  const std::string target = dir + "/other.txt";
  std::ofstream(target) << "kept";
  std::filesystem::remove(dir + "/debug.txt");
  std::filesystem::create_symlink(target, dir + "/debug.txt");
  EXPECT_EQ(OpenDebugStream((dir + "/debug.txt").c_str()), nullptr);
  EXPECT_EQ(DebugStream(), nullptr);
  // Still the four bytes of "kept": the refused open did not truncate the link's target either.
  EXPECT_EQ(std::filesystem::file_size(target), 4u);
}

}  // namespace
