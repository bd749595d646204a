/*
 * Checks that a task with an owner queues itself on construction unless told not to, and then runs
 * only when the application processes its messages.
 */
#include <cstring>

#include "CommandFixture.h"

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
    // kept never entered the queue, so the test itself discards and deletes it.
    kept->Discard();
    delete kept;
    delete doc;
}
