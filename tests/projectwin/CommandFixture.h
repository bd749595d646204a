#pragma once
// An application with the command queue, undo documents and actions that record what reaches them.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../framework/views/AppSession.h"
#include "framework/base/BusyCursor.h"
#include "framework/core/CWindow.h"
#include "framework/core/CDesktop.h"
#include "app/XApplication.h"
#include "foundation/PurgeClient.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/CUnits.h"
#include "framework/views/TCommand.h"
#include "framework/views/TUndoDoc.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

inline std::vector<std::string>& Journal()
{
    // A static local of an inline function is one object for the whole program, so every source
    // file that includes this header writes to the same journal.
    static std::vector<std::string> j;
    return j;
}

struct QueueApp : XApplication {};

struct HistoryDoc : TUndoDoc {
    std::string name;
    // The answer given to ConfirmIrreversible; a test sets 0 to refuse.
    short confirm = 1;
    HistoryDoc(CApplication* a, std::string n) : TUndoDoc(a, 1), name(std::move(n)) {}
    ~HistoryDoc() override { Journal().push_back("delete " + name); }
    short BuildWindow() override { return 1; }
    short ConfirmIrreversible() override
    {
        Journal().push_back("confirm " + name);
        return confirm;
    }
    void ReportHistoryLost() override { Journal().push_back("lost " + name); }
};

// An action that records Do, Undo, Redo, Discard and its destruction.
struct RecAction : TAction {
    std::string tag;
    short result = 1;
    short undoable = 1;
    short keeps = 1;
    short bypass = 0;
    short fails = 0;  // its Undo and Redo fail
    std::function<void()> onDo;
    // The base is built before tag, so t is still whole when its text becomes the action's name.
    RecAction(TUndoDoc* doc, std::string t, short post = 1) : TAction(doc, RWCString(t.c_str()), 0, post), tag(t) {}
    ~RecAction() override { Journal().push_back("delete " + tag); }
    short Do() override
    {
        Journal().push_back("do " + tag);
        // Runs after the "do" line is written and before result is read, so a callback can post
        // further commands or still change what Do returns.
        if (onDo)
            onDo();
        return result;
    }
    void Undo() override { Journal().push_back("undo " + tag); }
    void Redo() override { Journal().push_back("redo " + tag); }
    void Discard() override { Journal().push_back("discard " + tag); }
    short IsUndoable() const override { return undoable; }
    short KeepsHistory() const override { return keeps; }
    short BypassesHistory() const override { return bypass; }
    short StepFailed() const override { return fails; }
};

// A task without a document.
struct RecTask : TCommand {
    std::string tag;
    short result = 1;
    std::function<void()> onDo;
    // Unlike an action, a task takes a priority and has no undo or redo to record.
    RecTask(XApplication* app, std::string t, unsigned short priority = 0, short post = 1)
        : TCommand(app, priority, post), tag(std::move(t))
    {
    }
    ~RecTask() override { Journal().push_back("delete " + tag); }
    short Do() override
    {
        Journal().push_back("do " + tag);
        if (onDo)
            onDo();
        return result;
    }
    void Discard() override { Journal().push_back("discard " + tag); }
};

struct RecWin : CWindow {
    std::string name;
    RecWin(CDocument* d, std::string n) : CWindow(d, CRect(10, 10, 210, 160), CString(n.c_str())), name(std::move(n))
    {
    }
    ~RecWin() override { Journal().push_back("destroy " + name); }
};

class QueueTest : public AppSessionTest<QueueApp> {
protected:
    void SetUp() override
    {
        // Leftovers of an earlier test go before the session starts, so that lines written during
        // the start stay in the journal.
        Journal().clear();
        CSwitchBoard::Reset();
        ResetBusyCursor();
        PurgeClientList::Reset();
        AppSessionTest::SetUp();
    }
    void TearDown() override
    {
        // The session ends first, since closing it may still use the state reset below. Lines
        // written meanwhile stay until the next SetUp clears them.
        AppSessionTest::TearDown();
        CSwitchBoard::Reset();
        ResetBusyCursor();
    }
    // Journal entries since the last call.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        // The swap empties the journal in the same step, so each check sees only new lines.
        out.swap(Journal());
        return out;
    }
};

using Lines = std::vector<std::string>;
