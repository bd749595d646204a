/*
 * Checks the FlashPix code from its helper functions up to whole image views. Most tests write a
 * small file, close it, and then examine it by reading pixels back, by searching the independent
 * listing, or by looking at level, tile and property objects directly. Writers sit in inner blocks
 * or are closed first, so that the file is complete before it is examined. Several tests alter a
 * file through the OLE calls between the two steps to produce input the toolkit would not write
 * itself. The toolkit's list of file errors is shared state, which tests that provoke errors
 * release again.
 */
#include "FlashPixFixture.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Supporting functions

TEST_F(FlashPix, LevelCountsChannelSpecsAndErrorTable) {
  // The counts follow from halving the longer side, rounded up, until it is at most 64: 300, 150,
  // 75, 38 makes four levels, and 65, 33 makes two.
  EXPECT_EQ(FPXLevelCount(64, 64, 64), 1);
  EXPECT_EQ(FPXLevelCount(65, 1, 64), 2);
  EXPECT_EQ(FPXLevelCount(640, 480, 64), 5);
  EXPECT_EQ(FPXLevelCount(300, 200, 64), 4);
  // RGB with premultiplied alpha.
  ColorSpaceDescription rgba;
  TypeToColorSpace(2, rgba);
  const uint32_t space = FPXColourSpace(rgba);
  EXPECT_EQ(space, 3u);
  // The colour space, 3, stands in the upper half and the channel index in the lower half. The
  // colour channels here also carry 0x8000, while alpha has the fixed lower half 0x7FFE.
  EXPECT_EQ(FPXChannelSpec(kChannelRed, space, false, true), 0x00038000u);
  EXPECT_EQ(FPXChannelSpec(kChannelGreen, space, false, true), 0x00038001u);
  EXPECT_EQ(FPXChannelSpec(kChannelBlue, space, false, true), 0x00038002u);
  EXPECT_EQ(FPXChannelSpec(kChannelAlpha, space, false, true), 0x00037FFEu);
  EXPECT_EQ(FPXChannelSpec(kChannelMono, 1, true, false), 0x80010000u);
  // Round trip over the channels of every pixel type: a code turned into a spec must come back as
  // the same code, so the two functions have to change together.
  for (int32_t type = 0; type < kPixelTypeCount; ++type) {
    ColorSpaceDescription d;
    TypeToColorSpace(type, d);
    for (int i = 0; i < d.count; ++i) {
      const int32_t code = d.channels[i].code;
      EXPECT_EQ(FPXChannelCode(FPXChannelSpec(code, FPXColourSpace(d), true, true), -1), code) << type;
    }
  }
  // An upper half of 8 still yields a colour channel, while an upper half of 5 is not recognised
  // and gives -1.
  EXPECT_EQ(FPXChannelCode(0x00080001u, -1), kChannelGreen);
  EXPECT_EQ(FPXChannelCode(0x00050001u, -1), -1);
  // Pairs of OLE error and toolkit status. Several errors share a status, as 2, 3 and 6 do with 4,
  // so the mapping cannot be reversed.
  const std::map<int32_t, int32_t> table = {{0, 0}, {2, 4}, {3, 4}, {6, 4}, {7, 7}, {12, 2},
                                            {13, 3}, {18, 14}, {62, 14}, {1000, 14}, {5, 19}};
  for (auto [ole, tk] : table) EXPECT_EQ(FPXStatusFromOleError(ole), tk) << ole;
}

TEST_F(FlashPix, ContrastAndPixelRows) {
  std::vector<uint8_t> px(256 * 4);
  // A grey ramp in which pixel i has the value i, so after a contrast change px[i * 4 + 1] is the
  // curve's output for input i.
  for (int i = 0; i < 256; ++i) px[i * 4 + 1] = px[i * 4 + 2] = px[i * 4 + 3] = uint8_t(i);
  auto copy = px;
  // A contrast of 1 must leave the pixels exactly as they were; the next call relies on that,
  // since it works on the same buffer.
  ASSERT_TRUE(PTileFlashPix::ApplyContrast(1.0f, 0, px.data(), 256));
  EXPECT_EQ(px, copy);
  ASSERT_TRUE(PTileFlashPix::ApplyContrast(2.0f, 0, px.data(), 256));
  // The curve keeps grey 0.43 (110 of 256) in place and spreads the rest.
  EXPECT_NEAR(px[110 * 4 + 1], 110, 1);
  EXPECT_LT(px[50 * 4 + 1], 50);
  EXPECT_GT(px[200 * 4 + 1], 200);
  // With 3 as the second argument the call is refused and returns false.
  EXPECT_FALSE(PTileFlashPix::ApplyContrast(2.0f, 3, px.data(), 256));

  // One 64 x 64 tile is 4096 pixels, four bytes each before packing and three after.
  std::vector<uint8_t> block(4096 * 4), packed(4096 * 3);
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7);
  // Both routines get the same input and must agree byte for byte, so a change to one has to be
  // carried over to the other.
  PixelRows32To24(block.data(), packed.data());
  std::vector<uint8_t> packedPortable(4096 * 3);
  PixelRows32To24Portable(block.data(), packedPortable.data());
  EXPECT_EQ(packed, packedPortable);
  std::vector<uint8_t> d(8 * 8 * 4);
  FPXFillDamaged(d.data(), 8);
  uint32_t v;
  std::memcpy(&v, &d[0], 4);
  EXPECT_EQ(v, 0x007F7F7Fu);
  std::memcpy(&v, &d[(1 * 8 + 1) * 4], 4);  // (x - y) mod 8 = 0 on the diagonal
  EXPECT_EQ(v, 0x007F7F7Fu);
  // The pixel at x = 5, y = 0 is off the diagonal, (5 - 0) mod 8 = 5, and is filled with zero.
  std::memcpy(&v, &d[(0 * 8 + 5) * 4], 4);
  EXPECT_EQ(v, 0u);
}

// ---------------------------------------------------------------------------------------------
// File objects

