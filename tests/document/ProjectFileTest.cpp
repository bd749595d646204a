// The project file: chunk order, the header levels, the page settings chunk in every version, the
// info text, the thumbnail size and the conversion of older layer lists.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "graphics/canvas/CanvasKinds.h"
#include "document/model/ProjectModel.h"
#include "foundation/ChunkStream.h"
#include "foundation/StreamFixture.h"
#include "support/FileSizeLimit.h"
#include "xvt/xvt_test.h"

namespace {

// Checks how a project model is written to and read back from its chunked file, byte by byte where
// the layout matters and by round trip elsewhere. Save and Open drive a ProjectModel through a
// ChunkStream in the test's temporary directory. Make writes files chunk by chunk, so that a test
// can give sizes, versions and counts the model itself would not write. Children then splits the
// saved bytes into Chunk records, whose offsets the tests use to compare or to damage them. The
// page renderer, the photo maker and the list of shown dialogs are shared by the whole process, so
// tests clear or reset them around their own use.
uint32_t BE32(const std::vector<unsigned char>& b, size_t at) {
  // Each byte is widened to uint32_t before its shift: a plain byte is promoted to int, where 0x80
  // or more shifted by 24 would reach the sign bit. The caller must leave four bytes from at, as
  // nothing is checked here.
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
uint32_t Code(const char* t) {
  // The uint8_t casts keep a char of 0x80 or more from being sign extended over the higher bytes.
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}
std::string Tag(const std::vector<unsigned char>& b, size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

// Offsets into the whole file, not into the parent. A chunk is tag, version, length, body and a
// four-byte trailer, and the length counts its own word. An 85-byte body at offset 12 thus has
// length 89, body 24 and end 109, and the next chunk starts at 113.
struct Chunk {
  std::string tag, version;
  size_t body, end;  // body start, trailer position
};

// The children of the chunk whose body is [from, to), up to the end marker.
std::vector<Chunk> Children(const std::vector<unsigned char>& b, size_t from, size_t to) {
  std::vector<Chunk> out;
  size_t at = from;
  while (at + 8 <= to) {
    // An end marker is a tag followed by a zero word where a chunk has its version. This is what
    // lets callers pass the file size as the limit: the walk stops at the marker before the
    // trailer and the file marker.
    if (BE32(b, at + 4) == 0) break;
    const uint32_t length = BE32(b, at + 8);
    out.push_back({Tag(b, at), Tag(b, at + 4), at + 12, at + 8 + length});
    // The extra four bytes step over the trailer, which the length does not count.
    at = at + 8 + length + 4;
  }
  return out;
}

class ProjectFileTest : public TempDirTest {
 protected:
  void SetUp() override {
    // The base class goes first because File builds its paths in the directory it sets up. The
    // dialogs are cleared last, so that a test sees just its own.
    TempDirTest::SetUp();
    xvt_test::EnsureApp();
    xvt_test::ClearShownDialogs();
  }
  FicNom File(const char* name) const {
    return FicNom(NFSName(Path(name).c_str()), FileTypePtr::ConstructFromCode(TypeCode("VOX2")));
  }
  // As the document saves: mode 1 (through the second file reference), a 128 KB buffer.
  uint16_t Save(ProjectModel& model, const char* name) {
    ChunkStream s(File(name), BinaryStream::kCreateSecond, 0x20000);
    // The stream is a local, so it is destroyed before the caller looks at the file on disk.
    return model.Write(s);
  }
  uint16_t Open(ProjectModel& model, const char* name) {
    ChunkStream s(File(name), BinaryStream::kRead);
    return model.Read(s, nullptr);
  }
  // A project file of the given top-level chunks, each written by its function.
  struct Part {
    const char* tag;
    const char* version;
    std::function<void(ChunkStream&)> body;
  };
  // The parts go in as listed, with no check of order, version or content, inside one top-level
  // chunk that EndFile closes. An empty list gives a project file with no chunks in it.
  void Make(const char* name, const std::vector<Part>& parts) {
    ChunkStream s(File(name), BinaryStream::kCreate);
    s.BeginLayeredFile();
    for (const Part& p : parts) {
      s.BeginChunk(Code(p.tag), Code(p.version));
      p.body(s);
      s.EndChunk();
    }
    s.EndFile();
    // A failed ASSERT leaves only this helper: the calling test still goes on to its own checks.
    ASSERT_EQ(s.Error(), 0);
  }
  // The count is written as given and never compared with the number of words, which is how the
  // level tests claim more words than they write.
  static void Header(ChunkStream& s, uint32_t count, const std::vector<uint32_t>& words) {
    s.WritePString(Str255(VoxaHeader::kSignature));
    s.WriteBE32(count);
    for (uint32_t w : words) s.WriteBE32(w);
  }
};

TEST_F(ProjectFileTest, AnEmptyProjectWritesEveryChunkInOrderWithTheEndMarkers) {
  ProjectModel model;
  ASSERT_EQ(Save(model, "empty.vox"), 0);
  const std::vector<unsigned char> b = Bytes("empty.vox");
  // Guards the fixed offsets read below from running past a very short file.
  ASSERT_GE(b.size(), 40u);
  EXPECT_EQ(Tag(b, 0), "VOXA");
  EXPECT_EQ(Tag(b, 4), "3004");
  // The top chunk's length word sits at offset 8 and counts itself, so adding the two gives the
  // position of the trailer.
  const size_t topEnd = 8 + BE32(b, 8);
  std::vector<std::string> tags;
  // 12 is the start of the top chunk's body, after its tag, version and length.
  for (const Chunk& c : Children(b, 12, topEnd)) tags.push_back(c.tag + "/" + c.version);
  EXPECT_EQ(tags, (std::vector<std::string>{"VERS/0001", "INFO/0002", "THUM/0001", "IMTH/0001", "MGVT/0001",
                                            "DSET/0009", "PRTS/0001", "SHST/0003"}));
  // The top chunk's end marker, its trailer, then the file marker.
  EXPECT_EQ(Tag(b, topEnd - 8), "EOFD");
  EXPECT_EQ(BE32(b, topEnd - 4), 0u);
  // The trailer repeats the length word of its chunk, here checked for the top one.
  EXPECT_EQ(BE32(b, topEnd), BE32(b, 8));
  EXPECT_EQ(Tag(b, topEnd + 4), "EOFF");
  EXPECT_EQ(BE32(b, topEnd + 8), 0u);
  // Twelve bytes follow the top chunk's end: four of trailer and eight of file marker. Nothing may
  // come after them.
  EXPECT_EQ(b.size(), topEnd + 12);
}

TEST_F(ProjectFileTest, TheHeaderHoldsTheSignatureAndNineWordsOfTwo) {
  ProjectModel model;
  ASSERT_EQ(Save(model, "header.vox"), 0);
  const std::vector<unsigned char> b = Bytes("header.vox");
  const Chunk vers = Children(b, 12, b.size())[0];
  // 44 is the length byte of the signature, which is stored as a counted string with no
  // terminating zero.
  std::vector<unsigned char> expected{44};
  for (const char* p = "VOXA file from OrlenStudio 2.5 or Varnek 1.0"; *p; ++p) expected.push_back(uint8_t(*p));
  // Ten words in all: the count 9, then nine words of 2. With the signature the body is 1 + 44 +
  // 40 = 85 bytes.
  for (int i = 0; i < 10; ++i) {
    const uint32_t w = i == 0 ? 9 : 2;
    expected.insert(expected.end(), {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)});
  }
  EXPECT_EQ(std::vector<unsigned char>(b.begin() + vers.body, b.begin() + vers.end), expected);
  // Written files read at level 0: no message.
  ProjectModel back;
  EXPECT_EQ(Open(back, "header.vox"), 0);
  EXPECT_TRUE(xvt_test::ShownDialogs().empty());
}

// The count is what the header claims and words is what really follows it; the two differ in the
// damaged cases.
struct LevelCase {
  const char* name;
  uint32_t count;
  std::vector<uint32_t> words;
  uint16_t error;
  const char* dialog;  // kind shown, or null
};

TEST_F(ProjectFileTest, HeaderLevels) {
  // A level shows up only where more than nine words are given, and it is the last word that tells
  // it: 1 opens with a warning, 2 is refused with an error dialog, 3 opens silently. Five or nine
  // words of 2 give no message, so the same value means different things by position.
  const std::vector<LevelCase> cases = {
      {"written form", 9, {2, 2, 2, 2, 2, 2, 2, 2, 2}, 0, nullptr},
      {"ten words, level 1", 10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0, "warning"},
      {"ten words, level 2", 10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, kErrBadFile, "error"},
      {"ten words, level 3", 10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 3}, 0, nullptr},
      {"five words say 2", 5, {2, 2, 2, 2, 2}, 0, nullptr},
      {"eleven words, level 1", 11, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1}, 0, "warning"},
      // A count the chunk cannot hold is a damaged file: nothing is allocated or read past it.
      {"count past the chunk", 12, {0, 0}, kErrBadFile, nullptr},
      {"huge count", 0x40000000, {1, 2}, kErrBadFile, nullptr},
      {"count of 2^32 - 1 reads as negative", 0xFFFFFFFF, {2}, 0, nullptr},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.name);
    xvt_test::ClearShownDialogs();
    // Words of 1 follow the header, where a reader that trusted the count would find its level.
    Make("level.vox", {{"VERS", "0001", [&](ChunkStream& s) { Header(s, c.count, c.words); }},
                       {"ZZZZ", "0001", [](ChunkStream& s) {
                          for (int i = 0; i < 64; ++i) s.WriteBE32(1);
                        }}});
    ProjectModel model;
    EXPECT_EQ(Open(model, "level.vox"), c.error);
    const auto& shown = xvt_test::ShownDialogs();
    // The damaged counts also come here: they fail with an error code but show no dialog of their
    // own.
    if (!c.dialog) {
      EXPECT_TRUE(shown.empty());
      continue;
    }
    // Must stop the case when the list is empty, since the next lines read its first entry.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, c.dialog);
    const std::string expected = std::string(c.dialog) == "warning"
                                     ? "level.vox is in a more recent VOXA file format than this application. Some "
                                       "advanced features may be ignored."
                                     : "level.vox is in a more recent VOXA file format that cannot be read by this "
                                       "application";
    EXPECT_EQ(shown[0].text, expected);
  }
}

