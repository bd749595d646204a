/*
 * Checks the application object once it is started: its global objects, its list of documents, and
 * the commands that close, save or restyle all of them. The tests add their own documents and
 * windows beside the task document, whose id is 20002. They follow the order of events through
 * AppJournal(), which they clear just before the step they check. User answers are queued with
 * PushButton() before the call that will ask.
 */
#include "../views/AppFixture.h"
#include "framework/core/StandardFactories.h"
#include "framework/core/CFactoryMgr.h"
#include "framework/core/CResourceMgr.h"
#include "framework/core/CTaskDoc.h"
#include "rw/RWCollectable.h"

namespace {

using CApplicationTest = AppTest;

TEST_F(CApplicationTest, StartUpMakesSingletonsTaskDocumentAndRunningFlag)
{
    EXPECT_TRUE(CApplication::IsRunning());
    CGlobalClassLib* g = CGlobalClassLib::Get();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetApplication(), app_);
    EXPECT_NE(dynamic_cast<COldDesktop*>(g->GetDesktop()), nullptr);
    EXPECT_NE(g->GetResourceMgr(), nullptr);
    EXPECT_NE(g->GetControllerMgr(), nullptr);
    ASSERT_EQ(app_->CountDocuments(), 1);
    EXPECT_NE(dynamic_cast<CTaskDoc*>(app_->FindDocument(20002)), nullptr);
    EXPECT_NE(g->GetFactoryMgr()->Get<WindowPartsFactory>(5), nullptr);
    EXPECT_EQ(app_->GetEnvironment()->GetFont(), CFont::Default());
    // Each of these class ids must be registered with the factory, or stored objects of that class
    // could not be made again when read.
    for (long id : {20112L, 20107L, 20129L, 20109L, 20108L, 20115L, 20145L, 20143L, 20147L, 20148L, 20149L, 20150L, 20120L}) {
        RWCollectable* made = getRWFactory()->create(static_cast<RWClassID>(id));
        EXPECT_NE(made, nullptr) << id;
        delete made;
    }
}

TEST_F(CApplicationTest, AddingADocumentTwiceKeepsOneEntryAtTheEnd)
{
    auto* a = new TestDoc(app_, "a");
    auto* b = new TestDoc(app_, "b");
    // Making a document with app_ has already added it, so this second call moves a behind b
    // instead of adding an entry. The three are the task document, b and a.
    app_->AddDocument(a);
    ASSERT_EQ(app_->CountDocuments(), 3);
    EXPECT_EQ(app_->GetDocuments()->at(2), a);
    EXPECT_EQ(app_->GetDocuments()->at(1), b);
    delete a;
    delete b;
}

TEST_F(CApplicationTest, CloseAllStopsAtTheFirstRefusalAndDestroysThoseThatAgreed)
{
    // Without the toolkit's task window the task document is a document like the others.
    delete app_->FindDocument(20002);
    auto* a = new TestDoc(app_, "a");
    auto* b = new TestDoc(app_, "b");
    auto* c = new TestDoc(app_, "c");
    new TestWin(a, "wa");
    new TestWin(b, "wb");
    new TestWin(c, "wc");
    b->SetModified(1);
    // Queued beforehand: b is modified, so closing it asks the user, and this answer refuses.
    xvt_test::PushButton(2);  // cancel
    AppJournal().clear();
    EXPECT_FALSE(app_->DoCloseAll());
    // The window of a goes at once, but a itself is deleted only after b has refused. The document
    // c is never asked.
    EXPECT_EQ(AppJournal(), (std::vector<std::string>{"close a", "close wa", "destroy wa", "close b", "delete a"}));
    EXPECT_EQ(app_->CountDocuments(), 2);  // b and c
    b->SetModified(0);
    EXPECT_TRUE(app_->DoCloseAll());
    EXPECT_EQ(app_->CountDocuments(), 0);
}

TEST_F(CApplicationTest, CloseAllRefusedWhileAModalWindowIsOpen)
{
    auto* doc = new TestDoc(app_, "d");
    auto* modal = new TestWin(doc, "m");
    // A modal window on the desktop's stack, as RunModal would push it.
    COldDesktop* desk = Desktop();
    ASSERT_NE(desk, nullptr);
    // The stack is handed out as const, so the test casts that away to push a window without
    // running a modal loop.
    const_cast<RWOrdered&>(desk->GetModalStack()).push(modal);
    AppJournal().clear();
    app_->DoMenuCommand(32009, 0, 0);
    EXPECT_TRUE(AppJournal().empty());  // no document asked
    EXPECT_EQ(app_->CountDocuments(), 2);
    // Taken off before the document is deleted, so that the stack does not keep a window that is
    // gone.
    desk->RemoveModal(modal);
    delete doc;
}

TEST_F(CApplicationTest, SaveAllReportsAFailedSave)
{
    auto* a = new TestDoc(app_, "a");
    auto* b = new TestDoc(app_, "b");
    auto* clean = new TestDoc(app_, "clean");
    a->SetModified(1);
    b->SetModified(1);
    // Makes the save of b fail, so that the overall result must be false although a was saved.
    b->saveResult = 0;
    EXPECT_FALSE(app_->DoSaveAll());
    EXPECT_EQ(a->saves, 1);
    EXPECT_EQ(b->saves, 1);  // a failure does not stop the others
    EXPECT_EQ(clean->saves, 0);
    b->saveResult = 1;
    EXPECT_TRUE(app_->DoSaveAll());
    // Still 1: the first run saved a, so it no longer counts as modified and is skipped.
    EXPECT_EQ(a->saves, 1);
    delete a;
    delete b;
    delete clean;
}

TEST_F(CApplicationTest, RevertEndsAtTheApplicationWithoutEffect)
{
    auto* doc = new TestDoc(app_, "d");
    // The application is the last to receive the command, and it neither closes a document nor
    // shows a dialog.
    app_->DoMenuCommand(32006, 0, 0);
    EXPECT_EQ(app_->CountDocuments(), 2);
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
    delete doc;
}

TEST_F(CApplicationTest, LoadResStr255ReadsTheStringTable)
{
    Str255 s = LoadResStr255(32103);
    EXPECT_EQ(std::string(s.Text(), s.Length()), "Save");
    // An id without a string gives an empty result, not an error.
    EXPECT_EQ(LoadResStr255(1).Length(), 0);
}

TEST_F(CApplicationTest, DoSetFontLeavesWindowsWithTheirOwnEnvironment)
{
    auto* doc = new TestDoc(app_, "d");
    auto* inherits = new TestWin(doc, "i");
    auto* own = new TestWin(doc, "o");
    CEnvironment env;
    // From here on this window has an environment of its own, while the other one still takes the
    // application's.
    own->SetEnvironment(env, 0);
    CFont f("Courier New", 20);
    app_->DoSetFont(f);
    EXPECT_EQ(app_->GetEnvironment()->GetFont(), f);
    // The new font reaches this window without a call to it, because it looks up the environment
    // it inherits.
    EXPECT_EQ(inherits->GetEnvironment()->GetFont(), f);
    EXPECT_NE(own->GetEnvironment()->GetFont(), f);
    delete doc;
}

}  // namespace
