/*
 * Posts recording commands to a running application's queue, runs them with ProcessQueuedMessages,
 * and checks its return value and the journal of what was done, discarded and deleted.
 * Constructing a command queues it, so the order of the new expressions is the order of arrival.
 * Commands, documents, windows and tasks write to one shared Journal; Take returns its lines and
 * empties it, so a check covers only what happened since the last Take. The tests never delete a
 * command or task themselves: the queue, the owning document or the application does.
 */
#include <string>

#include "framework/views/BusyDeferredTask.h"
#include "projectwin/CommandFixture.h"

TEST_F(QueueTest, RunsByPriorityThenArrival)
{
    struct Case {
        std::vector<unsigned short> priorities;
        std::string order;  // indexes in the order they ran
    };
    const Case cases[] = {
        {{0, 0, 0}, "012"},
        {{0, 0, 1}, "201"},
        // 16-bit priorities read as signed and compared unsigned: -1 ranks above 0x7FFF.
        {{1, 0xFFFF, 0, 0x7FFF}, "1302"},
        {{0x8000, 0xFFFF, 0x8000}, "102"},
    };
    for (const Case& c : cases) {
        std::string ran;
        for (std::size_t i = 0; i < c.priorities.size(); ++i) {
            auto* t = new RecTask(app_, std::to_string(i), c.priorities[i]);
            // The index is captured by value because the loop variable is gone when the queue
            // runs; ran outlives the commands since the queue is drained within the same case.
            t->onDo = [&ran, i] { ran += std::to_string(i); };
        }
        app_->ProcessQueuedMessages();
        EXPECT_EQ(ran, c.order);
        EXPECT_FALSE(app_->HasQueuedMessages());
    }
}

// The pass answers 1 although "later" runs last with 0: a zero result does not overwrite an
// earlier nonzero one.
TEST_F(QueueTest, CommandsPostedWhileRunningJoinThePass)
{
    auto* first = new RecTask(app_, "first", 0);
    first->result = 0;
    first->onDo = [this] {
        auto* later = new RecTask(app_, "later");
        later->result = 0;
        Journal().push_back("posted");
    };
    auto* second = new RecTask(app_, "second");
    second->result = 1;
    EXPECT_EQ(app_->ProcessQueuedMessages(), 1);
    EXPECT_EQ(Take(), (Lines{"do first", "posted", "discard first", "delete first", "do second", "discard second",
                             "delete second", "do later", "discard later", "delete later"}));
    // An answer of 0 does not tell whether anything ran: a command with result 0 and an empty
    // queue give the same.
    auto* none = new RecTask(app_, "none");
    none->result = 0;
    EXPECT_EQ(app_->ProcessQueuedMessages(), 0);
    EXPECT_EQ(app_->ProcessQueuedMessages(), 0);
}

TEST_F(QueueTest, WaitsWhileAPaintEventIsDispatched)
{
    new RecTask(app_, "t");
    CSwitchBoard::SetInUpdate(true);
    EXPECT_EQ(app_->ProcessQueuedMessages(), 0);
    EXPECT_TRUE(app_->HasQueuedMessages());
    EXPECT_EQ(Take(), Lines{});
    CSwitchBoard::SetInUpdate(false);
    EXPECT_EQ(app_->ProcessQueuedMessages(), 1);
    EXPECT_EQ(Take(), (Lines{"do t", "discard t", "delete t"}));
}

