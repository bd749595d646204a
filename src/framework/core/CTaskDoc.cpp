#include "framework/core/CTaskDoc.h"

#include "framework/core/StandardFactories.h"
#include "framework/core/CFactoryMgr.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CTaskWin.h"
#include "xvt/xvt.h"

PWR_DEFINE_CLASS(CTaskDoc, 20043, "CTaskDoc", CDocument)
PWR_DEFINE_CLASS(CTaskWin, 20044, "CTaskWin", CWindow)

short CTaskDoc::BuildWindow()
{
    auto task = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
    if (!task)
        return 0;
    CGlobalClassLib* g = CGlobalClassLib::Get();
    auto* f = g && g->GetFactoryMgr() ? g->GetFactoryMgr()->Get<TSingletonFactory>(0) : nullptr;
    CWindow* w = f ? f->MakeTaskWindow(this, task) : new CTaskWin(this, task);
    if (!w)
        return 0;
    if (g)
        g->SetTaskWin(w);
    return 1;
}

CTaskWin::CTaskWin(CDocument* document, WINDOW taskWindow) : CWindow(document, taskWindow) {}
