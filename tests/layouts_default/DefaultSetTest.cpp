// The default set: made from the application set's rows, registered under layer 0, used while layer 0
// is selected, and left at the end of every outermost factory operation.

#include <map>
#include <set>

#include "DefaultLayoutFixture.h"
#include "Resources.h"
#include "framework/core/CNativeTextEdit.h"
#include "framework/base/KeyEvent.h"
#include "framework/views/EditField.h"
#include "app/LayoutClasses.h"
#include "ui/ControlLayoutClasses.h"
#include "framework/base/CImage.h"
#include "framework/core/CKitViews.h"
#include "framework/core/CPicture.h"
#include "framework/core/CTextEdits.h"
#include "layouts/app/LayoutDump.h"
#include "power/CEnvironment.h"
#include "power/CFont.h"
#include "rw/RWOrdered.h"

namespace {

// The picture a view shows: its own, or its face's.
long PictureOf(CView* v)
{
    if (auto* picture = dynamic_cast<CPicture*>(v))
        return LayoutPictureOf(picture);
    if (v && v->GetSubviews() && v->GetSubviews()->entries() > 0)
        return PictureOf(dynamic_cast<CView*>((*v->GetSubviews())[0]));
    return 0;
}

TEST_F(DefaultLayoutTest, EveryDescriptionHasItsTwinWithTheSameRegistration)
{
    std::size_t twins = 0;
    for (const ViewDescription& a : LayoutCatalogue::Get().All()) {
        if (a.layer != 1146)
            continue;
        const ViewDescription* d = LayoutCatalogue::Get().Find(a.id, 0);
        ASSERT_NE(d, nullptr) << a.id;
        ++twins;
        EXPECT_EQ(d->classId, a.classId) << a.id;
        EXPECT_EQ(d->className, a.className) << a.id;
        EXPECT_EQ(d->kind, a.kind) << a.id;
        EXPECT_EQ(d->parentId, a.parentId) << a.id;
        EXPECT_EQ(d->withParent, a.withParent) << a.id;
        EXPECT_EQ(d->childCount, a.childCount) << a.id;
        EXPECT_EQ(d->childIndex, a.childIndex) << a.id;
        const ViewRecord* r0 = factory_->FindRecord(a.id, 0);
        const ViewRecord* r1146 = factory_->FindRecord(a.id, 1146);
        ASSERT_NE(r0, nullptr) << a.id;
        ASSERT_NE(r1146, nullptr) << a.id;
        EXPECT_EQ(r0->kind, r1146->kind) << a.id;
        EXPECT_EQ(r0->classId, r1146->classId) << a.id;
        EXPECT_EQ(r0->createWithParent, r1146->createWithParent) << a.id;
    }
    EXPECT_EQ(twins, 484u);
    EXPECT_TRUE(reports_.empty()) << reports_.front();
}

TEST_F(DefaultLayoutTest, EachPictureIsNamedOnceInEachSetWithTheSameBitmap)
{
    std::map<long, long> byPicture0;  // picture -> view
    std::set<long> pictures1146;
    for (const ViewDescription& d : LayoutCatalogue::Get().All())
        for (long p : {d.picture, d.facePicture}) {
            if (!p)
                continue;
            if (d.layer == 0) {
                EXPECT_TRUE(p >= 1001 && p <= 1173 && p % 2 == 1) << d.id << ": " << p;
                EXPECT_TRUE(byPicture0.emplace(p, d.id).second) << p << " named twice";
            } else {
                EXPECT_TRUE(pictures1146.insert(p).second) << p << " named twice";
            }
        }
    EXPECT_EQ(byPicture0.size(), pictures1146.size());
    EXPECT_GT(byPicture0.size(), 80u);
    for (const auto& [picture, view] : byPicture0) {
        const ViewDescription* twin = LayoutCatalogue::Get().Find(view, 1146);
        ASSERT_NE(twin, nullptr);
        EXPECT_EQ(twin->picture ? twin->picture : twin->facePicture, picture + 174) << view;
        // The resource file holds the same bitmap under both ids.
        EXPECT_EQ(resources::PictureFileId(picture), picture + 174);
        CImage a(picture), b(picture + 174);
        EXPECT_EQ(a.GetWidth(), b.GetWidth()) << picture;
        EXPECT_EQ(a.GetHeight(), b.GetHeight()) << picture;
    }
}

TEST_F(DefaultLayoutTest, TheListedPicturesOfEachSet)
{
    // View, its picture in the default set and in the application set, as the tables of the windows say.
    const struct {
        long view, host, picture0, picture1146;
    } rows[] = {
        {1155, 1147, 1001, 1175}, {1654, 1646, 1037, 1211}, {2509, 2482, 1171, 1345}, {1855, 1853, 1043, 1217},
        {1524, 1522, 1095, 1269}, {1417, 1411, 1149, 1323}, {1445, 1435, 1157, 1331}, {1843, 1807, 1039, 1213},
        {1290, 1277, 1011, 1185}, {1319, 1313, 1017, 1191}, {1862, 1853, 1047, 1221},
    };
    RegisterControlLayoutClasses();  // the Text window's alignment buttons
    CSubview host(nullptr, CRect(0, 0, 600, 500));
    for (const auto& r : rows)
        for (long layer : {0L, 1146L}) {
            factory_->SelectLayer(layer);
            CView* v = factory_->CreateSubview(&host, r.view);
            ASSERT_NE(v, nullptr) << r.view;
            EXPECT_EQ(PictureOf(v), layer == 0 ? r.picture0 : r.picture1146) << r.view << " in " << layer;
            EXPECT_EQ(factory_->GetCurrentLayer(), 1146);
        }
}

TEST_F(DefaultLayoutTest, PictureButtonsTakeTheirPicturesSizePlusTheBorderAtTheirCorner)
{
    // The alignment buttons' pictures are 46 x 54 (the buttons stand 53 units apart), the start window's
    // 44 x 44 (55 apart); each button is made 39 x 39 and ends 7 pixels larger than its picture.
    const struct {
        long view;
        float left, top, width, height;
    } rows[] = {
        {1321, 107, 1, 46, 54}, {1322, 213, 1, 46, 54}, {1333, 107, 1, 46, 54}, {1334, 213, 1, 46, 54},
        {1863, 95.5f, 193.5f, 44, 44},
    };
    CSubview host(nullptr, CRect(0, 0, 600, 500));
    for (const auto& r : rows)
        for (long layer : {0L, 1146L}) {
            factory_->SelectLayer(layer);
            auto* button = dynamic_cast<CButton*>(factory_->CreateSubview(&host, r.view));
            ASSERT_NE(button, nullptr) << r.view;
            const CRect f = button->GetFrame();
            EXPECT_EQ(f, CRect(r.left, r.top, r.left + r.width + 7, r.top + r.height + 7)) << r.view << " in " << layer;
        }
}

TEST_F(DefaultLayoutTest, ThePreviewAdviceTextTakesItsFontAndMargin)
{
    CSubview host(nullptr, CRect(0, 0, 300, 60));
    factory_->SelectLayer(0);
    auto* edit0 = dynamic_cast<NTextEdit*>(factory_->CreateSubview(&host, 1526));
    auto* edit1146 = dynamic_cast<NTextEdit*>(factory_->CreateSubview(&host, 1526));
    ASSERT_NE(edit0, nullptr);
    ASSERT_NE(edit1146, nullptr);
    ASSERT_NE(edit0->GetEnvironment(), nullptr);
    EXPECT_STREQ(edit0->GetEnvironment()->GetFont().GetDescriptor().c_str(), "01\\Geneva\\0\\10\\MAC01");
    EXPECT_EQ(edit0->GetMargin(), 190);
    EXPECT_STREQ(edit1146->GetEnvironment()->GetFont().GetDescriptor().c_str(),
                 "01\\MS Sans Serif\\0\\8\\NT_01/-11/0/0/0/400/0/0/0/0/1/2/1/34/MS Sans Serif");
    EXPECT_EQ(edit1146->GetMargin(), 185);
    // Everything else is the same.
    std::vector<DumpedView> a = DumpViews(edit0), b = DumpViews(edit1146);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    for (std::size_t f = 0; f < a[0].fields.size(); ++f)
        if (a[0].fields[f].first != "environment" && a[0].fields[f].first != "edit") {
            EXPECT_EQ(a[0].fields[f], b[0].fields[f]);
        }
}

TEST_F(DefaultLayoutTest, TheCloningTopBarStandsOneUnitHigher)
{
    // The bar's class makes its own sliders; a plain container stands in for it here.
    RegisterLayoutClass("CloningToolBar", [](const ViewDescription& d, CObjectRWC* enclosure) -> CObjectRWC* {
        return new CSubview(dynamic_cast<CSubview*>(enclosure), CRect(d.place[0], d.place[1], d.place[2], d.place[3]));
    });
    CSubview host(nullptr, CRect(0, 0, 640, 480));
    factory_->SelectLayer(0);
    CView* bar0 = factory_->CreateSubview(&host, 2296);
    CView* bar1146 = factory_->CreateSubview(&host, 2296);
    ASSERT_NE(bar0, nullptr);
    ASSERT_NE(bar1146, nullptr);
    EXPECT_EQ(bar0->GetFrame(), CRect(0, 0, 640, 53));
    EXPECT_EQ(bar1146->GetFrame(), CRect(0, 1, 640, 54));
}

TEST_F(DefaultLayoutTest, TheStartWindowsBoxAndTextAndTheVariationsLabels)
{
    CSubview host(nullptr, CRect(0, 0, 500, 400));
    const struct {
        long view;
        float left0, top0, left1146, top1146;
        bool ownFont1146;
    } rows[] = {
        {1876, 19, 334, 19, 335.75f, false}, {1877, 45, 335.5f, 45, 334.75f, true},
        {1489, 104, 85, 105, 85, false},     {1493, 25, 322, 31, 322, true},
        {1502, 328, 85, 342, 85, false},     {1504, 207, 190, 216, 190, false},
        {1508, 26, 188, 27, 187, false},     {1510, 318, 291, 335, 291, false},
        {1512, 404, 188, 418, 187, false},
    };
    for (const auto& r : rows) {
        factory_->SelectLayer(0);
        CView* v0 = factory_->CreateSubview(&host, r.view);
        CView* v1146 = factory_->CreateSubview(&host, r.view);
        ASSERT_NE(v0, nullptr) << r.view;
        ASSERT_NE(v1146, nullptr) << r.view;
        EXPECT_EQ(v0->GetFrame().left, r.left0) << r.view;
        EXPECT_EQ(v0->GetFrame().top, r.top0) << r.view;
        EXPECT_EQ(v1146->GetFrame().left, r.left1146) << r.view;
        EXPECT_EQ(v1146->GetFrame().top, r.top1146) << r.view;
        // The default set gives "Intensity" and "Show All Cue Cards" no font of their own.
        EXPECT_TRUE(v0->UsesInheritedEnvironment()) << r.view;
        EXPECT_EQ(!v1146->UsesInheritedEnvironment(), r.ownFont1146) << r.view;
        if (r.ownFont1146) {
            EXPECT_EQ(v1146->GetEnvironment()->GetFont().GetStyle(), 1u) << r.view;
        }  // bold
    }
}

TEST_F(DefaultLayoutTest, NestedFactoryCallsStayInLayerZeroAndTheOutermostReturns)
{
    // A window class that builds its layout in its constructor, as the program's windows do: a nested
    // factory operation inside the outermost one.
    static std::vector<long> layers;
    layers.clear();
    RegisterLayoutClass("TAlignDialog", [](const ViewDescription& d, CObjectRWC* document) -> CObjectRWC* {
        auto* doc = dynamic_cast<CDocument*>(document);
        if (!doc)
            return nullptr;
        auto* w = new CWindow(doc, CRect(d.place[0], d.place[1], d.place[2], d.place[3]), CString(""), 2050, W_DOC, 0);
        layers.push_back(EnsureViewFactory()->GetCurrentLayer());
        EnsureViewFactory()->CreateSubviews(w, d.id, 0, nullptr);
        layers.push_back(EnsureViewFactory()->GetCurrentLayer());
        return w;
    });
    RegisterLayoutClass("ColorSwatchView", [](const ViewDescription& d, CObjectRWC* enclosure) -> CObjectRWC* {
        layers.push_back(EnsureViewFactory()->GetCurrentLayer());
        return new CSubview(dynamic_cast<CSubview*>(enclosure), CRect(d.place[0], d.place[1], d.place[2], d.place[3]));
    });
    factory_->SelectLayer(0);
    CWindow* w0 = factory_->CreateWindow(doc_, 1308);
    ASSERT_NE(w0, nullptr);
    EXPECT_EQ(factory_->GetCurrentLayer(), 1146);
    EXPECT_EQ(layers, (std::vector<long>(5, 0)));  // the window before and after its layout, three swatches
    std::string dump0 = DumpViewTreeInFull(w0);
    EXPECT_NE(dump0.find("picture 1017"), std::string::npos) << dump0;  // button 1319 of the default set
    EXPECT_EQ(dump0.find("picture 1191"), std::string::npos) << dump0;
    w0->Close();

    layers.clear();
    CWindow* w1146 = factory_->CreateWindow(doc_, 1308);
    ASSERT_NE(w1146, nullptr);
    EXPECT_EQ(layers, (std::vector<long>(5, 1146)));
    std::string dump1146 = DumpViewTreeInFull(w1146);
    EXPECT_NE(dump1146.find("picture 1191"), std::string::npos) << dump1146;
    w1146->Close();
}

TEST_F(DefaultLayoutTest, TheApplicationDescriptionRunsInLayerZeroOnly)
{
    // The factory as the program's static initialisation leaves it: layer 0 default and current.
    ResetViewFactoryForTests();
    factory_ = EnsureViewFactory();
    RegisterApplicationLayouts(factory_);
    RegisterDefaultLayouts(factory_);
    ASSERT_EQ(factory_->GetCurrentLayer(), 0);
    // The application object's construction, then its start-up.
    xvt_vobj_set_attr(NULL_WIN, ATTR_APP_10012, 4243);
    EXPECT_EQ(factory_->CreateApplicationView(1), nullptr);
    EXPECT_EQ(xvt_vobj_get_attr(NULL_WIN, ATTR_APP_10012), 4227);
    EXPECT_EQ(factory_->GetCurrentLayer(), 0);
    factory_->InitExisting(app_, 1);
    factory_->SetDefaultLayer(1146);
    factory_->SelectLayer(1146);
    // From then on the application set's description, whose creator sets nothing.
    xvt_vobj_set_attr(NULL_WIN, ATTR_APP_10012, 4243);
    EXPECT_EQ(factory_->CreateApplicationView(1), nullptr);
    EXPECT_EQ(xvt_vobj_get_attr(NULL_WIN, ATTR_APP_10012), 4243);
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
}

TEST_F(DefaultLayoutTest, EmptySlotsAndDuplicatesOfLayerZero)
{
    // The task document's window list has no windows at 11, 13 and 15; the about box and the start
    // window leave slots empty too. A pass over them warns of nothing.
    const ChildList* windows = factory_->FindChildren(2, 1003);
    ASSERT_NE(windows, nullptr);
    ASSERT_EQ(windows->ids.size(), 24u);
    for (std::size_t slot : {11u, 13u, 15u})
        EXPECT_EQ(windows->ids[slot], 0) << slot;
    CSubview host(nullptr, CRect(0, 0, 500, 500));
    factory_->SelectLayer(0);
    factory_->CreateSubviews(&host, 1853, 0, nullptr);
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
    // A second registration of an id in layer 0 keeps the first.
    const ViewRecord* first = factory_->FindRecord(1855, 0);
    ASSERT_NE(first, nullptr);
    const ViewCreator creator = first->creator;
    factory_->RegisterView(1855, 1, 3, nullptr, nullptr, 1853, 0, 0, 15, 1);
    EXPECT_EQ(factory_->FindRecord(1855, 0)->creator, creator);
    EXPECT_EQ(factory_->FindRecord(1855, 0)->createWithParent, 1);
}

TEST_F(DefaultLayoutTest, TheLastTypedNameReachesItsWindowOnEnter)
{
    // The name field of the film-id window, from the default set: Enter sends its command as leaving
    // the field does, so a name typed last and confirmed with Enter is not lost.
    RegisterProgramLayoutClasses();
    auto* host = new CWindow(doc_, CRect(10, 10, 300, 100), CString(""), 2050, W_DOC, 0);
    factory_->SelectLayer(0);
    auto* field = dynamic_cast<CNativeTextEdit*>(factory_->CreateSubview(host, 2554));
    ASSERT_NE(field, nullptr);
    DefaultDoc()->commands.clear();
    for (char c : std::string("Kim\r"))
        field->DoKey(KeyEvent(static_cast<unsigned char>(c), 0, 0));
    EXPECT_EQ(DefaultDoc()->commands, std::vector<long>{17503});
    EXPECT_STREQ(field->GetText().c_str(), "Kim");
    host->Close();
}

TEST_F(DefaultLayoutTest, TheValueFieldsAreTheirOwnFieldClassesInBothSets)
{
    // The restore window's value field holds 0 to 100 in three characters; the scale slider's field
    // any whole number.
    RegisterProgramLayoutClasses();
    CSubview host(nullptr, CRect(0, 0, 600, 500));
    for (long layer : {0L, 1146L}) {
        factory_->SelectLayer(layer);
        auto* percent = dynamic_cast<PercentIntegerField*>(factory_->CreateSubview(&host, 1761));
        ASSERT_NE(percent, nullptr) << layer;
        EXPECT_EQ(percent->GetLimit(), 3);
        factory_->SelectLayer(layer);
        auto* whole = dynamic_cast<NumberEditField*>(factory_->CreateSubview(&host, 2332));
        ASSERT_NE(whole, nullptr) << layer;
        EXPECT_EQ(dynamic_cast<PercentIntegerField*>(whole), nullptr);
    }
}

TEST_F(DefaultLayoutTest, TheDocumentsAndWindowsMadeWithTheirParentsAndOnDemand)
{
    // Stand-ins for the document classes record which descriptions the factory builds.
    static std::vector<long> made;
    made.clear();
    auto document = [](const ViewDescription& d, CObjectRWC* application) -> CObjectRWC* {
        made.push_back(d.id);
        auto* a = dynamic_cast<CApplication*>(application);
        return a ? new DefaultLayoutDoc(a) : nullptr;
    };
    for (const char* name : {"TVarnekDoc", "TAlbumDoc", "TBrightnessDoc", "TRestoreDoc", "TVariationsDoc",
                             "TSharpenBlurDoc"})
        RegisterLayoutClass(name, document);
    auto window = [](const ViewDescription& d, CObjectRWC* doc) -> CObjectRWC* {
        made.push_back(d.id);
        auto* owner = dynamic_cast<CDocument*>(doc);
        return owner ? new CWindow(owner, CRect(0, 0, 100, 100), CString(""), 2050, W_DOC, 0) : nullptr;
    };
    for (const char* name : {"TVarnekWin", "ShadowWindow", "VarnekPrvwWin", "TCloningWin"})
        RegisterLayoutClass(name, window);
    factory_->SelectLayer(0);
    factory_->CreateDocuments(1, 0, nullptr);
    EXPECT_EQ(made, std::vector<long>{1008});  // the task document exists already; the others on demand
    made.clear();
    factory_->SelectLayer(0);
    factory_->CreateWindows(doc_, 1008, 0, nullptr);
    EXPECT_EQ(made, std::vector<long>{1009});  // the shadow, preview and cloning windows on demand
    made.clear();
    factory_->SelectLayer(0);
    factory_->CreateWindows(doc_, 1008, 1, nullptr);
    EXPECT_EQ(made, (std::vector<long>{1009, 1340, 1519, 2226}));
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
}

TEST_F(DefaultLayoutTest, WrongKindsLayersAndParentsOfLayerZero)
{
    factory_->SelectLayer(0);
    EXPECT_EQ(factory_->CreateWindow(doc_, 1536), nullptr);  // a view asked for as a window
    factory_->SelectLayer(5);
    CSubview host(nullptr, CRect(0, 0, 700, 30));
    EXPECT_EQ(factory_->CreateSubview(&host, 1536), nullptr);  // no layer 5
    ASSERT_EQ(xvt_test::ShownDialogs().size(), 2u);
    EXPECT_EQ(xvt_test::ShownDialogs()[0].text, "Factory object 1536 is not of type 2");
    EXPECT_EQ(xvt_test::ShownDialogs()[1].text, "Unable to locate layer 5 for object 1536");
    EXPECT_EQ(factory_->GetCurrentLayer(), 1146);

    // The size text of the project window's status bar: a parent that is no container gives it none;
    // it keeps the frame its initialiser sets last.
    factory_->SelectLayer(0);
    CObjectRWC* loose = factory_->CreateView(1536, 3, doc_, 1);
    auto* text = dynamic_cast<CText*>(loose);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetEnclosure(), nullptr);
    factory_->EndCreationPass();
    factory_->SelectLayer(0);
    auto* placed = dynamic_cast<CText*>(factory_->CreateSubview(&host, 1536));
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->GetFrame(), CRect(513, 4, 664, 19));
    EXPECT_EQ(placed->GetMode(), 2);
    EXPECT_STREQ(placed->GetTitle().c_str(), "Size: %.1f x %.1f, zoom %i%%");
    // An object of another class given to its initialiser is left as it is.
    CView other(&host, CRect(1, 2, 3, 4));
    factory_->SelectLayer(0);
    factory_->InitExisting(&other, 1536);
    EXPECT_EQ(other.GetFrame(), CRect(1, 2, 3, 4));
    EXPECT_STREQ(other.GetTitle().c_str(), "");
    EXPECT_TRUE(other.UsesInheritedEnvironment());
    delete loose;
}

