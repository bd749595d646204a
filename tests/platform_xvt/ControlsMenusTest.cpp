// Native controls, scroll bars and menus.
#include <cstring>

#include <QAbstractSlider>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>

#include "XvtFixture.h"
#include "xvt/xvt_native.h"

namespace {

// One row of the parameter table below. The title is both what the control is created with and,
// for types that have their title checked, what must be read back, so a type without a visible
// text uses an empty string.
struct ControlCase {
  WIN_TYPE type;
  const char* title;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// ControlCase. Without it a failing case would be printed as raw bytes, pointer value included.
inline void PrintTo(const ControlCase& c, std::ostream* os) { *os << "type " << c.type; }

// Joins the window fixture with a table row, so that one test body runs once for each control type
// and reads its row through GetParam().
class ControlTest : public XvtTest, public ::testing::WithParamInterface<ControlCase> {};

// A small menu tree: File (Open, separator, Save checkable) and Edit (Undo).
struct Tree {
  // Each array has one element more than the constructor fills. The zeroed last element ends the
  // list, so adding an item means enlarging the array too.
  MENU_ITEM file[4] = {};
  MENU_ITEM edit[2] = {};
  MENU_ITEM top[3] = {};
  // The texts are writable arrays, not literals, because tests change them before or after handing
  // the tree over. The sizes matter: the longest text copied into tOpen, "Open...\tCtrl+O", takes
  // 14 characters and the terminator, 15 of its 16 bytes.
  char tFile[8] = "&File", tOpen[16] = "Open\tCtrl+O", tSave[8] = "Save", tEdit[8] = "Edit",
       tUndo[8] = "Undo";
  // The items point into this same object. A copied Tree would still point at the texts and
  // submenus of the original, so build a new one instead of copying.
  Tree() {
    file[0] = MENU_ITEM{32001, tOpen, 0, 1, 0, 0, 0, nullptr};
    file[1] = MENU_ITEM{-1, nullptr, 0, 0, 0, 0, 1, nullptr};
    // Save starts disabled, which gives the tests an item that must refuse a choice and that can
    // later be seen to become enabled and checked.
    file[2] = MENU_ITEM{32004, tSave, 0, 0, 0, 1, 0, nullptr};
    // The mnemonic is given apart from the text. Read back from the menu, "Undo" with 'U' becomes
    // "&Undo", whereas File carries its ampersand in the text itself.
    edit[0] = MENU_ITEM{32020, tUndo, 'U', 1, 0, 0, 0, nullptr};
    top[0] = MENU_ITEM{32000, tFile, 0, 1, 0, 0, 0, file};
    top[1] = MENU_ITEM{32019, tEdit, 'E', 1, 0, 0, 0, edit};
  }
};

}  // namespace

// Takes one control through its whole life: creation, reading back what was given, title, state,
// move, colours, and its end together with the parent window.
TEST_P(ControlTest, CreatedWithIdTitleAndState) {
  const ControlCase& c = GetParam();
  WINDOW w = MakeWindow(300, 200);
  RCT r = Rect(10, 10, 110, 40);
  WINDOW ctl = xvt_ctl_create(c.type, &r, c.title, w, 0, 55, 1234);
  ASSERT_NE(ctl, NULL_WIN);
  EXPECT_EQ(xvt_vobj_get_type(ctl), c.type);
  EXPECT_EQ(xvt_ctl_get_id(ctl), 1234);
  EXPECT_EQ(xvt_vobj_get_data(ctl), 55);
  EXPECT_EQ(xvt_vobj_get_parent(ctl), w);
  RCT cr;
  xvt_vobj_get_client_rect(ctl, &cr);
  // The client rectangle is in the control's own coordinates, so its right and bottom are the
  // size: 110 - 10 = 100 and 40 - 10 = 30. The outer rectangle below is in the parent's
  // coordinates and keeps the 10, 10 origin.
  EXPECT_EQ(cr.right, 100);
  EXPECT_EQ(cr.bottom, 30);
  RCT o;
  xvt_vobj_get_outer_rect(ctl, &o);
  EXPECT_EQ(o.left, 10);
  EXPECT_EQ(o.top, 10);
  char buf[64];
  // Lists, list buttons and scroll bars are left out of the title check. WC_LISTEDIT stays in,
  // since its edit field holds a text that can be set and read.
  if (c.type != WC_LISTBUTTON && c.type != WC_LBOX && c.type != WC_HSCROLL && c.type != WC_VSCROLL) {
    EXPECT_STREQ(xvt_vobj_get_title(ctl, buf, sizeof buf), c.title);
    xvt_vobj_set_title(ctl, "Changed");
    EXPECT_STREQ(xvt_vobj_get_title(ctl, buf, sizeof buf), "Changed");
  }
  xvt_vobj_set_enabled(ctl, FALSE);
  EXPECT_FALSE(xvt_vobj_is_enabled(ctl));
  xvt_vobj_set_visible(ctl, FALSE);
  EXPECT_FALSE(xvt_vobj_is_visible(ctl));
  RCT m = Rect(20, 50, 90, 70);
  xvt_vobj_move(ctl, &m);
  xvt_vobj_get_outer_rect(ctl, &o);
  EXPECT_EQ(o.left, 20);
  EXPECT_EQ(o.bottom, 70);
  // Nothing is read back from these two calls. They check only that each control type takes a
  // colour, and COLOR_INVALID in place of one, without failing.
  xvt_ctl_set_color_component(ctl, XVT_COLOR_FORE, COLOR_RED);
  xvt_ctl_set_color_component(ctl, XVT_COLOR_BACK, COLOR_INVALID);
  // Only the parent is destroyed. The control must go with it, after which its handle is good for
  // nothing but the validity question.
  xvt_vobj_destroy(w);
  EXPECT_FALSE(xvt_vobj_is_valid(ctl));
}

// A new control type is covered by adding a row. If it keeps no title, it must also join the
// exclusions in the test body.
INSTANTIATE_TEST_SUITE_P(Types, ControlTest,
                         ::testing::Values(ControlCase{WC_PUSHBUTTON, "OK"}, ControlCase{WC_RADIOBUTTON, "Radio"},
                                           ControlCase{WC_CHECKBOX, "Check"}, ControlCase{WC_HSCROLL, ""},
                                           ControlCase{WC_VSCROLL, ""}, ControlCase{WC_EDIT, "Edit"},
                                           ControlCase{WC_TEXT, "Static"}, ControlCase{WC_LBOX, ""},
                                           ControlCase{WC_LISTBUTTON, ""}, ControlCase{WC_LISTEDIT, "List edit"},
                                           ControlCase{WC_GROUPBOX, "Group"}, ControlCase{WC_ICON, ""}));

// A check box or radio button tells the room its mark and title take: more than the mark, more for
// a longer title; other controls tell nothing.
TEST_F(XvtTest, CheckAndRadioButtonsTellTheWidthTheirTitlesTake) {
  const long mark = xvt_vobj_get_attr(NULL_WIN, ATTR_RADIO_SIZE);
  for (WIN_TYPE type : {WC_RADIOBUTTON, WC_CHECKBOX}) {
    const int shorter = xvt_ctl_get_fit_width(type, "Custom");
    // The bounds are loose because the real widths depend on the font. The title must add more
    // than 20 to the mark, and the 11 further characters of " resolution" more than 20 again.
    EXPECT_GT(shorter, mark + 20) << type;
    EXPECT_GT(xvt_ctl_get_fit_width(type, "Custom resolution"), shorter + 20) << type;
  }
  EXPECT_EQ(xvt_ctl_get_fit_width(WC_PUSHBUTTON, "Custom"), 0);
}

TEST_F(XvtTest, ClicksArriveAsControlEventsAndLeaveStateToTheProgram) {
  WINDOW w = MakeWindow(300, 200);
  RCT r1 = Rect(10, 10, 100, 30), r2 = Rect(10, 40, 100, 60), r3 = Rect(10, 70, 100, 90),
      r4 = Rect(10, 100, 100, 120);
  WINDOW btn = xvt_ctl_create(WC_PUSHBUTTON, &r1, "Push", w, 0, 0, 101);
  WINDOW chk = xvt_ctl_create(WC_CHECKBOX, &r2, "Check", w, CTL_FLAG_CHECKED, 0, 102);
  WINDOW ra = xvt_ctl_create(WC_RADIOBUTTON, &r3, "A", w, 0, 0, 103);
  WINDOW rb = xvt_ctl_create(WC_RADIOBUTTON, &r4, "B", w, 0, 0, 104);
  EXPECT_TRUE(xvt_ctl_is_checked(chk));
  // Drops whatever creating the window and controls has logged, so that the count below is of the
  // clicks alone.
  Log().clear();
  xvt_test::Click(btn);
  xvt_test::Click(chk);
  xvt_test::Click(rb);
  ASSERT_EQ(CountOf(w, E_CONTROL), 3);
  std::vector<short> ids;
  for (auto& s : Log())
    if (s.ev.type == E_CONTROL) {
      ids.push_back(s.ev.v.ctl.id);
      // Checks that the handle in the event belongs to the id in the same event: 101 is the push
      // button, 102 the check box, and the remaining id the second radio button.
      EXPECT_EQ(s.ev.v.ctl.ci.win, s.ev.v.ctl.id == 101 ? btn : s.ev.v.ctl.id == 102 ? chk : rb);
    }
  EXPECT_EQ(ids, (std::vector<short>{101, 102, 104}));
  EXPECT_EQ(Log().back().ev.v.ctl.ci.type, WC_RADIOBUTTON);
  EXPECT_TRUE(xvt_ctl_is_checked(chk));   // unchanged until the program says
  EXPECT_FALSE(xvt_ctl_is_checked(rb));
  // The group array tells the toolkit which buttons exclude each other. Checking one must uncheck
  // the other, and the second call with the same array shows that this works in both directions.
  WINDOW group[2] = {ra, rb};
  xvt_ctl_check_radio_button(rb, group, 2);
  EXPECT_TRUE(xvt_ctl_is_checked(rb));
  EXPECT_FALSE(xvt_ctl_is_checked(ra));
  xvt_ctl_check_radio_button(ra, group, 2);
  EXPECT_TRUE(xvt_ctl_is_checked(ra));
  EXPECT_FALSE(xvt_ctl_is_checked(rb));
  xvt_ctl_set_checked(chk, FALSE);
  EXPECT_FALSE(xvt_ctl_is_checked(chk));
}

TEST_F(XvtTest, ListsAddRemoveAndSelect) {
  WINDOW w = MakeWindow(300, 200);
  RCT r = Rect(10, 10, 150, 120);
  for (WIN_TYPE type : {WC_LBOX, WC_LISTBUTTON, WC_LISTEDIT}) {
    WINDOW l = xvt_ctl_create(type, &r, "", w, 0, 0, 200 + type);
    // Index -1 appends and another index inserts before the item there: "one", "three", then "two"
    // at 1 gives "one", "two", "three".
    EXPECT_TRUE(xvt_list_add(l, -1, "one"));
    EXPECT_TRUE(xvt_list_add(l, -1, "three"));
    EXPECT_TRUE(xvt_list_add(l, 1, "two"));
    EXPECT_EQ(xvt_list_count_all(l), 3);
    char buf[16];
    EXPECT_STREQ(xvt_list_get_elt(l, 1, buf, sizeof buf), "two");
    // An index past the end must empty the buffer. It still holds "two" from the line before, so a
    // call that left it alone would be noticed.
    EXPECT_STREQ(xvt_list_get_elt(l, 9, buf, sizeof buf), "");
    xvt_list_set_sel(l, 2, TRUE);
    EXPECT_EQ(xvt_list_get_sel_index(l), 2);
    // Removing item 0 moves the rest down, leaving "two" at 0 and "three" at 1. Index 5 does not
    // exist, so that call reports failure and the count stays 2.
    EXPECT_TRUE(xvt_list_rem(l, 0));
    EXPECT_FALSE(xvt_list_rem(l, 5));
    EXPECT_EQ(xvt_list_count_all(l), 2);
    EXPECT_STREQ(xvt_list_get_elt(l, 0, buf, sizeof buf), "two");
    xvt_list_clear(l);
    EXPECT_EQ(xvt_list_count_all(l), 0);
    EXPECT_EQ(xvt_list_get_sel_index(l), -1);
  }
  Log().clear();
  EXPECT_EQ(CountOf(w, E_CONTROL), 0);  // the program's own changes send nothing
}

TEST_F(XvtTest, ScrollBarsKeepRangePositionAndProportion) {
  WINDOW w = MakeWindow(200, 150, WSF_SIZE | WSF_HSCROLL | WSF_VSCROLL);
  RCT c;
  xvt_vobj_get_client_rect(w, &c);
  EXPECT_EQ(c.right, 200);  // the bars lie beside the client area
  EXPECT_EQ(c.bottom, 150);
  // Range and proportion are set before the position because they limit it: with 0 to 1000 and a
  // proportion of 150 the highest position is 1000 - 150 = 850.
  xvt_sbar_set_range(w, VSCROLL, 0, 1000);
  xvt_sbar_set_proportion(w, VSCROLL, 150);
  int mn, mx;
  xvt_sbar_get_range(w, VSCROLL, &mn, &mx);
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 1000);
  EXPECT_EQ(xvt_sbar_get_proportion(w, VSCROLL), 150);
  xvt_sbar_set_pos(w, VSCROLL, 400);
  EXPECT_EQ(xvt_sbar_get_pos(w, VSCROLL), 400);
  xvt_sbar_set_pos(w, VSCROLL, 990);  // the thumb stops at max - proportion
  EXPECT_EQ(xvt_sbar_get_pos(w, VSCROLL), 850);
  // User actions arrive as E_VSCROLL with the action and the position.
  auto* bar = xvt_native_widget(w)->findChild<QScrollBar*>();
  ASSERT_NE(bar, nullptr);
  QScrollBar* vbar = nullptr;
  // The window has a bar for each direction, and the order in which Qt returns children says
  // nothing about direction, so the vertical one is picked by its orientation.
  for (QScrollBar* b : xvt_native_widget(w)->findChildren<QScrollBar*>())
    if (b->orientation() == Qt::Vertical) vbar = b;
  ASSERT_NE(vbar, nullptr);
  Log().clear();
  // triggerAction goes through the same QAbstractSlider signals as a user's action, unlike the
  // xvt_sbar_set_pos calls above.
  vbar->triggerAction(QAbstractSlider::SliderPageStepSub);
  vbar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  ASSERT_EQ(CountOf(w, E_VSCROLL), 2);
  EXPECT_EQ(Log()[0].ev.v.scroll.what, SC_PAGE_UP);
  EXPECT_EQ(Log()[1].ev.v.scroll.what, SC_LINE_DOWN);
  // A scroll-bar control reports through E_CONTROL.
  RCT r = Rect(0, 0, 16, 100);
  WINDOW sb = xvt_ctl_create(WC_VSCROLL, &r, "", w, 0, 0, 300);
  // HVSCROLL addresses the bar that the control itself is, in place of one of a window's two bars.
  xvt_sbar_set_range(sb, HVSCROLL, 10, 20);
  xvt_sbar_set_pos(sb, HVSCROLL, 15);
  EXPECT_EQ(xvt_sbar_get_pos(sb, HVSCROLL), 15);
  Log().clear();
  static_cast<QScrollBar*>(xvt_native_widget(sb))->triggerAction(QAbstractSlider::SliderSingleStepSub);
  ASSERT_EQ(CountOf(w, E_CONTROL), 1);
  EXPECT_EQ(Log()[0].ev.v.ctl.id, 300);
  // For a scroll-bar control v1 carries the action and v2 the new position: one line up from 15 is
  // 14.
  EXPECT_EQ(Log()[0].ev.v.ctl.ci.v1, SC_LINE_UP);
  EXPECT_EQ(Log()[0].ev.v.ctl.ci.v2, 14);
}

