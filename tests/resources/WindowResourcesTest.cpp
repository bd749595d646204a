/*
 * Checks the text format that describes windows with their controls, and the registry that serves
 * windows by id. ParseWindows hands back the good windows, reports each refusal as "name:line:
 * reason" and returns false if there was one. A refused line costs its whole window, but parsing
 * carries on with the next. RegisterWindows feeds the same format into a registry shared by the
 * whole process, so a test that uses it has to call ResetWindows before it ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Resources.h"

namespace {

using resources::ParseWindows;
using resources::WindowResource;

TEST(WindowResources, ParsesAWindowWithItsControlsInOrder) {
  // A window line holds id, type, left, top, right, bottom, attributes, menu-bar id and title; an
  // item line holds type, id, the four edges, flags and an optional text. Window 4000 is refused
  // because its bottom, -1, is less than its top, 20, and its end line raises no second error.
  // Window 4001 shows that indentation, a \r\n line end and both hex and decimal numbers are
  // accepted.
  const char* text =
      "# comment\n"
      "window 4000 9 10 20 310 -1\t0x8003 12 bottom above top\n"
      "end\n"
      "  window 4001 1 -5 0 300 200 0x13 9001   Title with  spaces \r\n"
      "    item 12 1 10 10 90 34 0 OK\n"
      "    item 13 2 10 40 90 60 0x0 \n"
      "    item 18 3 0 0 0 0 4096 two\\nlines\\\\\n"
      "  end\n";
  std::vector<WindowResource> out;
  std::vector<std::string> errors;
  EXPECT_FALSE(ParseWindows(text, "t.txt", &out, &errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "t.txt:2: frame has right < left or bottom < top");
  ASSERT_EQ(out.size(), 1u);
  const WindowResource& w = out[0];
  EXPECT_EQ(w.id, 4001);
  EXPECT_EQ(w.type, 1);
  EXPECT_EQ(w.left, -5);
  EXPECT_EQ(w.top, 0);
  EXPECT_EQ(w.right, 300);
  EXPECT_EQ(w.bottom, 200);
  EXPECT_EQ(w.attributes, 0x13);
  EXPECT_EQ(w.menuBarId, 9001);
  // Spaces inside the title are kept, while those around it and the \r are dropped.
  EXPECT_EQ(w.title, "Title with  spaces");
  ASSERT_EQ(w.items.size(), 3u);
  EXPECT_EQ(w.items[0].type, 12);
  EXPECT_EQ(w.items[0].id, 1);
  EXPECT_EQ(w.items[0].right, 90);
  EXPECT_EQ(w.items[0].bottom, 34);
  EXPECT_EQ(w.items[0].text, "OK");
  EXPECT_EQ(w.items[1].type, 13);
  EXPECT_EQ(w.items[1].text, "");
  EXPECT_EQ(w.items[2].flags, 4096);
  // In the parsed text a newline is written as backslash and n, and a backslash is doubled. The
  // C++ literal above doubles each backslash once more.
  EXPECT_EQ(w.items[2].text, "two\nlines\\");
}

// Each bad text is refused with one error on the named line, and its window is left out while a good
// window after it is kept.
TEST(WindowResources, BadLinesAreReportedAndDropTheirWindow) {
  const std::string good = "window 77 1 0 0 10 10 0 0 kept\nend\n";
  // Several rows sit just past a limit: window id 2147483648 is one over the largest signed 32-bit
  // value, attributes 0x100000000 need a 33rd bit, and 32768 as a menu-bar or item id is one over
  // the signed 16-bit maximum.
  struct Case {
    const char* text;
    // Counted from 1. A bad item is reported on its own line, not on that of its window.
    int line;
    const char* reason;
    // The repeated window keeps 2: the first window 1 had already ended when the second appeared,
    // so only the second is dropped.
    size_t kept = 1;  // windows kept, the good one included
  } cases[] = {
      {"window 1 1 0 0 10 10 0\nend\n", 1, "window needs"},
      {"window 0 1 0 0 10 10 0 0\nend\n", 1, "bad window id"},
      {"window 2147483648 1 0 0 10 10 0 0\nend\n", 1, "bad window id"},
      {"window x1 1 0 0 10 10 0 0\nend\n", 1, "bad window id"},
      {"window 1 7 0 0 10 10 0 0\nend\n", 1, "bad window type"},
      {"window 1 0 0 0 10 10 0 0\nend\n", 1, "bad window type"},
      {"window 1 1 0 0 40000 10 0 0\nend\n", 1, "frame coordinate out of range"},
      {"window 1 1 20 0 10 10 0 0\nend\n", 1, "right < left"},
      {"window 1 1 0 0 10 10 0x100000000 0\nend\n", 1, "bad attributes"},
      {"window 1 1 0 0 10 10 -1 0\nend\n", 1, "bad attributes"},
      {"window 1 1 0 0 10 10 0 32768\nend\n", 1, "bad menu-bar id"},
      {"window 1 1 0 0 10 10 0 0\nitem 11 1 0 0 5 5 0\nend\n", 2, "bad item type"},
      {"window 1 1 0 0 10 10 0 0\nitem 25 1 0 0 5 5 0\nend\n", 2, "bad item type"},
      {"window 1 1 0 0 10 10 0 0\nitem 12 0 0 0 5 5 0\nend\n", 2, "bad item id"},
      {"window 1 1 0 0 10 10 0 0\nitem 12 32768 0 0 5 5 0\nend\n", 2, "bad item id"},
      {"window 1 1 0 0 10 10 0 0\nitem 12 1 0 0 5 5\nend\n", 2, "item needs"},
      {"window 1 1 0 0 10 10 0 0\nitem 12 1 0 9 5 5 0\nend\n", 2, "bottom < top"},
      {"window 1 1 0 0 10 10 0 0\nitem 12 1 0 0 5 5 0xZ\nend\n", 2, "bad flags"},
      {"window 1 1 0 0 10 10 0 0\nitem 12 1 0 0 5 5 0\nitem 14 1 0 0 5 5 0\nend\n", 3, "defined twice"},
      {"window 1 1 0 0 10 10 0 0\nend\nwindow 1 1 0 0 10 10 0 0\nend\n", 3, "defined twice", 2},
      {"window 1 1 0 0 10 10 0 0\nbutton 1\nend\n", 2, "unknown line"},
      {"window 1 1 0 0 10 10 0 0\nend now\n", 2, "text after end"},
      {"window 1 1 0 0 10 10 0 0\nitem 12 1 0 0 5 5 0 a\x01z\nend\n", 2, "control character"},
      {"item 12 1 0 0 5 5 0\n", 1, "item outside a window"},
      {"end\n", 1, "end outside a window"},
  };
  for (const Case& c : cases) {
    std::vector<WindowResource> out;
    std::vector<std::string> errors;
    std::string text = std::string(c.text) + good;
    EXPECT_FALSE(ParseWindows(text, "w", &out, &errors)) << c.text;
    ASSERT_EQ(errors.size(), 1u) << c.text;
    EXPECT_EQ(errors[0].rfind("w:" + std::to_string(c.line) + ": ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
    ASSERT_EQ(out.size(), c.kept) << c.text;
    EXPECT_EQ(out.back().id, 77) << c.text;
  }
}

TEST(WindowResources, SizesAreBounded) {
  std::vector<WindowResource> out;
  std::vector<std::string> errors;
  // A missing end drops the window at the end of the text and when the next window starts.
  EXPECT_FALSE(ParseWindows("window 1 1 0 0 1 1 0 0\nwindow 2 1 0 0 1 1 0 0\n", "w", &out, &errors));
  EXPECT_TRUE(out.empty());
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "w:2: window 1 has no end");
  EXPECT_EQ(errors[1], "w:2: window 2 has no end");

  // The limit counts unescaped bytes. 1025 letters are one too many, while the 1022 letters with
  // two newline escapes below take 1026 bytes in the line but only 1024 once unescaped.
  std::string longText = "window 1 1 0 0 1 1 0 0 " + std::string(1025, 'a') + "\nend\n";
  errors.clear();
  EXPECT_FALSE(ParseWindows(longText, "w", &out, &errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("longer than 1024"), std::string::npos);
  // 1024 bytes after unescaping are allowed.
  EXPECT_TRUE(ParseWindows("window 1 1 0 0 1 1 0 0 " + std::string(1022, 'a') + "\\n\\n\nend\n", "w", &out, nullptr));

  std::string many = "window 3 1 0 0 1 1 0 0\n";
  for (int i = 1; i <= 1025; ++i) many += "item 18 " + std::to_string(i) + " 0 0 1 1 0\n";
  many += "end\n";
  // The accepted call just above may have left its window here, which would break the check for an
  // empty result.
  out.clear();
  errors.clear();
  EXPECT_FALSE(ParseWindows(many, "w", &out, &errors));
  EXPECT_TRUE(out.empty());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "w:1026: more than 1024 items in a window");

  errors.clear();
  EXPECT_FALSE(ParseWindows(std::string(5000, 'x'), "w", &out, &errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("longer than 4096"), std::string::npos);
}

TEST(WindowResources, RegisteredWindowsComeFirstUntilReset) {
  // The compiled-in file defines no window and parses cleanly.
  std::vector<WindowResource> builtIn;
  std::vector<std::string> errors;
  EXPECT_TRUE(ParseWindows(resources::File("windows.txt"), "windows.txt", &builtIn, &errors));
  EXPECT_TRUE(builtIn.empty());
  // An unknown file name gives an empty text, which would let the two checks above pass without
  // proving anything.
  EXPECT_FALSE(resources::File("windows.txt").empty());

  EXPECT_EQ(resources::Window(6000), nullptr);
  EXPECT_TRUE(resources::RegisterWindows("window 6000 1 0 0 50 50 2 0 first\nend\n"));
  ASSERT_NE(resources::Window(6000), nullptr);
  EXPECT_EQ(resources::Window(6000)->title, "first");
  EXPECT_TRUE(resources::RegisterWindows("window 6000 3 0 0 60 60 2 0 second\nend\n"));
  EXPECT_EQ(resources::Window(6000)->title, "second");
  errors.clear();
  // A false result does not mean that nothing was registered: the bad line drops 6001, yet 6002 is
  // in the registry afterwards.
  EXPECT_FALSE(resources::RegisterWindows("window 6001 1 0 0 1 1 0 0\nbad\nend\nwindow 6002 1 0 0 1 1 0 0\nend\n",
                                          &errors));
  EXPECT_EQ(resources::Window(6001), nullptr);
  EXPECT_NE(resources::Window(6002), nullptr);
  EXPECT_EQ(errors.size(), 1u);
  resources::ResetWindows();
  EXPECT_EQ(resources::Window(6000), nullptr);
  EXPECT_EQ(resources::Window(6002), nullptr);
}

}  // namespace