TEST_F(ProjectFileTest, StringLengthsPastTheirChunkAreRefused) {
  struct Case {
    const char* name;
    Part part;
  };
  // The first byte of each body is a string length larger than the bytes after it: 0xF0 claims 240
  // with three present, 0x20 claims 32 with two. The literals are split because a hex escape takes
  // in all hex digits that follow, so "\xF0abc" would be read as one oversized character.
  const std::vector<Case> cases = {
      {"signature", {"VERS", "0001", [](ChunkStream& s) { s.Write("\xF0" "abc", 4); }}},
      {"info text", {"INFO", "0002", [](ChunkStream& s) { s.Write("\x40" "name", 5); }}},
      {"old info reference", {"INFO", "0001", [](ChunkStream& s) { s.Write("\x40" "name", 5); }}},
      {"page size real", {"DSET", "0009", [](ChunkStream& s) { s.Write("\x20" "12", 3); }}},
      {"background constant", {"MGVT", "0001", [](ChunkStream& s) { s.Write("\x30" "1e-05", 6); }}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A chunk follows so that the bytes to be wrongly read exist in the file.
    Make("strings.vox", {c.part, {"ZZZZ", "0001", [](ChunkStream& s) { s.Write(std::string(300, 'x').data(), 300); }}});
    ProjectModel model;
    EXPECT_EQ(Open(model, "strings.vox"), kErrBadFile);
  }
}

TEST_F(ProjectFileTest, NotAProjectFileFails) {
  Put("other.vox", S("RIFF\0\0\0\0 some other file of enough bytes"));
  ProjectModel model;
  // Any error will do here, as the file has no chunk structure at all; the second file below must
  // give the exact code.
  EXPECT_NE(Open(model, "other.vox"), 0);
  Make("tiff.vox", {});
  std::vector<unsigned char> b = Bytes("tiff.vox");
  // Only the top tag changes. The rest stays a well-formed file, so the refusal can come from
  // nothing but the tag.
  std::memcpy(b.data(), "TIFF", 4);
  Put("tiff.vox", b);
  EXPECT_EQ(Open(model, "tiff.vox"), kErrBadFile);
}

TEST_F(ProjectFileTest, InfoHoldsTheFullPathOfTheFileCutTo255Bytes) {
  // A short path is kept whole; one past the length byte is cut to its first 255 bytes.
  const std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e');
  std::filesystem::create_directories(Path(deep.c_str()));
  for (const std::string& name : {std::string("Holiday.vox"), deep + "/Holiday.vox"}) {
    SCOPED_TRACE(name);
    const std::string full = Path(name.c_str());
    const std::string stored = full.substr(0, 255);
    ProjectModel model;
    ASSERT_EQ(Save(model, name.c_str()), 0);
    // Saving also updates the model in memory, not just the file.
    EXPECT_EQ(std::string(model.Info().CStr()), stored);
    const std::vector<unsigned char> b = Bytes(name.c_str());
    const Chunk info = Children(b, 12, b.size())[1];
    ASSERT_EQ(info.tag, "INFO");
    // The body is a length byte and the text. For the cut path that byte is 255, the largest it
    // can hold.
    EXPECT_EQ(std::string(b.begin() + info.body, b.begin() + info.end), std::string(1, char(stored.size())) + stored);
    // Read back under another name: the stored text is what the file says.
    const std::string copy = Path("Copy.vox");
    // The file is moved, not saved again, so its INFO chunk still holds the old path. On the
    // second round the rename replaces the copy left by the first.
    ASSERT_EQ(std::rename(full.c_str(), copy.c_str()), 0);
    ProjectModel back;
    ASSERT_EQ(Open(back, "Copy.vox"), 0);
    EXPECT_EQ(std::string(back.Info().CStr()), stored);
  }
}

TEST_F(ProjectFileTest, PageSettingsRoundTrip) {
  ProjectModel model;
  PageSettings& ps = model.Settings();
  ps.SetCanvas(CreatePageCanvas(kCanvasPortrait, false), kCanvasPortrait);
  ps.SetWidth(210, LengthUnit::Millimetre);
  ps.SetHeight(297, LengthUnit::Millimetre);
  ps.SetResolution(11.811f, LengthUnit::Millimetre);
  ps.Canvas()->SetEqualMargins(false);
  ps.Canvas()->SetFoldGaps(true);
  // Rows and columns get different numbers here and in the tile grid, so that a swapped pair would
  // not pass.
  ps.Canvas()->SetLabelGrid(3, 4);
  ps.Canvas()->SetUsePrintOffsets(true);
  ps.Canvas()->SetTileGrid(2, 5);
  ps.SetPaperFormat(9);
  ps.SetOptionFlag(1);
  ASSERT_EQ(Save(model, "page.vox"), 0);
  ProjectModel back;
  ASSERT_EQ(Open(back, "page.vox"), 0);
  const PageSettings& r = back.Settings();
  EXPECT_FLOAT_EQ(r.Width(LengthUnit::Millimetre), 210);
  EXPECT_FLOAT_EQ(r.Height(LengthUnit::Millimetre), 297);
  // 11.811f is not exactly the double 11.811, so the comparison needs a tolerance.
  EXPECT_NEAR(r.Resolution(LengthUnit::Millimetre), 11.811, 1e-5);
  EXPECT_EQ(r.CanvasKind(), kCanvasPortrait);
  ASSERT_NE(r.Canvas(), nullptr);
  EXPECT_FALSE(r.Canvas()->EqualMargins());
  EXPECT_TRUE(r.Canvas()->FoldGaps());
  EXPECT_EQ(r.Canvas()->LabelRows(), 3);
  EXPECT_EQ(r.Canvas()->LabelColumns(), 4);
  EXPECT_TRUE(r.Canvas()->UsePrintOffsets());
  EXPECT_EQ(r.Canvas()->TileRows(), 2);
  EXPECT_EQ(r.Canvas()->TileColumns(), 5);
  EXPECT_EQ(r.PaperFormat(), 9);
  EXPECT_EQ(r.OptionFlag(), 1);
}

// A two-sided canvas read back from its project refuses the poster mode; the brochures also the
// repeat mode.
TEST_F(ProjectFileTest, TwoSidedCanvasesReadBackRefuseThePosterMode) {
  struct Case {
    int16_t kind;
    bool repeat;  // the repeat mode offered
  };
  for (const Case& c : {Case{kCanvasPortrait, true}, Case{kCanvasTwoFoldHorizontal, true},
                        Case{kCanvasPortraitBrochure, false}, Case{kCanvasLandscapeBrochure, false}}) {
    SCOPED_TRACE(c.kind);
    // The canvas is made two-sided and goes through a file, so the modes below are those of the
    // canvas rebuilt on reading, not of the one created here.
    ProjectModel model;
    model.Settings().SetCanvas(CreatePageCanvas(c.kind, true), c.kind);
    model.Settings().SetWidth(100, LengthUnit::Millimetre);
    model.Settings().SetHeight(150, LengthUnit::Millimetre);
    ASSERT_EQ(Save(model, "sides.vox"), 0);
    ProjectModel back;
    ASSERT_EQ(Open(back, "sides.vox"), 0);
    const PageCanvas* canvas = back.Settings().Canvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_TRUE(canvas->IsTwoSided());
    EXPECT_TRUE(canvas->AllowsSizingMode(0));
    EXPECT_TRUE(canvas->AllowsSizingMode(1));
    // Mode 2 is the poster mode, refused by every kind in the list; mode 3 is the repeat mode,
    // which depends on the kind.
    EXPECT_FALSE(canvas->AllowsSizingMode(2));
    EXPECT_EQ(canvas->AllowsSizingMode(3), c.repeat);
  }
}

// The tail grows with the version, in this order: canvas kind (four bytes), equal margins, fold
// gaps, two-sided (one byte each), label rows and columns (two each), print offsets (one), tile
// rows and columns (two each), paper (four), option (one). The fields after tail are what the
// model must hold once the chunk is read.
struct DsetCase {
  const char* version;
  std::vector<unsigned char> tail;  // after the three reals
  int32_t kind;
  bool equalMargins, foldGaps;
  uint16_t labelRows, labelColumns;
  bool printOffsets;
  uint16_t tileRows, tileColumns;
  int32_t paper;
  int16_t option;
};

TEST_F(ProjectFileTest, PageSettingsChunkVersions) {
  // Defaults of a new model for the fields a version lacks: equal margins on, fold gaps on, no tile
  // grid, paper 0, option 0.
  const std::vector<DsetCase> cases = {
      {"0001", {}, 0, true, true, 0, 0, false, 0, 0, 0, 0},
      {"0002", {0, 0, 0, 14}, 14, true, true, 0, 0, false, 0, 0, 0, 0},
      {"0003", {0, 0, 0, 14, 0}, 14, false, true, 0, 0, false, 0, 0, 0, 0},
      {"0004", {0, 0, 0, 14, 0, 0}, 14, false, false, 0, 0, false, 0, 0, 0, 0},
      {"0005", {0, 0, 0, 14, 1, 0, 0}, 14, true, false, 0, 0, false, 0, 0, 0, 0},
      {"0006", {0, 0, 0, 14, 1, 1, 0, 0, 2, 0, 3}, 14, true, true, 2, 3, false, 0, 0, 0, 0},
      // Only one byte after the two-sided byte: it is the print-offsets flag.
      {"0006", {0, 0, 0, 14, 1, 1, 0, 1}, 14, true, true, 0, 0, true, 0, 0, 0, 0},
      {"0007", {0, 0, 0, 14, 1, 1, 0, 0, 2, 0, 3, 1}, 14, true, true, 2, 3, true, 0, 0, 0, 0},
      {"0008", {0, 0, 0, 14, 1, 1, 0, 0, 2, 0, 3, 1, 0, 4, 0, 6, 0, 0, 0, 7}, 14, true, true, 2, 3, true, 4, 6, 7, 0},
      {"0009", {0, 0, 0, 14, 1, 1, 0, 0, 2, 0, 3, 1, 0, 4, 0, 6, 0, 0, 0, 7, 1}, 14, true, true, 2, 3, true, 4, 6, 7, 1},
  };
  for (const DsetCase& c : cases) {
    // The byte count is part of the trace because version 0006 appears twice, with and without the
    // label grid.
    SCOPED_TRACE(std::string(c.version) + " with " + std::to_string(c.tail.size()) + " bytes");
    Make("dset.vox", {{"DSET", c.version, [&](ChunkStream& s) {
                         // The order of the reals is resolution, width, height, as the checks
                         // below show. Three different values make a mix-up visible.
                         s.WriteFloat(12);
                         s.WriteFloat(100);
                         s.WriteFloat(150);
                         // The data pointer of an empty vector may be null, so version 0001 skips
                         // the call.
                         if (!c.tail.empty()) s.Write(c.tail.data(), uint32_t(c.tail.size()));
                       }}});
    ProjectModel model;
    ASSERT_EQ(Open(model, "dset.vox"), 0);
    const PageSettings& r = model.Settings();
    EXPECT_FLOAT_EQ(r.Width(LengthUnit::Millimetre), 100);
    EXPECT_FLOAT_EQ(r.Height(LengthUnit::Millimetre), 150);
    EXPECT_FLOAT_EQ(r.Resolution(LengthUnit::Millimetre), 12);
    EXPECT_EQ(r.CanvasKind(), c.kind);
    // A canvas must exist even for version 0001, which stores no kind.
    ASSERT_NE(r.Canvas(), nullptr);
    EXPECT_EQ(r.Canvas()->EqualMargins(), c.equalMargins);
    EXPECT_EQ(r.Canvas()->FoldGaps(), c.foldGaps);
    EXPECT_EQ(r.Canvas()->LabelRows(), c.labelRows);
    EXPECT_EQ(r.Canvas()->LabelColumns(), c.labelColumns);
    EXPECT_EQ(r.Canvas()->UsePrintOffsets(), c.printOffsets);
    EXPECT_EQ(r.Canvas()->TileRows(), c.tileRows);
    EXPECT_EQ(r.Canvas()->TileColumns(), c.tileColumns);
    EXPECT_EQ(r.PaperFormat(), c.paper);
    EXPECT_EQ(r.OptionFlag(), c.option);
  }
}

TEST_F(ProjectFileTest, ATruncatedPageSettingsChunkIsDamaged) {
  Make("short.vox", {{"DSET", "0009", [](ChunkStream& s) {
                        s.WriteFloat(12);
                        s.WriteFloat(100);
                        s.WriteFloat(150);
                        // The chunk ends after the canvas kind, 17 bytes short of a full version
                        // 0009. The short form of 0006 is accepted, but here the model must report
                        // damage and not fill in defaults.
                        s.WriteBE32(14);
                      }}});
  ProjectModel model;
  EXPECT_EQ(Open(model, "short.vox"), kErrBadFile);
}

TEST_F(ProjectFileTest, ThumbnailSizeFollowsThePage) {
  struct Case {
    float w, h;
    int32_t tw, th;
  };
  // The longer side becomes 80 pixels and the other keeps the proportion: 210 x 297 gives 80 * 210
  // / 297 = 56.57, stored as 57, and 400 x 10 gives 80 * 10 / 400 = 2.
  for (const Case c : {Case{210, 297, 57, 80}, Case{100, 100, 80, 80}, Case{297, 210, 80, 57}, Case{400, 10, 80, 2}}) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    ProjectModel model;
    model.Settings().SetWidth(c.w, LengthUnit::Millimetre);
    model.Settings().SetHeight(c.h, LengthUnit::Millimetre);
    int32_t w = 0, h = 0;
    model.ThumbnailSize(&w, &h);
    EXPECT_EQ(w, c.tw);
    EXPECT_EQ(h, c.th);
  }
  // The stored thumbnail of an A4 page.
  ProjectModel a4;
  a4.Settings().SetWidth(210, LengthUnit::Millimetre);
  a4.Settings().SetHeight(297, LengthUnit::Millimetre);
  ASSERT_EQ(Save(a4, "a4.vox"), 0);
  const std::vector<unsigned char> b = Bytes("a4.vox");
  const Chunk thum = Children(b, 12, b.size())[2];
  EXPECT_EQ(BE32(b, thum.body), 57u);
  EXPECT_EQ(BE32(b, thum.body + 4), 80u);
  // Two size words make 8 bytes, then come four bytes a pixel: 57 * 80 * 4 = 18240.
  EXPECT_EQ(thum.end - thum.body, 8u + 57 * 80 * 4);
}