TEST_F(FlashPix, NewImageFileHoldsSummaryContentsAndClassStream) {
  const std::string path = dir.File("new.fpx");
  {
    // The last argument is the mode used throughout these tests: 1 creates a file, 2 changes an
    // existing one and 0 reads. The destructor at the end of the block finishes the file before
    // Listing opens it.
    PFileFlashPix f(Name(path), nullptr, 1);
    ASSERT_EQ(f.GetError(), 0);
    EXPECT_EQ(f.imageInfo, nullptr);
    OLEProperty* p = nullptr;
    ASSERT_TRUE(f.NewContentsProperty(kFPXWidth, VT_UI4, &p));
    p->SetUInt32(640);
    ASSERT_TRUE(f.NewContentsProperty(kFPXHeight, VT_UI4, &p));
    p->SetUInt32(480);
    // Worked out from the two properties just set: 640 * 480 * 3 = 921600.
    EXPECT_EQ(f.GetImageBytes(), 921600);
  }
  auto lines = Listing(path);
  // The listing writes the control character that starts a stream name as a sign: "#" for the byte
  // 5 and "!" for the byte 1.
  EXPECT_TRUE(Has(lines, "root 56616000-C154-11CE-8553-00AA00A1F95B")) << Dump(lines);
  EXPECT_TRUE(HasPrefix(lines, "stream #SummaryInformation ")) << Dump(lines);
  EXPECT_TRUE(HasPrefix(lines, "stream #Image Contents ")) << Dump(lines);
  EXPECT_TRUE(HasPrefix(lines, "stream !CompObj ")) << Dump(lines);
  // Nothing asked for an image-info property, so that set must not have been created.
  EXPECT_FALSE(HasPrefix(lines, "stream #Image Info"));
  EXPECT_TRUE(Has(lines, "prop #SummaryInformation 1 1252")) << Dump(lines);
  for (int id = 14; id <= 16; ++id)
    EXPECT_TRUE(Has(lines, "prop #SummaryInformation " + std::to_string(id) + " 0")) << Dump(lines);
  std::string times[4];
  for (const auto& l : lines)
    for (int id = 10; id <= 13; ++id) {
      // Ids 10 to 13 go to slots 0 to 3. The closing space in the prefix keeps the id from
      // matching a longer number.
      const std::string pre = "prop #SummaryInformation " + std::to_string(id) + " ";
      if (l.compare(0, pre.size(), pre) == 0) times[id - 10] = l.substr(pre.size());
    }
  // Without this check four missing properties would compare equal as empty strings and pass.
  EXPECT_FALSE(times[0].empty());
  for (int i = 1; i < 4; ++i) EXPECT_EQ(times[i], times[0]);
  // The listing gives property ids in decimal: 16777218 is 0x01000002, the id that kFPXWidth was
  // stored under.
  EXPECT_TRUE(Has(lines, "prop #Image Contents 16777218 640")) << Dump(lines);

  // The class stream: its header, the class id and the class's text read back from 16-bit text.
  {
    IStorage* stg = nullptr;
    LPOLESTR w = OleStrFromUtf8(path.c_str());
    ASSERT_EQ(StgOpenStorage(w, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &stg), S_OK);
    // The literal is split because a hex escape takes every hex digit that follows; written in one
    // piece, the C of CompObj would become part of the escape.
    LPOLESTR n = OleStrFromUtf8("\x01" "CompObj");
    IStream* stream = nullptr;
    // EXPECT rather than ASSERT, so the storage and the strings are still released when the stream
    // is missing. The bytes then stay empty and the size check below stops the test.
    EXPECT_EQ(stg->OpenStream(n, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream), S_OK);
    std::string bytes;
    if (stream) {
      char buf[512];
      // Read can report success at the end of the stream with nothing read, so the loop also ends
      // on a count of zero.
      ULONG got = 0;
      while (stream->Read(buf, sizeof buf, &got) == S_OK && got > 0) bytes.append(buf, got);
      stream->Release();
    }
    stg->Release();
    CoTaskMemFree(n);
    CoTaskMemFree(w);
    ASSERT_GE(bytes.size(), 28u);
    // The explicit length 4 is needed because the expected bytes contain a zero, at which a plain
    // C string would end.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x01\x00\xFE\xFF", 4));
    const std::string text = "{56616000-C154-11CE-8553-00AA00A1F95B}";
    const size_t at = bytes.find(text);
    ASSERT_NE(at, std::string::npos) << "no class text";
    // Its length, with the terminating zero, stands before it.
    ASSERT_GE(at, 4u);
    // The text has 38 characters, 36 for the id and two braces, so the low byte of the length must
    // be 39.
    EXPECT_EQ(uint8_t(bytes[at - 4]), text.size() + 1);
    EXPECT_EQ(bytes[at + text.size()], '\0');
  }

  // Reopened: no image-info set is fine.
  PFileFlashPix r(Name(path), nullptr, 0);
  EXPECT_EQ(r.GetError(), 0);
  // The size now comes from the stored width and height rather than from properties set in this
  // session.
  EXPECT_EQ(r.GetImageBytes(), 921600);
}

TEST_F(FlashPix, MissingImageContentsIsAnError) {
  const std::string path = dir.File("nocontents.fpx");
  { PFileFlashPix f(Name(path), nullptr, 1); }
  {
    IStorage* stg = nullptr;
    LPOLESTR w = OleStrFromUtf8(path.c_str());
    ASSERT_EQ(StgOpenStorage(w, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &stg), S_OK);
    LPOLESTR e = OleStrFromUtf8("\x05" "Image Contents");
    // The stream is removed through the OLE calls, leaving a file with a valid class but no
    // contents set.
    EXPECT_EQ(stg->DestroyElement(e), S_OK);
    stg->Commit(0);
    stg->Release();
    CoTaskMemFree(e);
    CoTaskMemFree(w);
  }
  PFileFlashPix f(Name(path), nullptr, 0);
  EXPECT_NE(f.GetError(), 0);
  // The failed open also put an entry in the toolkit's list. It is released here, so the view
  // below starts with an empty one.
  EXPECT_NE(ToolkitGetFileList(), nullptr);
  ToolkitReleaseFileList();
  FPXImageView v(Name(path), nullptr, nullptr);
  // A view reports the missing set as 26, the same number it gives for a file of a foreign class,
  // and holds no image.
  EXPECT_EQ(v.errorNumber, 26u);
  EXPECT_EQ(v.Image(), nullptr);
  ToolkitReleaseFileList();
}

