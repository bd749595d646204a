#include "app/XApplication.h"

#include <cstdint>

#include "XVTCustom/BusyCursor.h"
#include "XVTCustom/ControlRect.h"
#include "app/ControlRectNormaliser.h"
#include "XVTCustom/BusyDeferredTask.h"
#include "XVTPatch/CDocument.h"
#include "power/CGlobalClassLib.h"
#include "projectwin/TCommand.h"
#include "tools/photo/TUndoDoc.h"

namespace {

// Queue order: the 16-bit priority read as signed, sign-extended and compared as unsigned 32 bits,
// so a negative priority ranks above every non-negative one.
uint32_t Rank(const TCommand* command)
{
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(command->GetPriority())));
}

void Dispose(TCommand* command)
{
    command->Discard();
    delete command;
}

}  // namespace

XApplication::XApplication() { SetControlRectNormaliser(&ControlRectNormaliser); }

XApplication::~XApplication()
{
    if (GetControlRectNormaliser() == &ControlRectNormaliser)
        SetControlRectNormaliser(nullptr);
    // Commands still queued are dropped unrun while their documents still exist.
    while (TCommand* c = queue_) {
        queue_ = c->next;
        c->next = nullptr;
        Dispose(c);
    }
}

XApplication* XApplication::Get()
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    return g ? dynamic_cast<XApplication*>(g->GetApplication()) : nullptr;
}

void XApplication::EnqueueCommand(TCommand* command)
{
    if (!command)
        return;
    const uint32_t rank = Rank(command);
    TCommand** link = &queue_;
    while (*link && rank <= Rank(*link))
        link = &(*link)->next;
    command->next = *link;
    *link = command;
}

short XApplication::ProcessQueuedMessages()
{
    short result = 0;
    while (HasQueuedMessages() && !CSwitchBoard::IsInUpdate()) {
        TCommand* head = queue_;
        queue_ = head->next;
        head->next = nullptr;
        if (ProcessMessage(head))
            result = 1;
    }
    return result;
}

short XApplication::ProcessMessage(TCommand* command)
{
    BeginBusyCursor();
    TUndoDoc* target = command->GetTarget();
    command->savedModified = target ? target->IsModified() : 0;
    if (!target || command->BypassesHistory()) {
        const short result = command->Do();
        Dispose(command);
        return result;
    }
    if (command->IsUndoable() || target->ConfirmIrreversible()) {
        const short result = command->Do();
        if (result) {
            target->SetModified(1);
            target->DoAction(command);
        } else {
            Dispose(command);
        }
        return result;
    }
    Dispose(command);
    return 0;
}

short XApplication::CloseDocument(CDocument* document)
{
    if (!document)
        return 0;
    if (!document->HasWindows())
        document->SetModified(0);
    const short closed = document->DoClose();
    if (closed)
        delete document;
    return closed;
}

template <class Pred>
void XApplication::DropQueued(Pred pick)
{
    TCommand** link = &queue_;
    while (TCommand* c = *link) {
        if (pick(c)) {
            *link = c->next;
            c->next = nullptr;
            Dispose(c);
        } else {
            link = &c->next;
        }
    }
}

void XApplication::RemoveDocument(CDocument* document)
{
    // Besides its own commands, the close tasks that name the document would reach it once deleted.
    DropQueued([document](const TCommand* c) {
        if (c->GetTargetDocument() == document)
            return true;
        if (auto* close = dynamic_cast<const DeferredCloseTask*>(c))
            return close->GetDocument() == document;
        if (auto* busy = dynamic_cast<const BusyDeferredTask*>(c))
            return busy->GetTask() && busy->GetTask()->GetDocument() == document;
        return false;
    });
    CApplication::RemoveDocument(document);
}

short XApplication::RunTaskStep(StepTask* task)
{
    if (!task)
        return 0;
    if (!task->started) {
        task->started = true;
        task->Start();
    }
    const short result = task->Step();
    if (result == 0)
        return 0;
    delete task;
    return result;
}

void XApplication::DiscardWindowTasks(CWindow* window)
{
    DropQueued([window](const TCommand* c) {
        auto* close = dynamic_cast<const DeferredCloseTask*>(c);
        return close && close->GetWindow() == window;
    });
}