TEST_F(ProjectFileTest, TheThumbnailIsTheRenderedPage) {
  // The renderer gets the whole page fitted from its top-left corner.
  static float seenCell = 0;
  SetPagePixelRenderer([](RenderContext&, const PixelBuffer& t, float x, float y, float cell) {
    seenCell = cell;
    for (int32_t r = 0; r < t.height; ++r)
      for (int32_t c = 0; c < t.width; ++c) *t.PixelAddress(c, r) = uint32_t(x + y) + 0x00102030u + uint32_t(c);
    return true;
  });
  ProjectModel model;
  model.Settings().SetWidth(210, LengthUnit::Millimetre);
  model.Settings().SetHeight(297, LengthUnit::Millimetre);
  // The result is kept and checked only after the renderer is removed: a failed ASSERT returns at
  // once and would leave this renderer installed for later tests.
  const uint16_t error = Save(model, "thumb.vox");
  SetPagePixelRenderer(nullptr);
  ASSERT_EQ(error, 0);
  // The cell is the width of four output pixels in page millimetres. At 80 / 297 pixels a
  // millimetre that is 4 / 0.2694 = 14.85.
  EXPECT_FLOAT_EQ(seenCell, 4 / float(80.0 / 297));
  const std::vector<unsigned char> b = Bytes("thumb.vox");
  const Chunk thum = Children(b, 12, b.size())[2];
  // The bare constant comes out only if x + y truncates to 0, so the render has to start at the
  // page's corner. The next check takes column 56, the last of the first row.
  EXPECT_EQ(BE32(b, thum.body + 8), 0x00102030u);
  EXPECT_EQ(BE32(b, thum.body + 8 + 4 * 56), 0x00102030u + 56);
}

