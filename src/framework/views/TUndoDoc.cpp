/*
 * Keeps a document's done actions in two linked lists, undo and redo, newest first, under one
 * shared limit. DoAction takes over a finished action and empties redo; Undo and Redo pop a step,
 * run it and push it on the other list. Steps are cut off through Trim, which destroys the oldest
 * first. The lists own their steps, while a popped step belongs to whoever popped it. Pushing and
 * trimming raise busy_, so memory pressure that arrives meanwhile frees nothing.
 */
#include "framework/views/TUndoDoc.h"

#include <string>

#include "framework/base/BusyCursor.h"
#include "framework/core/CMenuBar.h"
#include "framework/core/CWindow.h"
#include "framework/core/CommandQueue.h"
#include "framework/core/CApplication.h"
#include "framework/views/TCommand.h"
#include "xvt/xvt.h"

int32_t HistoryPurgeClient::FreeMemory(int32_t attempt, int32_t bytes)
{
    return document_->OnMemoryPressure(attempt, bytes);
}

int32_t HistoryPurgeClient::CanFreeMore()
{
    // While the history relinks it frees nothing, so it must not ask for another try.
    return document_->IsHistoryBusy() ? 0 : document_->HasHistory();
}

// Marks a history operation in progress: memory pressure reached from inside it is ignored.
class TUndoDoc::BusyScope {
public:
    // A counter and not a flag, because scopes nest: DoAction holds one while PushUndo and
    // TrimRedo open their own.
    explicit BusyScope(TUndoDoc& document) : document_(document) { ++document_.busy_; }
    ~BusyScope() { --document_.busy_; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    TUndoDoc& document_;
};

// An application that is not a CommandQueue leaves owner_ null; RunQueuedCommands then answers 0.
TUndoDoc::TUndoDoc(CApplication* application, long id)
    : CDocument(application, id), owner_(dynamic_cast<CommandQueue*>(application))
{
    purgeClient_ = new HistoryPurgeClient(this);
}

TUndoDoc::~TUndoDoc()
{
    // The client points back at this document, so it goes before the lists are torn down.
    delete purgeClient_;
    purgeClient_ = nullptr;
    TrimUndo(0);
    TrimRedo(0);
}

short TUndoDoc::Trim(TCommand*& list, uint32_t& count, uint32_t n)
{
    if (n > count)
        n = count;
    // Walks to the link after the n newest steps. With steps 5 4 3 2 1 and n = 2 it stops behind
    // 4; the rest is cut off, reversed to 1 2 3 and destroyed in that order.
    TCommand** link = &list;
    for (uint32_t i = 0; i < n && *link; ++i)
        link = &(*link)->next;
    TCommand* dropped = *link;
    *link = nullptr;
    // Reverse the cut-off part in place so the oldest goes first.
    TCommand* oldest = nullptr;
    while (dropped) {
        TCommand* next = dropped->next;
        dropped->next = oldest;
        oldest = dropped;
        dropped = next;
    }
    short any = 0;
    while (oldest) {
        TCommand* next = oldest->next;
        oldest->next = nullptr;
        oldest->Discard();
        delete oldest;
        // Lowered step by step, so during Discard the count still includes the step being
        // destroyed.
        --count;
        any = 1;
        oldest = next;
    }
    return any;
}

short TUndoDoc::TrimUndo(uint32_t n)
{
    BusyScope scope(*this);
    return Trim(undo_, undoCount_, n);
}

short TUndoDoc::TrimRedo(uint32_t n)
{
    BusyScope scope(*this);
    return Trim(redo_, redoCount_, n);
}

void TUndoDoc::ApplyLimit()
{
    // Redo steps give way before undo steps. With a limit of 5, 6 undo steps empty redo and are
    // cut to 5, while 3 undo and 4 redo steps keep all undo and 2 redo. The sum is taken in 64
    // bits so that it cannot wrap.
    if (limit_ < undoCount_) {
        TrimRedo(0);
        TrimUndo(limit_);
    } else if (uint64_t(undoCount_) + redoCount_ > limit_) {
        TrimRedo(limit_ - undoCount_);
    }
}

void TUndoDoc::PushUndo(TCommand* action)
{
    BusyScope scope(*this);
    action->next = undo_;
    undo_ = action;
    ++undoCount_;
    // The limit is at least 1, so the step just pushed survives.
    ApplyLimit();
}

void TUndoDoc::PushRedo(TCommand* action)
{
    BusyScope scope(*this);
    action->next = redo_;
    redo_ = action;
    ++redoCount_;
    ApplyLimit();
}

TCommand* TUndoDoc::PopUndo()
{
    TCommand* action = undo_;
    if (!action)
        return nullptr;
    undo_ = action->next;
    // Cleared because the same field links the command into whichever list takes it next.
    action->next = nullptr;
    --undoCount_;
    return action;
}

TCommand* TUndoDoc::PopRedo()
{
    TCommand* action = redo_;
    if (!action)
        return nullptr;
    redo_ = action->next;
    action->next = nullptr;
    --redoCount_;
    return action;
}

void TUndoDoc::SetUndoLimit(uint32_t limit)
{
    BusyScope scope(*this);
    // A limit of 0 becomes 1.
    limit_ = limit < 2 ? 1 : limit;
    ApplyLimit();
}

void TUndoDoc::DoAction(TCommand* action)
{
    if (!action)
        return;
    {
        BusyScope scope(*this);
        if (action->IsUndoable()) {
            // Only steps that both keep history stack up.
            if (undo_ && (!undo_->KeepsHistory() || !action->KeepsHistory()))
                TrimUndo(0);
            // The redo steps were recorded for a state that the new action has replaced.
            TrimRedo(0);
            PushUndo(action);
        } else {
            // Nothing older can be undone past a step that has no undo, so the whole history goes,
            // and the command with it.
            TrimUndo(0);
            TrimRedo(0);
            action->Discard();
            delete action;
        }
    }
    RWOrdered* windows = GetWindows();
    for (std::size_t i = 0; windows && i < windows->entries(); ++i) {
        auto* w = static_cast<CWindow*>(windows->at(i));
        w->UpdateMenus(w->GetMenuBar());
    }
}

short TUndoDoc::RunQueuedCommands()
{
    if (owner_ && owner_->HasQueuedMessages())
        return owner_->ProcessQueuedMessages();
    return 0;
}

void TUndoDoc::Replay(TCommand* (TUndoDoc::*pop)(), void (TCommand::*step)(), void (TUndoDoc::*push)(TCommand*),
                      void (TUndoDoc::*back)(TCommand*))
{
    TCommand* action = (this->*pop)();
    if (!action)
        return;
    BeginBusyCursor();
    const short noted = IsModified();
    // Off both lists meanwhile: a purge during the step leaves it alone.
    (action->*step)();
    if (action->StepFailed()) {
        // Nothing changed: the step goes back where it was and the flags stay as they are.
        (this->*back)(action);
        return;
    }
    // The two flags trade places. If a step saved 0 and the document is now modified (1), undoing
    // sets the document to 0 and stores 1 in the step; redoing swaps them back.
    SetModified(action->savedModified);
    action->savedModified = noted;
    (this->*push)(action);
}

void TUndoDoc::Undo() { Replay(&TUndoDoc::PopUndo, &TCommand::Undo, &TUndoDoc::PushRedo, &TUndoDoc::PushUndo); }

void TUndoDoc::Redo() { Replay(&TUndoDoc::PopRedo, &TCommand::Redo, &TUndoDoc::PushUndo, &TUndoDoc::PushRedo); }

RWCString& TUndoDoc::GetUndoName(RWCString& out) const
{
    out = undo_ ? undo_->GetUndoName() : RWCString();
    return out;
}

RWCString& TUndoDoc::GetRedoName(RWCString& out) const
{
    out = redo_ ? redo_->GetRedoName() : RWCString();
    return out;
}

short TUndoDoc::RemoveActionAndOlder(TCommand* action)
{
    // Counts the steps above the action, which is how many Trim must keep: in 5 4 3 2 1, removing
    // 3 gives 2, so 5 and 4 stay.
    uint32_t newer = 0;
    TCommand* c = undo_;
    while (c && c != action) {
        c = c->next;
        ++newer;
    }
    // A null action or one not on the undo list ends here.
    if (!c || !action)
        return 0;
    BusyScope scope(*this);
    return Trim(undo_, undoCount_, newer);
}

short TUndoDoc::ReduceHistory(uint32_t n, short warn)
{
    BusyScope scope(*this);
    // With n = 5, 3 undo and 4 redo steps, redo is cut to 2. With n = 2, undo is cut to 2 and redo
    // emptied.
    if (undoCount_ < n) {
        if (uint64_t(undoCount_) + redoCount_ < n)
            return 0;
        return TrimRedo(n - undoCount_);
    }
    if (n == 0 && warn && undo_)
        ReportHistoryLost();
    const short undone = TrimUndo(n);
    const short redone = TrimRedo(0);
    // Both trims have run by now; joining the calls themselves with || could skip the second.
    return undone | redone;
}

void TUndoDoc::ClearHistory()
{
    ReduceHistory(0, 0);
    SetModified(0);
}

short TUndoDoc::OnMemoryPressure(int32_t level, int32_t size)
{
    (void)size;
    if (busy_ || level <= 4)
        return 0;
    // After this at most one step is left. HasHistory needs more than one in a list, so
    // CanFreeMore then stops asking for further tries.
    return ReduceHistory(1, 1);
}

short TUndoDoc::CloseWindow(CWindow* window)
{
    RWOrdered* windows = GetWindows();
    // Only a pointer found in the list is used, so an unlisted window is left alone and answers 0.
    for (std::size_t i = 0; windows && i < windows->entries(); ++i)
        if (windows->at(i) == window)
            return window->Close();
    return 0;
}

void TUndoDoc::CloseAllWindows()
{
    SetModified(0);
    RWOrdered* windows = GetWindows();
    while (windows && windows->entries() > 0) {
        // Takes index 0 each time, as the remaining windows move up when one leaves the list.
        auto* first = static_cast<CWindow*>(windows->at(0));
        // A window that stays listed (it refused) would be asked again without end.
        if (!CloseWindow(first) || (windows->entries() > 0 && windows->at(0) == first))
            break;
    }
}

void SetUndoRedoItems(CMenuBar* bar, TUndoDoc* history)
{
    if (!bar || !history)
        return;
    const auto item = [&](short id, long prefix, bool can, const RWCString& step) {
        if (!bar->HasItem(id))
            return;
        char buffer[512] = {};
        // A failed lookup leaves the prefix empty, and the title is then just the step name and
        // accelerator.
        if (!xvt_res_get_str(prefix, buffer, sizeof buffer))
            buffer[0] = '\0';
        std::string text = buffer;
        if (can)
            text += step.data();
        // The old title supplies only the part from the tab on: "Undo Cut\tCtrl+Z" with a new step
        // "Paste" becomes "Undo Paste\tCtrl+Z".
        const std::string current = bar->GetItemTitle(id).data();
        const std::size_t tab = current.find('\t');
        if (tab != std::string::npos)
            text += current.substr(tab);
        bar->SetItemTitle(id, RWCString(text.c_str()));
        bar->SetItemEnabled(id, can);
    };
    RWCString undo, redo;
    history->GetUndoName(undo);
    history->GetRedoName(redo);
    item(32026, 17998, history->CanUndo() != 0, undo);
    item(172, 17996, history->CanRedo() != 0, redo);
}
