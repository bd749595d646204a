#pragma once
// Commands: deferred work run by the application's queue; actions: commands a document can undo.

#include "rw/RWCString.h"

class CDocument;
class CWindow;
class CommandQueue;
class TUndoDoc;

class TCommand {
public:
    // For a document; the owner is the document's application. A non-zero post queues the command at once.
    TCommand(TUndoDoc* target, const RWCString& name, unsigned short priority, short post);
    // A task that belongs to no document.
    TCommand(CommandQueue* owner, unsigned short priority, short post);
    TCommand(const TCommand&) = delete;
    TCommand& operator=(const TCommand&) = delete;
    virtual ~TCommand();

    virtual short Do();
    virtual void Undo() {}
    virtual void Redo() {}
    // Called once, right before the command is deleted.
    virtual void Discard() {}
    virtual RWCString GetUndoName() const { return name_; }
    virtual RWCString GetRedoName() const { return name_; }
    // Done and deleted without touching the target's modified flag or history.
    virtual short BypassesHistory() const { return 0; }
    virtual short IsUndoable() const { return 0; }
    virtual short KeepsHistory() const { return 1; }
    // Nonzero when the last Undo or Redo could not be carried out; the history then keeps the
    // command where it was.
    virtual short StepFailed() const { return 0; }

    CommandQueue* GetOwner() const { return owner_; }
    TUndoDoc* GetTarget() const { return target_; }
    unsigned short GetPriority() const { return priority_; }
    // The target as a document, kept from construction so that it can be compared while the
    // document is being destroyed.
    const CDocument* GetTargetDocument() const { return targetDocument_; }

    // The single list (queue, undo or redo list) that holds the command links through here.
    TCommand* next = nullptr;
    // The target's modified flag on the other side of the command.
    short savedModified = 0;

private:
    TUndoDoc* target_ = nullptr;
    const CDocument* targetDocument_ = nullptr;
    CommandQueue* owner_ = nullptr;
    unsigned short priority_ = 0;
    RWCString name_;
};

class TAction : public TCommand {
public:
    TAction(TUndoDoc* target, const RWCString& name, unsigned short priority, short post)
        : TCommand(target, name, priority, post) {}
    short IsUndoable() const override { return 1; }
};

// Closes a window outside the handler that asked for it; closes the document too when that was its
// last window.
class DeferredCloseTask : public TCommand {
public:
    explicit DeferredCloseTask(CWindow* window);
    short Do() override;
    CWindow* GetWindow() const { return window_; }
    // The window's document when the task was made.
    const CDocument* GetDocument() const { return document_; }

private:
    CWindow* window_;
    CDocument* document_;
};

class StepTask;
// The step that has the application close a document that lost its last window.
StepTask* MakeCloseDocumentStep(CDocument* document);

// Runs the application's command queue (after a window's user event); whether any command answered true.
short RunCommandQueue();

// Show a length-prefixed string as an error or a warning, taking the busy cursor down meanwhile.
void PostPascalError(const unsigned char* text);
void PostPascalWarning(const unsigned char* text);
