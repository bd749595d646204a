// Every window of the tables built offscreen in a preview window: each view made matches its row,
// and the text dump of the tree equals the reference kept in golden/<id>.txt (written afresh when
// TESSALY_UPDATE_GOLDEN is set).

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "LayoutFixture.h"
#include "framework/core/CRadioGroup.h"
#include "framework/core/CScroller.h"
#include "framework/core/CPicture.h"
#include "framework/views/EditField.h"
#include "framework/core/CKitViews.h"
#include "layouts/app/LayoutDump.h"
#include "layouts/app/LayoutPreview.h"
#include "power/CString.h"
#include "rw/RWOrdered.h"

#include <QColor>
#include <QImage>

namespace {

std::string GoldenPath(long id) { return std::string(TESSALY_SOURCE_DIR) + "/tests/layouts_app/golden/" + std::to_string(id) + ".txt"; }

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each view made from a row carries the row's title, commands, states and glue, and a fixed frame.
void CheckAgainstRows(const CView* v, int* checked)
{
    if (const long id = LayoutIdOf(v)) {
        const ViewDescription* d = LayoutCatalogue::Get().Find(id, 1146);
        ASSERT_NE(d, nullptr) << id;
        ++*checked;
        const std::string title = d->titleId ? CString(d->titleId).c_str() : "";
        EXPECT_EQ(std::string(v->GetTitle().c_str()), title) << id;
        EXPECT_EQ(v->IsEnabled() != 0, d->enabled != 0) << id;
        if (d->kind == ViewDescription::kView) {  // the preview shows its window
            EXPECT_EQ(v->IsVisible() != 0, d->visible != 0) << id;
        }
        if (d->kind == ViewDescription::kView) {  // a window has no enclosure to glue to
            EXPECT_EQ(v->GetGlue(), d->glue) << id;
        }
        if (!dynamic_cast<const CButton*>(v)) {
            EXPECT_EQ(v->GetCommand(), d->command) << id;
        }
        const bool followsText = dynamic_cast<const CText*>(v) && d->align == 0;
        const bool fitted = dynamic_cast<const CButton*>(v) && d->fitted;
        const bool inBar = dynamic_cast<const CStatusBar*>(v->GetEnclosure()) != nullptr;  // the bar places its fields
        // Views glued to a right or bottom edge follow their enclosure when a bar or glue resizes it.
        const bool stays = d->glue == static_cast<long>(0xFFFF0000u) || d->glue == 0;
        if (d->kind == ViewDescription::kView && d->frameForm == ViewDescription::kRect && !followsText && !fitted && !inBar && stays &&
            d->className != "CStatusBar") {
            const CRect f = v->GetFrame();
            EXPECT_EQ(f.left, d->place[0]) << id;
            EXPECT_EQ(f.top, d->place[1]) << id;
            EXPECT_EQ(f.right, d->place[2]) << id;
            EXPECT_EQ(f.bottom, d->place[3]) << id;
        }
    }
    if (RWOrdered* subviews = v->GetSubviews())
        for (std::size_t i = 0; i < subviews->entries(); ++i)
            if (auto* child = dynamic_cast<const CView*>((*subviews)[i]))
                CheckAgainstRows(child, checked);
}

TEST_F(LayoutTest, EveryWindowMatchesItsRowsAndItsReference)
{
    const bool update = std::getenv("TESSALY_UPDATE_GOLDEN") != nullptr;
    int windows = 0, views = 0;
    for (const ViewDescription& d : LayoutCatalogue::Get().All()) {
        if (d.kind != ViewDescription::kWindow || d.frameForm != ViewDescription::kRect)
            continue;
        SCOPED_TRACE("window " + std::to_string(d.id));
        LayoutPreviewWindow* w = LayoutPreviewWindow::Open(doc_, d.id);
        ASSERT_NE(w, nullptr);
        ++windows;
        CheckAgainstRows(w, &views);
        const std::string dump = DumpViewTree(w);
        if (update) {
            std::ofstream(GoldenPath(d.id)) << dump;
        } else {
            EXPECT_EQ(dump, ReadFile(GoldenPath(d.id)));
        }
        w->Close();
    }
    EXPECT_EQ(windows, 30);
    EXPECT_GT(views, 250);
}

TEST_F(LayoutTest, KeyFocusIsFoundInTheSamePass)
{
    // The text tool's container 1279 gives the key focus to its scrolled text 1284, made in the same pass.
    LayoutPreviewWindow* w = LayoutPreviewWindow::Open(doc_, 1268);
    ASSERT_NE(w, nullptr);
    const std::string dump = DumpViewTree(w);
    EXPECT_NE(dump.find("1284 NScrollText"), std::string::npos) << dump;
    EXPECT_NE(dump.find("1279 CRectangle"), std::string::npos) << dump;
    w->Close();
}

TEST_F(LayoutTest, StatusBarPanesComeInTheirOrder)
{
    // The cloning window's bottom bar takes its fields 4, 1, 3, 2; the status line 1243 of the project
    // window's bar is made by its own class later, so that bar leaves it out.
    LayoutPreviewWindow* w = LayoutPreviewWindow::Open(doc_, 2226);
    ASSERT_NE(w, nullptr);
    CObjectRWC* bar = nullptr;
    RWOrdered* subviews = w->GetSubviews();
    for (std::size_t i = 0; subviews && i < subviews->entries(); ++i)
        if (LayoutIdOf(dynamic_cast<CObjectRWC*>((*subviews)[i])) == 2233)
            bar = dynamic_cast<CObjectRWC*>((*subviews)[i]);
    auto* status = dynamic_cast<CStatusBar*>(bar);
    ASSERT_NE(status, nullptr);
    for (long field : {1, 2, 3, 4}) {
        CView* v = status->GetField(field);
        ASSERT_NE(v, nullptr) << field;
        const long expected[] = {0, 2241, 2243, 2245, 2250};
        EXPECT_EQ(LayoutIdOf(v), expected[field]) << field;
    }
    w->Close();
}

}  // namespace

