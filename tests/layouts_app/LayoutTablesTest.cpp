// The layout tables of the application set: read from the compiled-in text, registered under one
// generic creator and initialiser, and built into views.

#include <map>
#include <set>

#include "LayoutFixture.h"
#include "framework/base/CImage.h"
#include "framework/core/CRadioGroup.h"
#include "framework/core/CSubview.h"
#include "framework/views/PAFactory.h"
#include "framework/core/CKitViews.h"
#include "framework/core/CNativeView.h"
#include "framework/core/CPicture.h"
#include "layouts/app/LayoutCatalogue.h"
#include "layouts/app/ViewDescription.h"

namespace {

// Indices that no description fills; the factory passes over them without a word.
const std::map<long, std::set<long>> kEmptySlots = {{1003, {11, 13, 15}}, {1807, {0}}, {1853, {10, 11}}};

TEST(LayoutTablesRead, EveryUnitReadsAndTheTreeIsWhole)
{
    LayoutCatalogue& c = LayoutCatalogue::Get();
    c.Reset();
    std::string error;
    ASSERT_TRUE(c.Load(&error)) << error;
    const auto& rows = c.All();
    EXPECT_EQ(rows.size(), 484u);

    std::set<long> ids;
    std::map<long, long> count;              // parent -> child count
    std::map<long, std::set<long>> indices;  // parent -> indices used
    std::map<long, const ViewDescription*> byId;
    for (const ViewDescription& d : rows) {
        EXPECT_TRUE(ids.insert(d.id).second) << "view " << d.id << " twice";
        byId[d.id] = &d;
        if (d.kind == ViewDescription::kApplication)
            continue;
        auto [it, fresh] = count.emplace(d.parentId, d.childCount);
        EXPECT_EQ(it->second, d.childCount) << "view " << d.id << " gives its parent another count";
        EXPECT_TRUE(indices[d.parentId].insert(d.childIndex).second)
            << "index " << d.childIndex << " of " << d.parentId << " twice";
    }
    for (const auto& [parent, n] : count) {
        std::set<long> expected;
        for (long i = 0; i < n; ++i)
            expected.insert(i);
        std::set<long> used = indices[parent];
        auto gaps = kEmptySlots.find(parent);
        if (gaps != kEmptySlots.end())
            used.insert(gaps->second.begin(), gaps->second.end());
        EXPECT_EQ(used, expected) << "the children of " << parent;
    }
    // Views sit in windows or views, windows in documents, documents in the application.
    for (const ViewDescription& d : rows) {
        if (d.kind == ViewDescription::kApplication)
            continue;
        auto parent = byId.find(d.parentId);
        if (d.parentId == 1 || d.kind == ViewDescription::kWindow) {
            // The application and some documents and windows are described by another set.
            continue;
        }
        ASSERT_NE(parent, byId.end()) << "the parent of " << d.id;
        EXPECT_TRUE(parent->second->kind == ViewDescription::kView || parent->second->kind == ViewDescription::kWindow)
            << d.id;
    }
    // Fractional places are kept exactly as stored.
    const ViewDescription* sharp = c.Find(2511, 1146);
    ASSERT_NE(sharp, nullptr);
    EXPECT_EQ(sharp->place[1], 39.0001f);
    EXPECT_EQ(sharp->place[3], 57.0001f);
    c.Reset();
}

TEST(LayoutTablesRead, FaultyRowsAreNamedByUnitAndLine)
{
    const struct {
        const char* row;
        const char* says;
    } cases[] = {
        {"1 | CText | view | 2 | 0 of 1 | yes | 1, 2, 3, 4 | 1806 | - | - | shiny", "unknown setting"},
        {"1 | CText | view | 2 | 1 of 1 | yes | 1, 2, 3, 4 | 1806 | - | - | -", "not below the count"},
        {"1 | CText | view | 2 | 0 of 1 | yes | 1, 2, 3 | 1806 | - | - | -", "4 values"},
        {"1 | CText | view | 2 | 0 of 1 | maybe | 1, 2, 3, 4 | 1806 | - | - | -", "yes or no"},
        {"1 | Widget | view | 2 | 0 of 1 | yes | 1, 2, 3, 4 | 1806 | - | - | -", "needs its class id"},
        {"1 | CText | view | 2 | 0 of 1 | yes | 1, 2, 3, 4 | 1806 | - | huge | -", "no font"},
        {"1 | CText | view | 2 | 0 of 1 | yes | 1, 2, 3, 4 | 1806 | - | - | env env26", "no environment"},
        {"1 | CText | view | 2 | 0 of 1 | yes", "11 cells"},
        {"1 | CText | view | 2 | 0 of 1 | yes | 1, 2, 3, 4 | 1806 | x9 | - | -", "not a whole number"},
        {"1 | CText | view | 2 | 0 of 1 | yes | 1, 2, 3q, 4 | 1806 | - | - | -", "\"3q\" is not a number"},
        {"1 | CText | view | 2 | 0 of 1 | yes | 1, , 3, 4 | 1806 | - | - | -", "a number is missing"},
    };
    for (const auto& c : cases) {
        std::vector<ViewDescription> rows;
        std::string error;
        std::string text = std::string("# a comment\n\n") + c.row + "\n";
        EXPECT_FALSE(ParseLayoutTable(text, 7, 1146, &rows, &error)) << c.row;
        EXPECT_NE(error.find("layout unit 7, line 3: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST(LayoutTablesRead, ADuplicateKeepsTheFirstAndIsReported)
{
    LayoutCatalogue& c = LayoutCatalogue::Get();
    c.Reset();
    std::string error;
    ASSERT_TRUE(c.Add("900 | CText | view | 800 | 0 of 2 | yes | 1, 2, 3, 4 | 1716 | - | - | -\n"
                      "901 | CText | view | 800 | 1 of 2 | yes | 1, 2, 3, 4 | 1716 | - | - | -\n",
                      1, 1146, &error));
    ASSERT_TRUE(c.Add("900 | CText | view | 800 | 1 of 2 | yes | 5, 6, 7, 8 | 1188 | - | - | -\n", 2, 1146, &error));
    PAFactory factory;
    std::vector<std::string> dropped = c.Register(&factory, 1146);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_NE(dropped[0].find("view 900 of layer 1146 is described twice (unit 2, line 1); the first, unit 1, line 1"),
              std::string::npos)
        << dropped[0];
    EXPECT_EQ(c.Find(900, 1146)->titleId, 1716);
    EXPECT_EQ(factory.FindChildren(3, 800)->ids, (std::vector<long>{900, 901}));
    c.Reset();
}

TEST_F(LayoutTest, RegistrationKeepsTheTablesValues)
{
    const ViewRecord* r = factory_->FindRecord(1308, 1146);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->classId, 20024);
    EXPECT_EQ(r->kind, 2);
    EXPECT_EQ(r->createWithParent, 0);
    EXPECT_EQ(factory_->FindRecord(1308, 0), nullptr);
    // The task document's windows in index order, with its empty slots.
    const ChildList* windows = factory_->FindChildren(2, 1003);
    ASSERT_NE(windows, nullptr);
    ASSERT_EQ(windows->ids.size(), 24u);
    EXPECT_EQ(windows->ids[0], 1004);
    EXPECT_EQ(windows->ids[3], 1308);
    EXPECT_EQ(windows->ids[11], 0);
    EXPECT_EQ(windows->ids[23], 2743);
    EXPECT_EQ(AppViewFactory::ResourceOffset(1146), 2000);
    EXPECT_EQ(AppViewFactory::ResourceOffset(0), 0);
}

TEST_F(LayoutTest, TheAlignmentDialogsViewsAreBuiltInIndexOrderWithTheirSettings)
{
    CSubview host(nullptr, CRect(0, 0, 480, 270));
    factory_->CreateSubviews(&host, 1308, 0, nullptr);
    RWOrdered* made = host.GetSubviews();
    ASSERT_NE(made, nullptr);
    // Children 0..7 of 1308 in index order; the swatch views of class 1002 wait for their subsystem.
    std::vector<long> order;
    for (std::size_t i = 0; i < made->entries(); ++i)
        order.push_back(LayoutIdOf(dynamic_cast<CObjectRWC*>((*made)[i])));
    const ChildList* children = factory_->FindChildren(3, 1308);
    ASSERT_NE(children, nullptr);
    std::vector<long> expected;
    for (long id : children->ids)
        if (id && HasLayoutClass(LayoutCatalogue::Get().Find(id, 1146)->className))
            expected.push_back(id);
    EXPECT_EQ(order, expected);
    // "Preview": a transparent text whose frame follows its text.
    auto* preview = dynamic_cast<CText*>((*made)[0]);
    ASSERT_NE(preview, nullptr);
    EXPECT_STREQ(preview->GetTitle().c_str(), "Preview");
    EXPECT_EQ(preview->IsOpaque(), 0);
    EXPECT_EQ(preview->GetMode(), 0);
    EXPECT_EQ(preview->GetFrame().left, 16);
    EXPECT_EQ(preview->GetFrame().top, 16);
    EXPECT_EQ(preview->GetFrame().right, 16 + preview->GetTextWidth());
    // The missing class is reported once, naming the class.
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_NE(reports_[0].find("ColorSwatchView"), std::string::npos) << reports_[0];
    factory_->CreateSubviews(&host, 1308, 0, nullptr);
    EXPECT_EQ(reports_.size(), 1u);
}

TEST_F(LayoutTest, CreateWithParentZeroWaitsForAnExplicitRequest)
{
    // The vertical tab 2749 is not made with its tab container; asked for, it comes with its children.
    CSubview host(nullptr, CRect(0, 0, 300, 300));
    factory_->CreateSubviews(&host, 2748, 0, nullptr);
    for (std::size_t i = 0; host.GetSubviews() && i < host.GetSubviews()->entries(); ++i)
        EXPECT_NE(LayoutIdOf(dynamic_cast<CObjectRWC*>((*host.GetSubviews())[i])), 2749);
    RegisterLayoutClass("PMSDVerticalTab", [](const ViewDescription& d, CObjectRWC* enclosure) -> CObjectRWC* {
        return new CSubview(dynamic_cast<CSubview*>(enclosure), CRect(d.place[0], d.place[1], d.place[2], d.place[3]));
    });
    CView* tab = factory_->CreateSubview(&host, 2749);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->GetEnclosure(), &host);
    EXPECT_STREQ(tab->GetTitle().c_str(), "VerticalTab");
    // The same view forced with its siblings.
    CSubview other(nullptr, CRect(0, 0, 300, 300));
    factory_->CreateSubviews(&other, 2748, 1, nullptr);
    bool found = false;
    for (std::size_t i = 0; other.GetSubviews() && i < other.GetSubviews()->entries(); ++i)
        found |= LayoutIdOf(dynamic_cast<CObjectRWC*>((*other.GetSubviews())[i])) == 2749;
    EXPECT_TRUE(found);
}

TEST_F(LayoutTest, AWrongParentGivesNoEnclosure)
{
    CNotifier notAView;
    CObjectRWC* made = factory_->CreateView(1311, 3, &notAView, 1);  // a text of the alignment dialog
    auto* text = dynamic_cast<CText*>(made);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetEnclosure(), nullptr);
    delete text;
    // A radio button outside a radio group is not made at all.
    CSubview plain(nullptr, CRect(0, 0, 100, 100));
    EXPECT_EQ(factory_->CreateView(1625, 3, &plain, 1), nullptr);
    // In its group it is.
    CRadioGroup group(&plain, CPoint(0, 0), 1);
    auto* button = dynamic_cast<NRadioButton*>(factory_->CreateView(1625, 3, &group, 1));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetGroup(), &group);
    factory_->EndCreationPass();
}

TEST_F(LayoutTest, EmptySlotsArePassedOverSilently)
{
    // The about box's index 0 has no description; its other children come in order without a warning.
    CSubview host(nullptr, CRect(0, 0, 500, 322));
    factory_->CreateSubviews(&host, 1807, 0, nullptr);
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
    ASSERT_NE(host.GetSubviews(), nullptr);
    EXPECT_EQ(host.GetSubviews()->entries(), 3u);
}

TEST_F(LayoutTest, PicturesTakeTheirDescribedFrame)
{
    CSubview host(nullptr, CRect(0, 0, 400, 200));
    auto* picture = dynamic_cast<CPicture*>(factory_->CreateSubview(&host, 1155));
    ASSERT_NE(picture, nullptr);
    const CRect f = picture->GetFrame();
    EXPECT_EQ(f.left, 315);
    EXPECT_EQ(f.top, 10);
    EXPECT_EQ(f.right, 395);
    EXPECT_EQ(f.bottom, 90);
    EXPECT_TRUE(picture->IsVisible());
    EXPECT_FALSE(picture->IsEnabled());
    EXPECT_STREQ(picture->GetTitle().c_str(), "");  // id 1806 has no text
    EXPECT_EQ(picture->GetGlue(), static_cast<long>(0x00FFFF00u));
}

TEST_F(LayoutTest, PicturesOfOneResourceShareItsImage)
{
    // Views built many times over (the Gallery's thumbnails) must not copy a picture's pixels per view;
    // pictures and button faces hold the resource's shared image, which outlives any one of them.
    struct Case {
        long id;
        long picture;
        bool face;
    };
    for (const Case& c : {Case{1155, 1175, false}, Case{1844, 1215, true}}) {
        SCOPED_TRACE(c.id);
        CSubview host(nullptr, CRect(0, 0, 500, 322));
        CView* first = factory_->CreateSubview(&host, c.id);
        CView* second = factory_->CreateSubview(&host, c.id);
        auto pictureOf = [&](CView* v) -> CPicture* {
            if (!c.face)
                return dynamic_cast<CPicture*>(v);
            auto* sub = dynamic_cast<CSubview*>(v);
            return sub && sub->GetSubviews() && sub->GetSubviews()->entries() == 1
                       ? dynamic_cast<CPicture*>((*sub->GetSubviews())[0])
                       : nullptr;
        };
        CPicture* a = pictureOf(first);
        CPicture* b = pictureOf(second);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(a->GetImage(), nullptr);
        ASSERT_NE(a->GetImage()->GetXVTImage(), nullptr);
        EXPECT_EQ(a->GetImage()->GetResourceId(), c.picture);
        EXPECT_EQ(a->GetImage()->GetXVTImage(), b->GetImage()->GetXVTImage());
        const XVT_IMAGE shared = a->GetImage()->GetXVTImage();
        short w = 0, h = 0;
        xvt_image_get_dimensions(shared, &w, &h);
        delete first;
        // The other picture still draws from it.
        short w2 = 0, h2 = 0;
        xvt_image_get_dimensions(b->GetImage()->GetXVTImage(), &w2, &h2);
        EXPECT_EQ(w2, w);
        EXPECT_EQ(h2, h);
        EXPECT_GT(w2, 0);
    }
}

TEST_F(LayoutTest, EveryNamedPictureIsDrawnNotAPlaceholderTile)
{
    // A stand-in tile (light top-left corner, grey face just inside) once filled pictures that had no
    // drawing; the compiled-in picture of every id a button face or picture view names must be a real one.
    std::string error;
    ASSERT_TRUE(LayoutCatalogue::Get().Load(&error)) << error;
    std::set<long> named;
    for (const ViewDescription& d : LayoutCatalogue::Get().All()) {
        if (d.facePicture)
            named.insert(d.facePicture);
        if (d.picture)
            named.insert(d.picture);
    }
    for (long id : {1175L, 1217L, 1289L, 1305L, 1309L, 1331L, 1347L})  // the widest spread of sizes
        EXPECT_TRUE(named.count(id)) << id;
    for (long id : named) {
        SCOPED_TRACE(id);
        CImage image(id);
        const XVT_IMAGE x = image.GetXVTImage();
        ASSERT_NE(x, nullptr);
        short w = 0, h = 0;
        xvt_image_get_dimensions(x, &w, &h);
        ASSERT_GE(w, 2);
        ASSERT_GE(h, 2);
        const bool tile = (xvt_image_get_pixel(x, 0, 0) & 0xFFFFFFu) == 0xF0F0F0u &&
                          (xvt_image_get_pixel(x, 1, 1) & 0xFFFFFFu) == 0xD0D0D0u;
        EXPECT_FALSE(tile) << "picture " << id << " is a placeholder tile";
    }
}

TEST_F(LayoutTest, TheTaskDocumentAndTheApplicationMakeNoObject)
{
    EXPECT_EQ(factory_->CreateView(1003, 1, app_, 1), nullptr);
    EXPECT_EQ(factory_->CreateView(1004, 2, doc_, 1), nullptr);
    factory_->InitView(1003, doc_, 0);  // does nothing
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
}

TEST_F(LayoutTest, WaitingClassesAreListed)
{
    auto waiting = LayoutCatalogue::Get().Waiting(1146);
    // Classes of the class library are never waiting.
    for (const char* kit : {"CText", "NButton", "CButton", "CPicture", "CRectangle", "CStatusBar", "CScroller"})
        EXPECT_EQ(waiting.count(kit), 0u) << kit;
    std::string list;
    std::size_t views = 0;
    for (const auto& [name, ids] : waiting) {
        list += name + " (" + std::to_string(ids.size()) + ") ";
        views += ids.size();
    }
    RecordProperty("waiting", list);
    std::printf("Classes still waiting for their subsystem: %zu, with %zu views: %s\n", waiting.size(), views,
                list.c_str());
    EXPECT_GT(waiting.size(), 0u);
}

}  // namespace
