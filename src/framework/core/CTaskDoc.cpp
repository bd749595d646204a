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

// The task window's menu bar is the toolkit's task menu bar, made when the window is: the
// application's menu set-up at start-up is given it (and adds its own menus to it).
CTaskWin::CTaskWin(CDocument* document, WINDOW taskWindow) : CWindow(document, taskWindow)
{
    const long attr = xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_MENU_BAR);
    const short id = attr ? *reinterpret_cast<const short*>(attr) : 0;
    MENU_ITEM* tree = id ? xvt_res_get_menu(id) : nullptr;
    if (!tree)
        return;
    xvt_res_free_menu_tree(tree);
    CGlobalClassLib* g = CGlobalClassLib::Get();
    if (auto* f = g && g->GetFactoryMgr() ? g->GetFactoryMgr()->Get<MenuFactory>(3) : nullptr)
        SetMenuBar(f->MakeMenuBar(this, id, 0), 1);
}
