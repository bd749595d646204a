/*
 * Checks the text controls, from multi-line edits to number fields: the text they hold, the keys
 * they let in, what they report to a controller and which commands they send to the document. The
 * fixture makes one document with one window, and tests place their controls on it. Keys arrive in
 * two ways: DoKey hands an event straight to the view, while xvt_test::Key goes through the native
 * edit, with Settle letting pending events run. Results are read from the control's text, from
 * Listener, or from the document's list of commands. The final tests look at drawn pixels and at
 * how a navigator shares keys with a focused edit.
 */
#include <Qt>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "AppFixture.h"
#include "framework/base/ControlRect.h"
#include "app/ControlRectNormaliser.h"
#include "framework/views/EditField.h"
#include "framework/views/SignedNumberField.h"
#include "framework/core/CController.h"
#include "framework/base/KeyEvent.h"
#include "power/CTdiValue.h"
#include "framework/core/CNAV.h"
#include "framework/core/CNativeView.h"
#include "framework/core/CTextEdits.h"

namespace {

// A dependent of a controller that records what the controller broadcasts.
struct Listener : CNotifier {
    std::vector<std::pair<long, std::string>> got;
    void DoNotify(long, long code, CObjectRWC* data) override
    {
        // Data that is not a CTdiValue is recorded with an empty text, so a notification without a
        // value still leaves an entry.
        CTdiValue* v = PwrCast<CTdiValue>(data);
        got.emplace_back(code, v ? v->GetText().str() : std::string());
    }
};

struct TextEditTest : AppTest {
    TestDoc* doc = nullptr;
    TestWin* win = nullptr;
    void SetUp() override
    {
        AppTest::SetUp();
        doc = new TestDoc(app_, "d");
        win = new TestWin(doc, "w", 3, W_DOC, NULL_WIN, CRect(0, 0, 300, 200));
    }
    void TearDown() override
    {
        delete doc;
        AppTest::TearDown();
    }
    static void Type(CView* v, const std::string& s)
    {
        // The cast keeps characters above 127 from turning into huge codes where char is signed.
        for (char c : s)
            v->DoKey(KeyEvent(static_cast<unsigned char>(c), 0, 0));
    }
    // The flag says that the code names a key and not a character; the two ranges overlap, so the
    // code alone cannot tell them apart.
    static KeyEvent Virtual(unsigned code)
    {
        KeyEvent k(code, 0, 0);
        k.isVirtual = 1;
        return k;
    }
};

TEST_F(TextEditTest, ParagraphsRoundTrip)
{
    auto* t = new NTextEdit(win, CRect(10, 10, 200, 100));
    ASSERT_NE(t->GetTextEdit(), NULL_TXEDIT);
    for (const char* text : {"ab\ncd\n", "one", "", "\n", "x\n\ny"}) {
        t->SetText(text);
        EXPECT_EQ(t->GetText().str(), text);
    }
    t->SetText("ab\ncd\n");
    // The final line break opens a third, empty paragraph.
    EXPECT_EQ(xvt_tx_get_num_pars(t->GetTextEdit()), 3u);
    // Line breaks are not counted, neither here nor in the selection length, although the selected
    // text does contain them.
    EXPECT_EQ(t->GetCharCount(), 4);
    t->SelectAll();
    EXPECT_EQ(t->GetSelectionLength(), 4);
    EXPECT_EQ(t->GetSelectedText().str(), "ab\ncd\n");
    t->AppendText("ef");
    // Appending starts a new paragraph: the text already ended in an empty one, so two breaks now
    // stand before "ef".
    EXPECT_EQ(t->GetText().str(), "ab\ncd\n\nef");
}

TEST_F(TextEditTest, TypingNotifiesChangesAndEmptiness)
{
    auto* t = new NLineText(win, CRect(10, 10, 200, 40));
    CTdiController c;
    Listener l;
    c.AddDependent(&l);
    t->SetController(&c);
    t->SetText("");
    // Setting the text notifies too, so the list is emptied before the typing that is to be
    // checked.
    l.got.clear();
    Type(t, "a");
    Type(t, "\b");
    t->DoKey(Virtual(K_LEFT));  // changes nothing
    // Code 20002 carries the new text; 20003 is sent in its place once the edit has become empty.
    const std::vector<std::pair<long, std::string>> want = {{20002, "a"}, {20003, ""}};
    EXPECT_EQ(l.got, want);
    // The edit lives until TearDown but the controller is a local, so the two must be parted
    // before the test returns.
    t->SetController(nullptr);
    c.RemoveDependent(&l);
}

TEST_F(TextEditTest, SetTextNotifiesOnceWithTheWholeText)
{
    auto* t = new NTextEdit(win, CRect(10, 10, 200, 100));
    CTdiController c;
    Listener l;
    c.AddDependent(&l);
    t->SetController(&c);
    t->SetText("x\ny");
    // Two paragraphs are set, yet the controller hears of one change, not one for each paragraph.
    ASSERT_EQ(l.got.size(), 1u);
    EXPECT_EQ(l.got[0], (std::pair<long, std::string>{20002, "x\ny"}));
    // Values told to the edit replace or extend its text.
    CTdiStringValue v("z");
    // Code 20004 adds the value as a paragraph of its own, and 20003 below empties the edit
    // without needing a value.
    t->DoNotify(0, 20004, &v);
    EXPECT_EQ(t->GetText().str(), "x\ny\nz");
    t->DoNotify(0, 20003, nullptr);
    EXPECT_EQ(t->GetText().str(), "");
    t->SetController(nullptr);
    c.RemoveDependent(&l);
}

TEST_F(TextEditTest, InsertTogglesOverwriteAndEnterSendsTheCommandAfterTyping)
{
    auto* t = new NTextEdit(win, CRect(10, 10, 200, 100));
    unsigned short before = t->GetAttributes();
    t->DoKey(Virtual(K_INS));
    // The exclusive or leaves only the bits that changed, so this also shows that no other
    // attribute was touched.
    EXPECT_EQ(t->GetAttributes() ^ before, TX_OVERWRITE);
    EXPECT_EQ(t->GetText().str(), "");
    t->SetCommand(909);
    Type(t, "q\r");
    // The letter sends nothing by itself; the return sends the command exactly once.
    EXPECT_EQ(doc->commands, std::vector<long>{909});
}

TEST_F(TextEditTest, ResumeWithoutSuspendStillResumes)
{
    auto* t = new NTextEdit(win, CRect(10, 10, 200, 100));
    // Suspend and Resume need not be paired: one Resume comes before any Suspend, and later one
    // answers two Suspends.
    t->Resume(0);
    t->Suspend();
    t->Suspend();
    t->Resume(1);
    t->SetText("ok");
    EXPECT_EQ(t->GetText().str(), "ok");
}

TEST_F(TextEditTest, FieldFiltersByClass)
{
    auto* i = new NumberEditField(win, CRect(10, 10, 100, 30));
    auto* r = new RealField(win, CRect(10, 40, 100, 60));
    auto* s = new SignedNumberField(win, CRect(10, 70, 100, 90));
    // want is the character let through, which may differ from the key's code, or 0 when the key
    // is refused.
    struct Case {
        NumericField* field;
        unsigned code;
        short virtualKey;
        unsigned want;
    };
    const unsigned lSoft = 0x13E;  // a letter of the Slovak digit row, with the code of keypad 0
    // Keypad codes are turned into characters, so K_KP0 + 7 as a virtual key yields '7'. The
    // integer field refuses every sign, the signed field accepts a minus, and the real field lets
    // even letters pass, leaving them to later validation. lSoft has a keypad code but is no
    // virtual key, so it must never become a digit.
    const Case cases[] = {
        {i, 'a', 0, 0},         {i, '5', 0, '5'},       {i, K_KP0 + 7, 1, '7'}, {i, '-', 0, 0},
        {i, 8, 0, 8},           {i, lSoft, 0, 0},       {i, K_LEFT, 1, K_LEFT},
        {r, 'a', 0, 'a'},       {r, K_KP_SUB, 1, '-'},  {r, K_KP0 + 2, 1, '2'}, {r, '-', 0, '-'},
        {r, lSoft, 0, lSoft},   {s, 'a', 0, 0},         {s, '-', 0, '-'},       {s, K_KP_SUB, 1, '-'},
        {s, K_KP0 + 7, 1, '7'}, {s, lSoft, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.field->FilterChar(c.code, c.virtualKey), c.want) << c.code;
    Type(i, "1a2");
    EXPECT_EQ(i->GetText().str(), "12");
}

TEST_F(TextEditTest, NumericValuesAndClamping)
{
    auto* i = new NumberEditField(win, CRect(10, 10, 100, 30));
    auto* p = new PercentIntegerField(win, CRect(10, 40, 100, 60));
    auto* r = new RealField(win, CRect(10, 70, 100, 90));
    auto* s = new SignedNumberField(win, CRect(10, 100, 100, 120));
    struct Case {
        NumericField* field;
        const char* text;
        float value;
        const char* after;
    };
    // A lone "-" counts as a number being typed: it reads as 0 and stays, except in the percent
    // field, which turns it into "0". The percent field clamps to 0..100, so 150 gives 100 and -5
    // gives 0; the signed field clamps to -100..100, so -250 gives -100.
    const Case cases[] = {
        {i, "-", 0, "-"},     {i, "abc", 0, "0"},    {i, "42", 42, "42"},
        {p, "150", 100, "100"}, {p, "-5", 0, "0"},   {p, "-", 0, "0"},
        {r, "-", 0, "-"},     {r, "2.5", 2.5f, "2.5"},
        {s, "-", 0, "-"},     {s, "150", 100, "100"}, {s, "-250", -100, "-100"},
    };
    for (const Case& c : cases) {
        c.field->SetText(c.text);
        EXPECT_EQ(c.field->GetValue(), c.value) << c.text;
        EXPECT_EQ(c.field->GetText().str(), c.after) << c.text;
    }
    // The fraction is cut off towards zero: 12.9 becomes 12, not 13, and -12.9 becomes -12, not
    // -13.
    s->SetValue(12.9f);
    EXPECT_EQ(s->GetText().str(), "12");
    s->SetValue(-12.9f);
    EXPECT_EQ(s->GetText().str(), "-12");
    r->SetValue(300.04f);
    // A real field shows one decimal, so 300.04 loses its last digit.
    EXPECT_EQ(r->GetText().str(), "300.0");
}

TEST_F(TextEditTest, EditFieldCommandOnEnterAndLeavingAndInsertOnlyInPlainFields)
{
    auto* e = new EditField(win, CRect(10, 10, 100, 30), 0);
    e->SetCommand(4321);
    // GetCommand answers 20003 although 4321 was set, and 4321 is what the document receives.
    EXPECT_EQ(e->GetCommand(), 20003);
    Type(e, "x\r");
    EXPECT_EQ(doc->commands, std::vector<long>{4321});
    // Losing the focus sends the same command as the return key, hence the second entry.
    e->DoControl(WC_TEXTEDIT, e->GetTextEdit(), TXN_FOCUS_OUT, 0);
    EXPECT_EQ(doc->commands, (std::vector<long>{4321, 4321}));
    unsigned short a = e->GetAttributes();
    e->DoKey(Virtual(K_INS));
    EXPECT_EQ(e->GetAttributes() ^ a, TX_OVERWRITE);
    auto* n = new NumberEditField(win, CRect(10, 40, 100, 60));
    a = n->GetAttributes();
    n->DoKey(Virtual(K_INS));
    EXPECT_EQ(n->GetAttributes(), a);
}

TEST_F(TextEditTest, InvalidChangeIsUndone)
{
    auto* p = new PercentIntegerField(win, CRect(10, 10, 100, 30));
    auto* i = new NumberEditField(win, CRect(10, 40, 100, 60));
    Type(i, "12");
    i->SetText("1x");  // as if the toolkit changed it
    i->Reformat();
    // The field ends at the valid part "1", not at the "12" typed earlier.
    EXPECT_EQ(i->GetText().str(), "1");
    (void)p;
}

}  // namespace

namespace {

// Keys typed into the native edit, as a user types them.
TEST_F(TextEditTest, TypingIntoFieldsThroughTheToolkit)
{
    auto* i = new NumberEditField(win, CRect(10, 10, 100, 30));
    auto* r = new RealField(win, CRect(10, 40, 100, 60));
    xvt_test::Settle();
    struct Step {
        NumericField* field;
        int qtKey;
        const char* text;  // null: a keypad key
        const char* want;
    };
    // The steps build on each other, and want is the whole text of that step's field. The integer
    // field goes from "1" to "15" and then refuses three keys; the real field grows to "-2.". The
    // two bytes of the refused letter are UTF-8 for 0x13E.
    const Step steps[] = {
        {i, Qt::Key_1, "1", "1"},           {i, Qt::Key_5, nullptr, "15"},  // keypad 5
        {i, 0, "\xC4\xBE", "15"},          // a letter whose code is that of keypad 0: refused
        {i, Qt::Key_A, "a", "15"},          {i, Qt::Key_Minus, nullptr, "15"},
        {r, Qt::Key_Minus, nullptr, "-"},   {r, Qt::Key_2, nullptr, "-2"},
        {r, Qt::Key_Period, ".", "-2."},
    };
    for (const Step& s : steps) {
        WINDOW tx = s.field->GetTextEdit();
        // The steps change from one field to the other, so the focus is set anew each time.
        xvt_scr_set_focus_vobj(tx);
        if (s.text)
            xvt_test::Key(tx, s.qtKey, s.text);
        else
            xvt_test::KeypadKey(tx, s.qtKey);
        xvt_test::Settle();
        EXPECT_EQ(s.field->GetText().str(), s.want) << s.qtKey;
    }
    // Eight steps, so at least one run for each, refused keys included.
    EXPECT_GE(app_->queuedRuns, 8) << "every character lets the queued command messages run";
}

// What the user changes (typed, pasted, cut) is reported by the toolkit; the program's own changes are not.
TEST_F(TextEditTest, UserChangesAreReportedAndRevalidated)
{
    auto* i = new NumberEditField(win, CRect(10, 10, 100, 30));
    auto* e = new EditField(win, CRect(10, 40, 100, 60), 0);
    e->SetChangeCommand(555);
    xvt_test::Settle();
    auto changes = [&] { return std::count(doc->commands.begin(), doc->commands.end(), 555L); };
    e->SetText("set by the program");
    // Reports can arrive with pending events, so the count means something only after these have
    // run.
    xvt_test::Settle();
    EXPECT_EQ(changes(), 0);
    xvt_scr_set_focus_vobj(e->GetTextEdit());
    xvt_test::Key(e->GetTextEdit(), Qt::Key_A, "a");
    xvt_test::Settle();
    EXPECT_EQ(changes(), 1);
    e->SelectAll();
    // "\x18" is the control character of Ctrl+X, as "\x16" below is that of Ctrl+V. Cutting the
    // whole selection counts as one change.
    xvt_test::Key(e->GetTextEdit(), Qt::Key_X, "\x18", false, true);  // cut
    xvt_test::Settle();
    EXPECT_EQ(changes(), 2);
    EXPECT_EQ(e->GetText().str(), "");

    QGuiApplication::clipboard()->setText("x");
    xvt_scr_set_focus_vobj(i->GetTextEdit());
    xvt_test::Key(i->GetTextEdit(), Qt::Key_1, "1");
    xvt_test::Key(i->GetTextEdit(), Qt::Key_V, "\x16", false, true);  // paste
    xvt_test::Settle();
    EXPECT_EQ(i->GetText().str(), "1") << "a paste that makes the number invalid is undone";
}

// A formatter rewrites what the user typed, keeping the caret.
TEST_F(TextEditTest, FormatterReformatsAfterAChange)
{
    struct Upper : CFormatter {
        CString Format(const CString& t) const override
        {
            std::string s = t.str();
            // toupper is undefined for negative values other than EOF, so the character is made
            // unsigned first.
            for (char& c : s)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return CString(s.c_str());
        }
    } upper;
    auto* e = new EditField(win, CRect(10, 10, 100, 30), 0);
    CValidator v;
    v.SetFormatter(&upper);
    e->SetValidator(v);
    xvt_scr_set_focus_vobj(e->GetTextEdit());
    for (const char* c : {"a", "b"}) {
        // Qt numbers its letter keys in alphabetical order, so 'b' - 'a' = 1 leads from Key_A to
        // Key_B.
        xvt_test::Key(e->GetTextEdit(), Qt::Key_A + (c[0] - 'a'), c);
        xvt_test::Settle();
    }
    EXPECT_EQ(e->GetText().str(), "AB");
    xvt_test::Key(e->GetTextEdit(), Qt::Key_C, "c");
    xvt_test::Settle();
    // Had the reformatting moved the caret to the start, the result would be "CAB".
    EXPECT_EQ(e->GetText().str(), "ABC") << "the caret stayed at the end";
}

// A control whose frame is empty in either direction is put out of sight.
TEST_F(TextEditTest, EmptyFramesGoOffScreen)
{
    // The normaliser is a global setting, so the test takes it out again at the end to leave later
    // tests unaffected.
    SetControlRectNormaliser(&ControlRectNormaliser);
    struct Case {
        CRect frame;
        bool offScreen;
    };
    const Case cases[] = {
        {CRect(10, 10, 10, 30), true}, {CRect(10, 10, 60, 10), true},
        {CRect(10, 10, 10, 10), true}, {CRect(10, 10, 60, 30), false},
    };
    for (const Case& c : cases) {
        auto* e = new EditField(win, c.frame, 0);
        RCT r;
        xvt_vobj_get_client_rect(e->GetTextEdit(), &r);
        // The corner is in the edit's own coordinates and has to be translated to the window's
        // before it can be compared. PNT takes the vertical value first.
        PNT p{r.top, r.left};
        xvt_vobj_translate_points(e->GetTextEdit(), win->GetOwnXVTWindow(), &p, 1);
        // An edit with an empty frame is expected at exactly (-50, -50), outside the window's
        // visible area.
        EXPECT_EQ(p.h == -50 && p.v == -50, c.offScreen) << c.frame.Width() << "x" << c.frame.Height();
        delete e;
    }
    SetControlRectNormaliser(nullptr);
}

TEST_F(TextEditTest, ConstructorsCopySettingsNotTheControl)
{
    auto* later = new CNativeTextEdit(win);
    // This constructor makes no native edit; SetUp creates it, and only then is there text to
    // read.
    EXPECT_EQ(later->GetTextEdit(), NULL_TXEDIT);
    later->SetUp(0x10, 5, 40, "hi", 0, 1, 0);
    ASSERT_NE(later->GetTextEdit(), NULL_TXEDIT);
    EXPECT_EQ(later->GetText().str(), "hi");
    later->SetChangeCommand(77);
    auto* copy = new CNativeTextEdit(*later);
    ASSERT_NE(copy->GetTextEdit(), NULL_TXEDIT);
    // The copy takes over the limit and the attributes but gets a native edit of its own, so
    // neither control deletes or changes the other's.
    EXPECT_NE(copy->GetTextEdit(), later->GetTextEdit());
    EXPECT_EQ(copy->GetLimit(), 40);
    EXPECT_EQ(copy->GetAttributes(), later->GetAttributes());
    // Kept to recognise the edit after the assignment: the check below fails only if this one is
    // still valid and still in use.
    TXEDIT old = copy->GetTextEdit();
    *copy = *later;
    EXPECT_FALSE(xvt_vobj_is_valid(old) && old == copy->GetTextEdit());
}

TEST_F(TextEditTest, ToolkitControlEventsOfTheEditReachIt)
{
    auto* e = new EditField(win, CRect(10, 10, 100, 30), 0);
    e->SetCommand(777);
    EVENT ev{};
    ev.type = E_CONTROL;
    ev.v.ctl.id = 1;
    ev.v.ctl.ci.type = WC_TEXTEDIT;
    ev.v.ctl.ci.win = e->GetTextEdit();
    ev.v.ctl.ci.v1 = TXN_FOCUS_OUT;
    // The event goes to the window, not to the edit, so the window has to find the control through
    // ci.win and pass the notification on.
    xvt_win_dispatch_event(win->GetOwnXVTWindow(), &ev);
    EXPECT_EQ(doc->commands, std::vector<long>{777});
}

}  // namespace

namespace {

// Letters as a keyboard sends them: the Qt key is the code of the upper-case letter, with its text.
// An integer field refuses them; a real field types them and undoes the invalid text.
TEST_F(TextEditTest, LettersOfAKeyboardAreNotTypedIntoNumericFields)
{
    auto* i = new NumberEditField(win, CRect(10, 10, 100, 30));
    auto* r = new RealField(win, CRect(10, 40, 100, 60));
    xvt_test::Settle();
    struct Letter {
        int qtKey;
        const char* text;
    };
    // "E" could open an exponent, but "1E" is not a complete number, so the real field undoes it
    // like any other letter.
    const Letter letters[] = {
        {0x13D, "\xC4\xBE"}, {0x160, "\xC5\xA1"}, {0x10C, "\xC4\x8D"}, {Qt::Key_A, "a"},
        {Qt::Key_E, "E"},    {0x17D, "\xC5\xBE"}, {0xC9, "\xC3\xA9"},
    };
    auto changes = [&] { return std::count(doc->commands.begin(), doc->commands.end(), 556L); };
    for (NumericField* f : {static_cast<NumericField*>(i), static_cast<NumericField*>(r)}) {
        f->SetChangeCommand(556);
        f->Activate();
        xvt_test::Key(f->GetTextEdit(), Qt::Key_1, "1");
        xvt_test::Settle();
        // Taken after the "1", whose own change command must not count as one caused by a letter.
        long before = changes();
        for (const Letter& l : letters) {
            xvt_test::Key(f->GetTextEdit(), l.qtKey, l.text);
            xvt_test::Settle();
            EXPECT_EQ(f->GetText().str(), "1") << std::hex << l.qtKey;
        }
        // Only the integer field is held to this: a real field lets the letter into the edit and
        // then undoes it.
        if (f == i) {
            EXPECT_EQ(changes(), before) << "a refused letter never reaches the edit";
        }
        f->Deactivate();
    }
}

// The change command of a plain edit runs on typing and on pasting; a paste into a number is validated.
TEST_F(TextEditTest, TypingAndPastingRunTheChangeCommand)
{
    auto* t = new NTextEdit(win, CRect(10, 10, 200, 100));
    auto* i = new NumberEditField(win, CRect(10, 110, 100, 130));
    t->SetChangeCommand(555);
    xvt_test::Settle();
    auto changes = [&] { return std::count(doc->commands.begin(), doc->commands.end(), 555L); };
    t->Activate();
    xvt_test::Key(t->GetTextEdit(), Qt::Key_A, "a");
    xvt_test::Settle();
    EXPECT_EQ(changes(), 1);
    EXPECT_EQ(t->GetText().str(), "a");
    QGuiApplication::clipboard()->setText("x");
    xvt_test::Key(t->GetTextEdit(), Qt::Key_V, "\x16", false, true);
    xvt_test::Settle();
    EXPECT_EQ(changes(), 2);
    // The paste goes in at the caret behind the typed "a" and counts as one further change.
    EXPECT_EQ(t->GetText().str(), "ax");
    t->Deactivate();

    i->Activate();
    xvt_test::Key(i->GetTextEdit(), Qt::Key_1, "1");
    xvt_test::Key(i->GetTextEdit(), Qt::Key_V, "\x16", false, true);
    xvt_test::Settle();
    EXPECT_EQ(i->GetText().str(), "1");
    QGuiApplication::clipboard()->setText("23");
    xvt_test::Key(i->GetTextEdit(), Qt::Key_V, "\x16", false, true);
    xvt_test::Settle();
    // Pasting as such is allowed: "23" after "1" gives a valid number and stays, while the "x"
    // before it was undone.
    EXPECT_EQ(i->GetText().str(), "123");
}

}  // namespace

namespace {

// A narrow number field (30 pixels, as in the photo tool windows) shows what the user types on
// one line: its text never wraps, whatever its right margin.
TEST_F(TextEditTest, NarrowNumberFieldKeepsItsTextOnOneLine)
{
    // The frame is 50 - 20 = 30 pixels wide and 21 high, and the scan below covers exactly this
    // area.
    auto* p = new PercentIntegerField(win, CRect(20, 20, 50, 41));
    win->Show();
    TXEDIT tx = p->GetTextEdit();
    ASSERT_NE(tx, NULL_TXEDIT);
    xvt_test::Key(tx, Qt::Key_7, "7");
    xvt_test::Key(tx, Qt::Key_0, "0");
    EXPECT_EQ(p->GetText().str(), "70");
    EXPECT_EQ(xvt_tx_get_num_par_lines(tx, 0), 1u);
    QImage shot = xvt_test::Grab(win->GetXVTWindow()).convertToFormat(QImage::Format_RGB32);
    // The picture is saved only when the variable is set; the checks do not depend on it.
    if (const char* dir = std::getenv("TESSALY_SCREENSHOT_DIR"))
        shot.save(QString::fromUtf8(dir) + "/narrow-number-field.png");
    // Both digits side by side (wrapped, the "0" falls below the "7", out of the field).
    bool ink = false;
    // Both bounds start outside the scanned columns, so the first dark pixel sets them.
    int left = 1000, right = -1;
    for (int y = 20; y < 41; ++y)
        for (int x = 20; x < 50; ++x)
            if (qGray(shot.pixel(x, y)) < 100) {
                ink = true;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_TRUE(ink) << "no text drawn";
    // Ink from column 24 to 36, for example, spans 12 and passes; a single digit in so small a
    // field would be narrower.
    EXPECT_GE(right - left, 10) << "text columns " << left << ".." << right;
}

}  // namespace

namespace {

// A spatial navigator of the window leaves the arrow keys to a shown text edit that holds the
// toolkit focus and takes them again once the edit is hidden; Tab it keeps in either case.
TEST_F(TextEditTest, SpatialNavigationLeavesTheArrowsToAFocusedEdit)
{
    auto* a = new NButton(win, CRect(10, 10, 40, 30), "a");
    auto* b = new NButton(win, CRect(100, 10, 130, 30), "b");
    auto* edit = new NTextEdit(win, CRect(10, 100, 200, 130));
    SpatialNavigator sn(win);
    const KeyEvent right(303u), tab(9u, 0, 0);
    // Both keys are bound to the same direction, so a different outcome below comes from the key
    // alone.
    sn.SetKeyBinding(right, NavDirection(0, 1));
    sn.SetKeyBinding(tab, NavDirection(0, 1));
    sn.AddSubviews(win);
    // Gives the view the navigator stands on, or null when it has no focus entry.
    const auto at = [&sn]() -> CView* {
        CNAV* n = nullptr;
        NavEntry* e = nullptr;
        return sn.FindFocusEntry(&n, &e) ? e->GetTarget() : nullptr;
    };
    // The navigator's focus and the toolkit's are separate: here the navigator stands on a while
    // the toolkit focus is in the edit.
    sn.FocusEntry(sn.FindEntryForView(a));
    xvt_scr_set_focus_vobj(edit->GetFocusObject());
    // Without this check, two null handles would compare equal in the next one.
    ASSERT_NE(xvt_scr_get_focus_vobj(), NULL_WIN);
    ASSERT_EQ(xvt_scr_get_focus_vobj(), edit->GetFocusObject());
    // False means the key was not consumed, so it remains available to the edit, and the navigator
    // stays on a.
    EXPECT_FALSE(sn.DoKey(right));
    EXPECT_EQ(at(), a);
    EXPECT_TRUE(sn.DoKey(tab));
    EXPECT_EQ(at(), b);
    // Tab has moved the navigator to b, so it returns to a to give the arrow key the same starting
    // point as before.
    sn.FocusEntry(sn.FindEntryForView(a));
    edit->Hide();
    // The focus is requested again after hiding, so the arrow moves the navigator even though the
    // edit was asked for last.
    xvt_scr_set_focus_vobj(edit->GetFocusObject());
    EXPECT_TRUE(sn.DoKey(right));
    EXPECT_EQ(at(), b);
}

}  // namespace