// A level whose header gives it no width or no height has no tiles (status -2): the image opens and
// its other levels read without the file being reported as damaged.
TEST_F(FlashPix, ALevelOfNoWidthOrHeightHasNoTilesAndIsNoDamage) {
  for (const int field : {4, 8}) {  // the header's width, then its height
    SCOPED_TRACE(field);
    const std::string path = dir.File("empty-level" + std::to_string(field) + ".fpx");
    ASSERT_EQ(WriteImage(path, 300, 200, 0), 0);
    {
      IStorage* stg = nullptr;
      IStorage* level = nullptr;
      IStream* header = nullptr;
      LPOLESTR w = OleStrFromUtf8(path.c_str());
      LPOLESTR l = OleStrFromUtf8("Resolution 0000");  // the smallest level
      LPOLESTR h = OleStrFromUtf8("Subimage 0000 Header");
      // The storage, the level inside it and the stream are all opened for exclusive read and
      // write.
      const DWORD rw = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
      ASSERT_EQ(StgOpenStorage(w, nullptr, rw, nullptr, 0, &stg), S_OK);
      ASSERT_EQ(stg->OpenStorage(l, nullptr, rw, nullptr, 0, &level), S_OK);
      ASSERT_EQ(level->OpenStream(h, nullptr, rw, 0, &header), S_OK);
      LARGE_INTEGER at{};
      // For the width this is 28 + 4 = byte 32 of the stream, for the height 28 + 8 = byte 36.
      at.QuadPart = 28 + field;  // after the stream's own 28-byte header
      ASSERT_EQ(header->Seek(at, STREAM_SEEK_SET, nullptr), S_OK);
      const uint32_t zero = 0;
      ASSERT_EQ(header->Write(&zero, 4, nullptr), S_OK);
      // Closed from the inside out: the stream first, then the level is committed and released,
      // and last the file's root storage.
      header->Release();
      level->Commit(0);
      level->Release();
      stg->Commit(0);
      stg->Release();
      CoTaskMemFree(h);
      CoTaskMemFree(l);
      CoTaskMemFree(w);
    }
    // Emptied before the open, so that the error count checked at the end belongs to this view
    // alone.
    ToolkitReleaseFileList();
    FPXImageView v(Name(path), nullptr, nullptr);
    ASSERT_EQ(v.errorNumber, 0u);
    PHierarchicalImage* img = v.Image();
    ASSERT_NE(img, nullptr);
    // Levels count down from full size and resolution numbers count up from the smallest, so
    // "Resolution 0000" is level 3 of the four.
    ASSERT_EQ(img->levelCount, 4);
    std::vector<uint8_t> px(4 * 4);
    // The read makes the level take in its changed header, which is what sets the status checked
    // next. Its result is not looked at, since there is nothing to show.
    img->ReadRectangle(0, 0, 1, 1, px.data(), 3);
    auto* empty = static_cast<PResolutionFlashPix*>(img->Level(3));
    EXPECT_EQ(empty->status, -2);
    EXPECT_EQ(empty->tiles, nullptr);
    // Written without compression, so level 0 has to match the pattern exactly.
    EXPECT_LE(MaxDiff(ReadLevel(img, 0), Pattern(300, 200)), 0);
    EXPECT_EQ(gToolkitFileErrorCount, 0) << "the file was reported as damaged";
    ToolkitReleaseFileList();
  }
}

TEST_F(FlashPix, ViewFileSetsCreatedOnFirstUseAndReadOnlyCloseWritesNothing) {
  const std::string path = dir.File("view.fpx");
  {
    PFileFlashPixView f(Name(path), nullptr, 1);
    ASSERT_EQ(f.errorNumber, 0u);
    // The transform set does not exist until a property in it is asked for; NewTransformProperty
    // below creates it.
    EXPECT_EQ(f.transform1, nullptr);
    OLEProperty* p = nullptr;
    ASSERT_TRUE(f.NewTransformProperty(kFPXViewContrast, VT_R4, &p));
    p->SetFloat(2.5f);
    EXPECT_NE(f.transform1, nullptr);
    EXPECT_EQ(f.Close(), 0);
  }
  auto lines = Listing(path);
  EXPECT_TRUE(Has(lines, "root 56616700-C154-11CE-8553-00AA00A1F95B")) << Dump(lines);
  // The id 268435461 is 0x10000005, here holding the contrast set above. The value 2.5 is exact in
  // a float, so it can be compared as text.
  EXPECT_TRUE(Has(lines, "prop #Transform 000001 268435461 2.5")) << Dump(lines);
  EXPECT_TRUE(HasPrefix(lines, "stream #Global Info ")) << Dump(lines);
  EXPECT_TRUE(HasPrefix(lines, "stream #Data Object 000001 ")) << Dump(lines);
  const auto before = std::filesystem::last_write_time(path);
  const auto size = std::filesystem::file_size(path);
  // A file system may keep times in whole seconds; without the wait a rewrite could leave the
  // modification time unchanged and go unnoticed.
  sleep(1);
  PFileFlashPixView r(Name(path), nullptr, 0);
  ASSERT_EQ(r.errorNumber, 0u);
  OLEProperty* p = nullptr;
  ASSERT_TRUE(r.GetTransformProperty(kFPXViewContrast, &p));
  EXPECT_FLOAT_EQ(p->GetFloat(), 2.5f);
  EXPECT_EQ(r.Close(), 0);
  // Closing again is allowed and reports success once more. Neither call may touch the file, as
  // the time and size below confirm.
  EXPECT_EQ(r.Close(), 0);
  EXPECT_EQ(std::filesystem::last_write_time(path), before);
  EXPECT_EQ(std::filesystem::file_size(path), size);
}

// ---------------------------------------------------------------------------------------------
// Images

struct Case {
  // The tests use 0 for pixels stored as they are, 1 for single-colour tiles and 2 for JPEG. The
  // tolerance is the largest difference accepted in one byte.
  int32_t compression;
  int tolerance;
};

TEST_F(FlashPix, ImagesReadBackAtEveryLevel) {
  for (Case c : {Case{0, 0}, Case{2, 24}}) {
    SCOPED_TRACE(c.compression);
    const std::string path = dir.File("img" + std::to_string(c.compression) + ".fpx");
    ASSERT_EQ(WriteImage(path, 300, 200, c.compression), 0);
    FPXImageView v(Name(path), nullptr, nullptr);
    ASSERT_EQ(v.errorNumber, 0u);
    PHierarchicalImage* img = v.Image();
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->levelCount, 4);
    EXPECT_EQ(img->width, 300);
    EXPECT_EQ(img->height, 200);
    auto back = ReadLevel(img, 0);
    // Uncompressed pixels must come back unchanged, while each JPEG byte may be off by up to 24.
    EXPECT_LE(MaxDiff(back, Pattern(300, 200)), c.tolerance);
    int32_t w, h, cols, rows;
    ASSERT_EQ(img->GetLevelInfo(0, w, h, cols, rows), 0);
    EXPECT_EQ(w, 300);
    // Partial tiles count as whole ones: 200 / 64 gives 4 rows and 300 / 64 gives 5 columns.
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(cols, 5);
    ASSERT_EQ(img->GetLevelInfo(3, w, h, cols, rows), 0);
    // Each level halves the one above and rounds up: 300, 150, 75, 38 and 200, 100, 50, 25.
    EXPECT_EQ(w, 38);
    EXPECT_EQ(h, 25);
    // The smallest level is the pattern reduced: compare against its corners' colours.
    auto small = ReadLevel(img, 3);
    // Level 3 shrinks by eight, so column 0 averages the dark left edge. Column 36, checked next,
    // covers x = 288 to 295, where the pattern's byte 1 goes from 245 to 251; 247 with a margin of
    // 4 covers it.
    EXPECT_NEAR(small[1], 0, 8 + c.tolerance);
    // (Column 37 lies beyond the crop rectangle shifted to this level.)
    EXPECT_NEAR(small[(size_t(36)) * 4 + 1], 247, 4 + c.tolerance);
    EXPECT_EQ(gToolkitFileErrorCount, 0);
    float r = 0;
    img->GetResolution(r);
    EXPECT_NEAR(r, 11.811024f, 1e-3);
  }
}

