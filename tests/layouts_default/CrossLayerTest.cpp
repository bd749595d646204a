// Every window built from the default set (layer 0) and from the application set (1146): the two trees
// have the same views in the same order, and their values differ only where the two sets are said to
// differ: the pictures (default set id + 174 in the application set), and the fonts, frames and line
// colours listed per view below.

#include <map>
#include <set>
#include <tuple>

#include "DefaultLayoutFixture.h"
#include "app/LayoutClasses.h"
#include "layouts/app/LayoutDump.h"
#include "layouts/app/LayoutPreview.h"

namespace {

const long kWindows[] = {1004, 1009, 1100, 1147, 1268, 1296, 1308, 1340, 1411, 1435, 1487,
                         1519, 1591, 1599, 1627, 1646, 1735, 1746, 1807, 1837, 1853, 2180,
                         2226, 2394, 2479, 2517, 2558, 2574, 2644, 2671, 2743};

// The values of a view that differ between the sets, by view id.
using Differences = std::map<long, std::set<std::string>>;

// What the sets are said to differ in, per window (pictures aside).
const std::map<long, Differences>& Listed()
{
    static const std::map<long, Differences> listed = {
        // The variations window: its font (which its labels sized to their texts inherit), six label
        // frames and "Intensity" in the window's font.
        {1487,
         {{1487, {"environment"}},
          {1489, {"origin", "size"}},
          {1493, {"origin", "size", "environment"}},
          {1502, {"origin", "size"}},
          {1504, {"origin", "size"}},
          {1506, {"size"}},
          {1508, {"origin", "size"}},
          {1510, {"origin", "size"}},
          {1512, {"origin", "size"}},
          {1765, {"size"}}}},
        // The cloning window's top bar.
        {2226, {{2296, {"origin"}}}},
        // The print preview's advice text: font and margin.
        {1519, {{1526, {"environment", "edit"}}}},
        // The start window's check box and its text.
        {1853, {{1876, {"origin"}}, {1877, {"origin", "size", "environment"}}}},
        // The save-as windows' line colour.
        {1591, {{1591, {"environment"}}}},
        {1599, {{1599, {"environment"}}}},
        {1627, {{1627, {"environment"}}}},
    };
    return listed;
}

// The program's own view classes: none (every view of a class still waiting for its subsystem is left
// out), or those built so far.
class CrossLayerTest : public DefaultLayoutTest, public ::testing::WithParamInterface<std::tuple<long, bool>> {
protected:
    void SetUp() override
    {
        DefaultLayoutTest::SetUp();
        if (std::get<1>(GetParam()))
            RegisterProgramLayoutClasses();
    }
    // The window built in a layer, as entries; the window goes again.
    std::vector<DumpedView> Build(long id, long layer, std::string* text)
    {
        SetLayoutObjectRecording(false);  // no entries of views gone
        SetLayoutObjectRecording(true);
        factory_->SelectLayer(layer);
        std::vector<DumpedView> views;
        if (LayoutPreviewWindow* w = LayoutPreviewWindow::Open(doc_, id)) {
            views = DumpViews(w);
            *text = DumpViewTreeInFull(w);
            w->Close();
        } else {
            // The task window exists before the factory is asked: its description sets up a window.
            auto* task = new CWindow(doc_, CRect(10, 10, 300, 200), CString(""), 2050, W_DOC, 0);
            NoteLayoutObject(task, id);
            factory_->InitExisting(task, id);
            views = DumpViews(task);
            *text = DumpViewTreeInFull(task);
            task->Close();
        }
        EXPECT_EQ(factory_->GetCurrentLayer(), 1146) << "the factory returns to its default layer";
        return views;
    }
};

// Whether a view is left out of its window for a reason: it or a view that holds it is of a class
// still waiting for its subsystem, or made only on demand.
bool LeftOut(long view, long window)
{
    for (long v = view; v && v != window;) {
        const ViewDescription* d = LayoutCatalogue::Get().Find(v, 0);
        if (!d)
            return false;
        if (!HasLayoutClass(d->className) || !d->withParent)
            return true;
        v = d->parentId;
    }
    return false;
}

TEST_P(CrossLayerTest, OnlyTheListedValuesDiffer)
{
    const long id = std::get<0>(GetParam());
    std::string text0, text1146;
    const std::vector<DumpedView> views0 = Build(id, 0, &text0);
    const std::vector<DumpedView> views1146 = Build(id, 1146, &text1146);
    SCOPED_TRACE("layer 0:\n" + text0 + "layer 1146:\n" + text1146);
    ASSERT_FALSE(views0.empty());
    ASSERT_EQ(views0.size(), views1146.size());

    Differences found;
    int pictures = 0;
    for (std::size_t i = 0; i < views0.size(); ++i) {
        const DumpedView& a = views0[i];
        const DumpedView& b = views1146[i];
        ASSERT_EQ(a.id, b.id) << "entry " << i;
        ASSERT_EQ(a.depth, b.depth) << a.id;
        ASSERT_EQ(a.fields.size(), b.fields.size()) << a.id;
        for (std::size_t f = 0; f < a.fields.size(); ++f) {
            const auto& [name, value0] = a.fields[f];
            ASSERT_EQ(name, b.fields[f].first) << a.id;
            const std::string& value1146 = b.fields[f].second;
            if (name == "picture") {
                // Made from a description: the default set's odd id 1001 to 1173, the same + 174 there.
                const long p0 = std::stol(value0), p1146 = std::stol(value1146);
                if (p0) {  // a picture view or a button's face
                    ++pictures;
                    EXPECT_TRUE(p0 >= 1001 && p0 <= 1173 && p0 % 2 == 1) << a.id << ": " << p0;
                    EXPECT_EQ(p1146, p0 + 174) << a.id;
                } else {
                    EXPECT_EQ(p0, p1146) << a.id;
                }
                continue;
            }
            if (value0 != value1146)
                found[a.id].insert(name);
        }
    }
    // Views of a class still waiting for its subsystem are left out in both sets alike.
    std::set<long> built;
    for (const DumpedView& v : views0)
        built.insert(v.id);
    Differences expected;
    if (auto listed = Listed().find(id); listed != Listed().end())
        for (const auto& [view, values] : listed->second) {
            if (built.count(view))
                expected[view] = values;
            else
                EXPECT_TRUE(LeftOut(view, id)) << view << " is missing";
        }
    EXPECT_EQ(found, expected);
    RecordProperty("pictures", pictures);
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, CrossLayerTest,
                         ::testing::Combine(::testing::ValuesIn(kWindows), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<long, bool>>& info) {
                             return std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_ProgramClasses" : "_KitClasses");
                         });

TEST_F(DefaultLayoutTest, TheWindowListIsEveryWindowOfBothSets)
{
    for (long layer : {0L, 1146L}) {
        std::set<long> windows;
        for (const ViewDescription& d : LayoutCatalogue::Get().All())
            if (d.layer == layer && d.kind == ViewDescription::kWindow)
                windows.insert(d.id);
        EXPECT_EQ(windows, std::set<long>(std::begin(kWindows), std::end(kWindows))) << layer;
    }
}

}  // namespace
