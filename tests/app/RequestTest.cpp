// Open and insert requests: execute strings, command messages and command files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "ShellFixture.h"
#include "app/Requests.h"

using shelltest::TempDir;

TEST(ExecuteString, Parses)
{
    struct Case {
        const char* text;
        short result, kind;
        const char* name;
    };
    const Case cases[] = {
        {"[OPEN(/a/b.tyi)]", 1, 0, "/a/b.tyi"},
        {"[open(/a)]", 1, 0, "/a"},
        {"[InSeRt(/x y)]", 1, 1, "/x y"},
        {"[OPEN()]", 1, 0, ""},
        {"[OPEN(/a)]trailing text", 1, 0, "/a"},
        {"[OPEN (/a)]", 0, -1, ""},        // a blank before the parenthesis
        {"[OPEN(/a) ]", 0, 0, "/a"},       // ")" not followed at once by "]"
        {"[OPEN(/a", 0, -1, ""},           // no ")"
        {"OPEN(/a)]", 0, -1, ""},          // no "["
        {"[PRINT(/a)]", 0, -1, ""},
        {"", 0, -1, ""},
    };
    for (const Case& c : cases) {
        char name[256] = "unchanged";
        short kind = 7;
        EXPECT_EQ(ParseDdeExecute(c.text, &kind, name, sizeof name), c.result) << c.text;
        EXPECT_EQ(kind, c.kind) << c.text;
        if (c.kind >= 0) {
            EXPECT_STREQ(name, c.name) << c.text;
        }
    }
    short kind = 0;
    EXPECT_EQ(ParseDdeExecute(nullptr, &kind, nullptr, 0), 0);
    EXPECT_EQ(kind, -1);
}

TEST(ExecuteString, LongNameIsCutAndTerminated)
{
    const std::string name(300, 'n');
    const std::string text = "[OPEN(" + name + ")]";
    char buffer[256];
    std::memset(buffer, 'Z', sizeof buffer);
    short kind = -1;
    EXPECT_EQ(ParseDdeExecute(text.c_str(), &kind, buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), std::string(255, 'n'));
}

TEST(TCommandMessage, BuildsAndParses)
{
    EXPECT_EQ(BuildCommandMessage(kOpenMessage, "/p/a.tyi"), "1001\n1\n/p/a.tyi\n");
    EXPECT_EQ(BuildCommandMessage(kInsertMessage, "/q"), "1002\n1\n/q\n");
    TCommandMessage m;
    ASSERT_TRUE(m.Parse("1001\n\n2\n/a\n\n/b\n"));
    EXPECT_EQ(m.code, 1001);
    EXPECT_EQ(m.paths, (std::vector<std::string>{"/a", "/b"}));
    // Only line feeds end lines: what stands before one is the path, as it was built.
    ASSERT_TRUE(m.Parse(BuildCommandMessage(kOpenMessage, "/a\r\r")));
    EXPECT_EQ(m.paths, std::vector<std::string>{"/a\r\r"});
    EXPECT_FALSE(m.Parse("1001\n3\n/a\n/b\n"));  // fewer paths than counted
    EXPECT_FALSE(m.Parse("x\n1\n/a\n"));
    EXPECT_FALSE(m.Parse("1001\n"));
    EXPECT_FALSE(m.Parse("1001\n99999999999\n/a\n"));
    // The code is signed: a negative one comes back as it was built.
    ASSERT_TRUE(m.Parse(BuildCommandMessage(-32768, "/a")));
    EXPECT_EQ(m.code, -32768);
    EXPECT_FALSE(m.Parse("-32769\n1\n/a\n"));
    EXPECT_FALSE(m.Parse("-\n1\n/a\n"));
    EXPECT_FALSE(m.Parse("1001\n-1\n"));
}

// A request line from the socket is read as an execute string: open or insert, the name up to the
// first ")", "]" ending the line, in bounds; the path is whatever the escapes give back.
TEST(Request, LinesReadAsExecuteStrings)
{
    struct Case {
        std::string line;
        RequestAssembler::State state;
        short kind;
        std::string path;
    };
    const std::string longName = "/" + std::string(kMaxRequestBytes, 'a');
    const Case cases[] = {
        {"[OPEN(/p/photo.jpg)]", RequestAssembler::kRequest, 0, "/p/photo.jpg"},
        {"[INSERT(/p/photo.jpg)]", RequestAssembler::kRequest, 1, "/p/photo.jpg"},
        {"[open(/p/a%29b.jpg)]", RequestAssembler::kRequest, 0, "/p/a)b.jpg"},
        {"[MORE(/p/)]", RequestAssembler::kPiece, -1, ""},
        {"[OPEN(" + longName + ")]", RequestAssembler::kRefused, -1, ""},  // too long: refused, not cut
        {"[OPEN(/p/photo.jpg)", RequestAssembler::kRefused, -1, ""},
        {"[OPEN(/p/photo.jpg)]\x01", RequestAssembler::kRefused, -1, ""},  // text after "]"
        {std::string("[OPEN(/p/photo.jpg)]\0x", 22), RequestAssembler::kRefused, -1, ""},
        {"[PRINT(/p/photo.jpg)]", RequestAssembler::kRefused, -1, ""},
    };
    for (const Case& c : cases) {
        RequestAssembler reader;
        const RequestAssembler::Result r = reader.Take(c.line);
        EXPECT_EQ(r.state, c.state) << c.line;
        EXPECT_EQ(r.kind, c.kind) << c.line;
        EXPECT_EQ(r.path, c.path) << c.line;
    }
}

