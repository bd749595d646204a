/*
 * Checks how an undoable document keeps its history in two linked lists, each headed by the step
 * that Undo or Redo would take next. The fixture gives every test a fresh document, and recording
 * actions and windows write what happens to them into a shared journal. State turns both lists
 * into a short text and CheckCounts compares the document's counters with it, so lists and
 * counters cannot drift apart unnoticed. The table tests replace the document for each row, build
 * a history from letters, and compare what an operation leaves and destroys. The other tests cover
 * the modified flag, failing steps, memory pressure, closing windows and queued commands.
 */
#include <functional>
#include <string>

#include "projectwin/CommandFixture.h"

namespace {

// Undo steps newest first, then "|", then redo steps newest first.
std::string State(const TUndoDoc& doc)
{
    // With a, b and c recorded and c undone, the result is "ba|c". The casts require that every
    // command in the lists is a RecAction.
    std::string s;
    for (TCommand* c = doc.GetUndoList(); c; c = c->next)
        s += static_cast<RecAction*>(c)->tag;
    s += "|";
    for (TCommand* c = doc.GetRedoList(); c; c = c->next)
        s += static_cast<RecAction*>(c)->tag;
    return s;
}

// Files an action in the history directly; the 0 passed to the constructor keeps it out of the
// queue, which would otherwise run it later as well. keeps and undoable must be set before
// DoAction, which acts on them. With undoable 0 the document has already destroyed the action on
// return, so the returned pointer must not be used then.
RecAction* Record(TUndoDoc* doc, const std::string& tag, short keeps = 1, short undoable = 1)
{
    auto* a = new RecAction(doc, tag, 0);
    a->keeps = keeps;
    a->undoable = undoable;
    doc->DoAction(a);
    return a;
}

}  // namespace

class UndoDocTest : public QueueTest {
protected:
    void SetUp() override
    {
        QueueTest::SetUp();
        doc_ = new HistoryDoc(app_, "doc");
    }
    void TearDown() override
    {
        // The document goes before the application it was created with. Deleting null is harmless,
        // which lets a test delete the document itself and reset the pointer.
        delete doc_;
        QueueTest::TearDown();
    }
    // Records one action per letter of `done`, then undoes `undone` of them.
    void Build(const std::string& done, int undone)
    {
        for (char c : done)
            Record(doc_, std::string(1, c));
        for (int i = 0; i < undone; ++i)
            doc_->Undo();
        // Building leaves its own undo and discard lines; clearing them means a test sees only
        // what its operation causes.
        Journal().clear();
    }
    void CheckCounts()
    {
        // Tags must be one letter long, because each character stands for one step: in "ba|c" the
        // bar is at index 2, giving two undo steps, and 4 - 2 - 1 gives one redo step.
        const std::string s = State(*doc_);
        const auto bar = s.find('|');
        EXPECT_EQ(doc_->GetUndoCount(), bar);
        EXPECT_EQ(doc_->GetRedoCount(), s.size() - bar - 1);
    }
    HistoryDoc* doc_ = nullptr;
};

