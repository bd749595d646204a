// Start-up with both sets of layouts: the application's own description runs from the default set
// (layer 0), its creator while the application is made and its initialiser at start-up; then the
// application set (1146) is the factory's layer for good.

#include "ShellFixture.h"
#include "layouts/app/LayoutCatalogue.h"
#include "layouts/default/DefaultLayouts.h"

using namespace shelltest;

namespace {

std::vector<long>& InitialisedIn()
{
    static std::vector<long> layers;
    return layers;
}

void RecordingInitialiser(PAFactory* factory, CObjectRWC* object, long extra)
{
    InitialisedIn().push_back(factory->GetCurrentLayer());
    LayoutInitialiser(factory, object, extra);
}

TEST_F(ShellTest, TheApplicationDescriptionRunsFromTheDefaultSetAtStartUp)
{
    FillSlots();
    ResetViewFactoryForTests();
    InitialisedIn().clear();
    AppViewFactory* factory = EnsureViewFactory();
    // View 1 of layer 0 as the tables make it, its initialiser watched; the tables' own registration of
    // it comes second and is passed over.
    ViewRegistration(factory, 1, 20000, 4, &LayoutCreator, &RecordingInitialiser, 0, 0, 1, 1, 0);
    RegisterApplicationLayouts(factory);
    RegisterDefaultLayouts(factory);
    ASSERT_EQ(factory->GetCurrentLayer(), 0);
    long attributeAtWork = 0, layerAtWork = -1, defaultAtWork = -1;
    Run({}, [&](ScriptedApp* app) {
        attributeAtWork = xvt_vobj_get_attr(NULL_WIN, ATTR_APP_10012);
        layerAtWork = EnsureViewFactory()->GetCurrentLayer();
        defaultAtWork = EnsureViewFactory()->GetDefaultLayer();
        new TQuitCommand(app, 0);
    });
    EXPECT_EQ(attributeAtWork, 4227);  // the default set's creator changed the application's 4243
    EXPECT_EQ(InitialisedIn(), (std::vector<long>{0}));
    EXPECT_EQ(layerAtWork, 1146);
    EXPECT_EQ(defaultAtWork, 1146);
    LayoutCatalogue::Get().Reset();
}

}  // namespace