// A command file of the B switch goes through the same checks, message by message.
TEST(CommandFile, TakesOnlyCheckedOpensAndInserts)
{
    TempDir dir;
    const std::string a = dir.File("a.tyi");
    const std::string b = dir.File("b.jpg");
    const std::string text = "1001\n2\n" + a + "\n" + dir.path.string() + "/gone.jpg\n" +  // one missing file
                             "2001\n1\n" + b + "\n" +                                  // no extra line
                             "1002\n1\n" + b + "\n" +                                  //
                             "1001\n1\nrelative.tyi\n" +                               // relative: dropped
                             "1001\n1\n" + a + "\x07\n" +                              // control character
                             "garbage\n1001\n1\n" + b + "\n";
    const std::string path = dir.File("commands.txt", text);
    std::vector<TCommandMessage> out;
    ASSERT_TRUE(ReadCommandFile(path, &out, RequestChecks{}));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].code, kOpenMessage);
    EXPECT_EQ(out[0].paths, std::vector<std::string>{a});
    EXPECT_EQ(out[1].code, kMailReceiveMessage);
    EXPECT_EQ(out[1].extra, "");
    EXPECT_EQ(out[2].code, kInsertMessage);
    EXPECT_EQ(out[2].paths, std::vector<std::string>{b});
    EXPECT_EQ(out[3].paths, std::vector<std::string>{b});
}

// The Gallery codes carry a folder title on the line after their paths; a line that reads as a
// number starts the next message instead; a title with a control character or too long drops it.
TEST(CommandFile, GalleryMessagesCarryTheirFolderTitle)
{
    TempDir dir;
    const std::string a = dir.File("a.jpg");
    struct Case {
        std::string text;
        std::vector<std::pair<short, std::string>> taken;  // code and extra of each message read
    };
    const Case cases[] = {
        {"2001\n1\n" + a + "\nHoliday\n", {{2001, "Holiday"}}},
        {"2002\n1\n" + a + "\n1001\n1\n" + a + "\n", {{2002, ""}, {1001, ""}}},
        {"2001\n1\n" + a + "\nSummer\n1002\n1\n" + a + "\nignored\n", {{2001, "Summer"}, {1002, ""}}},
        {"2001\n1\n" + a + "\nbad\x01title\n2002\n1\n" + a + "\n", {{2002, ""}}},
        {"2001\n1\n" + a + "\n" + std::string(kMaxExtraLineBytes + 1, 't') + "\n", {}},
        {"3001\n1\n" + a + "\nmail\n", {}},  // for the mail program, never taken in
    };
    for (const Case& c : cases) {
        std::vector<std::pair<short, std::string>> got;
        for (const TCommandMessage& m : ReadCommandText(c.text, RequestChecks{}))
            got.emplace_back(m.code, m.extra);
        EXPECT_EQ(got, c.taken) << c.text;
    }
    TCommandMessage m;
    ASSERT_TRUE(m.Parse("2001\n1\n/a\n\nTrip\n"));
    EXPECT_EQ(m.extra, "Trip");
    ASSERT_TRUE(m.Parse("1999\n1\n/a\nnot read\n"));
    EXPECT_EQ(m.extra, "");
}

TEST(CommandFile, RefusesWhatIsNotASmallRegularFile)
{
    TempDir dir;
    std::vector<TCommandMessage> out;
    EXPECT_FALSE(ReadCommandFile(dir.path.string(), &out, RequestChecks{}));
    EXPECT_FALSE(ReadCommandFile(dir.path.string() + "/none", &out, RequestChecks{}));
    const std::string big = dir.File("big.txt", std::string(kMaxCommandFileBytes + 1, '\n'));
    EXPECT_FALSE(ReadCommandFile(big, &out, RequestChecks{}));
    // A line longer than the limit is dropped, the others stay.
    const std::string ok = dir.File("ok.tyi");
    const std::string text = "1001\n2\n/" + std::string(kMaxCommandLineBytes, 'x') + "\n" + ok + "\n";
    ASSERT_TRUE(ReadCommandFile(dir.File("long.txt", text), &out, RequestChecks{}));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].paths, std::vector<std::string>{ok});
}

TEST(CommandFile, PathCountIsBounded)
{
    RequestChecks any;
    any.isRegularFile = [](const std::string&) { return true; };
    std::string text;
    for (int i = 0; i < 3; ++i) {
        text += "1001\n200\n";
        for (int k = 0; k < 200; ++k)
            text += "/f" + std::to_string(k) + "\n";
    }
    std::size_t paths = 0;
    for (const TCommandMessage& m : ReadCommandText(text, any))
        paths += m.paths.size();
    EXPECT_EQ(paths, kMaxCommandFilePaths);
}