TEST_F(DefaultLayoutTest, LabelsAndPicturesShowAndHideAsTheirWindowsNeed)
{
    // Labels and pictures that only show are visible and take no mouse; the About box's buttons and the
    // information window wait hidden until their window shows them. The same in both sets.
    const struct {
        long view;
        bool visible, enabled;
    } rows[] = {
        {1489, true, false}, {1493, true, false}, {1502, true, false}, {1506, true, false},  // "More Green" ...
        {1508, true, false}, {1512, true, false}, {1513, true, false}, {1518, true, false},  // ... and arrows
        {1423, true, false}, {1424, true, false},                                            // "Contrast", "Brightness"
        {1154, true, false}, {1649, true, false},  // the search windows' texts
        {1843, false, true}, {1844, false, true},  // About: OK and Technical Support
        {1741, true, false},                       // the cue card's picture
    };
    CSubview host(nullptr, CRect(0, 0, 600, 500));
    for (long layer : {0L, 1146L})
        for (const auto& r : rows) {
            factory_->SelectLayer(layer);
            CView* v = factory_->CreateSubview(&host, r.view);
            if (!v) {
                // A view of a class still waiting for its subsystem: its description says the same.
                const ViewDescription* d = LayoutCatalogue::Get().Find(r.view, layer);
                ASSERT_NE(d, nullptr) << r.view;
                EXPECT_FALSE(HasLayoutClass(d->className)) << r.view;
                EXPECT_EQ(d->visible != 0, r.visible) << r.view;
                EXPECT_EQ(d->enabled != 0, r.enabled) << r.view;
                continue;
            }
            EXPECT_EQ(v->IsVisible() != 0, r.visible) << r.view << " in " << layer;
            EXPECT_EQ(v->IsEnabled() != 0, r.enabled) << r.view << " in " << layer;
        }
    for (long layer : {0L, 1146L}) {
        const ViewDescription* info = LayoutCatalogue::Get().Find(1296, layer);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->visible, 0);
        EXPECT_EQ(info->enabled, 1);
    }
}

