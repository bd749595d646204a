// Font descriptions: copies and the field visitor that stores and reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/geometry/FontDescription.h"

namespace {

// Writes the fields into a list of tokens, or reads them back from one.
struct Recorder : FontFieldVisitor {
  // The letter before each colon tells which visit made the token, so comparing the whole list
  // checks kinds, order and values together.
  std::vector<std::string> out;
  void VisitString(MBString* v) override { out.push_back("s:" + std::string(v->CStr())); }
  void VisitLong(int32_t* v) override { out.push_back("l:" + std::to_string(*v)); }
  void VisitSecondLong(int32_t* v) override { out.push_back("c:" + std::to_string(*v)); }
  void VisitShort(int16_t* v) override { out.push_back("h:" + std::to_string(*v)); }
};

struct Player : FontFieldVisitor {
  explicit Player(std::vector<std::string> t) : tokens(std::move(t)) {}
  // Drops the two-character prefix, so a token's kind is not checked against the visit that reads
  // it. Past the end it answers "0", which std::stoi accepts, so a short token list reads on
  // without an exception.
  std::string Next() { return pos < tokens.size() ? tokens[pos++].substr(2) : "0"; }
  void VisitString(MBString* v) override { *v = MBString(Next().c_str()); }
  void VisitLong(int32_t* v) override { *v = std::stoi(Next()); }
  void VisitSecondLong(int32_t* v) override { *v = std::stoi(Next()); }
  void VisitShort(int16_t* v) override { *v = int16_t(std::stoi(Next())); }
  std::vector<std::string> tokens;
  size_t pos = 0;
};

FontDescription Sample() {
  FontDescription f;
  f.SetLineCount(3);
  f.SetLine(0, MBString("Happy"));
  f.SetLine(2, MBString("Birthday"));
  f.SetFace(MBString("Courier New"));
  f.SetSize(36);
  f.SetChoice(2);
  f.SetSwitch(1, 1);
  return f;
}

TEST(FontDescriptionTest, DefaultsAndLines) {
  FontDescription f;
  EXPECT_STREQ(f.face.CStr(), "System");
  EXPECT_EQ(f.size, 24);
  EXPECT_EQ(f.LineCount(), 0);
  f.SetLineCount(2);
  f.SetLine(2, MBString("x"));  // the index equal to the count changes nothing
  f.SetLine(-1, MBString("x"));
  EXPECT_TRUE(f.Line(0).IsEmpty());
  EXPECT_TRUE(f.Line(1).IsEmpty());
  const FontDescription copy = Sample();
  FontDescription assigned;
  assigned = copy;
  EXPECT_STREQ(assigned.Line(2).CStr(), "Birthday");
  EXPECT_EQ(assigned.switches[1], 1);
  // Compares the array pointers: with a shared array, a change made through one object would show
  // in the other.
  EXPECT_NE(assigned.lines, copy.lines);
}

TEST(FontDescriptionTest, TransferOrderAndRoundTrip) {
  FontDescription f = Sample();
  f.SetFace(MBString(""));
  Recorder r;
  f.Transfer(r);
  const std::vector<std::string> want = {"l:3", "h:0", "s:Happy", "h:1", "h:0", "s:Birthday",
                                         "h:1",  // an empty face: presence 1 and no string
                                         "l:36", "c:2", "h:0", "h:1", "h:0"};
  EXPECT_EQ(r.out, want);

  FontDescription read;
  Player p(r.out);
  read.Transfer(p);
  EXPECT_EQ(read.LineCount(), 3);
  EXPECT_STREQ(read.Line(0).CStr(), "Happy");
  EXPECT_TRUE(read.Line(1).IsEmpty());
  EXPECT_STREQ(read.Line(2).CStr(), "Birthday");
  EXPECT_EQ(read.size, 36);
  EXPECT_EQ(read.choice, 2);
  EXPECT_EQ(read.switches[1], 1);
}

TEST(FontDescriptionTest, ReadCountsReshapeTheLines) {
  struct Case {
    // In both cases the tokens stop before the face, and Player answers the remaining visits with
    // "0".
    const char* name;
    std::vector<std::string> tokens;
    int32_t lines;
  } cases[] = {
      {"fewer lines are empty before they are read", {"l:1", "h:0", "s:One"}, 1},
      {"a negative count gives no lines", {"l:-5"}, 0},
  };
  for (const auto& c : cases) {
    FontDescription f = Sample();
    Player p(c.tokens);
    f.Transfer(p);
    EXPECT_EQ(f.LineCount(), c.lines) << c.name;
  }
  FontDescription f = Sample();
  // Flag 1 brings no string, so the line shows what reading the count left in it.
  Player p({"l:1", "h:1"});
  f.Transfer(p);
  EXPECT_TRUE(f.Line(0).IsEmpty());  // "Happy" was dropped with the old lines
}

}  // namespace
