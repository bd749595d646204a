/*
 * Links a key to an owner's controller through a translator, lastingly with Attach or just for one
 * Send. While attached_ is 0 the binding owns the translator and deletes it; once attached, the
 * controller holds it until Detach takes it back.
 */
#include "framework/views/ValueBinding.h"

#include "framework/core/CController.h"

ValueBinding::ValueBinding(CNotifier* owner, CNotifier* key, CTdiTranslator* translator, bool attachNow)
    : translator_(translator), owner_(owner), key_(key)
{
    if (attachNow)
        Attach();
}

ValueBinding::~ValueBinding()
{
    if (!attached_)
        delete translator_;
}

CTdiController* ValueBinding::OwnerController(bool make)
{
    CTdiController* c = PwrCast<CTdiController>(owner_->GetController());
    // A controller of another type is not replaced; the answer is then null, so Attach fails and
    // Send does nothing.
    if (!c && make && !owner_->GetController()) {
        c = new CTdiController;
        owner_->SetController(c);
    }
    return c;
}

bool ValueBinding::Attach()
{
    if (attached_)
        return false;
    CTdiController* c = OwnerController(true);
    if (!c)
        return false;
    bool ok = c->AddDependentWithTranslator(key_, translator_);
    if (ok)
        attached_ = 1;
    return ok;
}

bool ValueBinding::Detach()
{
    CTdiController* c = OwnerController(false);
    if (!attached_ || !c)
        return false;
    CTdiTranslator* t = nullptr;
    bool ok = c->TakeDependent(key_, &t);
    if (ok) {
        translator_ = t;
        attached_ = 0;
    }
    return ok;
}

void ValueBinding::Send(long code, CObjectRWC* data)
{
    bool wasAttached = attached_ != 0;
    CTdiTranslator* setAside = nullptr;
    bool hadOther = false;
    CTdiController* c = OwnerController(true);
    if (!c)
        return;
    if (!attached_) {
        attached_ = c->AddDependentWithTranslator(key_, translator_) ? 1 : 0;
        if (!attached_) {
            // When the first try is refused, an entry the key already has is set aside with its
            // translator, to be put back after the notification.
            hadOther = c->TakeDependent(key_, &setAside);
            attached_ = c->AddDependentWithTranslator(key_, translator_) ? 1 : 0;
        }
    }
    if (attached_) {
        CNotifier* saved = c->GetSoleRecipient();
        c->SetSoleRecipient(key_);
        owner_->DoNotify(0, code, data);
        // A handler may have given the owner another controller meanwhile, so the old recipient is
        // restored only if this one is still in place.
        if (owner_->GetController() == c)
            c->SetSoleRecipient(saved);
    }
    if (!wasAttached) {
        Detach();
        if (hadOther && !c->AddDependentWithTranslator(key_, setAside))
            delete setAside;
    }
}

void ValueBinding::SetTranslator(CTdiTranslator* translator)
{
    if (attached_) {
        if (CTdiController* c = OwnerController(false))
            c->SetTranslator(key_, translator);
        translator_ = translator;
    } else {
        // Setting the same translator again must not delete the one being kept.
        if (translator_ != translator)
            delete translator_;
        translator_ = translator;
    }
}

void ValueBinding::SetTranslatorState(const CString& value)
{
    if (translator_)
        translator_->SetState(value);
}

long ValueBinding::TranslateCode(long code) const { return translator_ ? translator_->TranslateCode(code) : code; }
