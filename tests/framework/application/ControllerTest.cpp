/*
 * Tests how controllers carry changes from one notifier to others. A CTdiController broadcasts
 * values to its dependents, through a translator where one is set, and leaves out notifiers the
 * value came from or that are still being told. A plain CController asks its model before passing
 * a change on, and gets an id under which the library's manager finds it. Recorder logs the calls
 * it receives and can run a callback from inside a notification, which is how the nested
 * broadcasts come about.
 */
#include <functional>

#include "Fixture.h"

namespace {

// Adds 1000 to the code and turns the text to upper case. A missing value or the text "refuse" is
// turned down, which exercises the refusal path.
struct UpperTranslator : CTdiTranslator {
    long TranslateCode(long code) override { return code + 1000; }
    bool TakeValue(CTdiValue* v) override
    {
        if (!v || v->GetText() == "refuse")
            return false;
        // The assignment comes before SetText, so the upper-case text is what remains in the end.
        AssignValue(*v);
        std::string s = v->GetText().str();
        // The cast through unsigned char is needed because toupper is undefined for negative char
        // values.
        for (char& c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        SetText(s);
        return true;
    }
};

struct RefusingModel : CModel {
    bool Change(long code, CObjectRWC*) override { return code != 7; }
};

using ControllerTest = FrameworkTest;

TEST_F(ControllerTest, BroadcastTellsTheLatestDependentFirst)
{
    CTdiController c;
    Recorder a, b, src;
    std::vector<Recorder*> order;
    a.order = b.order = &order;
    ASSERT_TRUE(c.AddDependent(&a));
    ASSERT_TRUE(c.AddDependent(&b));
    // A second registration of the same dependent is refused, so it hears each broadcast once.
    EXPECT_FALSE(c.AddDependent(&a));
    CTdiStringValue v("x", &src);
    EXPECT_TRUE(c.Broadcast(&src, 20002, &v));
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], &b);
    EXPECT_EQ(order[1], &a);
    EXPECT_EQ(a.calls[0].text, "x");
    EXPECT_EQ(c.GetUpdatingSource(), nullptr);
}

TEST_F(ControllerTest, ValueIsNotPassedBackAlongItsOriginChain)
{
    CTdiController c;
    Recorder a, d, b;
    c.AddDependent(&a);
    c.AddDependent(&d);
    c.AddDependent(&b);
    // b answers a change by broadcasting a value of its own, from inside its notification.
    int nested = 0;
    // Dependents are told latest first, so b hears "start" before d does. Its echo goes out from
    // inside that call, which is why d receives "echo" first and "start" second. The counter
    // limits b to one answer.
    b.onNotify = [&](long code, CObjectRWC*) {
        if (nested++ == 0) {
            CTdiStringValue v2("echo", &b);
            c.Broadcast(&b, code, &v2);
        }
    };
    CTdiStringValue v("start", &a);
    c.Broadcast(&a, 20002, &v);
    EXPECT_TRUE(a.calls.empty());  // the origin hears neither its own change nor the echo
    ASSERT_EQ(b.calls.size(), 1u);
    ASSERT_EQ(d.calls.size(), 2u);
    EXPECT_EQ(d.calls[0].text, "echo");
    EXPECT_EQ(d.calls[1].text, "start");
}

TEST_F(ControllerTest, NotifierBeingToldIsSkipped)
{
    CTdiController c;
    Recorder a;
    c.AddDependent(&a);
    int depth = 0;
    a.onNotify = [&](long code, CObjectRWC*) {
        ++depth;
        CTdiStringValue again("again", nullptr);
        // The only dependent is still inside its own notification, so this broadcast reaches
        // nobody and reports false.
        EXPECT_FALSE(c.Broadcast(nullptr, code, &again));
    };
    CTdiStringValue v("v", nullptr);
    EXPECT_TRUE(c.Broadcast(nullptr, 20002, &v));
    EXPECT_EQ(depth, 1);
}

TEST_F(ControllerTest, SuspendDropsBroadcastsUntilResume)
{
    CTdiController c;
    Recorder a;
    c.AddDependent(&a);
    CTdiStringValue v("v", nullptr);
    c.Suspend();
    // Suspends are counted: two need two resumes, so the broadcast after the first Resume is still
    // refused.
    c.Suspend();
    EXPECT_FALSE(c.Broadcast(nullptr, 1, &v));
    c.Resume();
    EXPECT_FALSE(c.Broadcast(nullptr, 1, &v));
    c.Resume();
    EXPECT_TRUE(c.Broadcast(nullptr, 1, &v));
    // Suspended broadcasts are dropped and not kept for later, so three attempts give one call.
    EXPECT_EQ(a.calls.size(), 1u);
}

TEST_F(ControllerTest, ResumeBelowZeroIsFatal)
{
    CTdiController c;
    // The pattern is a regular expression, so the plus signs are escaped. The statement runs in a
    // child process, and the death does not end the test.
    EXPECT_DEATH(c.Resume(), "XVT-Power\\+\\+ Error: #2850, File:XVTPatch/ctdicntr, Line:325");
}

TEST_F(ControllerTest, TranslatorAdaptsCodeAndValueAndMayRefuse)
{
    CTdiController c;
    Recorder a, b;
    c.AddDependentWithTranslator(&a, new UpperTranslator);
    c.AddDependent(&b);
    CTdiStringValue v("abc", nullptr);
    c.Broadcast(nullptr, 5, &v);
    ASSERT_EQ(a.calls.size(), 1u);
    EXPECT_EQ(a.calls[0].code, 1005);
    EXPECT_EQ(a.calls[0].text, "ABC");
    EXPECT_EQ(b.calls[0].code, 5);

    CTdiStringValue r("refuse", nullptr);
    // A refusal concerns that dependent alone: a stays at one call while b, which has no
    // translator, gets its second.
    c.Broadcast(nullptr, 5, &r);
    EXPECT_EQ(a.calls.size(), 1u);
    EXPECT_EQ(b.calls.size(), 2u);

    // Without a value the translator's code goes with a null object.
    c.Broadcast(nullptr, 6, nullptr);
    EXPECT_EQ(a.calls.back().code, 1006);
    EXPECT_EQ(a.calls.back().text, "");
}

