// Standard dialogs with scripted answers; strings, memory, files, resources, clipboard, printing.
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QMimeData>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>

#include "Resources.h"
#include "XvtFixture.h"

// Runs the toolkit's standard dialogs, strings, resources, memory, directories, clipboard and
// patterns against known results. Dialog tests queue an answer with PushButton or PushAnswer, post
// the dialog, then compare the returned value with what ShownDialogs recorded, so the push must
// come before the post. The ask, box and UTF-8 tests take their rows from case structs, whose
// PrintTo names a failing row; the others are single fixture tests. Some of them change state
// beyond the test, such as the current directory or the memory functions, and put it back before
// they end.
struct AskCase {
  // May lie outside the buttons shown: the result is then the nearest existing button.
  int scripted;
  // Null posts a dialog with two buttons instead of three.
  const char* b3;
  int expected;
};
inline void PrintTo(const AskCase& c, std::ostream* os) { *os << "button " << c.scripted << (c.b3 ? " of 3" : " of 2"); }

class AskTest : public XvtTest, public ::testing::WithParamInterface<AskCase> {};

TEST_P(AskTest, AnswersTheScriptedButton) {
  xvt_test::PushButton(GetParam().scripted);
  int r = xvt_dm_post_ask("Save", "Discard", GetParam().b3, "%s", "Document has changed, save before closing?");
  EXPECT_EQ(r, GetParam().expected);
  // An assertion, because the next line indexes the first record.
  ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u);
  const auto& s = xvt_test::ShownDialogs()[0];
  EXPECT_EQ(s.kind, "ask");
  EXPECT_EQ(s.text, "Document has changed, save before closing?");
  EXPECT_EQ(s.buttons.size(), GetParam().b3 ? 3u : 2u);
  EXPECT_EQ(s.buttons[0], "Save");
  // The dialog must have used up its scripted answer; one left over would go to a later dialog.
  EXPECT_EQ(xvt_test::PendingAnswers(), 0u);
}

// Button 2 of two comes back as 1, the last one, and -3 comes back as 0, the first.
INSTANTIATE_TEST_SUITE_P(Buttons, AskTest,
                         ::testing::Values(AskCase{0, "Cancel", 0}, AskCase{1, "Cancel", 1},
                                           AskCase{2, "Cancel", 2}, AskCase{2, nullptr, 1},
                                           AskCase{-3, nullptr, 0}));

struct BoxCase {
  // The four box functions share this signature, so one test body can run them all.
  void (*post)(const char*, ...);
  const char* kind;
};
inline void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.kind; }

class BoxTest : public XvtTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BoxTest, RecordsTheFormattedText) {
  xvt_test::PushButton(0);
  // The conversions carry positions: 1$ takes the long 1234 and 2$ the string, so the formatter
  // has to support numbered arguments.
  GetParam().post("Unable to locate creation information for object %1$ld (%2$s)", 1234L, "x");
  ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u);
  EXPECT_EQ(xvt_test::ShownDialogs()[0].kind, GetParam().kind);
  EXPECT_EQ(xvt_test::ShownDialogs()[0].text, "Unable to locate creation information for object 1234 (x)");
}

INSTANTIATE_TEST_SUITE_P(Boxes, BoxTest,
                         ::testing::Values(BoxCase{xvt_dm_post_note, "note"}, BoxCase{xvt_dm_post_warning, "warning"},
                                           BoxCase{xvt_dm_post_error, "error"},
                                           BoxCase{xvt_dm_post_message, "message"}));

TEST_F(XvtTest, HeadlessWithoutAnAnswerTakesTheDefault) {
  // With no answer queued, the defaults below are expected on the platform without a screen, where
  // nobody can press a button.
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) GTEST_SKIP() << "needs the offscreen platform";
  // 0 is the first button, "Retry".
  EXPECT_EQ(xvt_dm_post_ask("Retry", "Ignore", nullptr, "Disk %s is not available.", "A"), 0);
  xvt_dm_post_note("no answer %d", 5);
  ASSERT_EQ(xvt_test::ShownDialogs().size(), 2u);
  EXPECT_EQ(xvt_test::ShownDialogs()[1].text, "no answer 5");
}

