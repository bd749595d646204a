#include "XVTCustom/BusyDeferredTask.h"

#include "XVTCustom/BusyCursor.h"
#include "app/XApplication.h"

BusyDeferredTask::BusyDeferredTask(StepTask* task) : TCommand(XApplication::Get(), 0, 1), task_(task) {}

short BusyDeferredTask::Do()
{
    StepTask* task = task_;
    XApplication* app = GetOwner();
    if (!app || !task)
        return 0;
    BeginBusyCursor();
    const short result = app->RunTaskStep(task);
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
