/*
 * Checks text edits and the numeric fields: the text they keep, the keys they accept, what they
 * report to a controller and when they send their command. The fixture supplies a document and a
 * window, and its helpers send keys straight to a view's DoKey. Text changes travel from the edit
 * through its controller to a Listener, which records them, while commands end up in the
 * document's list. Controllers and listeners are locals of a test and the edits live on until
 * TearDown, so both links are cut before the test returns.
 */
#include "AppFixture.h"
#include "XVTCustom/EditField.h"
#include "XVTCustom/SignedPercentField.h"
#include "XVTPatch/CController.h"
#include "graphics/KeyEvent.h"
#include "power/CTdiValue.h"
#include "power/CTextEdits.h"

namespace {

// A dependent of a controller that records what the controller broadcasts.
struct Listener : CNotifier {
    // Code and text of each notification, in order of arrival. The text is empty when the data is
    // not a CTdiValue.
    std::vector<std::pair<long, std::string>> got;
    void DoNotify(long, long code, CObjectRWC* data) override
    {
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
    // Sends one key event per character, control characters such as "\b" and "\r" included. The
    // cast matters where char is signed: a character above 127 would otherwise become a huge key
    // code.
    static void Type(CView* v, const std::string& s)
    {
        for (char c : s)
            v->DoKey(KeyEvent(static_cast<unsigned char>(c), 0, 0));
    }
    // Builds the event for a key that is no character, such as an arrow or Insert. The flag tells
    // it from a character with the same code.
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
    // The texts include an empty one, a lone line break and an empty paragraph in the middle,
    // where a paragraph is easily lost or added.
    for (const char* text : {"ab\ncd\n", "one", "", "\n", "x\n\ny"}) {
        t->SetText(text);
        EXPECT_EQ(t->GetText().str(), text);
    }
    t->SetText("ab\ncd\n");
    // The final line break opens an empty third paragraph after "ab" and "cd". Counts and
    // selection length leave line breaks out, so they give 4, but the selected text contains them.
    EXPECT_EQ(xvt_tx_get_num_pars(t->GetTextEdit()), 3u);
    EXPECT_EQ(t->GetCharCount(), 4);
    t->SelectAll();
    EXPECT_EQ(t->GetSelectionLength(), 4);
    EXPECT_EQ(t->GetSelectedText().str(), "ab\ncd\n");
    // Appended text starts a paragraph of its own even when the last one is empty, hence two line
    // breaks before "ef".
    t->AppendText("ef");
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
    // Setting the text may notify as well, so the record starts afresh before the typing.
    l.got.clear();
    Type(t, "a");
    Type(t, "\b");
    t->DoKey(Virtual(K_LEFT));  // changes nothing
    // 20002 carries the new text, and 20003 takes its place when the last character is deleted.
    const std::vector<std::pair<long, std::string>> want = {{20002, "a"}, {20003, ""}};
    EXPECT_EQ(l.got, want);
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
    // Two paragraphs are put in, but the listener hears of them once, with the complete text.
    ASSERT_EQ(l.got.size(), 1u);
    EXPECT_EQ(l.got[0], (std::pair<long, std::string>{20002, "x\ny"}));
    // Values told to the edit replace or extend its text.
    CTdiStringValue v("z");
    // 20004 adds the value as a new paragraph, and 20003 below empties the edit without needing
    // any data.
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
    // The exclusive or leaves just the bits that changed, so this also shows that no other
    // attribute was touched.
    EXPECT_EQ(t->GetAttributes() ^ before, TX_OVERWRITE);
    EXPECT_EQ(t->GetText().str(), "");
    t->SetCommand(909);
    // The "q" only changes the text; Enter sends the command, once.
    Type(t, "q\r");
    EXPECT_EQ(doc->commands, std::vector<long>{909});
}

TEST_F(TextEditTest, ResumeWithoutSuspendStillResumes)
{
    auto* t = new NTextEdit(win, CRect(10, 10, 200, 100));
    // The calls do not balance on purpose: a Resume with no Suspend before it, then two Suspends
    // with a single Resume. The edit must still take new text afterwards.
    t->Resume(0);
    t->Suspend();
    t->Suspend();
    t->Resume(1);
    t->SetText("ok");
    EXPECT_EQ(t->GetText().str(), "ok");
}

TEST_F(TextEditTest, FieldFiltersByClass)
{
    auto* i = new IntegerField(win, CRect(10, 10, 100, 30));
    auto* r = new RealField(win, CRect(10, 40, 100, 60));
    auto* s = new SignedPercentField(win, CRect(10, 70, 100, 90));
    struct Case {
        NumericField* field;
        unsigned code;
        unsigned want;
    };
    // A wanted 0 means the key is refused. Keypad codes come back as the plain digit or minus, and
    // code 8 passes so that Backspace works. Only the integer field refuses the minus, and the
    // real field lets even a letter through at this stage.
    const Case cases[] = {
        {i, 'a', 0},   {i, '5', '5'},     {i, K_KP0 + 7, '7'}, {i, '-', 0},     {i, 8, 8},
        {r, 'a', 'a'}, {r, K_KP_SUB, '-'}, {r, K_KP0 + 2, '2'}, {r, '-', '-'},
        {s, 'a', 0},   {s, '-', '-'},     {s, K_KP_SUB, '-'},  {s, K_KP0 + 7, '7'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.field->FilterChar(c.code), c.want) << c.code;
    // The refused letter drops out and the digits around it stay.
    Type(i, "1a2");
    EXPECT_EQ(i->GetText().str(), "12");
}

TEST_F(TextEditTest, NumericValuesAndClamping)
{
    auto* i = new IntegerField(win, CRect(10, 10, 100, 30));
    auto* p = new PercentIntegerField(win, CRect(10, 40, 100, 60));
    auto* r = new RealField(win, CRect(10, 70, 100, 90));
    auto* s = new SignedPercentField(win, CRect(10, 100, 100, 120));
    struct Case {
        NumericField* field;
        const char* text;
        float value;
        const char* after;
    };
    // Each case checks the value and the text left in the field, which may be corrected: "150"
    // becomes "100" in both percent fields, "-250" becomes "-100" in the signed one. A lone minus
    // counts as 0 and stays as typed, except in the unsigned percent field, which shows "0".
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
    // The fraction is cut off towards zero, so -12.9 gives -12 and not -13. The real field keeps
    // one decimal.
    s->SetValue(12.9f);
    EXPECT_EQ(s->GetText().str(), "12");
    s->SetValue(-12.9f);
    EXPECT_EQ(s->GetText().str(), "-12");
    r->SetValue(300.04f);
    EXPECT_EQ(r->GetText().str(), "300.0");
}

TEST_F(TextEditTest, EditFieldCommandOnEnterAndLeavingAndInsertOnlyInPlainFields)
{
    auto* e = new EditField(win, CRect(10, 10, 100, 30), 0);
    e->SetCommand(4321);
    // GetCommand still answers 20003 after SetCommand; 4321 is what reaches the document.
    EXPECT_EQ(e->GetCommand(), 20003);
    Type(e, "x\r");
    EXPECT_EQ(doc->commands, std::vector<long>{4321});
    // Leaving the field sends the command again, although nothing was typed since Enter.
    e->DoControl(WC_TEXTEDIT, e->GetTextEdit(), TXN_FOCUS_OUT, 0);
    EXPECT_EQ(doc->commands, (std::vector<long>{4321, 4321}));
    unsigned short a = e->GetAttributes();
    e->DoKey(Virtual(K_INS));
    EXPECT_EQ(e->GetAttributes() ^ a, TX_OVERWRITE);
    auto* n = new IntegerField(win, CRect(10, 40, 100, 60));
    a = n->GetAttributes();
    // A numeric field ignores Insert, so its attributes stay as they were.
    n->DoKey(Virtual(K_INS));
    EXPECT_EQ(n->GetAttributes(), a);
}

TEST_F(TextEditTest, InvalidChangeIsUndone)
{
    auto* p = new PercentIntegerField(win, CRect(10, 10, 100, 30));
    auto* i = new IntegerField(win, CRect(10, 40, 100, 60));
    Type(i, "12");
    i->SetText("1x");  // as if the toolkit changed it
    // Reformat leaves the valid part of the present text, "1", and does not bring back the "12"
    // typed before.
    i->Reformat();
    EXPECT_EQ(i->GetText().str(), "1");
    (void)p;
}

}  // namespace

namespace {

TEST_F(TextEditTest, ToolkitControlEventsOfTheEditReachIt)
{
    auto* e = new EditField(win, CRect(10, 10, 100, 30), 0);
    e->SetCommand(777);
    EVENT ev{};
    ev.type = E_CONTROL;
    ev.v.ctl.id = 1;
    ev.v.ctl.ci.type = WC_TEXTEDIT;
    // The event is sent to the window; this handle names the edit it concerns. The command then
    // goes out as it does when DoControl is called directly.
    ev.v.ctl.ci.win = e->GetTextEdit();
    ev.v.ctl.ci.v1 = TXN_FOCUS_OUT;
    xvt_win_dispatch_event(win->GetOwnXVTWindow(), &ev);
    EXPECT_EQ(doc->commands, std::vector<long>{777});
}

}  // namespace