TEST_F(XvtTest, StringPromptFileDialogsAndPageSetup) {
  char buf[256] = "old";
  xvt_test::PushAnswer({0, true, "new name"});
  // The buffer is both the old text and the result. Accepting returns the buffer itself,
  // cancelling returns null.
  EXPECT_EQ(xvt_dm_post_string_prompt("Name:", buf, sizeof buf), buf);
  EXPECT_STREQ(buf, "new name");
  xvt_test::PushAnswer({0, false, ""});
  EXPECT_EQ(xvt_dm_post_string_prompt("Name:", buf, sizeof buf), nullptr);
  // Four bytes hold three characters and the terminator, so "abcdef" is cut to "abc".
  char tiny[4];
  xvt_test::PushAnswer({0, true, "abcdef"});
  xvt_dm_post_string_prompt("Name:", tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "abc");

  FILE_SPEC fs{};
  xvt_fsys_get_default_dir(&fs.dir);
  // The answer is split at its last slash: the directory goes to dir, the name keeps its
  // extension, and type gets the extension without the dot.
  xvt_test::PushAnswer({0, true, "/tmp/some dir/picture.vox"});
  EXPECT_EQ(xvt_dm_post_file_open(&fs, "Select a file to open:"), FL_OK);
  EXPECT_STREQ(fs.dir.path, "/tmp/some dir");
  EXPECT_STREQ(fs.name, "picture.vox");
  EXPECT_STREQ(fs.type, "vox");
  EXPECT_EQ(xvt_test::ShownDialogs().back().text, "Select a file to open:");
  xvt_test::PushAnswer({0, false, ""});
  EXPECT_EQ(xvt_dm_post_file_save(&fs, "Save as:"), FL_CANCEL);
  EXPECT_STREQ(fs.name, "picture.vox");  // unchanged by a cancel

  long size = 0;
  PRINT_RCD* prec = xvt_print_create(&size);
  ASSERT_NE(prec, nullptr);
  EXPECT_GT(size, 0);
  EXPECT_TRUE(xvt_print_is_valid(prec));
  // The second field is the user's choice: true makes page setup return TRUE, false makes it
  // return FALSE.
  xvt_test::PushAnswer({0, true, ""});
  EXPECT_TRUE(xvt_dm_post_page_setup(prec));
  xvt_test::PushAnswer({0, false, ""});
  EXPECT_FALSE(xvt_dm_post_page_setup(prec));
  xvt_print_destroy(prec);
  // A null record is not valid, and page setup turns it down without needing a queued answer.
  EXPECT_FALSE(xvt_print_is_valid(nullptr));
  EXPECT_FALSE(xvt_dm_post_page_setup(nullptr));
}

TEST_F(XvtTest, FatalExitReportsAndEnds) {
  // The threadsafe style runs the test program again for the child instead of going on from a
  // plain fork, which matters in a process that may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in the child, so the button is queued there too. The last argument is a
  // regular expression matched against the child's stderr, hence the escaped plus signs.
  EXPECT_EXIT(
      {
        xvt_test::PushButton(0);
        xvt_dm_post_fatal_exit("XVT-Power++ Error: #%ld, File:%s, Line:%d", 1100L, "Cntvtxe", 466);
      },
      ::testing::ExitedWithCode(EXIT_FAILURE), "XVT-Power\\+\\+ Error: #1100, File:Cntvtxe, Line:466");
}

TEST_F(XvtTest, ResourceStringsComeFromTheTableAndAreCut) {
  char buf[256];
  // Every id the table has reads back; an id without text gives "".
  EXPECT_STREQ(xvt_res_get_str(-424242, buf, sizeof buf), "");
  for (long id : {32101L, 32103L, 32109L, 32113L, 20016L, 1806L}) {
    const std::string* s = resources::String(id);
    xvt_res_get_str(id, buf, sizeof buf);
    // The 256-byte buffer leaves 255 bytes for text. An id missing from the table must compare as
    // an empty string, so the check holds whether or not the table has it.
    EXPECT_EQ(std::string(buf), s ? s->substr(0, 255) : std::string()) << id;
  }
  // Cut to the buffer, never inside a UTF-8 character.
  std::string longest;
  // Looks for a text that cannot fit the small buffer. The loop ends at the first one of 12 bytes
  // or more; failing that, it keeps the longest it met.
  for (long id = 1; id < 40000 && longest.size() < 12; ++id)
    if (const std::string* s = resources::String(id); s && s->size() > longest.size()) longest = *s;
  if (!longest.empty()) {
    char small[6];
    long id = 0;
    // The search above kept the text but not its id. If several ids share the text, the first one
    // serves as well.
    for (long i = 1; i < 40000; ++i)
      if (const std::string* s = resources::String(i); s && *s == longest) {
        id = i;
        break;
      }
    xvt_res_get_str(id, small, sizeof small);
    // Six bytes leave room for five, and fewer are used where the fifth would split a character.
    EXPECT_LE(std::strlen(small), 5u);
    // Searching backwards from position 0 can match at the start alone, so 0 means the cut text is
    // a prefix of the whole.
    EXPECT_EQ(longest.rfind(small, 0), 0u);
  }
  EXPECT_EQ(xvt_res_get_image(-1), nullptr);
}

