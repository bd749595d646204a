// The error reporter: each code's message, with the file's names filled in, in the toolkit's error box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ErrorReporter.h"
#include "foundation/FileType.h"
#include "foundation/NFSName.h"
#include "win/WinVolumes.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

// Looks the message up in the string table, so expectations follow its wording. The zeroed buffer
// makes the result empty if nothing is filled in.
std::string Text(long id)
{
    char buffer[512] = {};
    xvt_res_get_str(id, buffer, sizeof buffer);
    return buffer;
}

// Puts a into the first "%s" and b into the next, so "File %s is not a valid %s file" takes the
// file name, then the type name. A second "%s" with no b given becomes empty.
std::string Fill(std::string format, const std::string& a, const std::string& b = {})
{
    for (const std::string* arg : {&a, &b}) {
        const auto at = format.find("%s");
        // Formats with fewer places than arguments stay as they are from here on.
        if (at == std::string::npos)
            break;
        format.replace(at, 2, *arg);
    }
    return format;
}

// The root file system and a memory card mounted below /tmp.
class CardVolumes : public WinVolumeProvider {
public:
    std::vector<WinVolumeInfo> Volumes() override
    {
        // A file below /tmp/reports lies under both mount points, so naming the right disk means
        // choosing the card over the root.
        WinVolumeInfo root, card;
        root.mountPoint = "/";
        card.mountPoint = "/tmp/reports";
        card.label = "CARD";
        return {root, card};
    }
    bool FreeSpace(const std::string&, uint64_t*, uint64_t*) override { return false; }
    bool SetLabel(const std::string&, const std::string&) override { return false; }
};

class ErrorReporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        xvt_test::EnsureApp();
        // Boxes left by an earlier test would upset the count in Shown().
        xvt_test::ClearShownDialogs();
    }
    void TearDown() override { xvt_test::Reset(); }

    // The text of the one error box the report showed; empty when none.
    std::string Shown()
    {
        const auto& shown = xvt_test::ShownDialogs();
        std::string text;
        if (shown.size() == 1 && shown[0].kind == "error")
            text = shown[0].text;
        // With two or more boxes the text stays empty and the test fails here, not only in the
        // caller's comparison.
        EXPECT_LE(shown.size(), 1u);
        // Each call must see only the boxes shown since the last one.
        xvt_test::ClearShownDialogs();
        return text;
    }
};

}  // namespace

TEST_F(ErrorReporterTest, MessagesByCode)
{
    const NFSName file = MakeFileName(MBString("/tmp/reports/photo.jpg"), 1);
    ASSERT_FALSE(file.IsNull());
    MBString full, own, disk;
    file->GetNativePath(full);
    file->Name(own);
    // The disk named is the volume that holds the file.
    CardVolumes volumes;
    // The provider is a local object, so it has to be taken out again before the test returns.
    // Only EXPECT checks follow, and these do not leave the function early.
    WinSetVolumeProvider(&volumes);
    disk = MBString("CARD");
    const FileTypePtr jpeg = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
    const std::string typeName = jpeg->GetName().CStr();
    const std::string appError = "Application error. Please note circumstances and report to Customer Support.";

    struct Case {
        int32_t code;
        std::string text;
    };
    // The code decides which name is filled in: the full path for 13000, the file's own name for
    // 13003, the disk for 13001, the type for 13031. Codes with no message of their own, such as 0
    // and 99999, get the general text.
    const Case cases[] = {
        {12000, Text(20000)},
        {12001, appError},
        {12030, appError},
        {13000, Fill(Text(20014), full.CStr())},
        {13001, Fill(Text(20032), disk.CStr())},
        {13002, appError},
        {13003, Fill(Text(20082), own.CStr())},
        {13005, Fill(Text(20056), full.CStr())},
        {13011, Fill("Tessaly cannot read the file %s.", own.CStr())},
        {13021, Fill(Text(20028), disk.CStr())},
        {13023, Text(20074)},
        {13030, Fill("File %s is of an unknown type.", own.CStr())},
        {13031, Fill(Text(20018), typeName)},
        {13032, Fill("File %s is not a valid %s file or cannot be read by Tessaly.", own.CStr(), typeName)},
        {0, appError},
        {99999, appError},
    };
    ErrorReporter reporter;
    for (const Case& c : cases) {
        // Run returns 0 even for codes that report an error; the code itself is kept for GetCode.
        EXPECT_EQ(reporter.Run(file, jpeg, c.code, 0), 0);
        EXPECT_EQ(Shown(), c.text) << c.code;
        EXPECT_EQ(reporter.GetCode(), c.code);
    }
    WinSetVolumeProvider(nullptr);
}

TEST_F(ErrorReporterTest, CancelledShowsNothingAndKeepsItsCode)
{
    ErrorReporter reporter;
    // The qualified name picks the two-argument form, which passes no file or type.
    EXPECT_EQ(reporter.CommandBase::Run(12040, 5), 0);
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(reporter.GetCode(), 12040);
    reporter.ClearCode();
    EXPECT_EQ(reporter.GetCode(), 0);
}

TEST_F(ErrorReporterTest, LaterReportsNameTheLastFile)
{
    ErrorReporter reporter;
    // No file given yet: the message still shows, with an empty name.
    reporter.CommandBase::Run(13000, 0);
    EXPECT_EQ(Shown(), Fill(Text(20014), ""));
    const NFSName file = MakeFileName(MBString("/tmp/reports/a.tyi"), 1);
    reporter.Run(file, FileTypePtr::ConstructUnknown(), 13011, 0);
    // Takes the 13011 box away so that the next call finds exactly one.
    Shown();
    reporter.CommandBase::Run(13030, 0);
    EXPECT_EQ(Shown(), "File a.tyi is of an unknown type.");
    // Passing the reporter's own name and type keeps them.
    reporter.Run(reporter.GetFileName(), reporter.GetFileType(), 13030, 0);
    EXPECT_EQ(Shown(), "File a.tyi is of an unknown type.");
    // Message id 0 stands for "show nothing", which is how a cancelled command stays silent.
    EXPECT_EQ(ErrorMessageId(12040), 0);
    EXPECT_EQ(ErrorMessageId(13007), 20034);
}