TEST_F(ProjectFileTest, AFailedSaveKeepsTheOldFile) {
  ProjectModel model;
  model.Settings().SetWidth(210, LengthUnit::Millimetre);
  model.Settings().SetHeight(297, LengthUnit::Millimetre);
  ASSERT_EQ(Save(model, "keep.vox"), 0);
  const std::vector<unsigned char> before = Bytes("keep.vox");
  {
    // The inner block ends the limit before the files are compared and opened again.
    FileSizeLimit limit(4096);  // the thumbnail alone needs more
    EXPECT_EQ(Save(model, "keep.vox"), kErrWrite);
  }
  EXPECT_EQ(Bytes("keep.vox"), before);
  // A failed save must not leave its partly written file beside the old one either.
  EXPECT_NE(access(Path("keep.vox.new").c_str(), F_OK), 0);
  ProjectModel back;
  EXPECT_EQ(Open(back, "keep.vox"), 0);
}

// A stand-in photo object for the conversion of older files.
class FakePhoto : public GroupObject {
 public:
  GraphicObjectRef Clone() const override { return GraphicObjectRef(new FakePhoto); }
  // Keeps the layer it is handed, so that the test can check what the conversion passed in.
  void SetImageLayer(const LayerRef& l) override { layer = l; }
  int32_t Kind() const override { return 2; }
  LayerRef layer;
};