TEST_F(XvtTest, MenuCommandsReachTheWindow) {
  WINDOW w = MakeWindow();
  Tree t;
  xvt_menu_set_tree(w, t.top);
  t.tOpen[0] = 'X';  // the toolkit keeps its own copy
  RCT c;
  xvt_vobj_get_client_rect(w, &c);
  EXPECT_EQ(c.bottom, 150);  // the menu bar does not eat the client area
  std::string title;
  // Both start as the opposite of what is expected, so a query that failed to fill them in would
  // not pass.
  bool enabled = false, checked = true;
  ASSERT_TRUE(xvt_test::MenuItemState(w, 32001, &title, &enabled, &checked));
  EXPECT_EQ(title, "Open\tCtrl+O");
  EXPECT_TRUE(enabled);
  EXPECT_FALSE(checked);
  Log().clear();
  EXPECT_TRUE(xvt_test::ChooseMenuItem(w, 32001));
  EXPECT_FALSE(xvt_test::ChooseMenuItem(w, 32004));  // disabled
  EXPECT_TRUE(xvt_test::ChooseMenuItem(w, 32020));
  std::vector<long> tags;
  for (auto& s : Log())
    if (s.ev.type == E_COMMAND) tags.push_back(s.ev.v.cmd.tag);
  EXPECT_EQ(tags, (std::vector<long>{32001, 32020}));

  // Items are addressed by tag alone, wherever they lie in the tree. Save was disabled until now,
  // which the failed choice above relied on.
  xvt_menu_set_item_enabled(w, 32004, TRUE);
  xvt_menu_set_item_checked(w, 32004, TRUE);
  xvt_menu_set_item_title(w, 32004, "Save As\tCtrl+S");
  ASSERT_TRUE(xvt_test::MenuItemState(w, 32004, &title, &enabled, &checked));
  EXPECT_EQ(title, "Save As\tCtrl+S");
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(checked);
  ASSERT_TRUE(xvt_test::MenuItemState(w, 32020, &title, nullptr, nullptr));
  EXPECT_EQ(title, "&Undo");  // mnemonic shown
  // The stored tree follows the changes.
  MENU_ITEM* copy = xvt_menu_get_tree(w);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy[0].child[0].text, "Open\tCtrl+O");
  EXPECT_STREQ(copy[0].child[2].text, "Save As\tCtrl+S");
  EXPECT_TRUE(copy[0].child[2].checked);
  EXPECT_EQ(copy[2].tag, 0);
  xvt_res_free_menu_tree(copy);
  EXPECT_FALSE(xvt_test::MenuItemState(w, 999, nullptr, nullptr, nullptr));
}