TEST_F(FlashPix, OtherPixelTypesReadBack) {
  struct TypeCase {
    // The tolerance is again per byte: 0 for the exact cases, and wider where the compression is
    // 2.
    int32_t type, compression, tolerance;
  };
  for (TypeCase c : {TypeCase{2, 0, 0}, TypeCase{2, 2, 24}, TypeCase{6, 2, 16}, TypeCase{6, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.compression);
    const std::string path = dir.File("t" + std::to_string(c.type) + std::to_string(c.compression) + ".fpx");
    std::vector<uint8_t> px(130 * 70 * 4);
    for (int i = 0; i < 130 * 70; ++i) {
      const int x = i % 130, y = i / 130;
      px[i * 4] = uint8_t(x * 2);
      px[i * 4 + 1] = uint8_t(y * 3);
      px[i * 4 + 2] = uint8_t(x + y);
      // Type 2 gets a constant 255 in the last byte, and the other type a ramp, since for type 6
      // the last byte is the one compared below.
      px[i * 4 + 3] = c.type == 2 ? 255 : uint8_t(128 + x / 2);
      // Single-colour storage needs tiles of one value, so the byte that counts is made constant.
      if (c.compression == 1) px[i * 4 + 3] = 77;
    }
    {
      FPXImageView v(Name(path), 130, 70, 11.811024f, c.type, 0, c.compression, 0, 0);
      ASSERT_EQ(v.errorNumber, 0u);
      // The alpha setting is made before the pixels are written and is expected back from the
      // reopened file further down.
      v.Image()->SetUseAlpha(c.type == 2);
      ASSERT_EQ(v.Image()->WriteRectangle(0, 0, 129, 69, px.data(), -1, 0), 0);
      ASSERT_EQ(v.Close(), 0);
    }
    FPXImageView r(Name(path), nullptr, nullptr);
    ASSERT_EQ(r.errorNumber, 0u);
    auto* l0 = static_cast<PResolutionFlashPix*>(r.Image()->Level(0));
    EXPECT_EQ(r.Image()->basePixelType, c.type);
    // The image is read in its working type, 0.
    std::vector<uint8_t> back(px.size());
    r.Image()->ReadRectangle(0, 0, 129, 69, back.data(), 0);
    // The source pixels are converted in place to type 0, the type the image was read in, so that
    // both buffers hold the same form before they are compared.
    ConvertPixels(px.data(), 130 * 70, c.type, 0);
    EXPECT_EQ(l0->storedType, c.type);
    EXPECT_EQ(r.FpxImage()->GetUseAlpha(0), c.type == 2 ? 1 : 0);
    EXPECT_EQ(r.FpxImage()->GetUseAlpha(-1), c.type == 2 ? 1 : 0);
    // Compare the bytes the type uses.
    int worst = 0;
    for (size_t i = 0; i < px.size(); ++i) {
      const int k = int(i % 4);
      // For type 6 the first three bytes are left out; for type 2 all four bytes of a pixel are
      // compared.
      if (c.type == 6 && k != 3) continue;
      worst = std::max(worst, std::abs(int(px[i]) - int(back[i])));
    }
    EXPECT_LE(worst, c.tolerance);
  }
}

TEST_F(FlashPix, ImageStructureToTheIndependentReader) {
  const std::string path = dir.File("jpeg.fpx");
  ASSERT_EQ(WriteImage(path, 300, 200, 2), 0);
  auto lines = Listing(path);
  const std::string dump = Dump(lines);
  EXPECT_TRUE(Has(lines, "root 56616000-C154-11CE-8553-00AA00A1F95B")) << dump;
  for (int n = 0; n < 4; ++n) {
    char res[32];
    std::snprintf(res, sizeof res, "Resolution %04d", n);
    // Four levels give the storages "Resolution 0000" to "Resolution 0003", each with the same
    // class id and its own header and data stream.
    EXPECT_TRUE(Has(lines, std::string("storage ") + res + " 56616100-C154-11CE-8553-00AA00A1F95B")) << dump;
    EXPECT_TRUE(HasPrefix(lines, std::string("stream ") + res + "/Subimage 0000 Header ")) << dump;
    EXPECT_TRUE(HasPrefix(lines, std::string("stream ") + res + "/Subimage 0000 Data ")) << dump;
  }
  // Level 0 is the highest resolution number: 300 x 200 in 20 tiles, header 36 + 20 x 16 bytes.
  EXPECT_TRUE(Has(lines, "stream Resolution 0003/Subimage 0000 Header " + std::to_string(28 + 36 + 20 * 16))) << dump;
  EXPECT_TRUE(Has(lines, "prop #Image Contents 16777216 4")) << dump;
  EXPECT_TRUE(Has(lines, "prop #Image Contents 16777218 300")) << dump;
  EXPECT_TRUE(Has(lines, "prop #Image Contents 16777219 200")) << dump;
  // The second byte of these ids is the resolution number: 0x02030000 belongs to resolution 3, the
  // full 300 pixels wide, and 0x02000001 to resolution 0, which is 25 high.
  EXPECT_TRUE(Has(lines, "prop #Image Contents " + std::to_string(0x02030000) + " 300")) << dump;
  EXPECT_TRUE(Has(lines, "prop #Image Contents " + std::to_string(0x02000001) + " 25")) << dump;
  // Level 1 and below give the decimation method of the four-by-four filter; level 0 gives 0.
  EXPECT_TRUE(Has(lines, "prop #Image Contents " + std::to_string(0x02030004) + " 0")) << dump;
  EXPECT_TRUE(Has(lines, "prop #Image Contents " + std::to_string(0x02020004) + " 4")) << dump;
  // JPEG tables under the selectors 4 (full resolution) to 1, then those the levels made for their
  // later tiles, and the largest selector.
  int largest = 4;
  while (HasPrefix(lines, "prop #Image Contents " + std::to_string(0x03000001 + ((largest + 1) << 16)) + " bytes:"))
    ++largest;
  // The selector sits in the second byte of the id, so selector 4 is stored under 0x03040001.
  for (int s = 1; s <= largest; ++s)
    EXPECT_TRUE(HasPrefix(lines, "prop #Image Contents " + std::to_string(0x03000001 + (s << 16)) + " bytes:")) << dump;
  EXPECT_TRUE(Has(lines, "prop #Image Contents " + std::to_string(0x03000002) + " " + std::to_string(largest))) << dump;
  // Thumbnail 96 x 64 as a clipboard DIB; no software name in a new file.
  EXPECT_TRUE(HasPrefix(lines, "prop #SummaryInformation 17 bytes:")) << dump;
  EXPECT_FALSE(HasPrefix(lines, "prop #SummaryInformation 18 "));
  PFileFlashPix f(Name(path), nullptr, 0);
  OLEProperty* p = nullptr;
  ASSERT_TRUE(f.GetSummaryProperty(kSummaryThumbnail, &p));
  const OLEClipData* clip = p->GetClipData();
  ASSERT_NE(clip, nullptr);
  // The bitmap header starts at byte 8 and is 40 bytes long, which makes 48. Width and height
  // follow its four-byte size field, at bytes 12 and 16.
  ASSERT_GE(clip->cbSize, 48u);
  uint32_t tw, th;
  std::memcpy(&tw, clip->pClipData + 12, 4);
  std::memcpy(&th, clip->pClipData + 16, 4);
  // The longer side becomes 96 and the other keeps the proportion: 200 * 96 / 300 = 64.
  EXPECT_EQ(tw, 96u);
  EXPECT_EQ(th, 64u);
}

TEST_F(FlashPix, SingleColourTilesAndPartialTiles) {
  const std::string path = dir.File("single.fpx");
  {
    FPXImageView v(Name(path), 74, 64, 11.811024f, 0, 0xFFFFFF00u, 1, 0, 0);
    ASSERT_EQ(v.errorNumber, 0u);
    std::vector<uint8_t> px(74 * 64 * 4);
    for (int i = 0; i < 74 * 64; ++i) {
      px[i * 4 + 1] = 0xFF;
      px[i * 4 + 2] = 0x80;
      // Columns 0 to 63 hold one value and the ten columns after them change from 192 to 219, so
      // the first tile has one colour and the second does not.
      px[i * 4 + 3] = uint8_t(i % 74 < 64 ? 0x10 : (i % 74) * 3);
    }
    ASSERT_EQ(v.Image()->WriteRectangle(0, 0, 73, 63, px.data(), -1, 0), 0);
    ASSERT_EQ(v.Close(), 0);
  }
  FPXImageView v(Name(path), nullptr, nullptr);
  ASSERT_EQ(v.errorNumber, 0u);
  auto* l0 = static_cast<PResolutionFlashPix*>(v.Image()->Level(0));
  // The level has to be loaded before its tiles are fetched and their fields read.
  ASSERT_EQ(l0->EnsureLoaded(), 0);
  auto* t0 = static_cast<PTileFlashPix*>(l0->TileAt(0));
  auto* t1 = static_cast<PTileFlashPix*>(l0->TileAt(1));
  // The first tile is one colour (bytes FF 80 10 in a three-channel level), the edge tile is not.
  EXPECT_EQ(t0->fpxCompression, 1);
  // A single-colour tile stores no pixel data; its colour is kept in the subtype, with the first
  // colour byte, FF, lowest.
  EXPECT_EQ(t0->subValue, 0);
  EXPECT_EQ(t0->fpxSubtype, 0x001080FFu);
  EXPECT_EQ(t1->fpxCompression, 0);
  // The image is 74 wide, so 74 - 64 = 10 columns remain for the edge tile.
  EXPECT_EQ(t1->width, 10);
  // The edge tile was stored as a full 64 x 64 tile, three bytes per pixel.
  EXPECT_EQ(t1->subValue, 64 * 64 * 3);
  std::vector<uint8_t> back(74 * 64 * 4);
  ASSERT_EQ(v.Image()->ReadRectangle(0, 0, 73, 63, back.data(), 0), 0);
  EXPECT_EQ(back[1], 0xFF);
  EXPECT_EQ(back[3], 0x10);
  // The last pixel is at x = 73 in row 63, and its byte 3 was written as 73 * 3 = 219.
  EXPECT_EQ(back[(64 * 74 - 1) * 4 + 3], uint8_t(73 * 3));
}

// A tile written whole in one call, one written in two halves, one written in part (the rest is
// the background) and one not written at all (all background).
TEST_F(FlashPix, TilesWrittenWholeInPartsOrNotAtAll) {
  const std::string path = dir.File("parts.fpx");
  // The value depends on the image position and the byte, so a piece put in the wrong place shows
  // up. Byte 0 stays zero.
  auto pattern = [](int x, int y, int k) { return uint8_t(k == 0 ? 0 : (x * 7 + y * 13 + k * 51) & 0xFF); };
  // Takes image coordinates, so separately written pieces join into the same pattern as one whole
  // write.
  auto block = [&](int x0, int y0, int w, int h) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 4; ++k) px[(size_t(y) * w + x) * 4 + k] = pattern(x0 + x, y0 + y, k);
    return px;
  };
  {
    FPXImageView v(Name(path), 128, 128, 11.811024f, 0, 0xFFFFFF00u, 0, 0, 0);
    ASSERT_EQ(v.errorNumber, 0u);
    // The vector that block returns lives until the end of the full expression, so its data stays
    // valid during the write.
    ASSERT_EQ(v.Image()->WriteRectangle(0, 0, 63, 63, block(0, 0, 64, 64).data(), -1, 0), 0);
    ASSERT_EQ(v.Image()->WriteRectangle(64, 0, 127, 31, block(64, 0, 64, 32).data(), -1, 0), 0);
    ASSERT_EQ(v.Image()->WriteRectangle(64, 32, 127, 63, block(64, 32, 64, 32).data(), -1, 0), 0);
    // An 11 x 11 patch inside the lower left tile, x from 10 to 20 and y from 74 to 84. The lower
    // right tile gets no write at all.
    ASSERT_EQ(v.Image()->WriteRectangle(10, 74, 20, 84, block(10, 74, 11, 11).data(), -1, 0), 0);
    ASSERT_EQ(v.Close(), 0);
  }
  FPXImageView v(Name(path), nullptr, nullptr);
  ASSERT_EQ(v.errorNumber, 0u);
  std::vector<uint8_t> back(128 * 128 * 4);
  ASSERT_EQ(v.Image()->ReadRectangle(0, 0, 127, 127, back.data(), 0), 0);
  // The background is taken from the last pixel, which lies in the untouched tile, rather than
  // from a fixed constant.
  const uint8_t* background = &back[(127 * 128 + 127) * 4];
  // The buffer starts as zeros, so a background of zeros could not be told from pixels that were
  // not filled in.
  EXPECT_NE(std::vector<uint8_t>(background + 1, background + 4), std::vector<uint8_t>(3, 0));
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      // The upper two tiles are fully covered by the writes; below them just the patch counts as
      // written.
      const bool written = y < 64 || (x >= 10 && x <= 20 && y >= 74 && y <= 84);
      for (int k = 1; k < 4; ++k)
        ASSERT_EQ(back[(size_t(y) * 128 + x) * 4 + k], written ? pattern(x, y, k) : background[k])
            << x << ", " << y << " byte " << k;
    }
}

