#pragma once
// One dependent pair of a value controller: a key notifier bound to an owner's controller
// through a translator of the binding's own.

#include "framework/core/CNotifier.h"
#include "power/CTdiValue.h"

class CTdiController;

class ValueBinding {
public:
    ValueBinding(CNotifier* owner, CNotifier* key, CTdiTranslator* translator, bool attachNow);
    ValueBinding(const ValueBinding&) = delete;
    ValueBinding& operator=(const ValueBinding&) = delete;
    virtual ~ValueBinding();

    virtual bool Attach();
    virtual bool Detach();
    virtual void Send(long code, CObjectRWC* data);

    void SetTranslator(CTdiTranslator* translator);
    void SetTranslatorState(const CString& value);
    long TranslateCode(long code) const;

    bool IsAttached() const { return attached_ != 0; }
    CTdiTranslator* GetTranslator() const { return translator_; }

private:
    CTdiController* OwnerController(bool make);

    CTdiTranslator* translator_;
    CNotifier* owner_;
    CNotifier* key_;
    short attached_ = 0;
};
