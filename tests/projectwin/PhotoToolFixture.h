#pragma once
// A project with one photo (a colour gradient) selected, the photo tools installed, and the means
// to drive a tool window while it runs modally: its sliders' arrows pressed and its buttons
// clicked through the toolkit, its previews read back from the window's backing image.

#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "ProjectWindowFixture.h"
#include "WindowButtons.h"
#include "../document/RenderServices.h"
#include "framework/core/CNativeView.h"
#include "engine/images/Picture.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "projectwin/PhotoPictureActions.h"
#include "tools/photo/PhotoToolResults.h"
#include "tools/photo/PhotoToolBase.h"
#include "ui/ArrowSlider.h"
#include "ui/ControlLayoutClasses.h"

namespace pwtest {

class PhotoToolTest : public ProjectWindowTest {
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        services_.InstallRenderServices();
        RegisterControlLayoutClasses();
        RegisterPhotoToolLayoutClasses();
        InstallPhotoTools();
        doc_ = NewProject(1);
        ASSERT_NE(doc_, nullptr);
        photo_ = Photo(File("photo.fpx"), RealRect(20, 20, 180, 140));
        doc_->GetModel()->GetObjectStorage()->AddChild(photo_);
        doc_->GetModel()->RebuildContentChain();
        doc_->SelectAll();
        xvt_dwin_invalidate_rect(Native(doc_), nullptr);
        Settle();
    }
    void TearDown() override
    {
        photo_ = GraphicObjectRef();
        ProjectWindowTest::TearDown();
        RemovePhotoTools();
        services_.RemoveRenderServices();
    }

    // A photo of w x h pixels: red across, green down, blue 90.
    GraphicObjectRef Photo(const std::string& name, const RealRect& frame, int w = 160, int h = 120)
    {
        std::vector<uint32_t> px(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                auto* b = reinterpret_cast<uint8_t*>(&px[std::size_t(y) * w + x]);
                b[1] = uint8_t(x * 255 / std::max(1, w - 1));
                b[2] = uint8_t(y * 255 / std::max(1, h - 1));
                b[3] = 90;
            }
        WriteFlashPix(name, w, h, px);
        return OpenPhoto(name, frame);
    }
    // A FlashPix file of w x h pixels (alpha, red, green, blue bytes each).
    static void WriteFlashPix(const std::string& name, int w, int h, std::vector<uint32_t>& px)
    {
        auto* v = new FPXImageView(project_render::FileRef(name, "FPix"), w, h, 2.0f, 0, 0xFFFFFF00u, 0, 0, 0);
        EXPECT_EQ(v->errorNumber, 0u);
        EXPECT_EQ(v->Image()->WriteRectangle(0, 0, w - 1, h - 1, reinterpret_cast<uint8_t*>(px.data()), -1, 0), 0);
        v->Close();
        delete v;
    }
    // A photo object on an existing file.
    GraphicObjectRef OpenPhoto(const std::string& name, const RealRect& frame)
    {
        const FicNom ref = project_render::FileRef(name, "FPix");
        TImagePicture* picture = services_.service->OpenImage(ref, nullptr, nullptr, nullptr, false, false);
        EXPECT_NE(picture, nullptr);
        GraphicObjectRef o(2);
        o->SetFrame(frame, RealTransform());
        if (picture)
            static_cast<LayeredImageObject*>(o.Get())->SetPicture(picture, nullptr, false);
        return o;
    }

    TImagePicture* Picture() const { return PictureOfGroup(doc_->GetSelection()); }

    void Settle()
    {
        xvt_test::Settle();
        app_->ProcessQueuedMessages();
        FinishPageTiles();
        if (TVarnekWin* w = doc_ ? doc_->GetProjectWindow() : nullptr)
            w->UpdateMenus(w->GetMenuBar());
    }

    // The running tool document of a class, or null.
    template <class Doc>
    Doc* Running() const
    {
        RWOrdered* docs = app_->GetDocuments();
        for (std::size_t i = 0; docs && i < docs->entries(); ++i)
            if (auto* d = dynamic_cast<Doc*>(static_cast<CDocument*>(docs->at(i))))
                return d;
        return nullptr;
    }

    // Chooses the tool's menu item; `drive` runs inside the tool's modal loop once that loop runs and
    // the window has the keys, and must end it (a loop still running after the common patience is ended and the test fails).
    void RunTool(MENU_TAG item, std::function<void()> drive)
    {
        WhenModal<> inside([drive](CWindow*) { drive(); }, nullptr, true);
        Choose(doc_, item);
        EXPECT_TRUE(inside.Acted()) << "the tool did not start";
    }

    // Presses an arrow of a slider n times (the second arrow raises the value).
    static void PressArrow(CWindow* w, ArrowSlider* slider, bool raise, int n = 1)
    {
        ASSERT_NE(slider, nullptr);
        CView* arrow = raise ? static_cast<CView*>(slider->GetSecondArrow()) : slider->GetFirstArrow();
        ASSERT_NE(arrow, nullptr);
        const CRect f = arrow->GetGlobalFrame();
        const int x = int((f.left + f.right) / 2), y = int((f.top + f.bottom) / 2);
        for (int i = 0; i < n; ++i) {
            xvt_test::MouseDown(w->GetOwnXVTWindow(), x, y);
            xvt_test::MouseUp(w->GetOwnXVTWindow(), x, y);
            xvt_test::Settle();
        }
    }
    static void ClickButton(CWindow* w, long command) { pwtest::ClickButton(w, command); }
    // Clicks the tool window's button when the scope ends, however it ends (a failed ASSERT
    // returns at once): a tool window left open would keep its modal loop, and the test, running.
    class ClickAtExit {
    public:
        ClickAtExit(CWindow* w, long command) : w_(w), command_(command) {}
        ~ClickAtExit() { ClickButton(w_, command_); }
        ClickAtExit(const ClickAtExit&) = delete;
        ClickAtExit& operator=(const ClickAtExit&) = delete;

    private:
        CWindow* w_;
        long command_;
    };
    static CNativeView* FindButton(CView* v, long command) { return pwtest::FindButton(v, command); }
    // What a view shows, from its window's backing image.
    static QImage Shown(CWindow* w, CView* v)
    {
        FinishPageTiles();
        const CRect f = v->GetGlobalFrame();
        return xvt_test::BackingImage(w->GetOwnXVTWindow()).copy(int(f.left), int(f.top), int(f.Width()), int(f.Height()));
    }

    project_render::RenderServices services_;
    TVarnekDoc* doc_ = nullptr;
    GraphicObjectRef photo_;
};

}  // namespace pwtest