TEST_F(FlashPix, CreatedJpegSubtypesAndTablesSelectors) {
  PFlashPixImage mono(Name(dir.File("m.fpx")), 100, 80, 11.8f, 7, 0, 2, 0);
  EXPECT_EQ(mono.GetJpegSubtype(), 0x01001100u);
  // With discard set, the image has nothing to write out when it goes away.
  mono.discard = 1;
  PFlashPixImage rgb(Name(dir.File("c.fpx")), 200, 150, 11.8f, 0, 0, 2, 0);
  ASSERT_EQ(rgb.Ready(), 0);
  // The longer side goes 200, 100, 50, which makes three levels.
  ASSERT_EQ(rgb.levelCount, 3);
  for (int i = 0; i < 3; ++i) {
    auto* l = static_cast<PResolutionFlashPix*>(rgb.Level(i));
    // Selectors and resolution numbers both run against the level index: level 0 has selector 3
    // and number 2, and level 2 has selector 1 and number 0. The selector is also the top byte of
    // the subtype, so level 0 has 0x03012200.
    EXPECT_EQ(l->tablesSelector, 3 - i);
    EXPECT_EQ(l->defaultJpegSubtype, (uint32_t(3 - i) << 24) | 0x012200u);
    EXPECT_EQ(l->ResolutionNumber(), 2 - i);
  }
  rgb.discard = 1;
  EXPECT_EQ(rgb.Commit(), 0);
}