// A window being built sets its menus several times before it shows: the bar it shows is the last
// tree with the item changes made meanwhile, its client area as asked, and once shown every tree
// takes the bar's place at once.
TEST_F(XvtTest, MenusSetBeforeTheFirstShowAreTheLastOnes) {
  WINDOW w = MakeWindow(200, 150, WSF_SIZE | WSF_CLOSE | WSF_INVISIBLE);
  Tree first, last;
  // Zeroing the second element moves the end of the list forward, so this tree has the File menu
  // only.
  last.top[1] = MENU_ITEM{};  // File alone
  std::strcpy(last.tOpen, "Open Later");
  xvt_menu_set_tree(w, first.top);
  xvt_menu_set_tree(w, last.top);
  // These changes follow the second tree and must be applied to it. "Open Soon" has to win over
  // both the "Open" of the first tree and the "Open Later" of the last.
  xvt_menu_set_item_enabled(w, 32004, TRUE);
  xvt_menu_set_item_checked(w, 32004, TRUE);
  xvt_menu_set_item_title(w, 32001, "Open Soon");
  xvt_vobj_set_visible(w, TRUE);
  QWidget* frame = xvt_native_widget(w);
  ASSERT_NE(frame, nullptr);
  QMenuBar* bar = frame->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->isVisible());
  // Shows separators as "-", so that a comparison of texts also checks where they stand.
  const auto texts = [](const QList<QAction*>& actions) {
    std::vector<std::string> out;
    for (QAction* a : actions) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return out;
  };
  ASSERT_EQ(texts(bar->actions()), std::vector<std::string>{"&File"});
  QMenu* file = bar->actions()[0]->menu();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(texts(file->actions()), (std::vector<std::string>{"Open Soon", "-", "Save"}));
  EXPECT_TRUE(file->actions()[2]->isEnabled());
  EXPECT_TRUE(file->actions()[2]->isChecked());
  RCT c;
  xvt_vobj_get_client_rect(w, &c);
  EXPECT_EQ(c.right, 200);
  EXPECT_EQ(c.bottom, 150);
  // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the first row below
  // the bar. With a bar 22 high at the top, the frame must be 172 high: 21 + 1 = 172 - 150. The
  // client area thus starts right under the bar and reaches the frame's end.
  EXPECT_EQ(bar->geometry().bottom() + 1, frame->height() - 150);

  // Shown, a tree replaces the bar's items at once.
  xvt_menu_set_tree(w, first.top);
  EXPECT_EQ(texts(bar->actions()), (std::vector<std::string>{"&File", "&Edit"}));
  xvt_menu_set_item_enabled(w, 32020, FALSE);
  EXPECT_FALSE(bar->actions()[1]->menu()->actions()[0]->isEnabled());
}