TEST_F(ProjectFileTest, NestedLayerListsBecomeOnePhotoPerLayerUnderTheRoot) {
  SetLayeredImageObjectMaker([]() -> GraphicObject* { return new FakePhoto; });
  LayerList outer;
  outer.Append(LayerRef(new VOXALayer(0)));
  LayerRef inner(new LayerList());
  inner->AsLayerList()->Append(LayerRef(new VOXALayer(0)));
  inner->AsLayerList()->Append(LayerRef(new VOXALayer(0)));
  outer.Append(inner);
  outer.Append(LayerRef(new VOXALayer(0)));
  // The file starts with just a header; the layer list then writes its own chunk into the reopened
  // top chunk, and EndFile closes the file again. The block ends the stream before the model opens
  // the file.
  Make("old.vox", {{"VERS", "0001", [](ChunkStream& s) { Header(s, 9, std::vector<uint32_t>(9, 2)); }}});
  {
    ChunkStream s(File("old.vox"), BinaryStream::kUpdate);
    ASSERT_TRUE(s.ReopenTopChunk());
    outer.Write(s);
    s.EndFile();
    ASSERT_EQ(s.Error(), 0);
  }
  ProjectModel model;
  const uint16_t error = Open(model, "old.vox");
  SetLayeredImageObjectMaker(nullptr);
  ASSERT_EQ(error, 0);
  GraphicObjectRef root = model.GetObjectStorage();
  // One layer, two from the inner list and one more make 4. The inner list itself gives no object,
  // and its layers are not nested below the root.
  ASSERT_EQ(root->ChildCount(), 4);
  for (int i = 0; i < 4; ++i) {
    GraphicObjectRef child = GraphicObjectList::At(root->Children(), uint32_t(i));
    EXPECT_EQ(child->Kind(), 2);
    // The cast holds because the maker installed above returns a FakePhoto each time.
    EXPECT_TRUE(static_cast<FakePhoto*>(child.Get())->layer.IsVOXALayer());
  }
}