// What happens to one command with a target, by its flags and the document's answer.
TEST_F(QueueTest, DisposalOfACommandForADocument)
{
    // The first five numbers set up the command and its document; answer is what
    // ProcessQueuedMessages returns, and kept is the undo count afterwards. In the refused case
    // result is 1 but the answer is 0, because the command is never done, and the document keeps
    // its earlier modified state of 1.
    struct Case {
        const char* what;
        short bypass, undoable, confirm, result, wasModified;
        Lines journal;
        short answer;
        short modified;
        uint32_t kept;
    };
    const Case cases[] = {
        {"undoable, done", 0, 1, 1, 1, 0, {"do a"}, 1, 1, 1},
        {"undoable, failed", 0, 1, 1, 0, 0, {"do a", "discard a", "delete a"}, 0, 0, 0},
        {"bypasses the history", 1, 1, 1, 1, 0, {"do a", "discard a", "delete a"}, 1, 0, 0},
        {"irreversible, agreed", 0, 0, 1, 1, 0, {"confirm doc", "do a", "discard a", "delete a"}, 1, 1, 0},
        {"irreversible, refused", 0, 0, 0, 1, 1, {"confirm doc", "discard a", "delete a"}, 0, 1, 0},
        {"undoable on a modified document", 0, 1, 1, 1, 1, {"do a"}, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* doc = new HistoryDoc(app_, "doc");
        doc->confirm = c.confirm;
        doc->SetModified(c.wasModified);
        auto* a = new RecAction(doc, "a");
        a->bypass = c.bypass;
        a->undoable = c.undoable;
        a->result = c.result;
        // Cleared first, so that a busy cursor seen afterwards was set by this pass, even when the
        // user refused the command.
        ResetBusyCursor();
        EXPECT_EQ(app_->ProcessQueuedMessages(), c.answer);
        EXPECT_TRUE(IsBusyCursorOn());
        EXPECT_EQ(Take(), c.journal);
        EXPECT_EQ(doc->IsModified(), c.modified);
        EXPECT_EQ(doc->GetUndoCount(), c.kept);
        // Only a kept command still exists here; in the other cases it was deleted during the pass
        // and a must not be dereferenced.
        if (c.kept) {
            EXPECT_EQ(doc->GetUndoList(), a);
            EXPECT_EQ(a->savedModified, c.wasModified);
        }
        delete doc;
        // Throws away what deleting the document journaled, so the next case starts with an empty
        // journal.
        Take();
    }
}

TEST_F(QueueTest, RemovingADocumentDropsItsQueuedWorkUnrun)
{
    auto* gone = new HistoryDoc(app_, "gone");
    auto* stays = new HistoryDoc(app_, "stays");
    auto* win = new RecWin(gone, "w");
    new RecAction(gone, "a1");
    new RecAction(stays, "b");
    // This task points at a window that goes with its document, so it must leave the queue too;
    // "destroy w" comes once, from the document's deletion.
    new DeferredCloseTask(win);
    new RecAction(gone, "a2");
    new RecTask(app_, "task");
    delete gone;
    EXPECT_EQ(Take(), (Lines{"delete gone", "discard a1", "delete a1", "discard a2", "delete a2", "destroy w"}));
    app_->ProcessQueuedMessages();
    EXPECT_EQ(Take(), (Lines{"do b", "do task", "discard task", "delete task"}));
    // "b" has no discard or delete line above because the surviving document holds it in its undo
    // history.
    EXPECT_EQ(stays->GetUndoCount(), 1u);
    delete stays;
}

TEST_F(QueueTest, ClosingADocument)
{
    // Without windows the modified flag is dropped: no prompt, and the document is deleted.
    auto* bare = new HistoryDoc(app_, "bare");
    bare->SetModified(1);
    EXPECT_EQ(app_->CloseDocument(bare), 1);
    EXPECT_EQ(Take(), Lines{"delete bare"});
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());

    // With a window, the user may cancel: the document stays.
    auto* doc = new HistoryDoc(app_, "doc");
    new RecWin(doc, "w");
    doc->SetModified(1);
    // The button is chosen before the call that shows the prompt: 2 keeps the document open, 1
    // lets it close.
    xvt_test::PushButton(2);
    EXPECT_EQ(app_->CloseDocument(doc), 0);
    EXPECT_EQ(Take(), Lines{});
    EXPECT_NE(app_->GetDocuments()->index(doc), RW_NPOS);
    xvt_test::PushButton(1);
    EXPECT_EQ(app_->CloseDocument(doc), 1);
    EXPECT_EQ(Take(), (Lines{"destroy w", "delete doc"}));
}