// A shown window's bar given a tree of the same menus, or of more after them, keeps the menus it
// has (brought in line with the tree's texts and states) and adds the new ones, whose items send
// their commands; a tree of other menus replaces them.
TEST_F(XvtTest, ATreeThatAddsToTheBarsMenusKeepsThem) {
  WINDOW w = MakeWindow();
  Tree t;
  xvt_menu_set_tree(w, t.top);
  QMenuBar* bar = xvt_native_widget(w)->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->actions().size(), 2);
  // The menus' addresses are kept to tell later whether the same objects are still in the bar or
  // were built anew with equal texts.
  QMenu* file = bar->actions()[0]->menu();
  QMenu* edit = bar->actions()[1]->menu();

  MENU_ITEM about[2] = {};
  char tAbout[8] = "About", tHelp[8] = "&Help";
  about[0] = MENU_ITEM{32100, tAbout, 0, 1, 0, 0, 0, nullptr};
  // Copying the items of t.top copies their child pointers too, so this tree still shares t.file
  // and t.edit, and the changes made to t on the next lines are part of it.
  MENU_ITEM more[4] = {t.top[0], t.top[1], MENU_ITEM{32099, tHelp, 0, 1, 0, 0, 0, about}, MENU_ITEM{}};
  std::strcpy(t.tOpen, "Open...\tCtrl+O");
  t.file[2].enabled = 1;
  xvt_menu_set_tree(w, more);
  ASSERT_EQ(bar->actions().size(), 3);
  EXPECT_EQ(bar->actions()[0]->menu(), file);
  EXPECT_EQ(bar->actions()[1]->menu(), edit);
  EXPECT_EQ(bar->actions()[2]->text().toStdString(), "&Help");
  EXPECT_EQ(file->actions()[0]->text().toStdString(), "Open...\tCtrl+O");
  EXPECT_TRUE(file->actions()[2]->isEnabled());
  Log().clear();
  QMenu* help = bar->actions()[2]->menu();
  ASSERT_NE(help, nullptr);
  // One item of the added menu and one of a kept menu are triggered. Exact equality of the tags
  // also shows that bringing a kept menu in line did not make its items send their command twice.
  help->actions()[0]->trigger();
  file->actions()[0]->trigger();
  std::vector<long> tags;
  for (const Seen& s : Log())
    if (s.ev.type == E_COMMAND) tags.push_back(s.ev.v.cmd.tag);
  EXPECT_EQ(tags, (std::vector<long>{32100, 32001}));

  // Starts with Edit where the bar has File, so it is not a continuation of the present menus and
  // must replace them.
  MENU_ITEM other[2] = {t.top[1], MENU_ITEM{}};
  xvt_menu_set_tree(w, other);
  ASSERT_EQ(bar->actions().size(), 1);
  EXPECT_EQ(bar->actions()[0]->text().toStdString(), "&Edit");
}

