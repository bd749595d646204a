/*
 * Checks what a document does when its windows close, when it is saved, and when menu commands or
 * environments pass through it. Dialogs are answered in advance: a test queues its answers, then
 * calls the operation that prompts, and afterwards reads from ShownDialogs what was asked. The
 * order matters, since the prompt appears inside the call. TestDoc supplies preset results for
 * saving and building and counts the saves, while AppJournal shows which documents were deleted.
 */
#include "../views/AppFixture.h"
#include "framework/core/CMenuBar.h"

#include <algorithm>

namespace {

// Counts the menu updates that reach the application.
struct CountingApp : TestApp {
    int updates = 0;
    void UpdateMenus(CMenuBar*) override { ++updates; }
};

using CDocumentTest = AppTest;

// The values are positions in the prompt's button list, which is Save, Discard, Cancel.
enum { kSave = 0, kDiscard = 1, kCancel = 2 };

TEST_F(CDocumentTest, ClosingOneOfTwoWindowsNeverPrompts)
{
    auto* doc = new TestDoc(app_, "d");
    auto* a = new TestWin(doc, "a");
    new TestWin(doc, "b");
    doc->SetModified(1);
    // The document still has a window after this close, so its unsaved changes are not at stake
    // and no question is asked.
    EXPECT_TRUE(a->Close());
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
    EXPECT_EQ(doc->HasWindows(), 1);
    EXPECT_TRUE(doc->IsModified());
    doc->SetModified(0);
    delete doc;
}

TEST_F(CDocumentTest, OnlyWindowOfModifiedDocumentPrompts)
{
    struct Case {
        // One answer for each dialog, used in order; the number of answers is also the expected
        // number of dialogs.
        std::vector<int> answers;
        // What the document's save reports; 0 stands for a failed save.
        short saveResult;
        bool closed;
        bool modifiedAfter;
        int saves;
    };
    const Case cases[] = {
        {{kDiscard}, 1, true, true, 0},    // discard: closes, flag unchanged
        {{kCancel}, 1, false, true, 0},    // cancel keeps it
        {{kSave}, 1, true, false, 1},      // saved
        {{kSave, kCancel}, 0, false, true, 1},  // failed save asks again
        {{kSave, kDiscard}, 0, true, true, 1},
    };
    // In the last case the save returns 0, so the flag stays set and the prompt comes back.
    // Discard then closes the window, with one save counted and the document still marked as
    // modified.
    for (const Case& c : cases) {
        // The record carries over from one pass to the next, and the size check below must count
        // this case's dialogs only.
        xvt_test::ClearShownDialogs();
        auto* doc = new TestDoc(app_, "d");
        doc->saveResult = c.saveResult;
        auto* w = new TestWin(doc, "w");
        doc->SetModified(1);
        for (int a : c.answers)
            xvt_test::PushButton(a);
        EXPECT_EQ(w->Close() != 0, c.closed);
        EXPECT_EQ(doc->HasWindows(), c.closed ? 0 : 1);
        EXPECT_EQ(doc->IsModified() != 0, c.modifiedAfter);
        EXPECT_EQ(doc->saves, c.saves);
        ASSERT_EQ(xvt_test::ShownDialogs().size(), c.answers.size());
        const auto& shown = xvt_test::ShownDialogs()[0];
        EXPECT_EQ(shown.kind, "ask");
        EXPECT_EQ(shown.text, "Document has changed, save before closing?");
        EXPECT_EQ(shown.buttons, (std::vector<std::string>{"Save", "Discard", "Cancel"}));
        // An answer left in the queue would be taken by the next case's first prompt.
        EXPECT_EQ(xvt_test::PendingAnswers(), 0u);
        doc->SetModified(0);
        delete doc;
    }
}

TEST_F(CDocumentTest, DoCloseAnswers)
{
    auto* doc = new TestDoc(app_, "d");
    new TestWin(doc, "w");
    doc->SetModified(1);
    xvt_test::PushButton(kCancel);
    EXPECT_FALSE(doc->DoClose());
    EXPECT_EQ(doc->HasWindows(), 1);
    // Choosing Save is not enough: when the save fails, DoClose reports failure and the window
    // stays.
    doc->saveResult = 0;
    xvt_test::PushButton(kSave);
    EXPECT_FALSE(doc->DoClose());
    EXPECT_EQ(doc->HasWindows(), 1);
    xvt_test::PushButton(kDiscard);
    EXPECT_TRUE(doc->DoClose());
    EXPECT_EQ(doc->HasWindows(), 0);
    // Discarding through DoClose clears the flag, whereas discarding through the window's own
    // Close leaves it set.
    EXPECT_FALSE(doc->IsModified());
    delete doc;
}

// A child window of a modified document keeps its parent open when its prompt is cancelled: the
// parent's document must stay too, and the next close must find it alive.
TEST_F(CDocumentTest, ADocumentWhoseWindowStaysOpenIsNotDeleted)
{
    auto* a = new TestDoc(app_, "a");
    auto* parent = new TestWin(a, "parent");
    auto* b = new TestDoc(app_, "b");
    // The child belongs to document b but sits inside a window of document a. Closing a's window
    // therefore depends on b's prompt, although a itself has no changes.
    new TestWin(b, "child", 3, W_DOC, parent->GetOwnXVTWindow(), CRect(0, 0, 50, 50));
    b->SetModified(1);
    xvt_test::PushButton(kCancel);
    EXPECT_FALSE(app_->DoCloseAll());
    EXPECT_EQ(a->HasWindows(), 1);
    EXPECT_EQ(std::count(AppJournal().begin(), AppJournal().end(), "delete a"), 0);
    xvt_test::PushButton(kCancel);
    EXPECT_FALSE(a->DoClose()) << "its window stays open";
    // Cleared so that the counts below cover only the second DoCloseAll.
    AppJournal().clear();
    xvt_test::PushButton(kDiscard);  // the child's window prompt
    xvt_test::PushButton(kDiscard);  // its document's prompt
    // DoCloseAll deletes both documents itself, as the journal entries show, so the test must not
    // delete them again.
    EXPECT_TRUE(app_->DoCloseAll());
    EXPECT_EQ(std::count(AppJournal().begin(), AppJournal().end(), "delete a"), 1);
    EXPECT_EQ(std::count(AppJournal().begin(), AppJournal().end(), "delete b"), 1);
}

TEST_F(CDocumentTest, DoSaveOfUnnamedDocumentShowsSaveDialogAndCancelKeepsFlag)
{
    // Leaves DoSave alone, so CDocument's own version runs, with its file dialog.
    struct PlainDoc : CDocument {
        using CDocument::CDocument;
        short BuildWindow() override { return 1; }
    };
    auto* doc = new PlainDoc(app_, 1);
    doc->SetModified(1);
    // The second field tells whether the dialog was accepted: false here is a cancel, and the
    // later answer has true together with a path.
    xvt_test::PushAnswer({0, false, {}});
    EXPECT_FALSE(doc->DoSave());
    EXPECT_TRUE(doc->IsModified());
    ASSERT_FALSE(xvt_test::ShownDialogs().empty());
    EXPECT_EQ(xvt_test::ShownDialogs().back().kind, "save");
    xvt_test::PushAnswer({0, true, "/tmp/tessaly-doc-test.vox"});
    EXPECT_TRUE(doc->DoSave());
    EXPECT_FALSE(doc->IsModified());
    delete doc;
}

TEST_F(CDocumentTest, DoNewReportsWhetherTheWindowWasBuilt)
{
    auto* doc = new TestDoc(app_, "d");
    doc->buildResult = 0;
    EXPECT_FALSE(doc->DoNew());
    doc->buildResult = 1;
    EXPECT_TRUE(doc->DoNew());
    delete doc;
}

TEST_F(CDocumentTest, SetModifiedUpdatesMenusOnlyOnChange)
{
    // The fixture's application gives way to one that counts. The old one is shut down and deleted
    // and the ids are reset before the new one is built, and app_ is set so that the fixture
    // carries on with the replacement.
    app_->ShutDown();
    delete app_;
    CGlobalClassLib::ResetIds();
    auto* app = new CountingApp;
    app_ = app;
    app->StartUp();
    auto* doc = new TestDoc(app, "d");
    new TestWin(doc, "a");
    new TestWin(doc, "b");
    // Opening the windows may already have updated the menus, so counting starts here.
    app->updates = 0;
    doc->SetModified(0);
    EXPECT_EQ(app->updates, 0);
    doc->SetModified(1);
    // One change with two windows open gives two updates. Setting the same value again adds none.
    EXPECT_EQ(app->updates, 2);
    doc->SetModified(1);
    EXPECT_EQ(app->updates, 2);
    doc->SetModified(0);
    delete doc;
}

TEST_F(CDocumentTest, FileMenuCommandsPassThroughToTheApplication)
{
    auto* doc = new TestDoc(app_, "d");
    for (long c : {32001L, 32002L, 32006L, 32010L})
        doc->DoMenuCommand(c, 0, 0);
    EXPECT_EQ(app_->menuCommands.size(), 4u);
    // Emptied so that the check after the next command shows whether that command alone got
    // through.
    app_->menuCommands.clear();
    doc->DoMenuCommand(32004, 0, 0);  // kept by the document: DoSave
    EXPECT_TRUE(app_->menuCommands.empty());
    EXPECT_EQ(doc->saves, 1);
    delete doc;
}

TEST_F(CDocumentTest, OwnEnvironmentIgnoresApplicationSetEnvironment)
{
    auto* doc = new TestDoc(app_, "d");
    auto* plain = new TestDoc(app_, "p");
    CEnvironment own;
    own.SetBackgroundColor(0x123456);
    doc->SetEnvironment(&own, 0);
    CEnvironment app;
    app.SetBackgroundColor(0x654321);
    // SetEnvironment passes over a document that has its own environment, so doc keeps 0x123456
    // while plain takes 0x654321. DoSetEnvironment below replaces the document's own one too.
    app_->SetEnvironment(&app);
    EXPECT_EQ(doc->GetEnvironment()->GetBackgroundColor(), 0x123456u);
    EXPECT_EQ(plain->GetEnvironment()->GetBackgroundColor(), 0x654321u);
    app_->DoSetEnvironment(&app);
    EXPECT_EQ(doc->GetEnvironment()->GetBackgroundColor(), 0x654321u);
    delete plain;
    delete doc;
}

}  // namespace
