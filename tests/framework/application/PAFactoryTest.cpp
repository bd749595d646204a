/*
 * Checks how PAFactory turns registered descriptions into documents, windows and nested subviews.
 * The creators and initialisers given to RegisterView write to a shared log, from which the tests
 * read the order of creation and which registration was used. Creation needs a live parent, so the
 * tests build a document and a window first, or let the factory make them. Problems are observed
 * through the dialogs that the test toolkit records.
 */
#include "../views/AppFixture.h"
#include "framework/views/PAFactory.h"

namespace {

struct Factory : PAFactory {
    void SelectLayer(long layer) { SetCurrentLayer(layer); }
    // Sets both values, so the next creation already uses the layer and later ones fall back to
    // it.
    void SetDefaultLayer(long layer)
    {
        SetDefaultLayerValue(layer);
        SetCurrentLayer(layer);
    }
};

// The log lives as long as the process and is shared by the tests, so a test clears it before the
// calls it wants to check.
std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

struct Named : CSubview {
    std::string name;
    Named(CSubview* enc, std::string n) : CSubview(enc, CRect(0, 0, 10, 10)), name(std::move(n))
    {
        Log().push_back("make " + name);
    }
};

// The number is part of the function itself, so a plain function pointer can tell the log which
// registration was used.
template <int N>
CObjectRWC* Make(PAFactory*, CObjectRWC* parent)
{
    return new Named(dynamic_cast<CSubview*>(parent), "v" + std::to_string(N));
}
void Init(PAFactory*, CObjectRWC* obj, long) { Log().push_back("init " + dynamic_cast<Named*>(obj)->name); }

struct Binding : CDataMembers {
    CObjectRWC* found[4] = {};
    // Runs while the creation pass is still open, the time when FindCreatedObject can answer; ids
    // 11 to 14 go to found[0] to found[3].
    void Bind(PAFactory* f) override
    {
        Log().push_back("bind");
        for (int i = 0; i < 4; ++i)
            found[i] = f->FindCreatedObject(11 + i);
    }
};

using PAFactoryTest = AppTest;

TEST_F(PAFactoryTest, ChildrenBeforeInitialiserAndBindingSeesThePass)
{
    Factory f;
    // 10 has children 11 and 12; 11 has child 13; 14 is not made with its parent.
    f.RegisterView(11, 1, 3, Make<11>, Init, 10, 0, 1, 3, 0);
    // The last two arguments are the number of children of the parent and this child's index: 10
    // has three, at 0 to 2, and 11 has one.
    f.RegisterView(12, 1, 3, Make<12>, Init, 10, 0, 1, 3, 1);
    f.RegisterView(13, 1, 3, Make<13>, Init, 11, 0, 1, 1, 0);
    f.RegisterView(14, 1, 3, Make<14>, Init, 10, 0, 0, 3, 2);
    auto* doc = new TestDoc(app_, "d");
    auto* w = new TestWin(doc, "w");
    Binding b;
    Log().clear();
    // View 11 is made first, then its child 13 is made and initialised, and only then does the
    // initialiser of 11 run, so it can rely on its children. Binding comes last, when the whole
    // tree exists.
    f.CreateSubviews(w, 10, 0, &b);
    EXPECT_EQ(Log(), (std::vector<std::string>{"make v11", "make v13", "init v13", "init v11", "make v12", "init v12",
                                               "bind"}));
    EXPECT_NE(b.found[0], nullptr);
    EXPECT_NE(b.found[2], nullptr);
    EXPECT_EQ(b.found[3], nullptr);  // skipped silently without force
    EXPECT_EQ(f.FindCreatedObject(11), nullptr);  // the pass ended
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
    // Forced, the optional child is made.
    EXPECT_NE(f.CreateSubview(w, 14), nullptr);
    delete doc;
}

TEST_F(PAFactoryTest, WarningsForMissingIdLayerAndWrongKind)
{
    Factory f;
    f.RegisterView(21, 1, 3, Make<21>, nullptr, 20, 0, 1, 2, 0);  // slot 1 stays 0
    auto* doc = new TestDoc(app_, "d");
    auto* w = new TestWin(doc, "w");
    struct Case {
        std::function<void()> run;
        std::string text;
    };
    // The second case asks for a window, kind 2, from an object registered as a subview, kind 3.
    // The third selects a layer in which 21 has no description.
    const Case cases[] = {
        {[&] { f.CreateSubview(w, 99); }, "Unable to locate creation information for object 99"},
        {[&] { f.CreateWindow(doc, 21); }, "Factory object 21 is not of type 2"},
        {[&] {
             f.SelectLayer(1146);
             f.CreateSubview(w, 21);
         },
         "Unable to locate layer 1146 for object 21"},
    };
    for (const Case& c : cases) {
        xvt_test::ClearShownDialogs();
        c.run();
        ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u) << c.text;
        EXPECT_EQ(xvt_test::ShownDialogs()[0].kind, "warning");
        EXPECT_EQ(xvt_test::ShownDialogs()[0].text, c.text);
    }
    // An index that no description fills is passed over without a word.
    xvt_test::ClearShownDialogs();
    // Object 21 is described in layer 0 only, so the silence also shows that the failed case above
    // did not leave layer 1146 selected.
    f.CreateSubviews(w, 20, 0, nullptr);
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
    delete doc;
}

