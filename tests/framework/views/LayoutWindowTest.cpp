// A document whose window is built from layout descriptions registered here: opened, its button
// clicked, closed.

#include "AppFixture.h"
#include "framework/views/PAFactory.h"
#include "framework/core/CNativeView.h"

namespace {

// The first four ids tie the registrations to the lookups: a view is registered, created and found
// again under the same number. kPressCommand is the command the button sends.
enum : long { kDocId = 500, kWinId = 600, kButtonId = 601, kLabelId = 602, kPressCommand = 700 };

struct Layouts : PAFactory {
    void Select(long layer) { SetCurrentLayer(layer); }
};

// Built on first use, which is when the constructor of the static registration object calls it,
// before any test runs.
Layouts& Factory()
{
    static Layouts f;
    return f;
}

struct LayoutWinData : CDataMembers {
    NButton* button = nullptr;
    CText* label = nullptr;
    // Called during the creation pass, while FindCreatedObject can still answer. A missing object
    // or one of another type leaves the pointer null.
    void Bind(PAFactory* f) override
    {
        button = dynamic_cast<NButton*>(f->FindCreatedObject(kButtonId));
        label = dynamic_cast<CText*>(f->FindCreatedObject(kLabelId));
    }
};

struct LayoutWin : CWindow {
    LayoutWinData data;
    LayoutWin(CDocument* doc) : CWindow(doc, CRect(30, 30, 330, 230), "Layout")
    {
        // Runs inside the document's CreateWindows pass, since MakeWin constructs this window. The
        // inner pass binds the controls, and the outer one must still find the window under kWinId
        // afterwards.
        Factory().CreateSubviews(this, kWinId, 0, &data);
    }
};

struct LayoutDocData : CDataMembers {
    LayoutWin* window = nullptr;
    void Bind(PAFactory* f) override { window = dynamic_cast<LayoutWin*>(f->FindCreatedObject(kWinId)); }
};

struct LayoutDoc : CDocument {
    LayoutDocData data;
    std::vector<long> commands;
    LayoutDoc(CApplication* app) : CDocument(app, kDocId) {}
    short BuildWindow() override
    {
        Factory().CreateWindows(this, kDocId, 0, &data);
        // Answers 1 when the pass produced a LayoutWin and 0 otherwise.
        return data.window != nullptr;
    }
    void DoCommand(long command, CObjectRWC* d) override
    {
        commands.push_back(command);
        CDocument::DoCommand(command, d);
    }
};

CObjectRWC* MakeWin(PAFactory*, CObjectRWC* parent) { return new LayoutWin(dynamic_cast<CDocument*>(parent)); }
CObjectRWC* MakeButton(PAFactory*, CObjectRWC* parent)
{
    return new NButton(dynamic_cast<CSubview*>(parent), CRect(20, 20, 120, 50), "Press");
}
// Registered for the button alone, so obj is the NButton that MakeButton returned.
void InitButton(PAFactory*, CObjectRWC* obj, long) { dynamic_cast<CView*>(obj)->SetCommand(kPressCommand); }
CObjectRWC* MakeLabel(PAFactory*, CObjectRWC* parent)
{
    return new CText(dynamic_cast<CSubview*>(parent), CRect(20, 60, 200, 80), "Label");
}

struct Registration {
    Registration()
    {
        // The id after the two function pointers names the parent: the window hangs under kDocId,
        // which BuildWindow passes in, and both controls under kWinId, which the LayoutWin
        // constructor passes in.
        Factory().RegisterView(kWinId, 1000, 2, MakeWin, nullptr, kDocId, 0, 1, 1, 0);
        Factory().RegisterView(kButtonId, 20952, 3, MakeButton, InitButton, kWinId, 0, 1, 2, 0);
        Factory().RegisterView(kLabelId, 20010, 3, MakeLabel, nullptr, kWinId, 0, 1, 2, 1);
    }
} registration;

using LayoutWindowTest = AppTest;

TEST_F(LayoutWindowTest, DocumentOpensLayoutWindowButtonClickReachesDocumentAndWindowCloses)
{
    auto* doc = new LayoutDoc(app_);
    ASSERT_TRUE(doc->DoNew());
    LayoutWin* win = doc->data.window;
    ASSERT_NE(win, nullptr);
    ASSERT_NE(win->data.button, nullptr);
    ASSERT_NE(win->data.label, nullptr);
    EXPECT_EQ(win->data.button->GetCommand(), kPressCommand);  // initialiser ran
    EXPECT_EQ(win->data.button->GetEnclosure(), win);
    EXPECT_EQ(doc->HasWindows(), 1);
    EXPECT_TRUE(Desktop()->HasWindow(win));
    EXPECT_EQ(Factory().FindCreatedObject(kButtonId), nullptr);  // the pass has ended

    WINDOW button = win->data.button->GetOwnXVTWindow();
    ASSERT_NE(button, NULL_WIN);
    xvt_test::Click(button);
    xvt_test::Settle();
    // The click travelled from the button through the window to the document, and did so once.
    ASSERT_EQ(doc->commands.size(), 1u);
    EXPECT_EQ(doc->commands[0], kPressCommand);

    EXPECT_TRUE(win->Close());
    // Closing takes the window off both the document and the desktop, so win must not be used from
    // here on.
    EXPECT_EQ(doc->HasWindows(), 0);
    EXPECT_EQ(Desktop()->CountWindows(), 0);
    delete doc;
}

}  // namespace