TEST_F(DefaultLayoutTest, ClassesWaitingForTheirSubsystemAreTheSameInBothSets)
{
    EXPECT_EQ(LayoutCatalogue::Get().Waiting(0), LayoutCatalogue::Get().Waiting(1146));
    EXPECT_FALSE(LayoutCatalogue::Get().Waiting(0).empty());
}

}  // namespace

namespace {

TEST(DefaultLayoutDifferences, FaultyRowsAreNamedByLine)
{
    const struct {
        const char* text;
        const char* message;
    } rows[] = {
        {"# none\n1487 font system12\n", "line 2: a row is \"view | settings\""},
        {"\nx | font system12\n", "line 2: \"x\" is not a view id"},
        {"1487 |  ;\n", "line 1: view 1487 gives no setting"},
    };
    for (const auto& r : rows) {
        std::vector<DefaultLayoutDifference> out;
        std::string error;
        EXPECT_FALSE(ParseDefaultLayoutDifferences(r.text, &out, &error)) << r.text;
        EXPECT_NE(error.find(r.message), std::string::npos) << error;
    }
    std::vector<DefaultLayoutDifference> out;
    std::string error;
    ASSERT_TRUE(ParseDefaultLayoutDifferences("# c\n\n1493 | place 1, 2, 3, 4; font none ;env none\n", &out, &error));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].id, 1493);
    EXPECT_EQ(out[0].settings, (std::vector<std::string>{"place 1, 2, 3, 4", "font none", "env none"}));
}

