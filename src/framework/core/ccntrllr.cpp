/*
 * Carries a change from a source through an optional model to the dependents. Update accepts a
 * change only from a registered source, lets the model apply or refuse it, and then notifies each
 * dependent with the controller's id. Each link is recorded on both sides, here and in the
 * CNotifier, so adding, removing and destroying must keep the two in step.
 */
#include <algorithm>

#include "framework/core/CController.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/PwrFatal.h"

namespace {
const char* const kFile = "XVTPatch/ccntrllr";

bool Contains(const std::vector<CNotifier*>* list, CNotifier* n)
{
    return list && std::find(list->begin(), list->end(), n) != list->end();
}
}

PWR_DEFINE_CLASS(CController, 20080, "CController", CNotifier)

CController::CController() = default;

// Takes ownership of the model. Without a controller manager, the id keeps its initial value.
CController::CController(CModel* model)
    : dependents_(new std::vector<CNotifier*>), sources_(new std::vector<CNotifier*>), model_(model)
{
    CGlobalClassLib& g = CGlobalClassLib::Require();
    if (CControllerMgr* mgr = g.GetControllerMgr())
        id_ = mgr->Register(this);
}

CController::CController(const CController&) : CNotifier() { PwrFatalError(2750, kFile, 79); }

CController& CController::operator=(const CController&) { PwrFatalError(2755, kFile, 84); }

CController::~CController()
{
    if (dependents_) {
        // Copied because the calls below may come back and change the list.
        std::vector<CNotifier*> copy(*dependents_);
        for (CNotifier* n : copy) {
            n->RemoveDependedController(this);
            n->ForgetController(this);
        }
    }
    if (sources_) {
        std::vector<CNotifier*> copy(*sources_);
        for (CNotifier* n : copy) {
            n->RemoveFedController(this);
            n->ForgetController(this);
        }
    }
    if (id_ != 0) {
        // Passes false because this object is already being destroyed; true would make the manager
        // delete it again.
        if (CGlobalClassLib* g = CGlobalClassLib::Get(); g && g->GetControllerMgr())
            g->GetControllerMgr()->Unregister(id_, false);
        id_ = 0;
    }
    delete model_;
    delete dependents_;
    delete sources_;
}

bool CController::SetModel(CNotifier* sender, CModel* model)
{
    if (!HasSource(sender))
        return false;
    // The old model is deleted, but setting the same pointer again must not destroy it. On a false
    // return above, the caller still owns the new model.
    if (model_ != model)
        delete model_;
    model_ = model;
    return true;
}

bool CController::Update(CNotifier* sender, long code, CObjectRWC* data)
{
    if (!HasSource(sender))
        return false;
    // A change the model refuses reaches no dependent. Without a model the change passes, and the
    // dependents get a null model.
    if (model_ && !model_->Change(code, data))
        return false;
    if (!dependents_)
        return false;
    updatingSource_ = sender;
    // A dependent may add or remove links while being notified, so the loop runs over a copy.
    std::vector<CNotifier*> copy(*dependents_);
    for (CNotifier* n : copy)
        n->DoNotify(id_, code, model_);
    updatingSource_ = nullptr;
    return true;
}

bool CController::AddDependent(CNotifier* n)
{
    if (!n || !dependents_ || Contains(dependents_, n))
        return false;
    // The other side must accept first; if it refuses, neither side records the link.
    if (!n->AddDependedController(this))
        return false;
    dependents_->push_back(n);
    return true;
}

bool CController::RemoveDependent(CNotifier* n)
{
    if (!Contains(dependents_, n))
        return false;
    dependents_->erase(std::find(dependents_->begin(), dependents_->end(), n));
    n->RemoveDependedController(this);
    return true;
}

bool CController::HasDependent(CNotifier* n) const { return Contains(dependents_, n); }

bool CController::AddSource(CNotifier* n)
{
    if (!n || Contains(sources_, n))
        return false;
    // The default constructor makes no list, so it is created with the first source.
    if (!sources_)
        sources_ = new std::vector<CNotifier*>;
    if (!n->AddFedController(this))
        return false;
    sources_->push_back(n);
    return true;
}

bool CController::RemoveSource(CNotifier* n)
{
    if (!Contains(sources_, n))
        return false;
    sources_->erase(std::find(sources_->begin(), sources_->end(), n));
    n->RemoveFedController(this);
    return true;
}

bool CController::HasSource(CNotifier* n) const { return Contains(sources_, n); }
