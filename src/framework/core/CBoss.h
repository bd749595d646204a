#pragma once
// Base of application, documents and views: units, id, command handling through the controller.

#include "framework/core/CNotifier.h"

class CUnits;
class CFont;
class RWOrdered;

class CBoss : public CNotifier {
    PWR_DECLARE_CLASS()
public:
    CBoss() = default;
    CBoss(const CBoss& o) : CNotifier(o), units_(o.units_) {}
    CBoss& operator=(const CBoss& o);
    ~CBoss() override = default;

    virtual CUnits* GetUnits() const { return units_; }
    virtual void SetUnits(CUnits* units);
    virtual void UnitsChanged() {}
    virtual long GetId() const { return id_; }
    virtual void SetId(long id) { id_ = id; }
    bool IsBroadcasting() const { return broadcasting_ != 0; }

    // Every command but 20003 goes to Broadcast (this, command, null) on the controller.
    virtual void DoCommand(long command, CObjectRWC* data);
    virtual void DoMenuCommand(long command, short shift, short control);
    virtual void DoSetFont(const CFont& font);
    virtual void DoTimer(long timerId);
    virtual void DoUser(long userId, void* data);
    // The parts that the broadcasts reach; null when none.
    virtual RWOrdered* GetSubObjects() const { return nullptr; }

    // Broadcasts to the sub-objects; while they run, the broadcasting flag is set.
    void BroadcastCommand(long command, CObjectRWC* data);
    void BroadcastMenuCommand(long command, short shift, short control);
    void BroadcastTimer(long timerId);
    void BroadcastUser(long userId, void* data);

protected:
    CUnits* units_ = nullptr;
    long id_ = 0;
    short broadcasting_ = 0;
};