TEST(DefaultLayoutDifferences, ATwinTakesItsDifferencesAndTheDefaultSetsPictures)
{
    ViewDescription a;
    a.id = 1855;
    a.frameForm = ViewDescription::kPoint;
    a.picture = 1217;
    a.facePicture = 1349;  // not a layout picture: kept
    a.font = "sans8";
    a.hasEnvironment = true;
    DefaultLayoutDifference diff{1855, {"place 3, 4", "font none", "env none"}, 7};
    ViewDescription d;
    std::string error;
    ASSERT_TRUE(MakeDefaultLayoutDescription(a, &diff, &d, &error)) << error;
    EXPECT_EQ(d.layer, 0);
    EXPECT_EQ(d.picture, 1043);
    EXPECT_EQ(d.facePicture, 1349);
    EXPECT_EQ(d.place[0], 3);
    EXPECT_EQ(d.place[1], 4);
    EXPECT_TRUE(d.font.empty());
    EXPECT_FALSE(d.hasEnvironment);

    const struct {
        const char* setting;
        const char* message;
    } faulty[] = {
        {"place 1, 2, 3", "does not give the view's frame"},
        {"font geneva12", "no font \"geneva12\""},
        {"text margin 190", "needs a text edit"},
        {"shiny", "unknown setting \"shiny\""},
    };
    a.frameForm = ViewDescription::kRect;
    for (const auto& f : faulty) {
        DefaultLayoutDifference bad{1855, {f.setting}, 9};
        error.clear();
        EXPECT_FALSE(MakeDefaultLayoutDescription(a, &bad, &d, &error)) << f.setting;
        EXPECT_NE(error.find("line 9, view 1855: "), std::string::npos) << error;
        EXPECT_NE(error.find(f.message), std::string::npos) << error;
    }
    for (long p : {1001L, 1173L, 999L, 1175L, 1347L, 1348L})
        EXPECT_EQ(DefaultSetPicture(p), p >= 1175 && p <= 1347 && p % 2 ? p - 174 : p) << p;
}

