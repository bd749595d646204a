// Actions named by a string id: run by the queue into the document's history.
#include "CommandFixture.h"
#include "framework/views/NamedAction.h"

namespace {

// Checks which undo and redo names an action gets from its string id, and when running it marks
// the document modified. One test leaves post at 1 and lets the queue run the action; the other
// passes 0 and calls Do directly.
struct ZoomAction : NamedAction {
    long id;
    int performed = 0;
    ZoomAction(TUndoDoc* doc, bool marks, long nameId, short post = 1)
        : NamedAction(doc, marks, RWCString("given name"), 0, post), id(nameId)
    {
    }
    void Perform() override { ++performed; }
    long GetNameId() const override { return id; }
};

}  // namespace

TEST_F(QueueTest, NamedActionsTakeTheirNamesFromTheStringTable)
{
    struct Case {
        long id;
        const char* name;
    };
    // Ids 0 and 99999 expect an empty name, not the "given name" passed to the constructor, so the
    // id decides even when it yields no text.
    for (const Case& c : {Case{15020, "Zoom"}, Case{15022, "Drag"}, Case{0, ""}, Case{99999, ""}}) {
        auto* doc = new HistoryDoc(app_, "doc");
        auto* action = new ZoomAction(doc, false, c.id);
        EXPECT_TRUE(app_->ProcessQueuedMessages());
        EXPECT_EQ(action->performed, 1);
        EXPECT_TRUE(doc->CanUndo());
        RWCString undo;
        doc->GetUndoName(undo);
        EXPECT_STREQ(undo.data(), c.name) << c.id;
        EXPECT_STREQ(action->GetRedoName().data(), c.name);
        // The queue marks the document modified after any successful action.
        EXPECT_TRUE(doc->IsModified());
        delete doc;
    }
}

TEST_F(QueueTest, NamedActionMarksItsDocumentOnlyWhenAsked)
{
    auto* doc = new HistoryDoc(app_, "doc");
    ZoomAction plain(doc, false, 15020, 0);
    ZoomAction marking(doc, true, 15020, 0);
    // The unmarking action has to run first: both share one document, and after marking.Do() the
    // modified flag would already be set.
    EXPECT_EQ(plain.Do(), 1);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(marking.Do(), 1);
    EXPECT_TRUE(doc->IsModified());
    delete doc;
}
