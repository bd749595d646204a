// Document observers stay registered with exactly the document they observe, through copies and
// assignments, and never after they are gone.
#include "EditingFixture.h"
#include "tools/edit/DocumentObserver.h"

using namespace edittest;

namespace {

struct Counting : DocumentObserver {
    using DocumentObserver::DocumentObserver;
    void Notify(long, void*) override { ++heard; }
    int heard = 0;
};

class DocumentObserverTest : public EditingTest {};

TEST_F(DocumentObserverTest, CopiesAndAssignmentsFollowTheirDocument)
{
    TVarnekDoc* other = NewProject(2);
    ASSERT_NE(other, nullptr);
    Counting a(doc_);
    Counting b(other);
    Counting copy(a);
    copy = b;  // now observes the other document only
    doc_->NotifyObservers(1, nullptr);
    other->NotifyObservers(1, nullptr);
    EXPECT_EQ(a.heard, 1);
    EXPECT_EQ(b.heard, 1);
    EXPECT_EQ(copy.heard, 1);
    EXPECT_EQ(copy.GetObservedDocument(), other);
    {
        Counting gone(doc_);
    }
    doc_->NotifyObservers(1, nullptr);  // the destroyed one is not called
    EXPECT_EQ(a.heard, 2);
}

}  // namespace
