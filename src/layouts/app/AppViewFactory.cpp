/*
 * Holds the program's single view factory in static bytes, built on demand, and gives layout code
 * the helpers that register and set up views. Toggles made during a creation wait in a map keyed
 * by view until they are taken; a pass counter tells leftovers of an earlier creation apart.
 */
#include "layouts/app/AppViewFactory.h"

#include <new>

#include "framework/core/CView.h"
#include "layouts/app/LayoutCatalogue.h"
#include "power/CString.h"

namespace {
// Plain bytes and a zero flag are ready before any static initialiser runs, and no destructor runs
// on the bytes at exit.
alignas(AppViewFactory) unsigned char gStorage[sizeof(AppViewFactory)];
short gConstructed = 0;

AppViewFactory* Stored() { return std::launder(reinterpret_cast<AppViewFactory*>(gStorage)); }
}  // namespace

AppViewFactory::AppViewFactory() : PAFactory(gConstructed) { gConstructed = 1; }

AppViewFactory* EnsureViewFactory()
{
    if (!gConstructed)
        new (gStorage) AppViewFactory();
    return Stored();
}

void AppViewFactory::MakeVisibilityToggle(CView* view)
{
    if (!view)
        return;
    // Ending a pass leaves the map alone, so untaken toggles last until here: with togglesPass_ 2
    // and passes_ 3 the map is emptied, and noting 3 keeps later toggles of that pass.
    if (togglesPass_ != passes_) {
        toggles_.clear();
        togglesPass_ = passes_;
    }
    toggles_[view] = std::make_unique<ViewVisibilityToggle>(view);
}

std::unique_ptr<ViewVisibilityToggle> AppViewFactory::TakeVisibilityToggle(const CView* view)
{
    auto it = toggles_.find(view);
    if (it == toggles_.end())
        return nullptr;
    std::unique_ptr<ViewVisibilityToggle> toggle = std::move(it->second);
    toggles_.erase(it);
    return toggle;
}

void AppViewFactory::EndCreationPass()
{
    ++passes_;
    PAFactory::EndCreationPass();
}

void ResetViewFactoryForTests()
{
    if (!gConstructed)
        return;
    // Needs the factory alive, so it comes before the destructor; clearing the flag makes the next
    // EnsureViewFactory build anew.
    ForgetLayoutRegistrations(Stored());
    Stored()->~AppViewFactory();
    gConstructed = 0;
}

ViewRegistration::ViewRegistration(PAFactory* factory, long id, long classId, long kind, ViewCreator creator,
                                   ViewInitialiser initialiser, long parentId, long layer, short createWithParent,
                                   long childCount, long childIndex)
{
    if (factory)
        factory->RegisterView(id, classId, kind, creator, initialiser, parentId, layer, createWithParent, childCount,
                              childIndex);
}

void SetUpView(CView* view, const CString& title, long command, long secondCommand, short enabled, short visible,
               short activate, long glue, short wireFrameA, short wireFrameB)
{
    if (!view)
        return;
    view->SetTitle(title);
    view->SetCommand(command);
    view->SetSecondCommand(secondCommand);
    view->SetGlue(glue);
    if (!enabled)
        view->Disable();
    if (!visible)
        view->Hide();
    if (activate)
        view->Activate();
    if (wireFrameA)
        view->SetWireFrameOptionA(1);
    if (wireFrameB)
        view->SetWireFrameOptionB(1);
}
