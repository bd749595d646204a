/*
 * Links a notifier to one main controller and to two lists of other controllers, and passes
 * notifications between them. Each link is held at both ends, so setting or dropping one also
 * tells the controller, and destruction undoes the list entries through the controllers first.
 * Outgoing values reach other notifiers through the controller's broadcast, while NotifyTarget
 * calls a target's DoNotify directly.
 */
#include "framework/core/CNotifier.h"

#include <algorithm>

#include "framework/core/CController.h"
#include "framework/core/CGlobalClassLib.h"

PWR_DEFINE_CLASS(CNotifier, 20991, "CNotifier", CObjectRWC)

namespace {
// The list is created on first use. Adding a controller twice leaves one entry and still returns
// true, so a single removal is enough.
bool AddTo(std::vector<CController*>*& list, CController* c)
{
    if (!list)
        list = new std::vector<CController*>;
    if (std::find(list->begin(), list->end(), c) == list->end())
        list->push_back(c);
    return true;
}

bool RemoveFrom(std::vector<CController*>* list, CController* c)
{
    if (!list)
        return false;
    auto it = std::find(list->begin(), list->end(), c);
    if (it == list->end())
        return false;
    list->erase(it);
    return true;
}
}

CNotifier::CNotifier() = default;

// Controller links are not copied: the new object starts without controller, lists or current
// value, since no controller has registered it.
CNotifier::CNotifier(const CNotifier& o) : CObjectRWC(o) {}

CNotifier& CNotifier::operator=(const CNotifier& o)
{
    CObjectRWC::operator=(o);
    return *this;
}

CNotifier::~CNotifier()
{
    // Controllers must not keep a pointer to a notifier that is gone.
    while (dependsOn_ && !dependsOn_->empty()) {
        // A successful RemoveDependent has to take the entry off this list, or the loop would not
        // advance; after a refusal the entry is popped here.
        CController* c = dependsOn_->back();
        if (!c->RemoveDependent(this))
            dependsOn_->pop_back();
    }
    while (fed_ && !fed_->empty()) {
        CController* c = fed_->back();
        if (!c->RemoveSource(this))
            fed_->pop_back();
    }
    delete dependsOn_;
    delete fed_;
}

void CNotifier::SetController(CController* controller)
{
    // Setting the same controller again must not repeat the remove and add calls.
    if (controller_ == controller)
        return;
    if (controller_)
        controller_->RemoveSource(this);
    controller_ = controller;
    if (controller_)
        controller_->AddSource(this);
}

void CNotifier::DoNotify(long, long, CObjectRWC*) {}

bool CNotifier::SendToController(long controllerId, CNotifier* sender, long code, CObjectRWC* data)
{
    CController* c = nullptr;
    if (controller_ && controller_->GetId() == controllerId)
        c = controller_;
    else if (CGlobalClassLib* g = CGlobalClassLib::Get(); g && g->GetControllerMgr())
        c = g->GetControllerMgr()->Find(controllerId);
    return c ? c->Update(sender, code, data) : false;
}

bool CNotifier::NotifyController(long code, const CString& text)
{
    // The value lives on the stack, so receivers may use it only during the broadcast.
    CTdiStringValue value(text, this);
    return NotifyController(code, &value);
}

bool CNotifier::NotifyController(long code, CTdiValue* value)
{
    CTdiController* c = PwrCast<CTdiController>(controller_);
    if (!c)
        return false;
    if (value)
        value->SetOrigin(this);
    return c->Broadcast(this, code, value);
}

void CNotifier::NotifyTarget(CNotifier* target, long code, CObjectRWC* data)
{
    if (!target)
        return;
    CTdiController* c = PwrCast<CTdiController>(target->GetController());
    // The earlier recipient is put back afterwards, so nested calls on one controller unwind in
    // order.
    CNotifier* saved = c ? c->GetSoleRecipient() : nullptr;
    if (c)
        c->SetSoleRecipient(this);
    target->DoNotify(0, code, data);
    // The target's handling may have replaced its controller.
    if (c && target->GetController() == c)
        c->SetSoleRecipient(saved);
}

bool CNotifier::AddFedController(CController* c) { return AddTo(fed_, c); }
bool CNotifier::RemoveFedController(CController* c) { return RemoveFrom(fed_, c); }
bool CNotifier::AddDependedController(CController* c) { return AddTo(dependsOn_, c); }
bool CNotifier::RemoveDependedController(CController* c) { return RemoveFrom(dependsOn_, c); }