TEST_F(ProjectFileTest, ObjectsRoundTripAndLoadIntoAComposite) {
  ProjectModel model;
  for (int i = 0; i < 3; ++i) {
    GraphicObjectRef group(3);
    group->SetFrame(RealRect(10 * i, 20, 10 * i + 5, 30), RealTransform());
    model.GetObjectStorage()->AddChild(group);
  }
  ASSERT_EQ(Save(model, "objects.vox"), 0);
  ProjectModel back;
  ASSERT_EQ(Open(back, "objects.vox"), 0);
  ASSERT_EQ(back.GetObjectStorage()->ChildCount(), 3);
  // The last group was given left = 10 * 2 = 20, so this checks both the order of the children and
  // their frames.
  EXPECT_DOUBLE_EQ(GraphicObjectList::At(back.GetObjectStorage()->Children(), 2)->FrameRect().Left(), 20);
  // A second reading of the same file, through a new stream and without a model, must find the
  // same three objects.
  ChunkStream s(File("objects.vox"), BinaryStream::kRead);
  CompositeObjectRef composite = ProjectModel::LoadObjects(s, nullptr);
  ASSERT_TRUE(composite.IsSet());
  EXPECT_EQ(composite->ChildCount(), 3);
  EXPECT_EQ(s.Error(), 0);
}

