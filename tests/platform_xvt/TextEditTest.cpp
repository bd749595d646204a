// The multi-paragraph text edit.
#include "XvtFixture.h"

namespace {

struct Triple {
  T_PNUM p;
  T_LNUM l;
  T_CNUM c;
  bool operator==(const Triple& o) const { return p == o.p && l == o.l && c == o.c; }
};

std::string Paragraph(TXEDIT tx, T_PNUM p) {
  std::string s;
  for (T_LNUM l = 0; l < xvt_tx_get_num_par_lines(tx, p); ++l) s += xvt_tx_get_line(tx, p, l);
  return s;
}

std::string Text(TXEDIT tx) {
  std::string s;
  for (T_PNUM p = 0; p < xvt_tx_get_num_pars(tx); ++p) {
    if (p) s += "\n";
    s += Paragraph(tx, p);
  }
  return s;
}

class TextEditTest : public XvtTest {
 protected:
  TXEDIT Make(unsigned long attrs = TX_BORDER, int margin = 0, int limit = 1000, int width = 300) {
    win = MakeWindow(400, 300);
    RCT r = Rect(10, 10, 10 + width, 110);
    TXEDIT tx = xvt_tx_create(win, &r, attrs, nullptr, margin, limit);
    EXPECT_NE(tx, NULL_TXEDIT);
    return tx;
  }
  EVENT Char(unsigned ch, bool virt = false, bool shift = false) {
    EVENT ev{};
    ev.type = E_CHAR;
    ev.v.chr.ch = static_cast<unsigned short>(ch);
    ev.v.chr.virtual_key = virt;
    ev.v.chr.shift = shift;
    return ev;
  }
  WINDOW win = NULL_WIN;
};

}  // namespace

TEST_F(TextEditTest, ParagraphsAddedAtTheEndReadBackByLines) {
  TXEDIT tx = Make();
  EXPECT_EQ(xvt_tx_get_num_pars(tx), 0u);
  EXPECT_EQ(xvt_tx_get_num_lines(tx), 0u);
  EXPECT_EQ(xvt_vobj_get_type(tx), WC_TEXTEDIT);
  EXPECT_EQ(xvt_vobj_get_parent(tx), win);
  ASSERT_TRUE(xvt_tx_add_par(tx, TX_END_PAR, "First"));
  ASSERT_TRUE(xvt_tx_add_par(tx, TX_END_PAR, ""));
  ASSERT_TRUE(xvt_tx_add_par(tx, TX_END_PAR, "Thïrd ünicode"));
  ASSERT_TRUE(xvt_tx_add_par(tx, 1, "Inserted"));
  EXPECT_EQ(xvt_tx_get_num_pars(tx), 4u);
  EXPECT_EQ(Text(tx), "First\nInserted\n\nThïrd ünicode");
  EXPECT_EQ(xvt_tx_get_num_par_lines(tx, 0), 1u);
  EXPECT_EQ(xvt_tx_get_num_chars(tx, 3, 0), 13u);  // characters, not bytes
  EXPECT_EQ(xvt_tx_get_num_lines(tx), 4u);
  EXPECT_TRUE(xvt_tx_rem_par(tx, 1));
  EXPECT_EQ(Text(tx), "First\n\nThïrd ünicode");
  EXPECT_TRUE(xvt_tx_clear(tx));
  EXPECT_EQ(xvt_tx_get_num_pars(tx), 0u);
  // An empty first paragraph counts.
  xvt_tx_add_par(tx, TX_END_PAR, "");
  EXPECT_EQ(xvt_tx_get_num_pars(tx), 1u);
}

TEST_F(TextEditTest, WrappedParagraphsAreSplitIntoLines) {
  TXEDIT tx = Make(TX_WRAP, 80);
  std::string long_text = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda";
  xvt_tx_add_par(tx, TX_END_PAR, long_text.c_str());
  T_LNUM lines = xvt_tx_get_num_par_lines(tx, 0);
  EXPECT_GT(lines, 2u);
  EXPECT_EQ(Paragraph(tx, 0), long_text);  // the lines concatenate to the paragraph
  T_CNUM total = 0;
  for (T_LNUM l = 0; l < lines; ++l) total += xvt_tx_get_num_chars(tx, 0, l);
  EXPECT_EQ(total, long_text.size());
  // A wider margin gives fewer lines.
  xvt_tx_set_margin(tx, 250);
  EXPECT_LT(xvt_tx_get_num_par_lines(tx, 0), lines);
  // A margin wider than the edit wraps at the edit's own width: no line end out of sight.
  xvt_tx_set_margin(tx, 1000);
  EXPECT_GT(xvt_tx_get_num_par_lines(tx, 0), 1u);
  // Without the wrap bit, one line per paragraph.
  xvt_tx_set_attr(tx, 0);
  EXPECT_EQ(xvt_tx_get_num_par_lines(tx, 0), 1u);
  EXPECT_EQ(xvt_tx_get_attr(tx), 0u);
}

