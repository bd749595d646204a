#pragma once
// The program's one view factory: the layout units register their descriptions with it from their
// static initialisers, so it is built on first use and never depends on static construction order.

#include <map>
#include <memory>

#include "framework/views/PAFactory.h"
#include "layouts/app/ViewVisibilityToggle.h"

class CString;
class CView;

class AppViewFactory : public PAFactory {
public:
    AppViewFactory();
    ~AppViewFactory() override = default;

    void SelectLayer(long layer) { SetCurrentLayer(layer); }
    void SetDefaultLayer(long layer) { SetDefaultLayerValue(layer); }
    long GetDefaultLayer() const { return GetDefaultLayerValue(); }
    // Picture and menu ids of the application set sit 2000 above the default set's.
    static short ResourceOffset(long layer) { return layer == 1146 ? 2000 : 0; }

    // A view that a description makes hidden gets a toggle that shows and hides it. The caller of
    // the creation takes it once the creation has returned (none for a view made visible, or taken
    // already); those nobody took go when the next outermost creation makes one.
    void MakeVisibilityToggle(CView* view);
    std::unique_ptr<ViewVisibilityToggle> TakeVisibilityToggle(const CView* view);
    void EndCreationPass() override;

private:
    std::map<const CView*, std::unique_ptr<ViewVisibilityToggle>> toggles_;
    long passes_ = 0;         // outermost creations ended
    long togglesPass_ = 0;    // the one the toggles were made in
};

// Builds the factory when it does not exist yet and answers it.
AppViewFactory* EnsureViewFactory();

// One description's registration, made by a static object of a layout unit.
class ViewRegistration {
public:
    ViewRegistration(PAFactory* factory, long id, long classId, long kind, ViewCreator creator,
                     ViewInitialiser initialiser, long parentId, long layer, short createWithParent,
                     long childCount, long childIndex);
};

// The settings every initialiser applies: title, commands, glue, then disabled, hidden, active, and
// the wire-frame options (A movable, B sizable).
void SetUpView(CView* view, const CString& title, long command, long secondCommand, short enabled,
               short visible, short activate, long glue, short wireFrameA, short wireFrameB);

// Tests: drops the factory with every registration; the next use builds an empty one.
void ResetViewFactoryForTests();
