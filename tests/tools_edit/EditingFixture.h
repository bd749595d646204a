#pragma once
// A project window with the editing tools, as the program makes it: the palette and the control
// bar from the window's description, photos of one colour each on the page, and the pointer and
// keys driven through the toolkit's events.

#include <gtest/gtest.h>


#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "projectwin/ProjectWindowFixture.h"
#include "projectwin/WindowButtons.h"
#include "document/RenderServices.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/Picture.h"
#include "graphics/objects/LayeredImageObject.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/PTile.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "layouts/app/LayoutCatalogue.h"
#include "tools/edit/EditingTools.h"
#include "tools/edit/PositioningTool.h"
#include "tools/edit/ToolPalette.h"
#include "ui/PictureFrameView.h"
#include "ui/PaletteImageButton.h"
#include "ui/ControlLayoutClasses.h"
#include "ui/VarnekTopBar.h"
#include "xvt/xvt_native.h"

namespace edittest {

class EditingTest : public pwtest::ProjectWindowTest {
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        services_.InstallRenderServices();
        RegisterLayoutClass("VarnekTopBar", [](const ViewDescription& d, CObjectRWC* enclosure) -> CObjectRWC* {
            return new VarnekTopBar(dynamic_cast<CSubview*>(enclosure), CRect(d.place[0], d.place[1], d.place[2], d.place[3]));
        });
        RegisterControlLayoutClasses();
        InstallEditingTools();
        doc_ = NewProject(1);
        ASSERT_NE(doc_, nullptr);
        ASSERT_NE(Palette(), nullptr);
    }
    void TearDown() override
    {
        xvt_native_clear_input();
        objects_.clear();
        ProjectWindowTest::TearDown();
        services_.RemoveRenderServices();
    }

    ProjectWorkArea* Area() const { return doc_->GetProjectWindow()->GetWorkArea(); }
    ToolPalette* Palette() const { return dynamic_cast<ToolPalette*>(doc_->GetProjectWindow()->GetLayoutViews().view1062); }
    TPositioningTool* Positioning() const { return dynamic_cast<TPositioningTool*>(Area()->GetCompanion()); }
    WINDOW Win() const { return Native(doc_); }

