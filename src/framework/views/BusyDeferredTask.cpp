#include "framework/views/BusyDeferredTask.h"

#include "framework/base/BusyCursor.h"
#include "framework/core/CommandQueue.h"

BusyDeferredTask::BusyDeferredTask(StepTask* task) : TCommand(CommandQueue::Get(), 0, 1), task_(task) {}

short BusyDeferredTask::Do()
{
    StepTask* task = task_;
    CommandQueue* queue = GetOwner();
    if (!queue || !task)
        return 0;
    BeginBusyCursor();
    const short result = queue->RunTaskStep(task);
    if (result) {
        task_ = nullptr;  // the application deleted it
    } else {
        // This command is deleted once done: the next step needs a command of its own.
        task_ = nullptr;
        new BusyDeferredTask(task);
    }
    CancelBusyCursor();
    return result;
}

void BusyDeferredTask::Discard()
{
    delete task_;
    task_ = nullptr;
}