TEST(LayoutClassNames, EachLayoutNameOfAClassAnswersTheOwningName)
{
    const struct {
        const char* layoutName;
        const char* ownName;
    } rows[] = {
        // The Parts' names are the classes' own; the application set's other names answer them.
        {"TAboutBoxWin", "TAboutBoxWin"},
        {"VarnekAboutBox", "TAboutBoxWin"},
        {"AboutBoxWindow", "TAboutBoxWin"},
        {"TTwainWin", "TTwainWin"},
        {"TwainWindow", "TTwainWin"},
        {"TVarnekPrvwWin", "TVarnekPrvwWin"},
        {"VarnekPrvwWin", "TVarnekPrvwWin"},
        {"PMSDDialog", "PMSDDialog"},
        {"PMSDWindow", "PMSDDialog"},
        {"PMSDVerticalTab", "PMSDTabView"},
        {"PMSDVerticalPaper", "PMSDVerticalPaperView"},
        {"PrvwLayout", "PrvwLayout"},
        {"PrvwLayoutView", "PrvwLayout"},
        {"PrvwPageArea", "PrvwPageArea"},
        {"PrvwWorkArea", "PrvwPageArea"},
        {"ShadowDirectionView", "ShadowDirectionView"},
        {"ShadowPresetPalette", "ShadowPresetPalette"},
        {"TAlbumFolderView", "TAlbumFolderView"},
            {"TAlbumThumbnailView", "TThumbnailView"},
        {"NumberEditField", "NumberEditField"},
        {"NumberField", "NumberEditField"},
        {"NumericField", "PercentIntegerField"},
        {"SignedNumberField", "SignedNumberField"},
                {"ZezudEzoBillingWin", "ZezudEzoBilling"},
        {"ShadowWindow", "TShadowWin"},
        {"CText", "CText"},
        {"TextToolWin", "TextToolWin"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(LayoutClassName(r.layoutName), r.ownName) << r.layoutName;
}

TEST_F(DefaultLayoutTest, AClassRegisteredUnderAnyOfItsNamesBuildsTheRowsOfTheOthers)
{
    // The tables name the about box VarnekAboutBox; its class registered under the default set's name.
    EXPECT_FALSE(HasLayoutClass("VarnekAboutBox"));
    RegisterLayoutClass("TAboutBoxWin", [](const ViewDescription& d, CObjectRWC* document) -> CObjectRWC* {
        auto* doc = dynamic_cast<CDocument*>(document);
        return doc ? new CWindow(doc, CRect(d.place[0], d.place[1], d.place[2], d.place[3]), CString(""), 2050,
                                 W_DOC, 0)
                   : nullptr;
    });
    EXPECT_TRUE(HasLayoutClass("VarnekAboutBox"));
    EXPECT_TRUE(HasLayoutClass("AboutBoxWindow"));
    for (long layer : {0L, 1146L}) {
        factory_->SelectLayer(layer);
        CWindow* w = factory_->CreateWindow(doc_, 1807);
        ASSERT_NE(w, nullptr) << layer;
        w->Close();
    }
    // Every row carries the owning name.
    for (const ViewDescription& d : LayoutCatalogue::Get().All())
        EXPECT_EQ(LayoutClassName(d.className), d.className) << d.id;
}

}  // namespace