// The average over the three bytes after byte 0. JPEG errors at single pixels weigh less here than
// in MaxDiff, which suits coarse settings. Without any bytes to compare the result is 0.
double MeanDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (i % 4 != 0) {
      sum += std::abs(int(a[i]) - int(b[i]));
      ++n;
    }
  return n ? sum / double(n) : 0;
}

// Tiles rewritten at another JPEG quality than the file was made with decode with their own
// tables, and the tiles left alone with theirs.
TEST_F(FlashPix, TilesRewrittenAtAnotherQualityKeepTheirTables) {
  const std::string path = dir.File("quality.fpx");
  const int32_t w = 256, h = 128;
  auto first = Pattern(w, h);
  {
    FPXImageView v(Name(path), w, h, 11.811024f, 0, 0xFFFFFF00u, 2, 0, 0);
    ASSERT_EQ(v.errorNumber, 0u);
    v.FpxImage()->SetJpegQuality(200);  // coarse
    ASSERT_EQ(v.Image()->WriteRectangle(0, 0, w - 1, h - 1, first.data(), -1, 0), 0);
    ASSERT_EQ(v.Close(), 0);
  }
  // The left half is rewritten, in a new session at the finest quality.
  std::vector<uint8_t> second(size_t(w / 2) * h * 4);
  // A half row is w * 2 = 512 bytes and a full one 1024. Byte 600 is thus byte 88 of row 1 and
  // comes from first[1024 + 88]. Inverting it makes the new half differ clearly from the old one.
  for (size_t i = 0; i < second.size(); ++i) second[i] = uint8_t(255 - first[(i / (w * 2)) * w * 4 + i % (w * 2)]);
  {
    // Mode 2 opens the existing file for changes, so the tiles of the right half stay as the first
    // session stored them.
    FPXImageView v(Name(path), nullptr, 2, nullptr);
    ASSERT_EQ(v.errorNumber, 0u);
    v.FpxImage()->SetJpegQuality(0);
    ASSERT_EQ(v.Image()->WriteRectangle(0, 0, w / 2 - 1, h - 1, second.data(), -1, 0), 0);
    ASSERT_EQ(v.Close(), 0);
  }
  FPXImageView r(Name(path), nullptr, nullptr);
  ASSERT_EQ(r.errorNumber, 0u);
  std::vector<uint8_t> left(second.size()), right(second.size()), firstRight(second.size());
  ASSERT_EQ(r.Image()->ReadRectangle(0, 0, w / 2 - 1, h - 1, left.data(), 0), 0);
  ASSERT_EQ(r.Image()->ReadRectangle(w / 2, 0, w - 1, h - 1, right.data(), 0), 0);
  // Gathers the right half of the original: from each row, 512 bytes starting at column 128.
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(&firstRight[size_t(y) * w * 2], &first[(size_t(y) * w + w / 2) * 4], size_t(w) * 2);
  // The finely coded half is held to a tighter limit than the half left at the coarse quality.
  EXPECT_LT(MeanDiff(left, second), 4.0);
  EXPECT_LT(MeanDiff(right, firstRight), 8.0);
}

TEST_F(FlashPix, DiscardedImageWritesNothing) {
  const std::string path = dir.File("discard.fpx");
  FPXImageView* v = nullptr;
  ASSERT_EQ(WriteImage(path, 100, 100, 0, true, 0, &v), 0);
  // Must be set before Close, since that is where the thumbnail and the view's data would be
  // written. The second Close has nothing left to do and also returns 0.
  v->discard = 1;
  EXPECT_EQ(v->Close(), 0);
  EXPECT_EQ(v->Close(), 0);
  delete v;
  auto lines = Listing(path);
  // The file itself exists from its creation, so it can be listed; what must be missing are the
  // properties a normal Close adds.
  EXPECT_FALSE(HasPrefix(lines, "prop #SummaryInformation 17 ")) << Dump(lines);
  EXPECT_FALSE(HasPrefix(lines, "prop #Data Object 000001 268435456 ")) << Dump(lines);
}

// ---------------------------------------------------------------------------------------------
// Image views