// Each case: the history built, the limit, an operation, the history after and what was destroyed.
TEST_F(UndoDocTest, LimitAndRecordingRules)
{
    // destroyed is the whole journal of the operation in order, so rows that undo or redo list
    // those lines too.
    struct Case {
        const char* what;
        const char* done;
        int undone;
        uint32_t limit;  // 0: no limit set
        std::function<void(HistoryDoc*)> op;
        const char* after;
        Lines destroyed;
    };
    // Three rows traced. "abc" with one undone and limit 3: recording d drops the redo step c, and
    // d, b and a make exactly three. "abcd" with one undone is "cba|d": limit 2 takes d first,
    // then a, leaving "cb|". In "dcba|" the third step is b, so b and everything older go, oldest
    // first, leaving "dc|".
    const Case cases[] = {
        {"limit 1 keeps only the new action", "ab", 1, 1, [](HistoryDoc* d) { Record(d, "c"); }, "c|",
         {"discard b", "delete b"}},
        {"limit 3, two undo and one redo: the redo step goes", "abc", 1, 3,
         [](HistoryDoc* d) { Record(d, "d"); }, "dba|", {"discard c", "delete c"}},
        {"limit 3, three undo steps: the oldest goes", "abc", 0, 3, [](HistoryDoc* d) { Record(d, "d"); }, "dcb|",
         {"discard a", "delete a"}},
        {"undo and redo move steps, destroying nothing", "abc", 0, 3,
         [](HistoryDoc* d) {
             // From "cba|" the lists go to "ba|c", then "a|bc", then back to "ba|c".
             d->Undo();
             d->Undo();
             d->Redo();
         },
         "ba|c", {"undo c", "undo b", "redo b"}},
        {"a new action clears the redo list", "abc", 2, 0, [](HistoryDoc* d) { Record(d, "d"); }, "da|",
         {"discard c", "delete c", "discard b", "delete b"}},
        {"two actions that keep history stack", "a", 0, 0, [](HistoryDoc* d) { Record(d, "b"); }, "ba|", {}},
        {"one that does not keep history drops the older ones", "ab", 0, 0,
         [](HistoryDoc* d) { Record(d, "c", 0); }, "c|", {"discard a", "delete a", "discard b", "delete b"}},
        {"one that keeps history after one that does not drops it", "", 0, 0,
         [](HistoryDoc* d) {
             // An action with keeps 0 is recorded but cannot share the history: it drops what is
             // older, and is itself dropped by the next action, even one that keeps history.
             Record(d, "a", 0);
             Record(d, "b");
         },
         "b|", {"discard a", "delete a"}},
        {"a command that is not undoable empties both lists and is not kept", "abc", 1, 0,
         [](HistoryDoc* d) { Record(d, "x", 1, 0); }, "|",
         {"discard a", "delete a", "discard b", "delete b", "discard c", "delete c", "discard x", "delete x"}},
        {"lowering the limit trims redo first, then the oldest undo steps", "abcd", 1, 0,
         [](HistoryDoc* d) { d->SetUndoLimit(2); }, "cb|", {"discard d", "delete d", "discard a", "delete a"}},
        {"trim destroys the oldest first", "abc", 0, 0, [](HistoryDoc* d) { d->TrimUndo(1); }, "c|",
         {"discard a", "delete a", "discard b", "delete b"}},
        {"remove an action and the older ones", "abcd", 0, 0,
         [](HistoryDoc* d) { EXPECT_EQ(d->RemoveActionAndOlder(d->GetUndoList()->next->next), 1); }, "dc|",
         {"discard a", "delete a", "discard b", "delete b"}},
        {"removing a redo step changes nothing", "abc", 1, 0,
         [](HistoryDoc* d) { EXPECT_EQ(d->RemoveActionAndOlder(d->GetRedoList()), 0); }, "ba|c", {}},
        {"undo and redo on empty lists do nothing", "", 0, 0,
         [](HistoryDoc* d) {
             d->Undo();
             d->Redo();
         },
         "|", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delete doc_;
        doc_ = new HistoryDoc(app_, "doc");
        // The limit is set before Build, so it already applies there. In the first row "ab" under
        // limit 1 has lost a while building, which is why only b is left to be destroyed by c.
        if (c.limit)
            doc_->SetUndoLimit(c.limit);
        Build(c.done, c.undone);
        c.op(doc_);
        EXPECT_EQ(State(*doc_), c.after);
        CheckCounts();
        EXPECT_EQ(Journal(), c.destroyed);
    }
}

TEST_F(UndoDocTest, LimitBelowTwoIsOne)
{
    // Passing 0 does not mean unlimited; the history can always hold one step.
    for (uint32_t n : {0u, 1u}) {
        doc_->SetUndoLimit(n);
        EXPECT_EQ(doc_->GetUndoLimit(), 1u);
    }
    doc_->SetUndoLimit(7);
    EXPECT_EQ(doc_->GetUndoLimit(), 7u);
}

TEST_F(UndoDocTest, UndoingBackToTheSavedStateClearsModified)
{
    ASSERT_FALSE(doc_->IsModified());
    auto* a = new RecAction(doc_, "a", 0);
    // The flag has to be saved before SetModified changes it, as this is the value Undo puts back.
    a->savedModified = doc_->IsModified();
    doc_->SetModified(1);
    doc_->DoAction(a);
    doc_->Undo();
    EXPECT_FALSE(doc_->IsModified());
    EXPECT_TRUE(IsBusyCursorOn());
    // Going round once more shows that a redo does not lose the value the step restores.
    doc_->Redo();
    EXPECT_TRUE(doc_->IsModified());
    doc_->Undo();
    EXPECT_FALSE(doc_->IsModified());
}

TEST_F(UndoDocTest, NamesOfTheNewestSteps)
{
    // The old content shows that the string is emptied, not left alone, when there is no step to
    // name.
    RWCString out("stale");
    EXPECT_EQ(doc_->GetUndoName(out), RWCString(""));
    EXPECT_EQ(doc_->GetRedoName(out), RWCString(""));
    Build("ab", 1);
    EXPECT_EQ(doc_->GetUndoName(out), RWCString("a"));
    EXPECT_EQ(out, RWCString("a"));
    EXPECT_EQ(doc_->GetRedoName(out), RWCString("b"));
    EXPECT_TRUE(doc_->CanUndo());
    EXPECT_TRUE(doc_->CanRedo());
}

TEST_F(UndoDocTest, MemoryPressureAndHistory)
{
    struct Case {
        const char* done;
        int undone;
        int32_t level;
        short freed;
        const char* after;
    };
    // Level 4 frees nothing, level 5 cuts the history to a single step. "edcba|fg" loses the redo
    // list and all undo steps but e; with no undo step, "|ab" keeps a, the step Redo would take
    // next. A lone step is never given up, even at level 9, and the answer is 0.
    const Case cases[] = {
        {"abcdefg", 2, 4, 0, "edcba|fg"},
        {"abcdefg", 2, 5, 1, "e|"},
        {"ab", 2, 5, 1, "|a"},
        {"a", 0, 9, 0, "a|"},
        {"", 0, 9, 0, "|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.done) + " level " + std::to_string(c.level));
        delete doc_;
        doc_ = new HistoryDoc(app_, "doc");
        Build(c.done, c.undone);
        EXPECT_EQ(doc_->OnMemoryPressure(c.level, 1000), c.freed);
        EXPECT_EQ(State(*doc_), c.after);
        CheckCounts();
    }

    struct HistoryCase {
        const char* done;
        int undone;
        short has;
    };
    // Two steps on one list count as a history, but one step on each list does not.
    for (const HistoryCase& c : {HistoryCase{"ab", 1, 0}, HistoryCase{"ab", 0, 1}, HistoryCase{"ab", 2, 1},
                                 HistoryCase{"", 0, 0}}) {
        delete doc_;
        doc_ = new HistoryDoc(app_, "doc");
        Build(c.done, c.undone);
        EXPECT_EQ(doc_->HasHistory(), c.has) << c.done << " undone " << c.undone;
    }
}

TEST_F(UndoDocTest, ReduceHistoryWarnsOnlyWhenEmptyingUndoSteps)
{
    Build("abc", 1);
    // Three steps are within the limit of five, so nothing is cut and the answer is 0.
    EXPECT_EQ(doc_->ReduceHistory(5, 1), 0);
    EXPECT_EQ(doc_->ReduceHistory(2, 1), 1);
    EXPECT_EQ(State(*doc_), "ba|");
    Journal().clear();
    EXPECT_EQ(doc_->ReduceHistory(0, 1), 1);
    // The loss is announced before the first step is destroyed.
    EXPECT_EQ(Journal(), (Lines{"lost doc", "discard a", "delete a", "discard b", "delete b"}));

    Build("ab", 0);
    doc_->SetModified(1);
    doc_->ClearHistory();
    EXPECT_EQ(State(*doc_), "|");
    // Clearing the history also resets the modified flag, and it writes no "lost doc" line.
    EXPECT_FALSE(doc_->IsModified());
    EXPECT_EQ(Journal(), (Lines{"discard a", "delete a", "discard b", "delete b"}));
}

// The history answers the purge list through its own client, and ignores pressure that reaches it
// while it is destroying steps.
TEST_F(UndoDocTest, PurgeClientForwardsAndIsGuardedDuringTrims)
{
    ASSERT_EQ(PurgeClientList::Count(), 1u);
    auto* client = dynamic_cast<HistoryPurgeClient*>(PurgeClientList::At(0));
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->GetDocument(), doc_);

    Build("abc", 1);
    EXPECT_EQ(client->CanFreeMore(), 1);
    EXPECT_EQ(PurgeClientList::Purge(4, 100), 1);  // nothing freed yet, but it could
    EXPECT_EQ(State(*doc_), "ba|c");
    EXPECT_EQ(PurgeClientList::Purge(5, 100), 1);
    EXPECT_EQ(State(*doc_), "b|");
    EXPECT_EQ(client->CanFreeMore(), 0);

    // Discarding a step runs into memory pressure.
    Build("cd", 0);
    std::vector<int32_t> answers;
    // Calls the purge list from inside its own removal, while the document is still working
    // through its lists. Without the guard, a nested trim could change those lists under the
    // running one.
    struct Pressing : RecAction {
        std::vector<int32_t>* answers;
        Pressing(TUndoDoc* d, std::vector<int32_t>* a) : RecAction(d, "p", 0), answers(a) {}
        void Discard() override
        {
            RecAction::Discard();
            answers->push_back(PurgeClientList::Purge(9, 100));
        }
    };
    // Empties the undo list so that p becomes the oldest step and is the first to be discarded
    // when f arrives, with e still waiting.
    doc_->TrimUndo(0);
    doc_->DoAction(new Pressing(doc_, &answers));
    Record(doc_, "e");
    Record(doc_, "f", 0);  // drops p and e, with p's Discard asking the purge list
    // One answer, and it is 0: p was discarded once and the nested purge freed nothing.
    EXPECT_EQ(answers, std::vector<int32_t>{0});
    EXPECT_EQ(State(*doc_), "f|");
    CheckCounts();

    delete doc_;
    // Keeps TearDown from deleting the document a second time.
    doc_ = nullptr;
    EXPECT_EQ(PurgeClientList::Count(), 0u);
}

TEST_F(UndoDocTest, ClosingAllWindowsStartsFromTheFirstAndStopsAtARefusal)
{
    new RecWin(doc_, "w1");
    new RecWin(doc_, "w2");
    doc_->SetModified(1);
    doc_->CloseAllWindows();
    EXPECT_FALSE(doc_->IsModified());
    EXPECT_EQ(doc_->HasWindows(), 0);
    EXPECT_EQ(Journal(), (Lines{"destroy w1", "destroy w2"}));

    struct Refusing : RecWin {
        using RecWin::RecWin;
        short Close() override { return 0; }
    };
    auto* stays = new Refusing(doc_, "stays");
    new RecWin(doc_, "after");
    Journal().clear();
    doc_->CloseAllWindows();  // returns instead of asking the refusing window again
    // stays comes first and refuses, so the window after it is never reached and both remain.
    EXPECT_EQ(doc_->HasWindows(), 2);
    EXPECT_EQ(doc_->CloseWindow(stays), 0);
    EXPECT_EQ(Journal(), Lines{});
    // The qualified call bypasses the override that refuses, so this time the window really
    // closes.
    stays->CWindow::Close();
    EXPECT_EQ(doc_->HasWindows(), 1);
}

// A step whose own undo or redo fails stays where it was, with the document's flag untouched.
TEST_F(UndoDocTest, AFailedStepLeavesTheHistoryAsItWas)
{
    Build("ab", 0);
    doc_->Undo();  // b is a redo step now
    // The flag is set so that a failed step that wrongly restored its saved value would show.
    doc_->SetModified(1);
    static_cast<RecAction*>(doc_->GetUndoList())->fails = 1;
    static_cast<RecAction*>(doc_->GetRedoList())->fails = 1;
    const short savedA = doc_->GetUndoList()->savedModified;
    doc_->Undo();
    EXPECT_EQ(State(*doc_), "a|b");
    EXPECT_TRUE(doc_->IsModified());
    EXPECT_EQ(doc_->GetUndoList()->savedModified, savedA);
    doc_->Redo();
    EXPECT_EQ(State(*doc_), "a|b");
    EXPECT_TRUE(doc_->IsModified());
    CheckCounts();
    // Once it works again, it moves.
    static_cast<RecAction*>(doc_->GetRedoList())->fails = 0;
    doc_->Redo();
    EXPECT_EQ(State(*doc_), "ba|");
}

// Commands that the history does not keep are destroyed once run from the queue, and a command
// the queue ran but that failed is not recorded; nothing is left behind (the leak checker sees it).
TEST_F(UndoDocTest, CommandsThatAreNotKeptAreDestroyed)
{
    Build("a", 0);
    auto* plain = new RecAction(doc_, "n");  // queued
    // Setting fields after construction is in time, because a queued command runs only when the
    // queue is processed.
    plain->undoable = 0;
    auto* failing = new RecAction(doc_, "f");
    failing->result = 0;
    app_->ProcessQueuedMessages();
    // n cannot be undone, so the document asks first; once n has run, the older step a goes and
    // then n itself. f fails and is destroyed without touching the history.
    EXPECT_EQ(Journal(), (Lines{"confirm doc", "do n", "discard a", "delete a", "discard n", "delete n", "do f", "discard f", "delete f"}));
    EXPECT_EQ(State(*doc_), "|");
}
