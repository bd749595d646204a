#pragma once
// A command that advances a step-wise task by one step under the busy cursor.

#include "framework/views/TCommand.h"

class StepTask;

class BusyDeferredTask : public TCommand {
public:
    // Queued at once for the application; the task passes to the command.
    explicit BusyDeferredTask(StepTask* task);
    // Runs one step. An unfinished task moves on to a fresh command queued behind the others.
    short Do() override;
    // A task that never finished goes with the command.
    void Discard() override;
    StepTask* GetTask() const { return task_; }

private:
    StepTask* task_;
};
