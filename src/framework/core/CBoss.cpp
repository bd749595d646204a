/*
 * Passes commands up to the controller and broadcasts down to the sub-objects. A menu command
 * becomes a plain command unless a subclass overrides it, and a plain command goes out only
 * through a CTdiController. The four broadcasts share one helper that walks the parts and marks
 * the sender as busy.
 */
#include "framework/core/CBoss.h"

#include "framework/core/CController.h"
#include "rw/RWOrdered.h"

PWR_DEFINE_CLASS(CBoss, 20992, "CBoss", CNotifier)

CBoss& CBoss::operator=(const CBoss& o)
{
    // Only the base part and the units are taken over; the target keeps its own id and its
    // broadcasting count.
    if (this != &o) {
        CNotifier::operator=(o);
        units_ = o.units_;
    }
    return *this;
}

void CBoss::SetUnits(CUnits* units)
{
    units_ = units;
    UnitsChanged();
}

void CBoss::DoCommand(long command, CObjectRWC*)
{
    if (command == 20003)
        return;
    if (CTdiController* c = PwrCast<CTdiController>(GetController()))
        c->Broadcast(this, command, nullptr);
}

void CBoss::DoMenuCommand(long command, short, short) { DoCommand(command, nullptr); }
void CBoss::DoSetFont(const CFont&) {}
void CBoss::DoTimer(long) {}
void CBoss::DoUser(long, void*) {}

namespace {
template <class F>
void ForEachSub(CBoss* self, short& flag, F f)
{
    RWOrdered* subs = self->GetSubObjects();
    if (!subs)
        return;
    // A count rather than a flag, so a nested broadcast from the same object goes 1, 2, 1, 0 and
    // IsBroadcasting stays true until the outermost ends. The list is copied because a handler may
    // add or remove parts during the walk.
    ++flag;
    RWOrdered copy(*subs);
    for (std::size_t i = 0; i < copy.entries(); ++i)
        if (CBoss* b = PwrCast<CBoss>(static_cast<CObjectRWC*>(copy[i])))
            f(b);
    --flag;
}
}

void CBoss::BroadcastCommand(long command, CObjectRWC* data)
{
    ForEachSub(this, broadcasting_, [&](CBoss* b) { b->DoCommand(command, data); });
}

void CBoss::BroadcastMenuCommand(long command, short shift, short control)
{
    ForEachSub(this, broadcasting_, [&](CBoss* b) { b->DoMenuCommand(command, shift, control); });
}

void CBoss::BroadcastTimer(long timerId)
{
    ForEachSub(this, broadcasting_, [&](CBoss* b) { b->DoTimer(timerId); });
}

void CBoss::BroadcastUser(long userId, void* data)
{
    ForEachSub(this, broadcasting_, [&](CBoss* b) { b->DoUser(userId, data); });
}