struct Utf8Case {
  const char* text;
  int bytes;
  int chars;
  // Bytes taken by the first two characters, or by the whole text if it has fewer.
  int twoCharBytes;
};
inline void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.bytes << " bytes"; }

class Utf8Test : public XvtTest, public ::testing::WithParamInterface<Utf8Case> {};

TEST_P(Utf8Test, CountsAndSteps) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(xvt_str_get_byte_count(c.text), c.bytes);
  EXPECT_EQ(xvt_str_get_char_count(c.text), c.chars);
  EXPECT_EQ(xvt_str_get_n_char_size(c.text, 2), c.twoCharBytes);
  int steps = 0;
  // Each step must land on the start of a character and finally on the terminator; a step past it
  // would run off the text.
  for (const char* p = c.text; *p; p = xvt_str_get_next_char(p)) ++steps;
  EXPECT_EQ(steps, c.chars);
}

// The fourth row has characters of 3, 4 and 1 bytes: 8 bytes, 3 characters, and 3 + 4 = 7 for the
// first two.
INSTANTIATE_TEST_SUITE_P(Texts, Utf8Test,
                         ::testing::Values(Utf8Case{"", 0, 0, 0}, Utf8Case{"ab", 2, 2, 2},
                                           Utf8Case{"\xc3\xa9t\xc3\xa9", 5, 3, 3},
                                           Utf8Case{"\xe2\x82\xac\xf0\x9f\x98\x80x", 8, 3, 7},
                                           Utf8Case{"\xff\xfe" "a", 3, 3, 2},  // invalid bytes: one each
                                           Utf8Case{"\xc3", 1, 1, 1}));        // cut sequence

TEST_F(XvtTest, CaseAndComparisons) {
  char mb[8];
  // 0xE9 is 00011 101001 in bits, which UTF-8 stores as C3 A9. The result is the number of bytes
  // written, without the terminator.
  EXPECT_EQ(xvt_str_convert_wc_to_mb(mb, 0xE9), 2);
  EXPECT_STREQ(mb, "\xc3\xa9");
  EXPECT_EQ(xvt_str_convert_wc_to_mb(mb, 'a'), 1);
  EXPECT_TRUE(xvt_str_is_lower("\xc3\xa9"));
  EXPECT_FALSE(xvt_str_is_lower("\xc3\x89"));
  char out[16];
  // The count is in characters, not bytes: 2 covers the two-byte letter and the "a". The literal
  // is split so that "a" is not read as part of the hex escape.
  EXPECT_STREQ(xvt_str_convert_to_upper("\xc3\xa9" "a", out, 2), "\xc3\x89" "A");
  EXPECT_STREQ(xvt_str_convert_to_upper("abc", out, 1), "A");
  EXPECT_STREQ(xvt_str_convert_to_lower("\xc3\x89Z", out, 2), "\xc3\xa9z");
  EXPECT_EQ(xvt_str_convert_wchar_to_upper(0xE9), 0xC9u);
  EXPECT_EQ(xvt_str_convert_wchar_to_upper('1'), static_cast<unsigned>('1'));
  EXPECT_EQ(xvt_str_compare_n_char("apple", "apricot", 1), 0);
  // The first two letters agree and the third decides: "p" comes before "r".
  EXPECT_LT(xvt_str_compare_n_char("apple", "apricot", 3), 0);
  EXPECT_NE(xvt_str_compare_n_char("a", "A", 1), 0);  // exact
  EXPECT_LT(xvt_str_compare("Abc", "abc"), 0);
  EXPECT_EQ(xvt_str_compare("abc", "abc"), 0);
  EXPECT_GT(xvt_str_compare("b", "a"), 0);
  const char* text = "one\ntwo\xc3\xa9\nthree";
  const char* nl = xvt_str_find_first_char(text, '\n');
  ASSERT_NE(nl, nullptr);
  EXPECT_EQ(nl - text, 3);
  // The offset is in bytes: "one", a newline and "two" take 7.
  EXPECT_EQ(xvt_str_find_first_char(text, 0xE9) - text, 7);
  EXPECT_EQ(xvt_str_find_first_char(text, 'z'), nullptr);
}

