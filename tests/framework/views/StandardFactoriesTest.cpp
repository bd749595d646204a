/*
 * Checks the chains of factories that the factory manager keeps under numeric kinds: which factory
 * answers first, which stands behind it, and what the made objects look like. Get returns the
 * front factory of a kind and Next the one behind a given factory, so a factory that makes nothing
 * can hand a request on. StandardFactoriesTest runs with the factories its application installed
 * at start, while PassOnStartTest puts one more in front of kind 0. A test that changes a chain
 * has to take its local factories out again before it returns.
 */
#include "AppFixture.h"
#include "framework/core/StandardFactories.h"
#include "framework/core/CFactoryMgr.h"
#include "framework/core/CNativeView.h"
#include "framework/core/CTaskDoc.h"

namespace {

using StandardFactoriesTest = AppTest;

TEST_F(StandardFactoriesTest, InstalledByKind)
{
    CFactoryMgr* mgr = CGlobalClassLib::Get()->GetFactoryMgr();
    // The concrete type is checked here because a bare TSingletonFactory would also be non-null,
    // yet makes nothing when no factory stands behind it.
    EXPECT_NE(dynamic_cast<SingletonFactory*>(mgr->Get<TSingletonFactory>(0)), nullptr);
    EXPECT_NE(mgr->Get<MenuFactory>(3), nullptr);
    EXPECT_NE(mgr->Get<ViewPartsMaker>(4), nullptr);
    EXPECT_NE(mgr->Get<WindowPartsFactory>(5), nullptr);
    EXPECT_NE(mgr->Get<ValidatorFactory>(6), nullptr);
}

// An application that installs a singleton factory of its own on top, one that makes nothing
// itself, still starts whole: each singleton and the task document come from the factory behind it.
struct PassOnApp : TestApp {
    TSingletonFactory passOn;
    void InstallFactories(CFactoryMgr* mgr) override
    {
        // The factory installed last is the one Get returns, so the base call has to come first;
        // the other way round, passOn would stand behind the standard factory.
        TestApp::InstallFactories(mgr);
        mgr->InstallFactory(0, &passOn);
    }
};

class PassOnStartTest : public AppSessionTest<PassOnApp> {};

TEST_F(PassOnStartTest, SingletonsComeFromTheFactoryBehindAPassingOne)
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    CFactoryMgr* mgr = g->GetFactoryMgr();
    ASSERT_EQ(mgr->Get<TSingletonFactory>(0), &app_->passOn);
    auto* maker = dynamic_cast<SingletonFactory*>(mgr->Next<TSingletonFactory>(0, &app_->passOn));
    ASSERT_NE(maker, nullptr);
    // Nothing stands behind maker, so the chain is exactly passOn, then maker, and whatever exists
    // below must have been made by maker.
    EXPECT_EQ(mgr->GetNextFactory(0, maker), nullptr);
    EXPECT_NE(dynamic_cast<COldDesktop*>(g->GetDesktop()), nullptr);
    EXPECT_NE(g->GetPrintMgr(), nullptr);
    EXPECT_NE(g->GetResourceMgr(), nullptr);
    EXPECT_NE(g->GetControllerMgr(), nullptr);
    ASSERT_GE(app_->GetDocuments()->entries(), 1u);
    EXPECT_NE(dynamic_cast<CTaskDoc*>(app_->GetDocuments()->at(0)), nullptr);
    // The last factory of the chain makes what it is asked for; one with none behind makes nothing.
    TSingletonFactory alone;
    // Both factories leave the chain so that alone has nothing behind it to pass a request to.
    mgr->RemoveFactory(0, &app_->passOn);
    mgr->RemoveFactory(0, static_cast<TSingletonFactory*>(maker));
    mgr->InstallFactory(0, &alone);
    EXPECT_EQ(alone.MakePrintManager(), nullptr);
    EXPECT_EQ(alone.MakeResourceManager(), nullptr);
    // alone is a local and must be out of the chain before the function returns; maker goes back
    // in, passOn does not.
    mgr->RemoveFactory(0, &alone);
    mgr->InstallFactory(0, static_cast<TSingletonFactory*>(maker));
}