TEST_F(XvtTest, PopupChoiceArrivesAsCommand) {
  WINDOW w = MakeWindow();
  Tree t;
  // The answers are queued beforehand, since the popup call itself needs a choice before it can
  // return. They are used up in order: 32020 for the first popup, and 0, meaning no choice, for
  // the second.
  xvt_test::PushPopupChoice(32020);
  xvt_test::PushPopupChoice(0);
  Log().clear();
  xvt_menu_popup(t.edit, w, Pt(10, 10), XVT_POPUP_OVER_ITEM, 32020);
  xvt_menu_popup(t.edit, w, Pt(10, 10), XVT_POPUP_LEFT, 0);  // dismissed
  ASSERT_EQ(CountOf(w, E_COMMAND), 1);
  EXPECT_EQ(Log().back().ev.v.cmd.tag, 32020);
}

TEST_F(XvtTest, MenuResourcesAndAcceleratorTable) {
  // The tree loaded from the resource belongs to the caller and is freed below. An unknown
  // resource id gives a null pointer instead of an empty tree.
  MENU_ITEM* tree = xvt_res_get_menu(9001);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree[0].tag, 32000);
  ASSERT_NE(tree[0].child, nullptr);
  EXPECT_STREQ(tree[0].child[0].text, "New");
  EXPECT_EQ(tree[0].child[0].mkey, 'N');
  EXPECT_EQ(tree[0].child[0].tag, 32001);
  xvt_res_free_menu_tree(tree);
  EXPECT_EQ(xvt_res_get_menu(4711), nullptr);

  // The window gets its menu bar from resource 9001 at creation, without xvt_menu_set_tree.
  // Recorder is passed directly as its event handler so that its events reach Log().
  RCT r = Rect(40, 60, 240, 160);
  WINDOW w = xvt_win_create(W_DOC, &r, "menus", 9001, NULL_WIN, WSF_SIZE, EM_ALL, Recorder, 0);
  std::string title;
  ASSERT_TRUE(xvt_test::MenuItemState(w, 32005, &title, nullptr, nullptr));
  EXPECT_EQ(title, "Save &As...");
  ASSERT_TRUE(xvt_test::MenuItemState(w, 32006, &title, nullptr, nullptr));
  EXPECT_EQ(title, "Re&vert to Saved");
  xvt_menu_set_item_enabled(w, 32004, FALSE);
  Log().clear();
  // Only the commands that the menu bar has, enabled, are reached; the other keys of the table
  // do nothing (the bar has no Undo, Clear or Paste; Save is disabled).
  xvt_test::Key(w, Qt::Key_Z, "\x1a", false, true);  // Ctrl+Z
  xvt_test::Key(w, Qt::Key_Delete, "");
  xvt_test::Key(w, Qt::Key_Insert, "", true);         // Shift+Ins
  // The text that goes with a Ctrl key is the letter's control character, its place in the
  // alphabet: S is the 19th letter, hence 0x13. The two flags after the text are Shift and Ctrl.
  xvt_test::Key(w, Qt::Key_S, "\x13", false, true);  // Ctrl+S
  xvt_test::Key(w, Qt::Key_W, "\x17", false, true);  // Ctrl+W
  xvt_test::Key(w, Qt::Key_N, "\x0e", false, true);  // Ctrl+N
  xvt_test::Key(w, Qt::Key_A, "a");
  std::vector<long> cmds;
  for (auto& s : Log())
    if (s.ev.type == E_COMMAND) cmds.push_back(s.ev.v.cmd.tag);
  // Ctrl+W and Ctrl+N, in the order pressed. The single E_CHAR checked next shows that keys of the
  // table that reach no command do not turn up as typed characters either.
  EXPECT_EQ(cmds, (std::vector<long>{32003, 32001}));
  ASSERT_EQ(CountOf(w, E_CHAR), 1);
  EXPECT_EQ(Log().back().ev.v.chr.ch, 'a');
}