namespace {

TEST_F(LayoutTest, EditFieldsShowTheirEnvironmentsBackground)
{
    // The billing window's edit fields have a white background and black text (env01).
    RegisterLayoutClass("EditField", [](const ViewDescription& d, CObjectRWC* enclosure) -> CObjectRWC* {
        return new EditField(dynamic_cast<CSubview*>(enclosure), CRect(d.place[0], d.place[1], d.place[2], d.place[3]), 0);
    });
    LayoutPreviewWindow* w = LayoutPreviewWindow::Open(doc_, 2574);
    ASSERT_NE(w, nullptr);
    const QImage shot = xvt_test::Grab(w->GetXVTWindow());
    ASSERT_FALSE(shot.isNull());
    // Inside field 2623 (80, 214, 360, 232), away from its border and its (empty) text.
    const QColor inside = shot.pixelColor(300, 223);
    EXPECT_GT(inside.lightness(), 200) << inside.name().toStdString();
    w->Close();
}

}  // namespace

namespace {

TEST_F(LayoutTest, TheGalleryPageKeepsItsScrollerAndKeyFocus)
{
    // The pages of the Gallery's tabbed view (its own class is not built yet) made in a host: page
    // 1216 gives the key focus to its scroller 1472, made in the same pass; the scroller has its area
    // and a horizontal bar only.
    CSubview host(nullptr, CRect(0, 0, 200, 450));
    factory_->CreateSubviews(&host, 1101, 0, nullptr);
    CSubview* page = nullptr;
    for (std::size_t i = 0; host.GetSubviews() && i < host.GetSubviews()->entries(); ++i)
        if (LayoutIdOf(dynamic_cast<CObjectRWC*>((*host.GetSubviews())[i])) == 1216)
            page = dynamic_cast<CSubview*>((*host.GetSubviews())[i]);
    ASSERT_NE(page, nullptr);
    auto* scroller = dynamic_cast<CScroller*>(page->GetKeyFocus());
    ASSERT_NE(scroller, nullptr);
    EXPECT_EQ(LayoutIdOf(scroller), 1472);
    EXPECT_EQ(scroller->GetVirtualWidth(), 167);
    EXPECT_EQ(scroller->GetVirtualHeight(), 169);
    EXPECT_NE(scroller->GetHBar(), nullptr);
    EXPECT_EQ(scroller->GetVBar(), nullptr);
    EXPECT_EQ(scroller->GetHLineStep(), 8);
    EXPECT_EQ(scroller->GetHPageStep(), 80);
    // Its own key focus 1473 belongs to a class not built yet: none is set.
    EXPECT_EQ(scroller->GetKeyFocus(), nullptr);
}

TEST_F(LayoutTest, TheButtonFacesStartAtTheirCorner)
{
    CSubview host(nullptr, CRect(0, 0, 500, 322));
    auto* button = dynamic_cast<CButton*>(factory_->CreateSubview(&host, 1844));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->IsVisible());  // shown by the About box when it has buttons
    EXPECT_TRUE(button->IsEnabled());
    const CRect f = button->GetFrame();
    EXPECT_EQ(f.left, 397.5f);
    EXPECT_EQ(f.right, 493.5f);  // not fitted to its face
    ASSERT_NE(button->GetSubviews(), nullptr);
    ASSERT_EQ(button->GetSubviews()->entries(), 1u);
    auto* face = dynamic_cast<CPicture*>((*button->GetSubviews())[0]);
    ASSERT_NE(face, nullptr);
    // The picture starts at the button's corner and fills it less its border.
    EXPECT_EQ(face->GetFrame(), CRect(0, 0, 96 - 7, 31 - 7));
    EXPECT_EQ(face->GetGlue(), static_cast<long>(0xFFFFFFFFu));
    // The text face of the print preview's Setup button is its text alone at the corner.
    auto* setup = dynamic_cast<CButton*>(factory_->CreateSubview(&host, 1528));
    ASSERT_NE(setup, nullptr);
    ASSERT_NE(setup->GetSubviews(), nullptr);
    ASSERT_EQ(setup->GetSubviews()->entries(), 1u);
    auto* label = dynamic_cast<CText*>((*setup->GetSubviews())[0]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetFrame().left, 0.0f);
    EXPECT_EQ(label->GetFrame().top, 0.0f);
    EXPECT_LT(label->GetFrame().bottom, 25.0f);  // its own height, not the button's
    EXPECT_EQ(label->IsOpaque(), 0);
    // The text tool's drawn Bold button 1287 is a two-state button.
    auto* ok = dynamic_cast<CButton*>(factory_->CreateSubview(&host, 1287));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->IsToggle(), 1);
}

}  // namespace

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include "framework/core/CNativeView.h"
#include "xvt/xvt_native.h"