struct SelCase {
  Triple a, b;      // set
  Triple ra, rb;    // read back (ordered, clamped)
};
inline void PrintTo(const SelCase& c, std::ostream* os) { *os << c.a.p << "." << c.a.l << "." << c.a.c << "-" << c.b.p << "." << c.b.l << "." << c.b.c; }

class TextSelTest : public TextEditTest, public ::testing::WithParamInterface<SelCase> {};

TEST_P(TextSelTest, SelectionTriplesRoundTrip) {
  TXEDIT tx = Make();
  xvt_tx_add_par(tx, TX_END_PAR, "zero");
  xvt_tx_add_par(tx, TX_END_PAR, "one one");
  xvt_tx_add_par(tx, TX_END_PAR, "two");
  const SelCase& c = GetParam();
  xvt_tx_set_sel(tx, c.a.p, c.a.l, c.a.c, c.b.p, c.b.l, c.b.c);
  Triple x{}, y{};
  xvt_tx_get_sel(tx, &x.p, &x.l, &x.c, &y.p, &y.l, &y.c);
  EXPECT_EQ(x, c.ra);
  EXPECT_EQ(y, c.rb);
}

INSTANTIATE_TEST_SUITE_P(
    Selections, TextSelTest,
    ::testing::Values(SelCase{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                      SelCase{{0, 0, 1}, {1, 0, 3}, {0, 0, 1}, {1, 0, 3}},
                      SelCase{{2, 0, 3}, {0, 0, 2}, {0, 0, 2}, {2, 0, 3}},   // reversed
                      SelCase{{1, 0, 99}, {1, 0, 99}, {1, 0, 7}, {1, 0, 7}}, // past the line end
                      SelCase{{0, 0, 0}, {9, 0, 0}, {0, 0, 0}, {2, 0, 3}})); // past the text

TEST_F(TextEditTest, TypingOverwriteAndLimit) {
  TXEDIT tx = Make(TX_BORDER, 0, 5);
  EXPECT_EQ(xvt_tx_get_limit(tx), 5);
  for (char c : std::string("abc")) {
    EVENT ev = Char(static_cast<unsigned char>(c));
    EXPECT_TRUE(xvt_tx_process_event(tx, &ev));
  }
  EXPECT_EQ(Text(tx), "abc");
  EVENT left = Char(K_LEFT, true);
  xvt_tx_process_event(tx, &left);
  xvt_tx_process_event(tx, &left);
  // Overwrite mode (the Insert key's bit) replaces the character after the caret.
  xvt_tx_set_attr(tx, TX_BORDER | TX_OVERWRITE);
  EVENT x = Char('X');
  xvt_tx_process_event(tx, &x);
  EXPECT_EQ(Text(tx), "aXc");
  xvt_tx_set_attr(tx, TX_BORDER);
  EVENT y = Char('Y');
  xvt_tx_process_event(tx, &y);
  EXPECT_EQ(Text(tx), "aXYc");
  EVENT z = Char('Z');
  xvt_tx_process_event(tx, &z);
  EXPECT_EQ(Text(tx), "aXYZc");
  // At the limit further characters are refused.
  EVENT w = Char('W');
  EXPECT_FALSE(xvt_tx_process_event(tx, &w));
  EXPECT_EQ(Text(tx), "aXYZc");
  EVENT bs = Char(K_BS);
  xvt_tx_process_event(tx, &bs);
  EXPECT_EQ(Text(tx), "aXYc");
  // Paragraphs beyond the limit are cut.
  xvt_tx_clear(tx);
  xvt_tx_add_par(tx, TX_END_PAR, "abcdefgh");
  EXPECT_EQ(Text(tx), "abcde");
  EXPECT_FALSE(xvt_tx_add_par(tx, TX_END_PAR, "more"));
}

TEST_F(TextEditTest, EnterMakesParagraphsUnlessOneParagraph) {
  TXEDIT tx = Make();
  xvt_tx_add_par(tx, TX_END_PAR, "ab");
  xvt_tx_set_sel(tx, 0, 0, 1, 0, 0, 1);
  EVENT cr = Char(K_CR);
  EXPECT_TRUE(xvt_tx_process_event(tx, &cr));
  EXPECT_EQ(Text(tx), "a\nb");
  Triple s{}, e{};
  xvt_tx_get_sel(tx, &s.p, &s.l, &s.c, &e.p, &e.l, &e.c);
  EXPECT_EQ(s, (Triple{1, 0, 0}));
  xvt_tx_set_attr(tx, TX_ONEPAR);
  EXPECT_FALSE(xvt_tx_process_event(tx, &cr));
  EXPECT_EQ(xvt_tx_get_num_pars(tx), 2u);
}

TEST_F(TextEditTest, KeysGoToTheEditsHandlerFirst) {
  TXEDIT tx = Make();
  static int chars;
  static long answer;
  chars = 0;
  answer = 0;
  // A handler that edits through the toolkit itself (as the class library does).
  xvt_win_set_handler(tx, [](WINDOW w, EVENT* ev) -> long {
    if (ev->type == E_CHAR) {
      ++chars;
      if (ev->v.chr.ch == 'q') return -1;  // consumed: nothing typed
      if (ev->v.chr.ch != 'n') xvt_tx_process_event(w, ev);
    }
    return answer;
  });
  xvt_test::Key(tx, Qt::Key_A, "a");
  xvt_test::Key(tx, Qt::Key_Q, "q");
  EXPECT_EQ(chars, 2);
  EXPECT_EQ(Text(tx), "a");  // typed once, not twice
  // A key the handler leaves alone (answer 0) gets the toolkit's own editing.
  xvt_test::Key(tx, Qt::Key_N, "n");
  EXPECT_EQ(Text(tx), "an");
  // Without a handler the toolkit edits by itself.
  xvt_win_set_handler(tx, nullptr);
  xvt_test::Key(tx, Qt::Key_B, "b");
  EXPECT_EQ(Text(tx), "anb");
}

TEST_F(TextEditTest, SuspendResumeAndDestroy) {
  TXEDIT tx = Make();
  xvt_tx_suspend(tx);
  xvt_tx_suspend(tx);
  xvt_tx_add_par(tx, TX_END_PAR, "batch");
  xvt_tx_resume(tx);
  xvt_tx_resume(tx);  // without a matching suspend: harmless
  EXPECT_EQ(Text(tx), "batch");
  xvt_vobj_set_data(tx, 99);
  EXPECT_EQ(xvt_vobj_get_data(tx), 99);
  RCT r = Rect(20, 30, 120, 80);
  xvt_vobj_move(tx, &r);
  RCT c;
  xvt_vobj_get_client_rect(tx, &c);
  EXPECT_EQ(c.right, 100);
  EXPECT_EQ(c.bottom, 50);
  xvt_win_set_handler(tx, Recorder);
  xvt_tx_destroy(tx);
  EXPECT_FALSE(xvt_vobj_is_valid(tx));
  EXPECT_EQ(CountOf(tx, E_DESTROY), 1);
  EXPECT_EQ(xvt_tx_get_num_pars(tx), 0u);
  EXPECT_EQ(xvt_tx_get_line(tx, 0, 0), nullptr);
  xvt_tx_destroy(tx);  // a second time: nothing
}

// A one-line field keeps its line in the middle of its height when it is made and sized again: that
// is no change of the user's, which the owner hears of only when something is typed.
TEST_F(TextEditTest, AOneLineFieldSizedAgainReportsOnlyTyping) {
  TXEDIT tx = Make(TX_BORDER | TX_ONEPAR);
  xvt_tx_add_par(tx, TX_END_PAR, "12");
  xvt_test::Settle();
  Log().clear();
  RCT r = Rect(10, 10, 110, 70);
  xvt_vobj_move(tx, &r);
  xvt_tx_set_attr(tx, TX_BORDER | TX_ONEPAR);
  xvt_test::Settle();
  EXPECT_EQ(CountOf(win, E_CONTROL), 0);
  xvt_test::Key(tx, Qt::Key_3, "3");
  xvt_test::Settle();
  EXPECT_EQ(CountOf(win, E_CONTROL), 1);
}
