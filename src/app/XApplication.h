#pragma once
// The program's application base: the command queue and step-wise tasks run under the busy cursor.

#include "XVTPatch/CApplication.h"

class CDocument;
class CWindow;
class TCommand;

// Work done a step at a time by the application (see XApplication::RunTaskStep).
class StepTask {
public:
    virtual ~StepTask() = default;
    // Called once, before the first step.
    virtual void Start() {}
    // One step; 0 while not finished, otherwise the task's non-zero result.
    virtual short Step() = 0;
    // The document the task works on, if any: removing that document drops the task unrun.
    virtual const CDocument* GetDocument() const { return nullptr; }

    bool started = false;
};

class XApplication : public CApplication {
public:
    XApplication();
    ~XApplication() override;

    // Links the command in by priority: higher first, equal priorities in order of arrival.
    virtual void EnqueueCommand(TCommand* command);
    // Runs the queue while no paint event is being dispatched; true when any command answered true.
    short ProcessQueuedMessages() override;
    // Carries out one command and disposes of it (deleted, or kept by its document's history).
    virtual short ProcessMessage(TCommand* command);
    short HasQueuedMessages() const { return queue_ != nullptr; }
    // Closes a document that has no windows left; deletes it when it agreed.
    virtual short CloseDocument(CDocument* document);
    // Drops the document's queued commands unexecuted, then removes it.
    void RemoveDocument(CDocument* document) override;
    // Starts the task when needed and runs one step; deletes the task when the step finished it.
    virtual short RunTaskStep(StepTask* task);
    // Drops queued close tasks that name the window (it is going away).
    void DiscardWindowTasks(CWindow* window);

    virtual short OpenOrInsertFile(short kind, const char* name) { (void)kind; (void)name; return 0; }
    virtual void ClearChannelNotice(long index) { (void)index; }
    virtual void DropFiles(void* nativeWindow, void* dropHandle) { (void)nativeWindow; (void)dropHandle; }

    // The application object as XApplication, or null.
    static XApplication* Get();

private:
    // Unlinks, discards and deletes every queued command the predicate picks.
    template <class Pred>
    void DropQueued(Pred pick);

    TCommand* queue_ = nullptr;
};
