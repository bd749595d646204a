#include <cstring>

#include "projectwin/CommandFixture.h"

using CommandTest = QueueTest;

TEST_F(CommandTest, ConstructorQueuesOnlyWithPostAndOwner)
{
    auto* doc = new HistoryDoc(app_, "d");
    auto* kept = new RecAction(doc, "kept", 0);
    EXPECT_FALSE(app_->HasQueuedMessages());
    new RecAction(doc, "a");
    EXPECT_TRUE(app_->HasQueuedMessages());
    EXPECT_EQ(Take(), Lines{});  // never run inside its constructor
    EXPECT_EQ(kept->GetOwner(), app_);
    EXPECT_EQ(kept->GetTarget(), doc);
    EXPECT_EQ(kept->GetUndoName(), RWCString("kept"));

    // A task without an owner stays with its creator.
    RecTask orphan(nullptr, "orphan");
    EXPECT_EQ(orphan.GetOwner(), nullptr);
    EXPECT_EQ(orphan.next, nullptr);

    app_->ProcessQueuedMessages();
    EXPECT_EQ(Take(), (Lines{"do a"}));
    kept->Discard();
    delete kept;
    delete doc;
}

TEST_F(CommandTest, ActionsThroughTheQueueAndTheHistory)
{
    auto* doc = new HistoryDoc(app_, "d");
    auto* first = new RecAction(doc, "first");
    first->onDo = [] { Journal().push_back("first running"); };
    new RecAction(doc, "second");
    EXPECT_EQ(Take(), Lines{});
    app_->ProcessQueuedMessages();
    EXPECT_EQ(Take(), (Lines{"do first", "first running", "do second"}));
    EXPECT_TRUE(doc->IsModified());

    // Back to where the document was saved, and forward again.
    doc->Undo();
    EXPECT_TRUE(doc->IsModified());
    doc->Undo();
    EXPECT_FALSE(doc->IsModified());
    doc->Redo();
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(Take(), (Lines{"undo second", "undo first", "redo first"}));

    // A failing action changes neither the history nor the flag.
    doc->SetModified(0);
    auto* failing = new RecAction(doc, "failing");
    failing->result = 0;
    EXPECT_EQ(doc->RunQueuedCommands(), 0);
    EXPECT_EQ(Take(), (Lines{"do failing", "discard failing", "delete failing"}));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetUndoCount(), 1u);
    EXPECT_EQ(doc->GetRedoCount(), 1u);
    EXPECT_EQ(doc->RunQueuedCommands(), 0);

    delete doc;
    EXPECT_EQ(Take(), (Lines{"delete d", "discard first", "delete first", "discard second", "delete second"}));
}

TEST_F(CommandTest, MessagesShowTheWholeTextAndKeepTheBusyCursor)
{
    struct Case {
        void (*post)(const unsigned char*);
        const char* kind;
        std::size_t length;
        bool hidden;  // the busy cursor was off the screen before
    };
    for (const Case& c : {Case{&PostPascalError, "error", 0, false}, Case{&PostPascalWarning, "warning", 5, true},
                          Case{&PostPascalError, "error", 255, false}, Case{&PostPascalWarning, "warning", 255, false}}) {
        // Exactly the string's own bytes, so that writing past them is caught.
        std::vector<unsigned char> text(c.length + 1, '%');
        text[0] = static_cast<unsigned char>(c.length);
        xvt_test::ClearShownDialogs();
        BeginBusyCursor();
        if (c.hidden)
            HideBusyCursor();
        c.post(text.data());
        EXPECT_TRUE(IsBusyCursorOn());
        EXPECT_EQ(IsBusyCursorSuspended(), c.hidden);
        ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u);
        EXPECT_EQ(xvt_test::ShownDialogs()[0].kind, c.kind);
        EXPECT_EQ(xvt_test::ShownDialogs()[0].text, std::string(c.length, '%'));
        CancelBusyCursor();
    }
}

TEST_F(CommandTest, DeferredCloseTask)
{
    auto* doc = new HistoryDoc(app_, "doc");
    auto* w1 = new RecWin(doc, "w1");
    auto* w2 = new RecWin(doc, "w2");

    // A window that has left its document's list is not closed.
    doc->RemoveWindow(w2);
    new DeferredCloseTask(w2);
    Take();
    EXPECT_EQ(app_->ProcessQueuedMessages(), 0);
    EXPECT_EQ(Take(), Lines{});
    doc->AddWindow(w2);

    // Not the last window: only the window goes.
    new DeferredCloseTask(w1);
    EXPECT_EQ(app_->ProcessQueuedMessages(), 1);
    EXPECT_EQ(Take(), Lines{"destroy w1"});
    EXPECT_EQ(doc->HasWindows(), 1);

    // The last window: a second task closes the document. The window asked about the changes; the
    // document does not ask again.
    doc->SetModified(1);
    xvt_test::PushButton(1);
    new DeferredCloseTask(w2);
    EXPECT_EQ(app_->ProcessQueuedMessages(), 1);
    EXPECT_EQ(Take(), (Lines{"destroy w2", "delete doc"}));
    EXPECT_EQ(xvt_test::ShownDialogs().size(), 1u);
}

TEST_F(CommandTest, DocumentGoneBeforeItsCloseTaskRuns)
{
    auto* doc = new HistoryDoc(app_, "doc");
    auto* w = new RecWin(doc, "w");
    new DeferredCloseTask(w);
    auto* killer = new RecTask(app_, "killer");
    killer->onDo = [doc] { delete doc; };
    EXPECT_EQ(app_->ProcessQueuedMessages(), 1);
    EXPECT_EQ(Take(), (Lines{"destroy w", "do killer", "delete doc", "discard killer", "delete killer"}));
    EXPECT_FALSE(app_->HasQueuedMessages());
}