TEST_F(PAFactoryTest, FirstRegistrationWinsAndLayerReturnsToDefault)
{
    Factory f;
    f.RegisterView(31, 1, 3, Make<1>, nullptr, 30, 0, 1, 1, 0);
    f.RegisterView(31, 1, 3, Make<2>, nullptr, 30, 0, 1, 1, 0);        // same layer: ignored
    f.RegisterView(31, 1, 3, Make<3>, nullptr, 77, 1146, 1, 1, 0);     // other layer: child list unchanged
    EXPECT_EQ(f.FindChildren(3, 30)->ids, std::vector<long>{31});
    EXPECT_EQ(f.FindChildren(3, 77), nullptr);
    f.RegisterView(40, 1, 3, Make<4>, nullptr, 30, 0, 1, 1, 5);        // index beyond the count: not stored
    EXPECT_EQ(f.FindChildren(3, 30)->ids, std::vector<long>{31});

    auto* doc = new TestDoc(app_, "d");
    auto* w = new TestWin(doc, "w");
    Log().clear();
    // A selected layer serves one creation, after which the default returns: the first call makes
    // v3 and the second v1.
    f.SelectLayer(1146);
    f.CreateSubview(w, 31);
    f.CreateSubview(w, 31);  // back in layer 0
    EXPECT_EQ(Log(), (std::vector<std::string>{"make v3", "make v1"}));
    // With 1146 as the default too, the layer is still 1146 after the creation.
    f.SetDefaultLayer(1146);
    f.CreateSubview(w, 31);
    EXPECT_EQ(f.GetCurrentLayer(), 1146);
    EXPECT_EQ(Log().back(), "make v3");
    delete doc;
}

TEST_F(PAFactoryTest, DocumentsAndWindowsFromDescriptions)
{
    Factory f;
    // Static, because the creator lambda must convert to a plain function pointer and so cannot
    // capture app_.
    static TestApp* gApp;
    gApp = app_;
    f.RegisterView(51, 1001, 1, [](PAFactory*, CObjectRWC* parent) -> CObjectRWC* {
        EXPECT_EQ(parent, static_cast<CObjectRWC*>(gApp));
        return new TestDoc(gApp, "made");
    }, nullptr, 1, 0, 1, 1, 0);
    f.RegisterView(52, 1002, 2, [](PAFactory*, CObjectRWC* parent) -> CObjectRWC* {
        return new TestWin(dynamic_cast<CDocument*>(parent), "w");
    }, nullptr, 51, 0, 1, 1, 0);
    f.CreateDocuments(1, 0, nullptr);
    CDocument* doc = nullptr;
    // The application's list can hold other documents, so the new one is picked out by its type.
    for (std::size_t i = 0; i < app_->GetDocuments()->entries(); ++i)
        if (auto* t = dynamic_cast<TestDoc*>(app_->GetDocuments()->at(i)))
            doc = t;
    ASSERT_NE(doc, nullptr);
    f.CreateWindows(doc, 51, 0, nullptr);
    EXPECT_EQ(doc->HasWindows(), 1);
    delete doc;
}

}  // namespace
