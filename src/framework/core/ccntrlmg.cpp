/*
 * Hands out controller ids, finds controllers by id and owns those still registered, deleting them
 * when it is destroyed itself. A controller registers in its constructor and unregisters in its
 * destructor.
 */
#include <set>

#include "framework/core/CController.h"
#include "power/PwrFatal.h"

namespace {
const char* const kFile = "XVTPatch/ccntrlmg";
}

PWR_DEFINE_CLASS(CControllerMgr, 20081, "CControllerMgr", CNotifier)

CControllerMgr::CControllerMgr() = default;

CControllerMgr::CControllerMgr(const CControllerMgr&) : CNotifier() { PwrFatalError(2765, kFile, 44); }

CControllerMgr& CControllerMgr::operator=(const CControllerMgr&) { PwrFatalError(2770, kFile, 50); }

CControllerMgr::~CControllerMgr()
{
    // A controller listed twice is deleted once; a dying controller must not unregister itself here.
    std::vector<CController*> list;
    list.swap(controllers_);
    std::set<CController*> once(list.begin(), list.end());
    for (CController* c : once)
        delete c;
}

long CControllerMgr::Register(CController* c)
{
    controllers_.push_back(c);
    // The counter only goes up, so the id of a removed controller is not given out again.
    return ++lastId_;
}

bool CControllerMgr::Unregister(long id, bool destroy)
{
    for (auto it = controllers_.begin(); it != controllers_.end(); ++it) {
        if ((*it)->GetId() == id) {
            CController* c = *it;
            // Erased before the delete, because the controller's destructor calls Unregister with
            // the same id and must find nothing.
            controllers_.erase(it);
            if (destroy)
                delete c;
            return true;
        }
    }
    return false;
}

CController* CControllerMgr::Find(long id) const
{
    for (CController* c : controllers_)
        if (c->GetId() == id)
            return c;
    return nullptr;
}
