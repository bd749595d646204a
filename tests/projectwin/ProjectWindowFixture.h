#pragma once
// A started application with project documents and their windows: new projects through the canvas
// set-up dialog (answered through its buttons), menu items chosen through the window's menu bar,
// files in a temporary folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "../framework/views/AppSession.h"
#include "ProgramDesktop.h"
#include "framework/base/BusyCursor.h"
#include "framework/core/CMenuBar.h"
#include "framework/views/WindowPlacer.h"
#include "app/XApplication.h"
#include "graphics/canvas/CanvasSetupDialog.h"
#include "document/model/ProjectModel.h"
#include "graphics/render/OffscreenTile.h"
#include "foundation/PurgeClient.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "projectwin/ProjectWorkArea.h"
#include "projectwin/TVarnekDoc.h"
#include "projectwin/TVarnekWin.h"
#include "support/WhenShown.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace pwtest {

struct ProjectApp : XApplication {};

// A menu text as shown, without the mnemonic mark and the shortcut.
inline std::string MenuText(const std::string& title)
{
    std::string out;
    for (char c : title.substr(0, title.find('\t')))
        if (c != '&')
            out += c;
    return out;
}

class ProjectWindowTest : public AppSessionTest<ProjectApp> {
protected:
    void SetUp() override
    {
        CSwitchBoard::Reset();
        ResetBusyCursor();
        PurgeClientList::Reset();
        TVarnekDoc::SetMeasurementForTests(0);
        AppSessionTest::SetUp();
        InstallProgramDesktop(app_);
        dir_ = std::filesystem::temp_directory_path() /
               ("tessaly-pw-" + std::to_string(::getpid()) + "-" + std::to_string(++serial_));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override
    {
        CloseAll();
        AppSessionTest::TearDown();
        ResetViewFactoryForTests();
        ResetLayoutClassesForTests();
        TVarnekDoc::SetMeasurementForTests(-1);
        std::filesystem::remove_all(dir_);
        CSwitchBoard::Reset();
        ResetBusyCursor();
    }

    std::string File(const char* name) const { return (dir_ / name).string(); }

    // Deletes every project document left.
    void CloseAll()
    {
        RWOrdered* docs = app_ ? app_->GetDocuments() : nullptr;
        for (std::size_t i = docs ? docs->entries() : 0; i-- > 0;)
            if (auto* d = dynamic_cast<TVarnekDoc*>(static_cast<CDocument*>(docs->at(i)))) {
                d->SetModified(0);
                delete d;
            }
    }

    // The canvas set-up dialog once it is shown modally (its loop runs), or null.
    static TCanvasSetupDialog* ShownCanvasSetup()
    {
        TCanvasSetupDialog* d = TVarnekDoc::RunningCanvasDialog();
        return d && xvt_vobj_is_valid(d->Window()) && QApplication::activeModalWidget() ? d : nullptr;
    }
    // Answers the canvas set-up dialog once it is shown: answer acts on it, then button is clicked.
    // A dialog still open after the common patience is closed (its loop ends with Cancel's answer)
    // and the test fails.
    static std::unique_ptr<WhenReady> AnswerCanvasSetup(std::function<void(TCanvasSetupDialog&)> answer, int button)
    {
        return std::make_unique<WhenReady>(
            [] { return ShownCanvasSetup() != nullptr; },
            [answer, button] {
                TCanvasSetupDialog* d = ShownCanvasSetup();
                if (answer)
                    answer(*d);
                xvt_test::Click(d->Control(button));
            },
            [] {
                TCanvasSetupDialog* d = ShownCanvasSetup();
                if (d)
                    xvt_vobj_destroy(d->Window());
                return d != nullptr;
            },
            "the canvas set-up dialog");
    }

    // A new project: the canvas set-up dialog is answered with OK (after choose, when given, has
    // acted on it); the document, or null when it was not made.
    TVarnekDoc* NewProject(long number = 1, std::function<void(TCanvasSetupDialog&)> choose = {},
                           int button = TCanvasSetupDialog::kOk)
    {
        auto* doc = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
        if (!doc)
            return nullptr;
        const auto answer = AnswerCanvasSetup(choose, button);
        if (!projectwin::NewProject(doc, number)) {
            delete doc;
            return nullptr;
        }
        xvt_test::Settle();
        return doc;
    }

    static AppDesktop* Placer() { return dynamic_cast<AppDesktop*>(CGlobalClassLib::Get()->GetDesktop()); }
    static WINDOW Native(TVarnekDoc* doc) { return doc->GetProjectWindow()->GetOwnXVTWindow(); }

    // Chooses a menu item of the project's window, then lets queued work run.
    void Choose(TVarnekDoc* doc, MENU_TAG tag)
    {
        ASSERT_TRUE(xvt_test::ChooseMenuItem(Native(doc), tag)) << tag;
        xvt_test::Settle();
        app_->ProcessQueuedMessages();
        xvt_test::Settle();
    }

    static bool Enabled(TVarnekDoc* doc, MENU_TAG tag)
    {
        std::string title;
        bool enabled = false, checked = false;
        EXPECT_TRUE(xvt_test::MenuItemState(Native(doc), tag, &title, &enabled, &checked)) << tag;
        return enabled;
    }
    static bool Checked(TVarnekDoc* doc, MENU_TAG tag)
    {
        std::string title;
        bool enabled = false, checked = false;
        xvt_test::MenuItemState(Native(doc), tag, &title, &enabled, &checked);
        return checked;
    }
    static std::string Title(TVarnekDoc* doc, MENU_TAG tag)
    {
        std::string title;
        bool enabled = false, checked = false;
        xvt_test::MenuItemState(Native(doc), tag, &title, &enabled, &checked);
        return title;
    }

    // What the idle loop does for the work areas: their waiting tiles rendered and drawn, one per
    // turn, until none waits.
    static void FinishPageTiles()
    {
        xvt_test::Settle();
        while (!RefreshGroup::ActiveGroups().empty())
            RefreshGroup::Tick();
        xvt_test::Settle();
    }

    // What the work area shows, from the window's backing image.
    static QImage WorkAreaImage(TVarnekDoc* doc)
    {
        TVarnekWin* w = doc->GetProjectWindow();
        FinishPageTiles();
        xvt_test::Settle();
        const CRect f = w->GetWorkArea()->GetGlobalFrame();
        EXPECT_GT(f.Width(), 100);
        EXPECT_GT(f.Height(), 100);
        return xvt_test::BackingImage(w->GetOwnXVTWindow())
            .copy(int(f.left), int(f.top), int(f.Width()), int(f.Height()));
    }

    std::filesystem::path dir_;
    static inline int serial_ = 0;
};

}  // namespace pwtest