// A project whose chunks do not add up is damaged (13032), never an empty page: a huge "VERS"
// length, a shortened "SHST" and a damaged root record tag. Read for insertion into another
// project, it gives no object and leaves the same error in its stream.
TEST_F(ProjectFileTest, DamagedChunksAreReportedNotOpenedEmpty) {
  ProjectModel model;
  for (int i = 0; i < 3; ++i) {
    GraphicObjectRef group(3);
    group->SetFrame(RealRect(10 * i, 20, 10 * i + 5, 30), RealTransform());
    model.GetObjectStorage()->AddChild(group);
  }
  ASSERT_EQ(Save(model, "good.vox"), 0);
  const std::vector<unsigned char> good = Bytes("good.vox");
  const std::vector<Chunk> top = Children(good, 12, good.size());
  auto find = [&](const char* tag) {
    for (const Chunk& c : top)
      if (c.tag == tag) return c;
    // Records the failure but goes on, returning a chunk with zero offsets.
    ADD_FAILURE() << tag;
    return Chunk{};
  };
  auto put32 = [](std::vector<unsigned char>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
  };
  const Chunk vers = find("VERS"), shst = find("SHST");
  // Makes sure that taking 24 bytes off the body below still leaves more than 8, so the shortened
  // length stays a plausible one.
  ASSERT_GT(shst.end, shst.body + 32);
  struct Case {
    const char* what;
    std::function<void(std::vector<unsigned char>&)> damage;
  };
  // The length word lies four bytes before the body and counts itself: end - body + 4 is the true
  // value, 24 less cuts the body short, and 8 leaves just four bytes of it.
  const std::vector<Case> cases = {
      {"huge VERS length", [&](auto& b) { put32(b, vers.body - 4, 0x7FFFFFF0u); }},
      {"shortened SHST", [&](auto& b) { put32(b, shst.body - 4, uint32_t(shst.end - shst.body + 4 - 24)); }},
      {"SHST too short for its root", [&](auto& b) { put32(b, shst.body - 4, 8); }},
      {"damaged root record tag", [&](auto& b) { b[shst.body] = 'X'; }},
  };
  for (const Case& c : cases) {
    // Each case starts from the undamaged bytes, so the damage does not add up.
    std::vector<unsigned char> bytes = good;
    c.damage(bytes);
    Put("bad.vox", bytes);
    ProjectModel back;
    EXPECT_EQ(Open(back, "bad.vox"), kErrBadFile) << c.what;
    ChunkStream s(File("bad.vox"), BinaryStream::kRead);
    const CompositeObjectRef objects = ProjectModel::LoadObjects(s, nullptr);
    // Callers get an empty composite, not a null one, so the error in the stream is the way to
    // tell damage from a project without objects.
    ASSERT_TRUE(objects.IsSet()) << c.what;
    EXPECT_EQ(objects->ChildCount(), 0) << c.what;
    EXPECT_EQ(s.Error(), kErrBadFile) << c.what;
  }
  // The undamaged bytes still open with three objects, which ties the errors above to the damage.
  ProjectModel back;
  ASSERT_EQ(Open(back, "good.vox"), 0);
  EXPECT_EQ(back.GetObjectStorage()->ChildCount(), 3);
}

}  // namespace

