#pragma once
// A document that keeps a history of done actions and can undo and redo them.

#include <cstdint>

#include "framework/core/CDocument.h"
#include "foundation/PurgeClient.h"
#include "rw/RWCString.h"

class CApplication;
class CMenuBar;
class CWindow;
class TCommand;
class TUndoDoc;
class CommandQueue;

// Gives up a document's history when memory runs out.
class HistoryPurgeClient : public PurgeClient {
public:
    explicit HistoryPurgeClient(TUndoDoc* document) : document_(document) {}
    int32_t FreeMemory(int32_t attempt, int32_t bytes) override;
    int32_t CanFreeMore() override;
    TUndoDoc* GetDocument() const { return document_; }

private:
    TUndoDoc* document_;
};

class TUndoDoc : public CDocument {
public:
    TUndoDoc(CApplication* application, long id);
    TUndoDoc(const TUndoDoc&) = delete;
    TUndoDoc& operator=(const TUndoDoc&) = delete;
    ~TUndoDoc() override;

    // Largest number of actions kept in both lists together (at least 1).
    virtual void SetUndoLimit(uint32_t limit);
    // Records a command that has just been done; the document takes it over.
    virtual void DoAction(TCommand* action);
    // Has the application run its queued commands; their result, or 0 when none were queued.
    virtual short RunQueuedCommands();
    virtual void Undo();
    virtual void Redo();
    virtual RWCString& GetUndoName(RWCString& out) const;
    virtual RWCString& GetRedoName(RWCString& out) const;
    virtual short CanUndo() const { return undo_ != nullptr; }
    virtual short CanRedo() const { return redo_ != nullptr; }
    // From the fifth purge pass on, keeps one step only.
    virtual short OnMemoryPressure(int32_t level, int32_t size);
    // More than one step in either list.
    virtual short HasHistory() const { return undoCount_ > 1 || redoCount_ > 1; }
    virtual short CloseWindow(CWindow* window);
    // Asked before a command that cannot be undone runs; 1 lets it run.
    virtual short ConfirmIrreversible() { return 1; }
    // The history was emptied under memory pressure.
    virtual void ReportHistoryLost() {}
    // Closes from the first window of the list.
    void CloseAllWindows() override;

    void PushUndo(TCommand* action);
    TCommand* PopUndo();
    void PushRedo(TCommand* action);
    TCommand* PopRedo();
    // Keep the n newest steps of a list; 1 when something was destroyed.
    short TrimUndo(uint32_t n);
    short TrimRedo(uint32_t n);
    // Destroys the undo step and every older one; nothing when it is not an undo step.
    short RemoveActionAndOlder(TCommand* action);
    // Keeps at most n steps, undo steps first.
    short ReduceHistory(uint32_t n, short warn);
    void ClearHistory();

    CommandQueue* GetCommandOwner() const { return owner_; }
    uint32_t GetUndoCount() const { return undoCount_; }
    uint32_t GetRedoCount() const { return redoCount_; }
    uint32_t GetUndoLimit() const { return limit_; }
    TCommand* GetUndoList() const { return undo_; }
    TCommand* GetRedoList() const { return redo_; }
    // A history operation is relinking or destroying steps; memory pressure waits.
    bool IsHistoryBusy() const { return busy_ != 0; }

private:
    class BusyScope;
    void ApplyLimit();
    // Moves the newest step of one list to the other through the step's own undo or redo, swapping
    // the document's modified flag with the one the step saved; a step that failed goes back.
    void Replay(TCommand* (TUndoDoc::*pop)(), void (TCommand::*step)(), void (TUndoDoc::*push)(TCommand*),
                void (TUndoDoc::*back)(TCommand*));
    static short Trim(TCommand*& list, uint32_t& count, uint32_t n);

    CommandQueue* owner_ = nullptr;
    TCommand* undo_ = nullptr;
    uint32_t undoCount_ = 0;
    TCommand* redo_ = nullptr;
    uint32_t redoCount_ = 0;
    HistoryPurgeClient* purgeClient_ = nullptr;
    uint32_t limit_ = UINT32_MAX;
    int busy_ = 0;
};

// The Undo and Redo items of a menu bar for a history: "Undo " / "Redo " and the newest step's
// name, the accelerator text after the tab kept, enabled when there is a step.
void SetUndoRedoItems(CMenuBar* bar, TUndoDoc* history);
