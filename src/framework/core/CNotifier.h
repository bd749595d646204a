#pragma once
// Notifiers: objects linked to a controller that share values through it.

#include <vector>

#include "power/CObjectRWC.h"
#include "power/CString.h"

class CController;
class CTdiValue;

class CNotifier : public CObjectRWC {
    PWR_DECLARE_CLASS()
public:
    CNotifier();
    CNotifier(const CNotifier&);
    CNotifier& operator=(const CNotifier&);
    ~CNotifier() override;

    // Tells the old controller RemoveSource and the new one AddSource.
    virtual void SetController(CController* controller);
    CController* GetController() const { return controller_; }
    // Drops the link to a controller that is going away, telling nobody.
    void ForgetController(CController* c)
    {
        if (controller_ == c)
            controller_ = nullptr;
    }

    // A notification from a controller (kind, code, data).
    virtual void DoNotify(long kind, long code, CObjectRWC* data);
    // The own controller when its id matches, else the registered one; then its Update.
    virtual bool SendToController(long controllerId, CNotifier* sender, long code, CObjectRWC* data);
    // Wraps the text in a value record whose origin is this notifier and broadcasts it.
    bool NotifyController(long code, const CString& text);
    // Broadcasts the value (its origin becomes this notifier) through the controller.
    bool NotifyController(long code, CTdiValue* value);
    // Tells the target directly; meanwhile a broadcast of the target's controller reaches this alone.
    void NotifyTarget(CNotifier* target, long code, CObjectRWC* data);

    // The controllers this notifier feeds and those it depends on (lists made on demand).
    bool AddFedController(CController* c);
    bool RemoveFedController(CController* c);
    bool AddDependedController(CController* c);
    bool RemoveDependedController(CController* c);
    const std::vector<CController*>* GetFedControllers() const { return fed_; }
    const std::vector<CController*>* GetDependedControllers() const { return dependsOn_; }

    // The value being told to this notifier during a broadcast.
    CObjectRWC* GetCurrentValue() const { return currentValue_; }
    void SetCurrentValue(CObjectRWC* v) { currentValue_ = v; }

private:
    CController* controller_ = nullptr;
    std::vector<CController*>* fed_ = nullptr;
    std::vector<CController*>* dependsOn_ = nullptr;
    CObjectRWC* currentValue_ = nullptr;
};