namespace {

struct CountingTask : StepTask {
    int steps;
    std::string tag;
    CountingTask(int n, std::string t) : steps(n), tag(std::move(t)) {}
    ~CountingTask() override { Journal().push_back("end " + tag); }
    void Start() override { Journal().push_back("start " + tag); }
    short Step() override
    {
        Journal().push_back("step " + tag);
        // Zero means more work, and 7 is a nonzero result easy to recognise when passed on. With
        // steps at 2, the first call leaves 1 and returns 0, the second leaves 0 and returns 7.
        return --steps > 0 ? 0 : 7;
    }
};

}  // namespace

TEST_F(QueueTest, RunTaskStepStartsOnceAndDeletesTheFinishedTask)
{
    auto* task = new CountingTask(2, "t");
    EXPECT_EQ(app_->RunTaskStep(task), 0);
    // Must be read before the next call, which finishes the task and deletes it.
    EXPECT_TRUE(task->started);
    EXPECT_EQ(app_->RunTaskStep(task), 7);
    EXPECT_EQ(Take(), (Lines{"start t", "step t", "step t", "end t"}));
}

TEST_F(QueueTest, BusyDeferredTaskStepsUntilDoneBetweenOtherCommands)
{
    // With three steps, the first runs ahead of "other" and the remaining two after it, all within
    // one ProcessQueuedMessages call.
    new BusyDeferredTask(new CountingTask(3, "t"));
    new RecTask(app_, "other");
    EXPECT_EQ(app_->ProcessQueuedMessages(), 1);
    // Each unfinished step hands the task to a fresh command at the back of the queue.
    EXPECT_EQ(Take(), (Lines{"start t", "step t", "do other", "discard other", "delete other", "step t", "step t",
                             "end t"}));
    EXPECT_FALSE(app_->HasQueuedMessages());
    EXPECT_FALSE(IsBusyCursorOn());
}

TEST_F(QueueTest, UnfinishedTasksGoWithTheirCommand)
{
    // Shutdown carries out what is still queued.
    new BusyDeferredTask(new CountingTask(2, "queued"));
    EXPECT_TRUE(app_->HasQueuedMessages());
    app_->ShutDown();
    delete app_;
    app_ = nullptr;
    EXPECT_EQ(Take(), (Lines{"start queued", "step queued", "step queued", "end queued"}));
    // An application deleted without a shutdown drops its queue unrun.
    app_ = new QueueApp;
    app_->StartUp();
    new BusyDeferredTask(new CountingTask(5, "dropped"));
    delete app_;
    app_ = nullptr;
    // The running flag is static and outlives an application deleted without ShutDown, so it is
    // cleared before the next one starts.
    CApplication::SetRunning(0);
    EXPECT_EQ(Take(), Lines{"end dropped"});
    app_ = new QueueApp;
    app_->StartUp();
}

// Two tasks for w1 surround the one for w3, so dropping must remove duplicates and keep the rest.
// The window itself is untouched: w1 and w2 remain, hence the count of 2.
TEST_F(QueueTest, DiscardWindowTasksDropsOnlyThatWindowsTasks)
{
    auto* doc = new HistoryDoc(app_, "doc");
    auto* w1 = new RecWin(doc, "w1");
    new RecWin(doc, "w2");
    auto* w3 = new RecWin(doc, "w3");
    new DeferredCloseTask(w1);
    new DeferredCloseTask(w3);
    new DeferredCloseTask(w1);
    app_->DiscardWindowTasks(w1);
    app_->ProcessQueuedMessages();
    EXPECT_EQ(Take(), Lines{"destroy w3"});
    EXPECT_EQ(doc->HasWindows(), 2);
    delete doc;
}