namespace {

// Every check box, choice and push button of every window shows its whole text, and its control
// stands where its view is, inside the window.
void CheckControls(CView* v, QWidget* window, std::vector<std::string>* faults)
{
    if (auto* native = dynamic_cast<CNativeView*>(v); native && v->IsVisible()) {
        auto* button = qobject_cast<QAbstractButton*>(xvt_native_widget(native->GetControl()));
        // A bare box whose label is a text of its own is not measured for its title.
        const bool bareBox = !qobject_cast<QPushButton*>(button) && button && button->width() <= 20;
        if (button && !button->text().isEmpty() && !bareBox) {
            const std::string name = std::to_string(LayoutIdOf(v)) + " \"" + button->text().toStdString() + "\"";
            const int needed = qobject_cast<QPushButton*>(button)
                                   ? button->fontMetrics().horizontalAdvance(button->text()) + 6
                                   : button->sizeHint().width();
            if (needed > button->width())
                faults->push_back(name + " needs " + std::to_string(needed) + " of " + std::to_string(button->width()));
            const QRect shown(button->mapTo(window, QPoint(0, 0)), button->size());
            const CRect g = v->GetGlobalFrame();
            if (shown.topLeft() != QPoint(int(g.left), int(g.top)))
                faults->push_back(name + " shown away from its view");
            if (!window->rect().contains(shown))
                faults->push_back(name + " outside its window");
        }
    }
    if (RWOrdered* subviews = v->GetSubviews())
        for (std::size_t i = 0; i < subviews->entries(); ++i)
            if (auto* child = dynamic_cast<CView*>((*subviews)[i]))
                CheckControls(child, window, faults);
}

TEST_F(LayoutTest, EveryControlShowsItsWholeTextInsideItsWindow)
{
    for (const ViewDescription& d : LayoutCatalogue::Get().All()) {
        if (d.kind != ViewDescription::kWindow || d.frameForm != ViewDescription::kRect)
            continue;
        LayoutPreviewWindow* w = LayoutPreviewWindow::Open(doc_, d.id);
        ASSERT_NE(w, nullptr) << d.id;
        QWidget* window = xvt_native_widget(w->GetXVTWindow());
        ASSERT_NE(window, nullptr) << d.id;
        std::vector<std::string> faults;
        CheckControls(w, window, &faults);
        for (const std::string& f : faults)
            ADD_FAILURE() << "window " << d.id << ": " << f;
        w->Close();
    }
}

}  // namespace