TEST_F(ControllerTest, TranslatorOperationsOnStrangersFail)
{
    CTdiController c;
    Recorder a, stranger;
    c.AddDependent(&a);
    auto* t = new UpperTranslator;
    EXPECT_FALSE(c.SetTranslator(&stranger, t));
    CTdiTranslator* out = nullptr;
    EXPECT_FALSE(c.TakeDependent(&stranger, &out));
    // The failed attempt above left the translator with the caller, so the same object can be
    // offered again. TakeDependent later hands it back, and the test deletes it.
    EXPECT_TRUE(c.SetTranslator(&a, t));
    EXPECT_TRUE(c.TakeDependent(&a, &out));
    EXPECT_EQ(out, t);
    EXPECT_FALSE(c.HasDependent(&a));
    delete out;
}

TEST_F(ControllerTest, OnlyOneSourceAndUpdateNeedsAValue)
{
    CTdiController c;
    Recorder s1, s2, dep;
    c.AddDependent(&dep);
    s1.SetController(&c);
    EXPECT_TRUE(c.HasSource(&s1));
    EXPECT_FALSE(c.AddSource(&s2));
    CModel notAValue;
    // A CModel is not a CTdiValue, so Update rejects it and the dependent hears nothing.
    EXPECT_FALSE(c.Update(&s1, 1, &notAValue));
    CTdiStringValue v("t", &s1);
    EXPECT_TRUE(c.Update(&s1, 1, &v));
    EXPECT_EQ(dep.calls.size(), 1u);
    s1.SetController(nullptr);
    EXPECT_FALSE(c.HasSource(&s1));
}

TEST_F(ControllerTest, PlainControllerUpdatesThroughItsModel)
{
    auto* c = new CController(new RefusingModel);
    EXPECT_EQ(c->GetId(), 1);
    Recorder src, dep, stranger;
    c->AddSource(&src);
    c->AddDependent(&dep);
    EXPECT_FALSE(c->Update(&stranger, 1, nullptr));
    // The source is accepted, but the model refuses code 7, so nothing is sent. Only code 8 gets
    // through, which accounts for the single call.
    EXPECT_FALSE(c->Update(&src, 7, nullptr));
    EXPECT_TRUE(c->Update(&src, 8, nullptr));
    ASSERT_EQ(dep.calls.size(), 1u);
    EXPECT_EQ(dep.calls[0].kind, 1);  // the controller's id
    EXPECT_EQ(dep.calls[0].code, 8);
    // The sender may replace the model; others may not.
    auto* refused = new CModel;
    EXPECT_FALSE(c->SetModel(&stranger, refused));  // refused: the caller keeps it
    delete refused;
    EXPECT_TRUE(c->SetModel(&src, new CModel));
    delete c;
    // Deleting the controller also takes it out of the manager, so its id leads nowhere.
    EXPECT_EQ(lib_->GetControllerMgr()->Find(1), nullptr);
}

TEST_F(ControllerTest, ManagerNumbersWithoutReuse)
{
    CControllerMgr* m = lib_->GetControllerMgr();
    auto* a = new CController(new CModel);
    auto* b = new CController(new CModel);
    EXPECT_EQ(a->GetId(), 1);
    EXPECT_EQ(b->GetId(), 2);
    EXPECT_EQ(m->Find(2), b);
    EXPECT_TRUE(m->Unregister(1, true));
    EXPECT_FALSE(m->Unregister(1, true));
    auto* c = new CController(new CModel);
    // Id 1 is free again but is not handed out, so an old id cannot lead to a different
    // controller.
    EXPECT_EQ(c->GetId(), 3);
    // b and c are deleted with the manager.
}

TEST_F(ControllerTest, SendToControllerFindsByIdThenUpdates)
{
    auto* c = new CController(new CModel);
    Recorder src, dep;
    c->AddSource(&src);
    c->AddDependent(&dep);
    EXPECT_TRUE(src.SendToController(c->GetId(), &src, 3, nullptr));
    // No controller has this id, so the call fails and the dependent's count stays at one.
    EXPECT_FALSE(src.SendToController(99, &src, 3, nullptr));
    EXPECT_EQ(dep.calls.size(), 1u);
}

TEST_F(ControllerTest, DyingNotifierLeavesItsControllers)
{
    CTdiController c;
    auto* a = new Recorder;
    Recorder b;
    c.AddDependent(a);
    c.AddDependent(&b);
    // The notifier must leave the list as it dies; otherwise the broadcast below would call a
    // deleted object.
    delete a;
    CTdiStringValue v("v", nullptr);
    c.Broadcast(nullptr, 1, &v);
    EXPECT_EQ(b.calls.size(), 1u);
    EXPECT_EQ(c.GetDependentList().size(), 1u);
}

TEST_F(ControllerTest, CopyingIsFatal)
{
    CTdiController c;
    EXPECT_DEATH({ CTdiController d(c); }, "#2850, File:XVTPatch/ctdicntr, Line:121");
    EXPECT_DEATH({ CControllerMgr m2(*lib_->GetControllerMgr()); }, "#2765");
}

}  // namespace