TEST_F(StandardFactoriesTest, SecondAttachmentFactoryComesFirstAndPassesDelegatesOn)
{
    CFactoryMgr* mgr = CGlobalClassLib::Get()->GetFactoryMgr();
    auto* first = mgr->Get<AttachmentFactory>(1);
    ASSERT_NE(dynamic_cast<AttachmentVariantFactory*>(first), nullptr);
    auto* next = mgr->Next<AttachmentFactory>(1, first);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(dynamic_cast<AttachmentVariantFactory*>(next), nullptr);
    EXPECT_EQ(mgr->GetNextFactory(1, next), nullptr);

    auto* doc = new TestDoc(app_, "d");
    auto* win = new TestWin(doc, "w");
    struct Case {
        AttachmentFactory* factory;
        CWindow* owner;
        bool variant;
    };
    // Each factory is tried with and without an owner, since a null owner is valid and must come
    // back as null from GetOwner.
    for (const Case& c : {Case{first, win, true}, Case{first, nullptr, true}, Case{next, win, false},
                          Case{next, nullptr, false}}) {
        CAttachmentWindow* a = c.factory->MakeAttachmentWindow(c.owner, 7, 9);
        EXPECT_EQ(dynamic_cast<CAttachmentWindowVariant*>(a) != nullptr, c.variant);
        EXPECT_EQ(a->GetOwner(), c.owner);
        EXPECT_EQ(a->GetFirst(), 7);
        EXPECT_EQ(a->GetSecond(), 9);
        delete a;
    }
    CControlDelegate* d = first->MakeControlDelegate(win);
    EXPECT_EQ(d->GetView(), win);
    EXPECT_EQ(d->isA(), 20120);
    delete d;
    // The delegate refers to win, which goes with the document, so it was deleted first.
    delete doc;
}

TEST_F(StandardFactoriesTest, KitViewFactoryMakesPicturesSizedToTheirImage)
{
    auto* kit = static_cast<KitViewFactory*>(CGlobalClassLib::Get()->GetFactoryMgr()->Get<ViewPartsMaker>(4));
    CSubview root(nullptr, CRect(0, 0, 100, 100));
    CImage image(XVT_IMAGE_RGB, 12, 8);
    CPicture* p = kit->MakePicture(&root, CPoint(3, 4), image);
    EXPECT_EQ(p->GetEnclosure(), &root);
    // The frame is the given corner plus the image size: 3 + 12 = 15 and 4 + 8 = 12.
    EXPECT_EQ(p->GetFrame(), CRect(3, 4, 15, 12));
}

TEST_F(StandardFactoriesTest, ValidatorsSharedPerPatternAndAutomaticFlag)
{
    auto* f = CGlobalClassLib::Get()->GetFactoryMgr()->Get<ValidatorFactory>(6);
    {
        CValidator a, b, c;
        f->GetValidator(a, "[0-9]*", 0);
        f->GetValidator(b, "[0-9]*", 0);
        f->GetValidator(c, "[0-9]*", 1);
        EXPECT_EQ(a.GetImplementation(), b.GetImplementation());
        EXPECT_NE(a.GetImplementation(), c.GetImplementation());
        EXPECT_EQ(a.GetImplementation()->GetName(), CString("[0-9]*"));
        // The automatic flag becomes a suffix of the name, which keeps the two validators for one
        // pattern apart.
        EXPECT_EQ(c.GetImplementation()->GetName(), CString("[0-9]*__AuTo"));
        // Only a and b are counted: the factory's own table holds no reference, so a shared
        // validator goes with its last handle.
        EXPECT_EQ(a.GetImplementation()->GetReferences(), 2);
        EXPECT_EQ(f->CountShared(), 2u);
    }
    EXPECT_EQ(f->CountShared(), 0u);  // the last handles let go
}

TEST_F(StandardFactoriesTest, AValidatorOutlivesItsFactory)
{
    CValidator held;
    {
        ValidatorFactory f;
        f.GetValidator(held, "[0-9]*", 0);
    }
    ASSERT_NE(held.GetImplementation(), nullptr);
    EXPECT_TRUE(held.GetImplementation()->Matches("12"));
    // The leading "1" fits the pattern, so the refusal shows that the whole text has to match.
    EXPECT_FALSE(held.GetImplementation()->Matches("1x"));
}  // the last handle lets go after the factory is gone

TEST_F(StandardFactoriesTest, WindowPartsMakeHandlersNavigatorsAndBars)
{
    auto* doc = new TestDoc(app_, "d");
    auto* w = new TestWin(doc, "w", CWindow::kHScroll | CWindow::kVScroll | 3);
    EXPECT_NE(w->GetKeyHandler(), nullptr);
    EXPECT_NE(w->GetMouseHandler(), nullptr);
    auto* h = dynamic_cast<NScrollBar*>(w->GetHScrollBar());
    auto* v = dynamic_cast<NScrollBar*>(w->GetVScrollBar());
    ASSERT_NE(h, nullptr);
    ASSERT_NE(v, nullptr);
    // Orientation 1 is the horizontal bar and 0 the vertical one.
    EXPECT_EQ(h->GetOrientation(), 1);
    EXPECT_EQ(v->GetOrientation(), 0);
    delete doc;
}

}  // namespace
