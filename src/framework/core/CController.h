/*
 * Declares the link between objects that change a value and objects that must hear of it. The
 * general controller holds a model with lists of sources and dependents, and a manager gives
 * controllers their numbers. The value controller keeps its dependents in a list of pairs instead,
 * so that each can have its own translator. CBoss::DoCommand reaches it through Broadcast, with
 * itself as sender, the command as code and a null value.
 */
#pragma once
// Controllers: a shared model, sources that may change it and dependents told of every change.

#include <vector>

#include "framework/core/CNotifier.h"
#include "power/CTdiValue.h"


class CController : public CNotifier {
    PWR_DECLARE_CLASS()
public:
    CController();
    // Registers with the global controller manager.
    explicit CController(CModel* model);
    CController(const CController&);
    CController& operator=(const CController&);
    ~CController() override;

    long GetId() const { return id_; }

    virtual bool SetModel(CNotifier* sender, CModel* model);
    virtual CModel* GetModel() const { return model_; }
    virtual bool Update(CNotifier* sender, long code, CObjectRWC* data);
    virtual bool AddDependent(CNotifier* n);
    virtual bool RemoveDependent(CNotifier* n);
    // Returns the member pointer itself, not a copy. It starts as null, so test it before use.
    virtual const std::vector<CNotifier*>* GetDependents() const { return dependents_; }
    virtual bool HasDependent(CNotifier* n) const;
    virtual bool AddSource(CNotifier* n);
    virtual bool RemoveSource(CNotifier* n);
    virtual const std::vector<CNotifier*>* GetSources() const { return sources_; }
    virtual bool HasSource(CNotifier* n) const;
    virtual CNotifier* GetUpdatingSource() const { return updatingSource_; }

protected:
    long id_ = 0;
    std::vector<CNotifier*>* dependents_ = nullptr;
    std::vector<CNotifier*>* sources_ = nullptr;
    CModel* model_ = nullptr;
    // A plain pointer that starts as null, as does the model; neither is freed by the member
    // itself.
    CNotifier* updatingSource_ = nullptr;
};

// Numbers registered controllers and finds them; owns them.
class CControllerMgr : public CNotifier {
    PWR_DECLARE_CLASS()
public:
    CControllerMgr();
    CControllerMgr(const CControllerMgr&);
    CControllerMgr& operator=(const CControllerMgr&);
    ~CControllerMgr() override;

    long Register(CController* c);
    bool Unregister(long id, bool destroy);
    CController* Find(long id) const;
    // Refers to the live list. Copy it first if the loop may register or unregister controllers.
    const std::vector<CController*>& GetControllers() const { return controllers_; }

private:
    long lastId_ = 0;
    std::vector<CController*> controllers_;
};

// Value controller: broadcasts a value to every dependent, each through an optional translator.
class CTdiController : public CController {
    PWR_DECLARE_CLASS()
public:
    CTdiController();
    CTdiController(const CTdiController&);
    CTdiController& operator=(const CTdiController&);
    ~CTdiController() override;

    bool Update(CNotifier* sender, long code, CObjectRWC* value) override;
    bool AddDependent(CNotifier* n) override;
    bool RemoveDependent(CNotifier* n) override;
    // Null here does not mean that there are no dependents: they are in pairs_, outside the base
    // class's vector. Use GetDependentList, which returns a vector of its own that stays valid
    // while dependents change.
    const std::vector<CNotifier*>* GetDependents() const override { return nullptr; }
    bool HasDependent(CNotifier* n) const override;
    bool AddSource(CNotifier* n) override;

    virtual bool Broadcast(CNotifier* sender, long code, CObjectRWC* value);
    virtual bool AddDependentWithTranslator(CNotifier* n, CTdiTranslator* t);
    virtual bool SetTranslator(CNotifier* n, CTdiTranslator* t);
    // The second parameter is a pointer to a pointer, so the translator can be handed back to the
    // caller along with the removal.
    virtual bool TakeDependent(CNotifier* n, CTdiTranslator** t);
    virtual void Suspend();
    virtual void Resume();

    short GetSuspendCount() const { return suspendCount_; }
    CNotifier* GetSoleRecipient() const { return soleRecipient_; }
    void SetSoleRecipient(CNotifier* n) { soleRecipient_ = n; }
    // The dependents in the order added.
    std::vector<CNotifier*> GetDependentList() const;
    CTdiTranslator* GetTranslator(CNotifier* n) const;

private:
    // Has no destructor, so dropping a pair from the vector frees neither the notifier nor the
    // translator.
    struct Pair {
        CNotifier* notifier;
        CTdiTranslator* translator;
    };
    long FindPair(CNotifier* n) const;

    std::vector<Pair> pairs_;
    short suspendCount_ = 0;
    CNotifier* soleRecipient_ = nullptr;
};