TEST_F(FlashPix, ViewFileParametersRoundTrip) {
  const std::string path = dir.File("params.fpx");
  FPXImageView* v = nullptr;
  // The view is kept open because the fields set below reach the file when Close runs.
  ASSERT_EQ(WriteImage(path, 300, 200, 2, true, 0, &v), 0);
  // The region is measured in image heights: it starts at 0.25 and is 0.5 long, so it ends at
  // 0.75. That is where h / 4 and 3 * h / 4 come from after reopening.
  v->region[0] = v->region[1] = 0.25f;
  v->region[2] = v->region[3] = 0.5f;
  v->filtering = 0.5f;
  v->contrastValue = 1.5f;
  v->aspectRatio = 1.25f;
  v->spatial[3] = 0.1f;  // x0
  v->spatial[8] = 0.01f;  // px
  v->twist[0] = 1.2f;
  EXPECT_EQ(v->Close(), 0);
  delete v;

  auto lines = Listing(path);
  const std::string dump = Dump(lines);
  EXPECT_TRUE(Has(lines, "root 56616700-C154-11CE-8553-00AA00A1F95B")) << dump;
  EXPECT_TRUE(Has(lines, "storage Data Object Store 000001 56616000-C154-11CE-8553-00AA00A1F95B")) << dump;
  EXPECT_TRUE(HasPrefix(lines, "storage Data Object Store 000001/Resolution 0003 ")) << dump;
  // The data object gives the height, 200, before the width, 300.
  EXPECT_TRUE(Has(lines, "prop #Data Object 000001 268435456 200")) << dump;
  EXPECT_TRUE(Has(lines, "prop #Data Object 000001 268435457 300")) << dump;
  EXPECT_TRUE(Has(lines, "prop #Data Object 000001 65792 65537")) << dump;
  EXPECT_TRUE(Has(lines, "prop #Global Info 65793 1")) << dump;
  EXPECT_TRUE(Has(lines, "prop #Transform 000001 268435458 0.5")) << dump;
  EXPECT_TRUE(Has(lines, "prop #Transform 000001 268435461 1.5")) << dump;
  EXPECT_TRUE(HasPrefix(lines, "prop #SummaryInformation 17 bytes:")) << dump;

  FPXImageView r(Name(path), nullptr, nullptr);
  ASSERT_EQ(r.errorNumber, 0u);
  ASSERT_NE(r.ViewFile(), nullptr);
  // One flag for each of the six parameters, set to 1 when a usable value was found in the file.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.readFlags[i], 1) << i;
  const float h = r.imageHeight;
  // The physical height is the pixel height divided by the resolution: 200 / 11.811024 is about
  // 16.93.
  EXPECT_NEAR(h, 200 / 11.811024f, 1e-3);
  EXPECT_FLOAT_EQ(r.regionX0, h / 4);
  EXPECT_FLOAT_EQ(r.regionY1, 3 * h / 4);
  EXPECT_FLOAT_EQ(r.aspectRatio, 1.25f);
  EXPECT_FLOAT_EQ(r.resultWidth, 1.25f * r.resultHeight);
  EXPECT_FLOAT_EQ(r.contrast, 1.5f);
  EXPECT_TRUE(r.ContrastActive());
  EXPECT_FLOAT_EQ(r.filteringValue, 0.5f);
  EXPECT_TRUE(r.ColorTwistActive());
  EXPECT_FLOAT_EQ(r.spatial[3], 0.1f);
  // The spatial matrix is stored relative to the image height: the scale and x0 are multiplied by
  // h on reading, while px stays as it was.
  EXPECT_FLOAT_EQ(r.transform.a, h);
  EXPECT_FLOAT_EQ(r.transform.x0, h * 0.1f);
  EXPECT_FLOAT_EQ(r.transform.px, 0.01f);
  // Contrast and twist apply to the tiles read through the view.
  auto px = ReadLevel(r.Image(), 0);
  // The pixels must differ from the plain pattern by more than JPEG coding explains; the tolerance
  // for an unmodified image is 24 at the most elsewhere, but the contrast and twist here shift
  // whole areas.
  EXPECT_GT(MaxDiff(px, Pattern(300, 200)), 20);
}

// Transform values that are not finite read as absent: the view uses its defaults for them.
TEST_F(FlashPix, NonFiniteViewParametersReadAsAbsent) {
  const std::string path = dir.File("nan.fpx");
  FPXImageView* v = nullptr;
  // No compression, so that the comparison at the end can ask for equal pixels.
  ASSERT_EQ(WriteImage(path, 128, 64, 0, true, 0, &v), 0);
  const float nan = std::nanf(""), inf = INFINITY;
  // One value in each of the six parameters is made infinite or not a number. For the matrices and
  // the region a single bad element is enough to drop the whole parameter.
  v->aspectRatio = inf;
  v->filtering = nan;
  v->contrastValue = nan;
  v->twist[0] = nan;
  v->spatial[0] = inf;
  v->region[2] = nan;
  EXPECT_EQ(v->Close(), 0);
  delete v;
  FPXImageView r(Name(path), nullptr, nullptr);
  ASSERT_EQ(r.errorNumber, 0u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.readFlags[i], 0) << i;
  EXPECT_FALSE(r.ContrastActive());
  EXPECT_FALSE(r.ColorTwistActive());
  auto px = ReadLevel(r.Image(), 0);
  // With the defaults in force no contrast or twist is applied, so the pixels come back unchanged.
  EXPECT_EQ(MaxDiff(px, Pattern(128, 64)), 0);
}

TEST_F(FlashPix, PlainImageViewHasDefaults) {
  const std::string path = dir.File("plain.fpx");
  ASSERT_EQ(WriteImage(path, 200, 300, 0), 0);
  FPXImageView v(Name(path), nullptr, nullptr);
  ASSERT_EQ(v.errorNumber, 0u);
  EXPECT_EQ(v.ViewFile(), nullptr);
  // Measured in image heights, the default region is the aspect ratio wide and 1 high, which takes
  // in the whole image.
  EXPECT_FLOAT_EQ(v.region[2], v.aspectRatio);
  EXPECT_FLOAT_EQ(v.region[3], 1.0f);
  EXPECT_FALSE(v.ContrastActive());
  EXPECT_FALSE(v.FilteringActive());
  EXPECT_FALSE(v.ColorTwistActive());
  auto px = ReadLevel(v.Image(), 0);
  EXPECT_EQ(MaxDiff(px, Pattern(200, 300)), 0);
}

TEST_F(FlashPix, ThumbnailOfATallViewFile) {
  const std::string path = dir.File("tall.fpx");
  // The thumbnail is made on white; the toolkit's own background is given back afterwards.
  ASSERT_EQ(gToolkitContext->SetBackgroundColor(0x00336699u, 0), 0);
  ASSERT_EQ(WriteImage(path, 200, 300, 0, true), 0);
  // WriteImage has closed the view by now, so the thumbnail has been made and the changed
  // background must already be back.
  EXPECT_EQ(gToolkitContext->GetBackgroundColor(), 0x00336699u);
  PFileFlashPixView f(Name(path), nullptr, 0);
  OLEProperty* p = nullptr;
  ASSERT_TRUE(f.GetSummaryProperty(kSummaryThumbnail, &p));
  const OLEClipData* clip = p->GetClipData();
  ASSERT_NE(clip, nullptr);
  uint32_t tw, th;
  std::memcpy(&tw, clip->pClipData + 12, 4);
  std::memcpy(&th, clip->pClipData + 16, 4);
  // A tall image gets its longer side, the height, set to 96: 200 * 96 / 300 = 64 for the width.
  EXPECT_EQ(tw, 64u);
  EXPECT_EQ(th, 96u);
}