    // A photo of one colour over a page rectangle (millimetres), added to the page; its pixels have
    // the rectangle's proportions.
    GraphicObjectRef AddPhoto(const RealRect& frame, uint8_t r = 200, uint8_t g = 40, uint8_t b = 40,
                              bool withPicture = true)
    {
        const double side = std::max(frame.Width(), frame.Height());
        const int pw = std::max(2, int(std::lround(80 * frame.Width() / side)));
        const int ph = std::max(2, int(std::lround(80 * frame.Height() / side)));
        const uint32_t colour = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        return AddPixelPhoto(frame, pw, ph, [colour](int, int) { return colour; }, withPicture);
    }
    // A photo of width x height pixels of the given colours (0x00RRGGBB) in the frame.
    GraphicObjectRef AddPixelPhoto(const RealRect& frame, int pw, int ph, const std::function<uint32_t(int, int)>& colour,
                                   bool withPicture = true)
    {
        const std::string name = File(("p" + std::to_string(objects_.size()) + ".fpx").c_str());
        const FicNom ref(NFSName(name.c_str()), FileTypePtr::ConstructFromCode(0x46506978u));
        auto* v = new FPXImageView(ref, pw, ph, 2.0f, 0, 0xFFFFFF00u, 0, 0, 0);
        std::vector<uint32_t> px(std::size_t(pw) * std::size_t(ph));
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) {
                const uint32_t c = colour(x, y);
                auto* bytes = reinterpret_cast<uint8_t*>(&px[std::size_t(y) * pw + x]);
                bytes[0] = 0, bytes[1] = uint8_t(c >> 16), bytes[2] = uint8_t(c >> 8), bytes[3] = uint8_t(c);
            }
        v->Image()->WriteRectangle(0, 0, pw - 1, ph - 1, reinterpret_cast<uint8_t*>(px.data()), -1, 0);
        v->Close();
        delete v;
        TImagePicture* picture =
            withPicture ? services_.service->OpenImage(ref, nullptr, nullptr, nullptr, false, false) : nullptr;
        GraphicObjectRef o(2);
        o->SetFrame(frame, RealTransform());
        if (picture)
            static_cast<LayeredImageObject*>(o.Get())->SetPicture(picture, nullptr, false);
        doc_->GetModel()->GetObjectStorage()->AddChild(o);
        doc_->GetModel()->RebuildContentChain();
        objects_.push_back(o);
        doc_->NotifyChanged(o->GetBounds());
        Settle();
        return o;
    }

    // Window points of page points and of view points.
    QPoint At(double x, double y) const
    {
        const CPoint v = Area()->DocToViewPoint(CPoint(float(x), float(y)));
        return ViewAt(v.x, v.y);
    }
    QPoint ViewAt(double x, double y) const
    {
        const CRect f = Area()->GetGlobalFrame();
        return QPoint(int(std::lround(f.left + x)), int(std::lround(f.top + y)));
    }
    QPoint Centre(CView* view) const
    {
        const CRect f = view->GetGlobalFrame();
        return QPoint(int((f.left + f.right) / 2), int((f.top + f.bottom) / 2));
    }

    // The keyboard's Shift and Control as a drag reads them, and the events' own states.
    static void Keys(bool shift, bool control)
    {
        xvt_native_set_key(VK_SHIFT, shift);
        xvt_native_set_key(VK_CONTROL, control);
    }
    void Press(const QPoint& p, bool shift = false, bool control = false)
    {
        Keys(shift, control);
        xvt_test::MouseDown(Win(), p.x(), p.y(), 0, shift, control);
    }
    void Move(const QPoint& p, bool shift = false, bool control = false)
    {
        Keys(shift, control);
        xvt_test::MouseMove(Win(), p.x(), p.y(), shift, control);
    }
    void Release(const QPoint& p, bool shift = false, bool control = false)
    {
        Keys(shift, control);
        xvt_test::MouseUp(Win(), p.x(), p.y(), 0, shift, control);
        Settle();
        Keys(false, false);
    }
    void ClickAt(const QPoint& p, bool shift = false, bool control = false)
    {
        Press(p, shift, control);
        Release(p, shift, control);
    }
    // Press, a few moves on the way, release.
    void DragFromTo(const QPoint& a, const QPoint& b, bool shift = false, bool control = false)
    {
        Press(a, shift, control);
        for (int i = 1; i <= 4; ++i)
            Move(QPoint(a.x() + (b.x() - a.x()) * i / 4, a.y() + (b.y() - a.y()) * i / 4), shift, control);
        Release(b, shift, control);
    }
    void Settle()
    {
        xvt_test::Settle();
        app_->ProcessQueuedMessages();
        FinishPageTiles();
    }

    // Chooses a palette tool whose window runs in a modal loop: `drive` runs inside that loop once
    // it runs, and a window still open after it is ended with its `cancel` button (a loop still
    // running after the common patience is ended and the test fails).
    template <class W>
    void RunPaletteWindow(int kind, long cancel, std::function<void(W*)> drive)
    {
        WhenModal<W> inside([this, drive, cancel](W* w) {
            drive(w);
            if (W* open = pwtest::OpenWindow<W>(doc_); open && !open->IsClosing())
                pwtest::ClickButton(open, cancel);
        });
        Choose(kind);
        Settle();
        EXPECT_TRUE(inside.Acted());
    }

    // Chooses a kind in the palette as a user does: a plain button is clicked; a button in a pop-out
    // group is reached by pressing on the group's frame and releasing over the button.
    void Choose(int kind)
    {
        ToolPalette* palette = Palette();
        PaletteImageButton* button = palette->Item(kind);
        ASSERT_NE(button, nullptr) << kind;
        auto* group = dynamic_cast<ItemContainerView*>(button->GetEnclosure());
        if (group == palette) {
            ClickAt(Centre(button));
            return;
        }
        PictureFrameView* frame = FrameOfGroup(group);
        ASSERT_NE(frame, nullptr) << "no frame for kind " << kind;
        Press(Centre(frame));
        ASSERT_TRUE(group->IsVisible()) << kind;
        Move(Centre(button));
        Release(Centre(button));
    }
    // The palette frame that opens a pop-out group; null when none does.
    PictureFrameView* FrameOfGroup(ItemContainerView* group) const
    {
        for (int frameKind : {1, 6, 10, 20, 27, 34})
            if (auto* frame = dynamic_cast<PictureFrameView*>(Palette()->Item(frameKind)); frame && frame->GetGroup() == group)
                return frame;
        return nullptr;
    }

    project_render::RenderServices services_;
    TVarnekDoc* doc_ = nullptr;
    std::vector<GraphicObjectRef> objects_;
};

}  // namespace edittest
