/*
 * Passes changes from a single source on to many dependents, each paired with an optional
 * translator that this controller owns. Update lets only CTdiValue objects through to Broadcast,
 * which translates the code and value for each dependent and notifies the latest added first. A
 * dependent's current value is set while it is being told, and that mark, together with the chain
 * of origins behind a value, stops an update from running in circles.
 */
#include "framework/core/CController.h"
#include "power/PwrFatal.h"

namespace {
const char* const kFile = "XVTPatch/ctdicntr";
}

PWR_DEFINE_CLASS(CTdiController, 20134, "CTdiController", CController)

CTdiController::CTdiController()
{
    pairs_.reserve(64);
    model_ = new CModel;
    sources_ = new std::vector<CNotifier*>;
}

CTdiController::CTdiController(const CTdiController&) : CController() { PwrFatalError(2850, kFile, 121); }

CTdiController& CTdiController::operator=(const CTdiController&) { PwrFatalError(2851, kFile, 126); }

CTdiController::~CTdiController()
{
    while (!pairs_.empty()) {
        // The pair leaves the list before the notifier is called, so a call back into this
        // controller no longer finds it.
        Pair p = pairs_.back();
        pairs_.pop_back();
        delete p.translator;
        p.notifier->RemoveDependedController(this);
        p.notifier->ForgetController(this);
    }
    id_ = 0;
}

long CTdiController::FindPair(CNotifier* n) const
{
    for (std::size_t i = 0; i < pairs_.size(); ++i)
        if (pairs_[i].notifier == n)
            return static_cast<long>(i);
    return -1;
}

bool CTdiController::Update(CNotifier* sender, long code, CObjectRWC* value)
{
    if (!PwrIsKindOf<CTdiValue>(value))
        return false;
    return Broadcast(sender, code, value);
}

bool CTdiController::AddDependent(CNotifier* n) { return AddDependentWithTranslator(n, nullptr); }

bool CTdiController::AddDependentWithTranslator(CNotifier* n, CTdiTranslator* t)
{
    // A null or an already paired notifier is refused. The translator changes hands only when the
    // result is true; after false it still belongs to the caller.
    if (!n || FindPair(n) >= 0)
        return false;
    if (!n->AddDependedController(this))
        return false;
    if (pairs_.size() == pairs_.capacity())
        pairs_.reserve(pairs_.capacity() + 64);
    pairs_.push_back({n, t});
    return true;
}

bool CTdiController::SetTranslator(CNotifier* n, CTdiTranslator* t)
{
    long i = FindPair(n);
    if (i < 0)
        return false;
    // Setting the same translator again must not delete it. A null one ends translation for this
    // dependent.
    if (pairs_[i].translator != t)
        delete pairs_[i].translator;
    pairs_[i].translator = t;
    return true;
}

bool CTdiController::RemoveDependent(CNotifier* n)
{
    CTdiTranslator* t = nullptr;
    if (!TakeDependent(n, &t))
        return false;
    delete t;
    return true;
}

bool CTdiController::TakeDependent(CNotifier* n, CTdiTranslator** t)
{
    long i = FindPair(n);
    if (i < 0)
        return false;
    // A caller that passes t receives the translator and must delete it; with null it is deleted
    // here.
    if (t)
        *t = pairs_[i].translator;
    else
        delete pairs_[i].translator;
    pairs_.erase(pairs_.begin() + i);
    n->RemoveDependedController(this);
    return true;
}

bool CTdiController::HasDependent(CNotifier* n) const { return FindPair(n) >= 0; }

bool CTdiController::AddSource(CNotifier* n)
{
    // Allows one source at a time: a second is refused until the first has been removed.
    if (!sources_ || !sources_->empty())
        return false;
    return CController::AddSource(n);
}

void CTdiController::Suspend() { ++suspendCount_; }

void CTdiController::Resume()
{
    // Calls must pair up: after two calls of Suspend it takes two of Resume to broadcast again,
    // and one too many is fatal.
    if (--suspendCount_ < 0)
        PwrFatalError(2850, kFile, 325);
}

std::vector<CNotifier*> CTdiController::GetDependentList() const
{
    std::vector<CNotifier*> out;
    for (const Pair& p : pairs_)
        out.push_back(p.notifier);
    return out;
}

CTdiTranslator* CTdiController::GetTranslator(CNotifier* n) const
{
    long i = FindPair(n);
    return i < 0 ? nullptr : pairs_[i].translator;
}

namespace {
// True when q lies on the chain of origins that led to the value.
bool OnOriginChain(CNotifier* q, CObjectRWC* value)
{
    CTdiValue* v = PwrCast<CTdiValue>(value);
    CNotifier* origin = v ? v->GetOrigin() : nullptr;
    int guard = 0;
    // Steps from an origin to its current value and on to that value's origin. If the value came
    // from B, and B currently holds a value from A, then both B and A are on the chain. The guard
    // ends the walk should the chain loop.
    while (origin && guard++ < 10000) {
        if (origin == q)
            return true;
        CTdiValue* cur = PwrCast<CTdiValue>(origin->GetCurrentValue());
        if (!cur)
            break;
        origin = cur->GetOrigin();
    }
    return false;
}
}

bool CTdiController::Broadcast(CNotifier* sender, long code, CObjectRWC* value)
{
    // A change that arrives while suspended is dropped, not kept for Resume.
    if (suspendCount_ > 0)
        return false;
    updatingSource_ = sender;
    bool told = false;
    // Later dependents first; a dependent removed meanwhile is not told.
    std::vector<Pair> snapshot(pairs_);
    for (std::size_t k = snapshot.size(); k-- > 0;) {
        CNotifier* q = snapshot[k].notifier;
        long idx = FindPair(q);
        if (idx < 0)
            continue;
        // Read from the live list and not from the snapshot, because a notification may have
        // replaced the translator and deleted the old one.
        CTdiTranslator* t = pairs_[idx].translator;
        if (soleRecipient_ && q != soleRecipient_)
            continue;
        // A current value means this dependent is still inside an earlier notification, so it is
        // not entered again.
        if (q->GetCurrentValue())
            continue;
        if (value && OnOriginChain(q, value))
            continue;
        long passCode = code;
        CObjectRWC* passed = value;
        if (t) {
            passCode = t->TranslateCode(code);
            if (value) {
                CTdiValue* v = PwrCast<CTdiValue>(value);
                if (!v || !t->TakeValue(v))
                    continue;
                // The translator itself travels as the value once it has taken the original in; if
                // it refuses, this dependent is skipped.
                passed = t;
            } else {
                passed = nullptr;
            }
        }
        // The mark must not be null or the busy test above would miss it, so the controller stands
        // in when there is no value.
        q->SetCurrentValue(passed ? passed : this);
        q->DoNotify(id_, passCode, passed);
        q->SetCurrentValue(nullptr);
        told = true;
    }
    updatingSource_ = nullptr;
    return told;
}
