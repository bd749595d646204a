// All binding classes at once: their descriptors, their Bind in field order, and the views a window
// built from its description hands to them.

#include <memory>
#include <set>

#include "LayoutFixture.h"
#include "layouts/app/LayoutBindings.h"
#include "layouts/app/LayoutPreview.h"
#include "framework/core/CNotifier.h"

namespace {

TEST(LayoutBindingsAll, DescriptorsAndBindInFieldOrder)
{
    const auto& all = LayoutBindings();
    ASSERT_EQ(all.size(), 97u);
    std::set<std::string> names;
    for (const LayoutBindingEntry& e : all) {
        const ClassInfo* info = e.descriptor();
        SCOPED_TRACE(info->GetName());
        EXPECT_TRUE(names.insert(info->GetName()).second);
        EXPECT_EQ(info->GetId(), e.layoutId == 1 ? 1002 : e.layoutId);
        EXPECT_EQ(info->GetBase(0), CDataMembers::ClassDescriptor());
        EXPECT_EQ(info->GetBase(1), nullptr);

        std::unique_ptr<CDataMembers> object(e.make());
        EXPECT_EQ(object->GetClassInfo(), info);
        EXPECT_TRUE(object->IsKindOf(CDataMembers::ClassDescriptor()));
        for (CObjectRWC* f : e.fields(object.get()))
            EXPECT_EQ(f, nullptr);  // nothing is filled before Bind

        // A distinct object per id, every other id left out of the pass.
        PAFactory factory;
        std::vector<std::unique_ptr<CNotifier>> made;
        for (std::size_t i = 0; i < e.ids.size(); i += 2) {
            made.push_back(std::make_unique<CNotifier>());
            factory.RememberInstance(e.ids[i], made.back().get());
        }
        object->Bind(&factory);
        std::vector<CObjectRWC*> fields = e.fields(object.get());
        ASSERT_EQ(fields.size(), e.ids.size());
        for (std::size_t i = 0; i < fields.size(); ++i)
            EXPECT_EQ(fields[i], i % 2 ? nullptr : made[i / 2].get()) << "field of view " << e.ids[i];
        factory.EndCreationPass();
        object->Bind(&factory);
        for (CObjectRWC* f : e.fields(object.get()))
            EXPECT_EQ(f, nullptr);
    }
}

// Whether the factory makes a view when its window is built: every description from the window down
// is created with its parent and has a class.
bool MadeWithWindow(long id, long window)
{
    for (long at = id; at != window;) {
        const ViewDescription* d = LayoutCatalogue::Get().Find(at, 1146);
        if (!d || !d->withParent || !HasLayoutClass(d->className) || d->kind != ViewDescription::kView)
            return false;
        at = d->parentId;
    }
    return true;
}

TEST_F(LayoutTest, AWindowBuiltFromItsDescriptionFindsEveryBoundView)
{
    int windows = 0, bound = 0;
    for (const LayoutBindingEntry& e : LayoutBindings()) {
        const ViewDescription* d = LayoutCatalogue::Get().Find(e.layoutId, 1146);
        if (!d || d->kind != ViewDescription::kWindow || d->frameForm != ViewDescription::kRect)
            continue;
        SCOPED_TRACE(e.descriptor()->GetName());
        std::unique_ptr<CDataMembers> object(e.make());
        LayoutPreviewWindow* w = LayoutPreviewWindow::Open(doc_, e.layoutId, object.get());
        ASSERT_NE(w, nullptr);
        ++windows;
        std::vector<CObjectRWC*> fields = e.fields(object.get());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const bool expected = MadeWithWindow(e.ids[i], e.layoutId);
            EXPECT_EQ(fields[i] != nullptr, expected) << "view " << e.ids[i];
            if (fields[i]) {
                EXPECT_EQ(LayoutIdOf(fields[i]), e.ids[i]);
                ++bound;
            }
        }
        w->Close();
    }
    EXPECT_GE(windows, 25);
    EXPECT_GT(bound, 150);
}

}  // namespace