TEST_F(FlashPix, ForeignClassIsRefused) {
  const std::string path = dir.File("other.cfb");
  IStorage* stg = nullptr;
  LPOLESTR w = OleStrFromUtf8(path.c_str());
  // A valid compound file that has been given no class id, so opening it succeeds at the OLE level
  // and is refused for its class.
  ASSERT_EQ(StgCreateDocfile(w, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stg), S_OK);
  stg->Release();
  CoTaskMemFree(w);
  FPXImageView v(Name(path), nullptr, nullptr);
  EXPECT_EQ(v.errorNumber, 26u);
  EXPECT_EQ(v.Image(), nullptr);
  // Declared before the view, so the search for the missing file is limited to the test's folder
  // while that view exists.
  OneFolderVolume volume(dir.File(""));
  FPXImageView missing(Name(dir.File("none.fpx")), nullptr, nullptr);
  // A file that is not found gives 4, distinct from the 26 of a file that exists but is not
  // accepted.
  EXPECT_EQ(missing.errorNumber, 4u);
}

TEST_F(FlashPix, ModifiedFileGetsTheSoftwareNameInPlaceOfTheOldOne) {
  const std::string path = dir.File("soft.fpx");
  ASSERT_EQ(WriteImage(path, 64, 64, 0), 0);
  {
    PFileFlashPix f(Name(path), nullptr, 2);
    OLEProperty* p = nullptr;
    // Puts a different name in the summary first; it is stored when f goes out of scope.
    ASSERT_TRUE(f.NewSummaryProperty(kSummaryAppName, VT_LPSTR, &p));
    p->SetText("Other Program");
  }
  {
    // Opening for changes and closing is enough to replace the name, even though no pixel is
    // written.
    FPXImageView v(Name(path), nullptr, 2, nullptr);
    ASSERT_EQ(v.errorNumber, 0u);
    EXPECT_EQ(v.Close(), 0);
  }
  auto lines = Listing(path);
  EXPECT_TRUE(Has(lines, "prop #SummaryInformation 18 text:Reference Implementation")) << Dump(lines);
}

TEST_F(FlashPix, FailedCommitsAreReported) {
  for (bool viewFile : {false, true}) {
    SCOPED_TRACE(viewFile);
    const std::string path = dir.File(viewFile ? "full-view.fpx" : "full.fpx");
    FPXImageView* v = nullptr;
    ASSERT_EQ(WriteImage(path, 640, 480, 0, viewFile, 0, &v), 0);
    int32_t r;
    {
      // The limit is the file's present size, so the commit fails as soon as it has to grow the
      // file. The block ends the limit right after Close, before anything else is written.
      FileSizeLimit limit(std::filesystem::file_size(path));
      r = v->Close();
    }
    // The failure has to come back from Close itself, for a plain image file and for a view file
    // alike.
    EXPECT_EQ(r, 19);
    delete v;
    ToolkitReleaseFileList();
  }
}

}  // namespace

// A noisy photo's JPEG levels code their later tiles with Huffman tables made for their own
// symbols, stored under selectors of their own; every tile reads back.
TEST_F(FlashPix, NoisyJpegLevelsTakeHuffmanTablesOfTheirOwn) {
  const int32_t w = 1280, h = 960;
  std::vector<uint8_t> px(size_t(w) * h * 4);
  uint32_t s = 12345;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int k = 1; k < 4; ++k) {
        // A fixed seed and unsigned arithmetic that wraps give the same noise on every run.
        s = s * 1664525u + 1013904223u;
        // A wave of up to 80 around 128, plus noise: the top four bits give 0 to 15, so the noise
        // lies between -22 and 23. Values stay roughly within 26 and 231.
        const int v = 128 + int(80 * std::sin(x / (23.0 + 7 * k)) * std::cos(y / 31.0)) + int(s >> 28) * 3 - 22;
        px[(size_t(y) * w + x) * 4 + k] = uint8_t(std::clamp(v, 0, 255));
      }
  const std::string path = dir.File("noisy.fpx");
  {
    FPXImageView v(Name(path), w, h, 11.811024f, 0, 0xFFFFFF00u, 2, 0, 0);
    ASSERT_EQ(v.errorNumber, 0u);
    ASSERT_EQ(v.Image()->WriteRectangle(0, 0, w - 1, h - 1, px.data(), -1, 0), 0);
    ASSERT_EQ(v.Close(), 0);
  }
  FPXImageView v(Name(path), nullptr, nullptr);
  ASSERT_EQ(v.errorNumber, 0u);
  const int32_t levels = v.Image()->levelCount;
  // The file is opened a second time, for reading, to look up the stored tables while the view is
  // in use.
  PFileFlashPix f(Name(path), nullptr, 0);
  OLEProperty* p = nullptr;
  ASSERT_TRUE(f.GetContentsProperty(0x03000002, &p));
  const uint32_t largest = p->GetUInt32();
  // The levels' own selectors end at the level count, so a larger one shows that extra tables were
  // stored.
  EXPECT_GT(largest, uint32_t(levels));
  auto* l0 = static_cast<PResolutionFlashPix*>(v.Image()->Level(0));
  ASSERT_EQ(l0->EnsureLoaded(), 0);
  std::map<uint32_t, int> bySelector;
  for (int32_t i = 0; i < l0->columns * l0->rows; ++i) {
    // Loads the table entries around tile i; the tile's compression and subtype are read from them
    // afterwards.
    ASSERT_TRUE(l0->ReadTableEntries(i));
    auto* t = static_cast<PTileFlashPix*>(l0->TileAt(i));
    ASSERT_EQ(t->fpxCompression, 2);
    // The top byte of the subtype is the selector of the tables the tile was coded with.
    ++bySelector[t->fpxSubtype >> 24];
  }
  // The first tiles with the level's own selector and the default tables, later ones with others.
  EXPECT_EQ(bySelector.begin()->first, uint32_t(levels));
  EXPECT_GT(bySelector.size(), 1u);
  // Each selector a tile refers to must have its tables in the contents set, or the tile could not
  // be decoded.
  for (const auto& [selector, count] : bySelector) {
    EXPECT_LE(selector, largest);
    EXPECT_TRUE(f.GetContentsProperty(0x03000001 + (selector << 16), &p)) << selector;
  }
  std::vector<uint8_t> back(px.size());
  ASSERT_EQ(v.Image()->ReadRectangle(0, 0, w - 1, h - 1, back.data(), 0), 0);
  double se = 0;
  for (size_t i = 0; i < px.size(); ++i)
    if (i % 4) se += double(int(px[i]) - int(back[i])) * (int(px[i]) - int(back[i]));
  // Signal-to-noise ratio in decibels over three bytes per pixel. The limit of 24 allows a mean
  // squared error of about 259, or roughly 16 steps per byte.
  const double psnr = 10 * std::log10(255.0 * 255 / (se / (double(w) * h * 3)));
  EXPECT_GT(psnr, 24.0);
}
