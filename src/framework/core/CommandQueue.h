#pragma once
// The application's command queue as the framework sees it: commands, documents and windows reach
// the queue through this interface, which the application implements.

class CDocument;
class CWindow;
class TCommand;

// Work done a step at a time by the application (see CommandQueue::RunTaskStep).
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

class CommandQueue {
public:
    virtual ~CommandQueue() = default;

    // Links the command in by priority: higher first, equal priorities in order of arrival.
    virtual void EnqueueCommand(TCommand* command) = 0;
    // Runs the queue; true when any command answered true.
    virtual short ProcessQueuedMessages() = 0;
    virtual short HasQueuedMessages() const = 0;
    // Closes a document that has no windows left; deletes it when it agreed.
    virtual short CloseDocument(CDocument* document) = 0;
    // Starts the task when needed and runs one step; deletes the task when the step finished it.
    virtual short RunTaskStep(StepTask* task) = 0;
    // Drops queued close tasks that name the window (it is going away).
    virtual void DiscardWindowTasks(CWindow* window) = 0;

    // The running application's queue, or null when the application keeps none.
    static CommandQueue* Get();
};