// A control of a window with a menu bar passes the menus' keys it does not use itself: Ctrl+N in a
// list button is File > New; an edit field keeps its own Ctrl+Z (the typed letter is undone).
TEST_F(XvtTest, ControlsPassTheMenusKeysTheyDoNotUse) {
  RCT r = Rect(40, 60, 340, 260);
  WINDOW w = xvt_win_create(W_DOC, &r, "menus", 9001, NULL_WIN, WSF_SIZE, EM_ALL, Recorder, 0);
  RCT r1 = Rect(10, 10, 150, 34), r2 = Rect(10, 40, 150, 64);
  WINDOW list = xvt_ctl_create(WC_LISTBUTTON, &r1, "", w, 0, 0, 11);
  WINDOW edit = xvt_ctl_create(WC_EDIT, &r2, "first", w, 0, 0, 12);
  xvt_test::Settle();
  // Reads the whole log at each call and clears nothing, so each check covers what happened since
  // the last Log().clear().
  auto commands = [&] {
    std::vector<long> cmds;
    for (auto& s : Log())
      if (s.ev.type == E_COMMAND) cmds.push_back(s.ev.v.cmd.tag);
    return cmds;
  };
  Log().clear();
  xvt_test::Key(list, Qt::Key_N, "\x0e", false, true);
  EXPECT_EQ(commands(), (std::vector<long>{32001}));
  Log().clear();
  // An empty selection at 5, the length of "first", puts the caret at the end, so the typed x is
  // appended.
  xvt_ctl_set_text_sel(edit, 5, 5);
  xvt_test::Key(edit, Qt::Key_X, "x");
  char buf[32];
  EXPECT_STREQ(xvt_vobj_get_title(edit, buf, sizeof buf), "firstx");
  xvt_test::Key(edit, Qt::Key_Z, "\x1a", false, true);
  EXPECT_STREQ(xvt_vobj_get_title(edit, buf, sizeof buf), "first");
  // The log was last cleared before the x was typed, so the single command expected also proves
  // that neither the x nor Ctrl+Z sent one from the edit field.
  xvt_test::Key(edit, Qt::Key_N, "\x0e", false, true);
  EXPECT_EQ(commands(), (std::vector<long>{32001}));
}