TEST_F(XvtTest, MemoryGoesThroughTheProgramsFunctions) {
  // Lambdas without captures convert to plain function pointers, and those can reach static
  // variables but not locals.
  static int allocs, frees;
  // Statics keep their values if the test is repeated in one process.
  allocs = frees = 0;
  static XVT_MEMORY_FUNCS funcs = {
      [](size_t n) -> void* { ++allocs; return std::malloc(n); },
      [](void* p) { ++frees; std::free(p); },
      [](void* p, size_t n) -> void* { return std::realloc(p, n); },
      [](size_t n) -> void* { ++allocs; return std::calloc(1, n); },
  };
  // The attribute value is a long, so the table's address is cast. From here on allocations go
  // through the functions above.
  xvt_vobj_set_attr(NULL_WIN, ATTR_MEMORY_FUNCS, reinterpret_cast<long>(&funcs));
  void* a = xvt_mem_alloc(10);
  void* b = xvt_mem_zalloc(10);
  EXPECT_EQ(static_cast<char*>(b)[9], 0);
  xvt_mem_free(a);
  xvt_mem_free(b);
  // A null pointer must not reach the program's free function, or frees would be 3.
  xvt_mem_free(nullptr);
  EXPECT_EQ(allocs, 2);
  EXPECT_EQ(frees, 2);
  // Zero takes the program's functions out again: the next allocation leaves the count at 2.
  xvt_vobj_set_attr(NULL_WIN, ATTR_MEMORY_FUNCS, 0);
  xvt_mem_free(xvt_mem_alloc(4));
  EXPECT_EQ(allocs, 2);
}

