/*
 * Owns the framework's managers and publishes the registry through one static pointer, which the
 * constructor points at the newest instance. The factory manager exists from construction, the
 * window handler registry is made on first request, and the other managers are handed in through
 * setters. Ids and the null sentinels are statics outside the instance.
 */
#include "framework/core/CGlobalClassLib.h"

#include "framework/core/CController.h"
#include "framework/core/CFactoryMgr.h"
#include "framework/core/CNAV.h"
#include "framework/core/CResourceMgr.h"
#include "framework/core/CPrintMgr.h"
#include "power/PwrFatal.h"

CGlobalClassLib* CGlobalClassLib::global_ = nullptr;
bool CSwitchBoard::inUpdate_ = false;
CView* CSwitchBoard::updateTarget_ = nullptr;

namespace {
long gNextId = 20010;
}

CGlobalClassLib::CGlobalClassLib(CApplication* application) : application_(application)
{
    factoryMgr_ = new CFactoryMgr;
    global_ = this;
}

CGlobalClassLib::~CGlobalClassLib()
{
    // Each pointer is nulled once its object is gone, so a later destructor that asks the registry
    // gets null. The factory manager goes last.
    delete handlerRegistry_;
    handlerRegistry_ = nullptr;
    delete resourceMgr_;
    resourceMgr_ = nullptr;
    delete controllerMgr_;
    controllerMgr_ = nullptr;
    delete printMgr_;
    printMgr_ = nullptr;
    delete factoryMgr_;
    factoryMgr_ = nullptr;
    if (global_ == this)
        global_ = nullptr;
}

CGlobalClassLib& CGlobalClassLib::Require()
{
    if (!global_)
        PwrFatalError(100, "CGlobalClassLib", 0);
    return *global_;
}

long CGlobalClassLib::NextId() { return gNextId++; }
void CGlobalClassLib::ResetIds() { gNextId = 20010; }

const CString& CGlobalClassLib::GetNullString()
{
    // One object for every call, because IsNullString compares addresses.
    static const CString nullString;
    return nullString;
}

const CRect& CGlobalClassLib::GetNullRect()
{
    // A rectangle no view has: inverted and far outside.
    static const CRect nullRect(-32768.0f, -32768.0f, -32769.0f, -32769.0f);
    return nullRect;
}

void CGlobalClassLib::SetResourceMgr(CResourceMgr* m)
{
    // Setting the manager already held must not delete it; a different one replaces and deletes
    // the old, and the registry then owns m.
    if (resourceMgr_ != m)
        delete resourceMgr_;
    resourceMgr_ = m;
}

void CGlobalClassLib::SetControllerMgr(CControllerMgr* m)
{
    if (controllerMgr_ != m)
        delete controllerMgr_;
    controllerMgr_ = m;
}

WindowHandlerRegistry* CGlobalClassLib::GetWindowHandlerRegistry()
{
    if (!handlerRegistry_)
        handlerRegistry_ = new WindowHandlerRegistry;
    return handlerRegistry_;
}