TEST_F(XvtTest, EditControlsReportFocusAndChanges) {
  WINDOW w = MakeWindow(300, 200);
  RCT r1 = Rect(10, 10, 150, 34), r2 = Rect(10, 40, 150, 64);
  WINDOW e1 = xvt_ctl_create(WC_EDIT, &r1, "first", w, 0, 0, 11);
  WINDOW e2 = xvt_ctl_create(WC_EDIT, &r2, "second", w, 0, 0, 12);
  // Puts the focus on the window first, so that moving it to e1 is a real change, and the clear
  // below drops what led up to it.
  xvt_scr_set_focus_vobj(w);
  xvt_test::Settle();
  Log().clear();
  xvt_scr_set_focus_vobj(e1);
  xvt_scr_set_focus_vobj(e2);
  EXPECT_EQ(xvt_scr_get_focus_vobj(), e2);
  // Pairs of control id and notification, in order of arrival: the field losing the focus must
  // report before the one gaining it.
  std::vector<std::pair<short, long>> seen;
  for (auto& s : Log())
    if (s.ev.type == E_CONTROL) seen.push_back({s.ev.v.ctl.id, s.ev.v.ctl.ci.v1});
  EXPECT_EQ(seen, (std::vector<std::pair<short, long>>{{11, TXN_FOCUS_IN}, {11, TXN_FOCUS_OUT}, {12, TXN_FOCUS_IN}}));
  Log().clear();
  xvt_test::Key(e2, Qt::Key_X, "x");
  ASSERT_EQ(CountOf(w, E_CONTROL), 1);
  EXPECT_EQ(Log().back().ev.v.ctl.ci.v1, TXN_CHANGED);
  // The end lies far beyond the text's length and stands for "to the end", so the next key
  // replaces the whole text and leaves just "y".
  xvt_ctl_set_text_sel(e2, 0, 32767);
  xvt_test::Key(e2, Qt::Key_Y, "y");  // replaces the selected text
  char buf[32];
  EXPECT_STREQ(xvt_vobj_get_title(e2, buf, sizeof buf), "y");
}