TEST_F(XvtTest, DirectoriesAndClipboard) {
  // Kept so that the old directory can be set again before the temporary one is removed at the end
  // of the scope.
  DIRECTORY old;
  xvt_fsys_get_default_dir(&old);
  QTemporaryDir tmp;
  DIRECTORY d;
  ASSERT_TRUE(xvt_fsys_convert_str_to_dir(tmp.path().toUtf8().constData(), &d));
  ASSERT_TRUE(xvt_fsys_set_dir(&d));
  DIRECTORY now;
  xvt_fsys_get_default_dir(&now);
  // The temporary path may lead through a symbolic link, so the two spellings are resolved before
  // they are compared.
  EXPECT_EQ(QDir(now.path).canonicalPath(), QDir(tmp.path()).canonicalPath());
  char path[XVT_SZ_PATH];
  EXPECT_TRUE(xvt_fsys_convert_dir_to_str(&now, path, sizeof path));
  char small[2];
  // Two bytes cannot hold the path, and the conversion reports that.
  EXPECT_FALSE(xvt_fsys_convert_dir_to_str(&now, small, sizeof small));
  DIRECTORY missing;
  xvt_fsys_convert_str_to_dir("/no/such/dir/here", &missing);
  EXPECT_FALSE(xvt_fsys_set_dir(&missing));
  xvt_fsys_set_dir(&old);

  ASSERT_TRUE(xvt_cb_put_data(CB_APPL, "Scenograph 1.0", "0123456789", 10));
  EXPECT_TRUE(xvt_cb_has_format(CB_APPL, "Scenograph 1.0"));
  EXPECT_FALSE(xvt_cb_has_format(CB_APPL, "Other"));
  EXPECT_FALSE(xvt_cb_has_format(CB_TEXT, nullptr));
  long size = 0;
  // The caller owns the returned block and frees it with xvt_mem_free.
  void* data = xvt_cb_get_data(CB_APPL, "Scenograph 1.0", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(std::memcmp(data, "0123456789", 10), 0);
  xvt_mem_free(data);
  // Six bytes, as the accented letter takes two. Putting text replaces the application data put
  // before.
  ASSERT_TRUE(xvt_cb_put_data(CB_TEXT, nullptr, "h\xc3\xa9llo", 6));
  EXPECT_TRUE(xvt_cb_has_format(CB_TEXT, nullptr));
  EXPECT_FALSE(xvt_cb_has_format(CB_APPL, "Scenograph 1.0"));
  data = xvt_cb_get_data(CB_TEXT, nullptr, &size);
  ASSERT_NE(data, nullptr);
  // Comparing as a string relies on a terminator after the 6 bytes, which were put without one.
  EXPECT_STREQ(static_cast<char*>(data), "h\xc3\xa9llo");
  xvt_mem_free(data);
}

// A picture another program put on the clipboard (PNG) is there and is delivered; ours is
// offered as PNG as well as in the toolkit's form.
TEST_F(XvtTest, PicturesCrossTheClipboardBothWays) {
  QImage theirs(7, 5, QImage::Format_RGB32);
  theirs.fill(QColor(10, 200, 30));
  QGuiApplication::clipboard()->setImage(theirs);
  ASSERT_TRUE(xvt_cb_has_format(CB_PICT, nullptr));
  long size = 0;
  void* data = xvt_cb_get_data(CB_PICT, nullptr, &size);
  ASSERT_NE(data, nullptr) << "has_format said yes: get_data must deliver";
  QImage got;
  // Pictures are delivered as the bytes of a BMP file.
  ASSERT_TRUE(got.loadFromData(static_cast<const uchar*>(data), static_cast<int>(size), "BMP"));
  EXPECT_EQ(got.size(), theirs.size());
  // 10, 200, 30 is 0A C8 1E in hex; the mask drops the alpha byte.
  EXPECT_EQ(got.pixel(3, 2) & 0xFFFFFFu, 0x0AC81Eu);
  xvt_mem_free(static_cast<char*>(data));

  QByteArray bmp;
  QBuffer out(&bmp);
  out.open(QIODevice::WriteOnly);
  ASSERT_TRUE(theirs.save(&out, "BMP"));
  ASSERT_TRUE(xvt_cb_put_data(CB_PICT, nullptr, bmp.constData(), bmp.size()));
  const QMimeData* m = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(m->hasFormat("image/png"));
  QImage png;
  ASSERT_TRUE(png.loadFromData(m->data("image/png"), "PNG"));
  EXPECT_EQ(png.size(), theirs.size());
}

// Another program's picture larger than the toolkit's images (32767 pixels a side) is not
// handed over in a form the toolkit cannot read back.
TEST_F(XvtTest, ClipboardPicturesBeyondTheToolkitsSizeAreNotDelivered) {
  // One size too high, one too wide, and one exactly at the limit, which must still be delivered.
  for (QSize size : {QSize(2, 40000), QSize(40000, 1), QSize(32767, 1)}) {
    QImage theirs(size, QImage::Format_RGB32);
    theirs.fill(Qt::white);
    QGuiApplication::clipboard()->setImage(theirs);
    long bytes = -1;
    void* data = xvt_cb_get_data(CB_PICT, nullptr, &bytes);
    EXPECT_EQ(data != nullptr, size.width() <= 32767 && size.height() <= 32767) << size.width();
    QImage back;
    if (data) { EXPECT_TRUE(back.loadFromData(static_cast<const uchar*>(data), int(bytes), "BMP")); }
    if (data) { EXPECT_EQ(back.size(), size); }
    // Also reached with null when nothing was delivered, which xvt_mem_free accepts.
    xvt_mem_free(static_cast<char*>(data));
  }
}

TEST_F(XvtTest, PatternsAndRectangles) {
  XVT_PATTERN p = xvt_pattern_create("[0-9]{1,3}");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(xvt_pattern_match(p, "42"));
  // The pattern has to match the whole text: "4242" contains three digits but has one too many.
  EXPECT_FALSE(xvt_pattern_match(p, "4242"));
  EXPECT_FALSE(xvt_pattern_match(p, "a1"));
  xvt_pattern_destroy(p);
  EXPECT_EQ(xvt_pattern_create("(unclosed"), nullptr);

  RCT r;
  // The corners are stored as given, not sorted, so a left edge beyond the right one makes the
  // rectangle empty.
  xvt_rect_set(&r, 16000, 16000, 0, 0);
  EXPECT_EQ(r.left, 16000);
  EXPECT_EQ(r.top, 16000);
  EXPECT_EQ(r.right, 0);
  EXPECT_TRUE(xvt_rect_is_empty(&r));
  RCT a = Rect(0, 0, 10, 10), b = Rect(5, 5, 20, 20), out;
  EXPECT_TRUE(xvt_rect_intersect(&out, &a, &b));
  EXPECT_EQ(out.left, 5);
  EXPECT_EQ(out.right, 10);
  // The right edge lies outside: x = 9 is in the rectangle, x = 10 is not.
  EXPECT_TRUE(xvt_rect_has_point(&a, Pt(9, 9)));
  EXPECT_FALSE(xvt_rect_has_point(&a, Pt(10, 9)));
}
