// A photo keeps its file, whatever its name, through a saved and reopened project: names with ":",
// "\", a line break, a leading "-", bytes that are no UTF-8.
#include <filesystem>

#include "PhotoToolFixture.h"
#include "support/ShownDialogs.h"

using namespace pwtest;

namespace {

class PhotoFileNamesTest : public PhotoToolTest {};

TEST_F(PhotoFileNamesTest, APhotoOfAnyNameIsFoundAgainInTheReopenedProject)
{
    const std::string names[] = {"shot 10:00:00.fpx", "ends in colon:", "back\\slash\\", "two\\:", "line\nbreak.fpx",
                                 "-leading dash.fpx", "bad \xff\xfe utf-8.fpx", "overlong \xc0\xaf.fpx"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string file = File(name.c_str());
        const GraphicObjectRef photo = Photo(file, RealRect(20, 20, 180, 140));
        // The new photo takes the place of the one before it, which in the first round is the
        // fixture's. With a single object in the project, SelectAll after the reopening can select
        // nothing but the photo under test.
        doc_->GetModel()->GetObjectStorage()->RemoveChild(GraphicObjectList::At(doc_->GetModel()->GetObjectStorage()->Children(), 0));
        doc_->GetModel()->GetObjectStorage()->AddChild(photo);
        doc_->GetModel()->RebuildContentChain();
        doc_->SetModified(1);
        // The answer is queued first because the save dialog asks for it while the command runs.
        xvt_test::PushAnswer({0, true, File("names.voxa")});
        Choose(doc_, 32005);
        ASSERT_EQ(doc_->GetFileName(), File("names.voxa"));
        doc_->SetModified(0);
        delete doc_;
        // Settle and other helpers test this pointer, so it must not keep the deleted document's
        // address.
        doc_ = nullptr;

        // Drops the dialogs shown so far, so that the error and warning checks see only those of
        // the reopening.
        xvt_test::ClearShownDialogs();
        doc_ = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
        ASSERT_TRUE(projectwin::OpenProject(doc_, "names.voxa", -1, File("names.voxa")));
        Settle();
        EXPECT_TRUE(shown_dialogs::Texts("error").empty()) << shown_dialogs::Texts("error")[0];
        EXPECT_TRUE(shown_dialogs::Texts("warning").empty()) << shown_dialogs::Texts("warning")[0];
        doc_->SelectAll();
        TImagePicture* picture = Picture();
        ASSERT_NE(picture, nullptr);
        MBString shown;
        picture->GetFileName()->GetNativePath(shown);
        // Builds the string with its byte length and compares raw bytes, so names that are not
        // valid UTF-8 are checked without decoding.
        EXPECT_EQ(std::string(shown.CStr(), shown.ByteLength()), file);
    }
}

}  // namespace
