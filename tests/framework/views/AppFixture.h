/*
 * The classes here override the virtual methods that tests want to observe, note the call and
 * mostly pass it on to the base class, so the real behaviour still runs. Closing and destruction
 * of documents and windows go to one shared journal, which shows their order across objects;
 * commands, timers and saves are kept in the object itself. AppTest empties the journal and then
 * starts a session with a TestApp.
 */
#pragma once
// An application started without the toolkit's own loop, with documents and windows that record
// what reaches them. Dialog answers are scripted through the toolkit's test hooks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppSession.h"
#include "framework/core/CWindow.h"
#include "framework/core/CApplication.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CDocument.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/CUnits.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

// A static inside an inline function is one object for the whole program, so it outlives each test
// and has to be cleared between them.
inline std::vector<std::string>& AppJournal()
{
    static std::vector<std::string> j;
    return j;
}

struct TestApp : CApplication {
    std::vector<long> commands, menuCommands;
    int queuedRuns = 0;
    // Counts the call and does not go on to the base class, so no queued message is processed
    // here.
    short ProcessQueuedMessages() override
    {
        ++queuedRuns;
        return 0;
    }
    void DoCommand(long command, CObjectRWC* data) override
    {
        commands.push_back(command);
        CApplication::DoCommand(command, data);
    }
    void DoMenuCommand(long command, short shift, short control) override
    {
        menuCommands.push_back(command);
        CApplication::DoMenuCommand(command, shift, control);
    }
};

struct TestDoc : CDocument {
    std::string name;
    // Set these to 0 to play a document whose window cannot be built or whose saving fails.
    short buildResult = 1;
    short saveResult = 1;
    int saves = 0;
    std::vector<long> commands, timers;
    TestDoc(CApplication* a, std::string n) : CDocument(a, 1), name(std::move(n)) {}
    // This body runs before the base destructor, so the document's entry precedes those of
    // anything the base class destroys.
    ~TestDoc() override { AppJournal().push_back("delete " + name); }
    short BuildWindow() override { return buildResult; }
    short DoSave() override
    {
        // Failed attempts count as well, but the modified mark is cleared only when the save
        // succeeds.
        ++saves;
        if (saveResult)
            SetModified(0);
        return saveResult;
    }
    short DoClose() override
    {
        AppJournal().push_back("close " + name);
        return CDocument::DoClose();
    }
    void DoCommand(long command, CObjectRWC* data) override
    {
        commands.push_back(command);
        CDocument::DoCommand(command, data);
    }
    void DoTimer(long id) override
    {
        timers.push_back(id);
        CDocument::DoTimer(id);
    }
};

// A window that can refuse to close and records its closing.
struct TestWin : CWindow {
    std::string name;
    // The base class is initialised before name, so n still holds its text when the title is made
    // and is moved from afterwards.
    TestWin(CDocument* d, std::string n, long attributes = kSizable | kCloseable, long type = W_DOC,
            WINDOW parent = NULL_WIN, CRect frame = CRect(10, 10, 210, 160))
        : CWindow(d, frame, CString(n.c_str()), attributes, type, 0, parent), name(std::move(n))
    {
    }
    ~TestWin() override { AppJournal().push_back("destroy " + name); }
    short Close() override
    {
        AppJournal().push_back("close " + name);
        return CWindow::Close();
    }
};

class AppTest : public AppSessionTest<TestApp> {
protected:
    void SetUp() override
    {
        // Cleared before the session starts, so entries made during start-up are kept for the
        // test.
        AppJournal().clear();
        AppSessionTest::SetUp();
    }
};
