// The typed records of the Gallery's files, byte for byte: each kind written to a real file, read
// back, and read again from the same record written in the other byte order.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "GalleryBytes.h"

namespace {

// With nothing in the body, only the frame is written: tag, size and the size repeated, 12 bytes.
struct EmptyRecord : TTaggedRecord {
    using TTaggedRecord::TTaggedRecord;
    int ReadBody(DataStream&) override { return 0; }
    int WriteBody(DataStream&, DataStream*) override { return 0; }
};

// A record that claims more than its body writes.
struct ShortBody : TLongRecord {
    using TLongRecord::TLongRecord;
    // The true length is 16: tag, size, one value and trailer. The claim is therefore 8 bytes too
    // long.
    int32_t Size(DataStream*) override { return 24; }
};

// The same bytes with every 32-bit integer at the given offsets reversed.
std::vector<unsigned char> Swapped(std::vector<unsigned char> bytes, const std::vector<size_t>& ints)
{
    // Each offset needs four bytes behind it. L(16), stored as 10 00 00 00, becomes 00 00 00 10.
    // The vector is taken by value, so the caller's expected bytes stay as they were for the next
    // pass.
    for (size_t at : ints)
        std::swap(bytes[at], bytes[at + 3]), std::swap(bytes[at + 1], bytes[at + 2]);
    return bytes;
}

class GalleryRecords : public TempDirTest {
protected:
    std::vector<unsigned char> Written(TStreamRecord& r)
    {
        {
            // Truncating matters because every call uses the same file: a shorter record, or one
            // that writes nothing, would otherwise leave bytes of the previous one behind.
            SmartPtr<DataStream> s = OpenStream(Path("rec"), FileDataStream::kCreateTruncate);
            EXPECT_EQ(r.Write(*s, nullptr), 0);
            // Closed before Bytes reads the file by its path, so the comparison sees what reached
            // the file.
            s->Close();
        }
        return Bytes("rec");
    }
    // Reads a record from bytes (in the other byte order when swapped); answers Read's result.
    int ReadFrom(const std::vector<unsigned char>& bytes, TStreamRecord& r, bool swapped)
    {
        Put("in", bytes);
        SmartPtr<DataStream> s = OpenStream(Path("in"));
        // This has to follow OpenStream, which sets the stream's default byte order itself, and
        // precede the first ReadLong, since the tag is an integer in the file's order too.
        SetSwapped(*s, swapped);
        int32_t tag = 0;
        EXPECT_EQ(ReadLong(*s, tag), 0);
        EXPECT_EQ(uint32_t(tag), r.Tag());
        // Read expects the stream just behind the tag; the caller consumes the tag first, as it
        // must to know which kind of record follows.
        const int result = r.Read(*s);
        s->Close();
        return result;
    }
};

TEST_F(GalleryRecords, EachKindIsWrittenByteForByteAndReadBackInEitherOrder)
{
    const FileTypePtr jpeg = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
    const String jpegName = jpeg->GetName();
    const std::string jpegExt = jpeg->GetExtension().CStr();
    const NFSName file(Path("photo.jpg").c_str());
    const std::string path = PathText(file).CStr();
    const VolumeId* vid = file->GetVolumeId();
    // A volume with a value takes 12 bytes: a tag, the length 4 and the value. Without one, a
    // single zero integer of 4 bytes stands in its place. Which form applies depends on the
    // machine running the test, so sizes and offsets below are computed from it.
    const std::vector<unsigned char> volume =
        vid && vid->HasValue() ? Join({T("WIN "), L(4), L(vid->Value())}) : L(0);
    // Frame of 12, the path with its closing zero, then the volume part. A path of 20 characters
    // gives 12 + 21 + 4 = 37 without a volume value and 12 + 21 + 12 = 45 with one.
    const int32_t nameSize = int32_t(12 + path.size() + 1 + volume.size());
    // The 16 is the frame of 12 plus the 4-byte type code; each text adds its closing zero. Texts
    // of 4 and 3 characters would give 16 + 5 + 4 = 25.
    const int32_t typeSize = int32_t(16 + std::strlen(jpegName.CStr()) + 1 + jpegExt.size() + 1);

    // Records are made by functions so that each byte order gets a fresh reader, whose starting
    // value differs from the expected one wherever the kind carries a value. A value left over
    // from an earlier pass therefore cannot satisfy check.
    struct Case {
        const char* what;
        std::function<std::unique_ptr<TStreamRecord>()> make;  // the record to write
        std::function<std::unique_ptr<TStreamRecord>()> empty;  // a reader of its kind
        std::vector<unsigned char> bytes;
        std::vector<size_t> ints;  // offsets of the integers, for the other byte order
        std::function<void(TStreamRecord&)> check;
    };
    // Sizes count the whole record, both size fields included. "ab" takes 12 + 2 + 1 = 15 bytes. A
    // text that begins with byte 7 is stored with a leading 7 and a 32-bit count: 12 + 1 + 4 + 3 =
    // 20, which puts the count at offset 9 and the trailer at 16. A set flag has no body, so its
    // presence alone means true. The path name record writes a zero integer where the file name
    // record writes the volume.
    const std::vector<Case> cases = {
        {"long", [] { return std::make_unique<TLongRecord>(0x01020304, FourCharCode("SIZE")); },
         [] { return std::make_unique<TLongRecord>(0, FourCharCode("SIZE")); },
         Join({T("SIZE"), L(16), L(0x01020304), L(16)}), {0, 4, 8, 12},
         [](TStreamRecord& r) { EXPECT_EQ(static_cast<TLongRecord&>(r).GetValue(), 0x01020304); }},
        {"empty body", [] { return std::make_unique<EmptyRecord>(FourCharCode("ABCD")); },
         [] { return std::make_unique<EmptyRecord>(FourCharCode("ABCD")); }, Join({T("ABCD"), L(12), L(12)}),
         {0, 4, 8}, [](TStreamRecord&) {}},
        {"flag", [] { return std::make_unique<TFlagRecord>(true, FourCharCode("OPND")); },
         [] { return std::make_unique<TFlagRecord>(false, FourCharCode("OPND")); }, Join({T("OPND"), L(12), L(12)}),
         {0, 4, 8}, [](TStreamRecord& r) { EXPECT_TRUE(static_cast<TFlagRecord&>(r).GetFlag()); }},
        {"bare text", [] { return std::make_unique<TStringRecord>(String("ab"), FourCharCode("TITL")); },
         [] { return std::make_unique<TStringRecord>(String(), FourCharCode("TITL")); },
         Join({T("TITL"), L(15), S("ab"), B({0}), L(15)}), {0, 4, 11},
         [](TStreamRecord& r) { EXPECT_STREQ(static_cast<TStringRecord&>(r).GetText().CStr(), "ab"); }},
        {"counted text", [] { return std::make_unique<TStringRecord>(String("\x07x"), FourCharCode("TITL")); },
         [] { return std::make_unique<TStringRecord>(String(), FourCharCode("TITL")); },
         Join({T("TITL"), L(20), B({7}), L(2), B({7, 'x', 0}), L(20)}), {0, 4, 9, 16},
         [](TStreamRecord& r) { EXPECT_STREQ(static_cast<TStringRecord&>(r).GetText().CStr(), "\x07x"); }},
        {"file type", [&] { return std::make_unique<TFileTypeRecord>(jpeg, FourCharCode("TYPE")); },
         [] { return std::make_unique<TFileTypeRecord>(FileTypePtr(), FourCharCode("TYPE")); },
         Join({T("TYPE"), L(typeSize), Text(jpegName.CStr()), Text(jpegExt.c_str()), L(int32_t(TypeCode("JPEG"))),
               L(typeSize)}),
         {0, 4, size_t(typeSize - 8), size_t(typeSize - 4)},
         [](TStreamRecord& r) {
             EXPECT_EQ(static_cast<TFileTypeRecord&>(r).GetFileType()->GetTypeCode(), TypeCode("JPEG"));
         }},
        {"path name", [&] { return std::make_unique<TPathNameRecord>(file, FourCharCode("NFSN")); },
         [] { return std::make_unique<TPathNameRecord>(NFSName(), FourCharCode("NFSN")); },
         Join({T("NFSN"), L(int32_t(12 + path.size() + 1 + 4)), Text(path.c_str()), L(0),
               L(int32_t(12 + path.size() + 1 + 4))}),
         {0, 4, 8 + path.size() + 1, 8 + path.size() + 5},
         [&](TStreamRecord& r) { EXPECT_TRUE(static_cast<TPathNameRecord&>(r).GetFileName().Equals(file)); }},
        {"file name", [&] { return std::make_unique<TFileNameRecord>(file, FourCharCode("NFSN")); },
         [] { return std::make_unique<TFileNameRecord>(NFSName(), FourCharCode("NFSN")); },
         Join({T("NFSN"), L(nameSize), Text(path.c_str()), volume, L(nameSize)}),
         volume.size() == 4 ? std::vector<size_t>{0, 4, 8 + path.size() + 1, size_t(nameSize - 4)}
                            : std::vector<size_t>{0, 4, 8 + path.size() + 1, 8 + path.size() + 5,
                                                  8 + path.size() + 9, size_t(nameSize - 4)},
         [&](TStreamRecord& r) { EXPECT_TRUE(static_cast<TFileNameRecord&>(r).GetFileName().Equals(file)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto record = c.make();
        // Size is asked without a stream here and must already equal the length that Write
        // produces.
        EXPECT_EQ(record->Size(nullptr), int32_t(c.bytes.size()));
        EXPECT_EQ(Written(*record), c.bytes);
        for (bool swapped : {false, true}) {
            SCOPED_TRACE(swapped ? "other order" : "own order");
            auto reader = c.empty();
            // The other order is derived from the expected bytes by Swapped rather than written by
            // the record, so the reader is tested against an independent source.
            EXPECT_EQ(ReadFrom(swapped ? Swapped(c.bytes, c.ints) : c.bytes, *reader, swapped), 0);
            c.check(*reader);
        }
    }
}

TEST_F(GalleryRecords, EmptyTextAndClearFlagWriteNothing)
{
    // Leaving the record out is how these two kinds store their default: a size of 0 means no
    // frame either, and Write still reports success.
    TStringRecord text(String(), FourCharCode("TITL"));
    TFlagRecord flag(false, FourCharCode("OPND"));
    EXPECT_EQ(text.Size(nullptr), 0);
    EXPECT_EQ(flag.Size(nullptr), 0);
    EXPECT_TRUE(Written(text).empty());
    EXPECT_TRUE(Written(flag).empty());
}

// A record whose size or trailer disagrees with its body fails, and the reader stands right after
// the trailer its size designates: the next record reads as usual.
TEST_F(GalleryRecords, ABodyOfTheWrongLengthFailsAndTheNextRecordStillReads)
{
    const auto next = Join({T("SIZE"), L(16), L(77), L(16)});
    // Both records end where their size field says, at 20 and at 16. In the first, the reader
    // finds 99 after the one value it knows, where a 16-byte record would have its trailer.
    const std::vector<std::vector<unsigned char>> damaged = {
        Join({T("SIZE"), L(20), L(5), L(99), L(20)}),  // longer than the body
        Join({T("SIZE"), L(16), L(5), L(17)}),         // trailer differs
    };
    for (const auto& bad : damaged) {
        Put("in", Cat(bad, next));
        SmartPtr<DataStream> s = OpenStream(Path("in"));
        int32_t tag = 0;
        TLongRecord first, second;
        ASSERT_EQ(ReadLong(*s, tag), 0);
        EXPECT_EQ(first.Read(*s), 1);
        // The position follows the leading size, not the trailer's value or the bytes the body
        // consumed: the second case ends at 16 although its trailer says 17.
        EXPECT_EQ(s->Tell(), int32_t(bad.size()));
        ASSERT_EQ(ReadLong(*s, tag), 0);
        EXPECT_EQ(second.Read(*s), 0);
        EXPECT_EQ(second.GetValue(), 77);
        s->Close();
    }
    // Sizes below the frame or past the end of the file fail.
    for (int32_t size : {0, 8, 11, 1000}) {
        // The file is 16 bytes long whatever size claims. 0, 8 and 11 are less than the 12 bytes
        // of an empty record, and 1000 reaches past the end.
        Put("in", Join({T("SIZE"), L(size), L(5), L(size)}));
        SmartPtr<DataStream> s = OpenStream(Path("in"));
        int32_t tag = 0;
        TLongRecord r;
        ASSERT_EQ(ReadLong(*s, tag), 0);
        EXPECT_EQ(r.Read(*s), 1) << size;
        s->Close();
    }
}

TEST_F(GalleryRecords, ABodyShorterThanItsSizeKeepsTheFramingOfWhatFollows)
{
    ShortBody r(5, FourCharCode("SIZE"));
    TLongRecord after(6, FourCharCode("SIZE"));
    {
        SmartPtr<DataStream> s = OpenStream(Path("rec"), FileDataStream::kCreateTruncate);
        // The failure is reported, yet the record is completed to its claimed length, so the one
        // written after it starts at 24.
        EXPECT_EQ(r.Write(*s, nullptr), 1);
        EXPECT_EQ(after.Write(*s, nullptr), 0);
        s->Close();
    }
    // Tag, size and value fill bytes 0 to 11 and the trailer belongs at 24 - 4 = 20, so two zero
    // integers fill the 8 bytes between.
    EXPECT_EQ(Bytes("rec"), Join({T("SIZE"), L(24), L(5), L(0), L(0), L(24), T("SIZE"), L(16), L(6), L(16)}));
}

// A record that claims a size near 2^31 behind another: its trailer would lie beyond any 32-bit
// position, so the write fails there and the file is not stretched towards it.
TEST_F(GalleryRecords, ASizeNearTwoGigabytesFailsWithoutStretchingTheFile)
{
    struct HugeBody : TLongRecord {
        using TLongRecord::TLongRecord;
        int32_t Size(DataStream*) override { return 0x7FFFFFF0; }
    };
    // This record's 16 bytes are what push the next one over the limit: 16 + 0x7FFFFFF0 is
    // 0x80000000, one more than a signed 32-bit position can hold. At the start of a file the same
    // size would still fit.
    TLongRecord before(5, FourCharCode("SIZE"));
    HugeBody huge(6, FourCharCode("SIZE"));
    {
        SmartPtr<DataStream> s = OpenStream(Path("rec"), FileDataStream::kCreateTruncate);
        EXPECT_EQ(before.Write(*s, nullptr), 0);
        EXPECT_EQ(huge.Write(*s, nullptr), 1);
        s->Close();
    }
    // The failed record leaves its tag, size and value, with neither filling nor a trailer, so the
    // file ends at 28 bytes.
    EXPECT_EQ(Bytes("rec"), Join({T("SIZE"), L(16), L(5), L(16), T("SIZE"), L(0x7FFFFFF0), L(6)}));
}

TEST_F(GalleryRecords, TheRootTagDecidesTheByteOrder)
{
    for (bool big : {false, true}) {
        Put("in", Join({T("ALBM", big), L(16, big)}));
        SmartPtr<DataStream> s = OpenStream(Path("in"));
        // Recognising the tag also consumes it and sets the stream's order, which is why the next
        // ReadLong reads the size.
        EXPECT_TRUE(RecogniseByteOrder(*s, FourCharCode("ALBM")));
        EXPECT_EQ(IsSwapped(*s), big);
        int32_t size = 0;
        EXPECT_EQ(ReadLong(*s, size), 0);
        // Read in the wrong order, the big-endian 16 would come out as 0x10000000, or 268435456.
        EXPECT_EQ(size, 16);
        s->Close();
    }
    // A different tag matches in neither order, so the answer is false.
    Put("in", Join({T("THMF"), L(32)}));
    SmartPtr<DataStream> s = OpenStream(Path("in"));
    EXPECT_FALSE(RecogniseByteOrder(*s, FourCharCode("ALBM")));
    s->Close();
}

}  // namespace