namespace {

TEST(ProjectPageSourceTest, TheModelIsTheExportSourceOfItsPage) {
  static std::vector<float> seen;
  SetPagePixelRenderer([](RenderContext&, const PixelBuffer&, float x, float y, float cell) {
    seen = {x, y, cell};
    return true;
  });
  ProjectModel model;
  model.Settings().SetWidth(254, LengthUnit::Millimetre);
  model.Settings().SetHeight(127, LengthUnit::Millimetre);
  // 127 pixels an inch are 5 a millimetre, so the 254 x 127 mm page is 1270 x 635 pixels.
  model.Settings().SetResolution(127, LengthUnit::Inch);
  TProjectImageSource source(&model);
  EXPECT_EQ(source.OpenAsSource(), 0);
  EXPECT_EQ(source.GetWidth(), 1270u);
  EXPECT_EQ(source.GetHeight(), 635u);
  std::vector<uint32_t> pixels(100 * 50);
  PixelBuffer buffer{pixels.data(), 100, 50, 100};
  // Starts non-zero, so that the zero expected below must have been written by the call.
  int32_t err = 1;
  EXPECT_EQ(source.GetRows(IntRect(50, 25, 150, 75), buffer, err), 1);
  EXPECT_EQ(err, 0);
  ASSERT_EQ(seen.size(), 3u);
  // The first pixel's centre.
  EXPECT_NEAR(seen[0], 10.1, 1e-4);
  // At 0.2 mm a pixel, column 50 and row 25 start at 10 and 5 mm, and half a pixel adds 0.1. The
  // cell is again four pixels: 4 * 0.2 = 0.8.
  EXPECT_NEAR(seen[1], 5.1, 1e-4);
  EXPECT_NEAR(seen[2], 0.8, 1e-5);
  // A render that fails is an error of the source.
  SetPagePixelRenderer([](RenderContext&, const PixelBuffer&, float, float, float) { return false; });
  EXPECT_EQ(source.GetRows(IntRect(0, 0, 100, 50), buffer, err), 0);
  EXPECT_NE(err, 0);
  SetPagePixelRenderer(nullptr);
}

}  // namespace

namespace {

// Adds nothing to the fixture; it only gives the background tests a suite name of their own.
class BackgroundChunkTest : public ProjectFileTest {};

TEST_F(BackgroundChunkTest, WrittenWithTheConstantTheColourWordsAndAnEmptySharedTable) {
  ProjectModel model;
  ASSERT_EQ(Save(model, "mgvt.vox"), 0);
  const std::vector<unsigned char> b = Bytes("mgvt.vox");
  const Chunk mgvt = Children(b, 12, b.size())[4];
  ASSERT_EQ(mgvt.tag, "MGVT");
  const unsigned char length = b[mgvt.body];
  const std::string constant(b.begin() + mgvt.body + 1, b.begin() + mgvt.body + 1 + length);
  // The constant is stored as text, so its value is compared and not its spelling.
  EXPECT_NEAR(std::stod(constant), 1e-5, 1e-12);
  size_t at = mgvt.body + 1 + length;
  // Seven big-endian 16-bit words: three of 255 and four of 0x8000.
  const std::vector<unsigned char> colour(b.begin() + at, b.begin() + at + 14);
  EXPECT_EQ(colour, (std::vector<unsigned char>{0, 255, 0, 255, 0, 255, 0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0}));
  EXPECT_EQ(b[at + 14], 0) << "no shared entries";
  const std::vector<Chunk> children = Children(b, at + 15, mgvt.end);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].tag + children[0].version, "BDMQ0001");
}

TEST_F(BackgroundChunkTest, AClearFlagLeavesTheSharedChildUnread) {
  auto body = [](uint8_t flag) {
    // The flag is captured by value because the returned function runs after this call has ended.
    return [flag](ChunkStream& s) {
      s.WritePString(Str255("1e-05"));
      // The first three words are 10 where a new model has 255, so the last check can tell whether
      // the colour read was taken over.
      for (int i = 0; i < 7; ++i) s.WriteBE16(i < 3 ? 10 : 0x8000);
      s.Write(&flag, 1);
      // A shared-object child whose entry cannot be read.
      s.BeginChunk(ChunkTag("BDMQ"), ChunkTag("0001"));
      s.BeginChunk(ChunkTag("ZZZZ"), ChunkTag("0001"));
      s.WriteBE32(1);
      s.EndChunk();
      s.EndChunk();
    };
  };
  Make("flag0.vox", {{"MGVT", "0001", body(0)}});
  ProjectModel model;
  // Success shows that the child was passed over, since reading its entry would have failed.
  EXPECT_EQ(Open(model, "flag0.vox"), 0);
  // The model keeps its own background: the colour read is dropped.
  EXPECT_EQ(model.Context().colour.values[0], 255);
}

}  // namespace
