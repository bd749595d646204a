// Photo > Cloning... opens the cloning window on the one selected photo, and only then.
#include "PhotoToolFixture.h"

namespace {

using pwtest::PhotoToolTest;

TEST_F(PhotoToolTest, CloningOpensOnTheSelectedPhoto)
{
    EXPECT_FALSE(Enabled(doc_, 258));  // no cloning window yet
    std::vector<TVarnekDoc*> opened;
    GetProjectToolSlots().openCloning = [&](TVarnekDoc* d) { opened.push_back(d); };
    Settle();
    ASSERT_EQ(doc_->SelectionCount(), 1);
    ASSERT_TRUE(Enabled(doc_, 258));
    Choose(doc_, 258);
    EXPECT_EQ(opened, std::vector<TVarnekDoc*>{doc_});
    // A shape beside it: two selected, no cloning.
    GraphicObjectRef shape(3);
    shape->SetFrame(RealRect(10, 10, 20, 20), RealTransform());
    doc_->GetModel()->GetObjectStorage()->AddChild(shape);
    doc_->SelectAll();
    Settle();
    EXPECT_FALSE(Enabled(doc_, 258));
    GetProjectToolSlots().openCloning = nullptr;
}

}  // namespace
