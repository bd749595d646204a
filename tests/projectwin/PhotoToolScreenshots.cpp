// Pictures of the photo-tool windows on a real photo, for a person to look at: run with
// TESSALY_SCREENSHOTS set to a folder and TESSALY_PHOTO to a photo file
// (scripts/photo-tool-screenshots.sh). Skipped otherwise.
#include <QImage>
#include <cstdlib>

#include "PhotoToolFixture.h"
#include "tools/photo/BrightnessTool.h"
#include "tools/photo/RestoreTool.h"
#include "tools/photo/SharpenBlurTool.h"
#include "tools/photo/VariationsTool.h"

using namespace pwtest;

namespace {

// Puts a real photo into the test project, then runs the four photo tools on it one after another,
// moving their controls and saving a picture of each window. Each tool is closed with OK, so its
// change stays in the project and the next tool starts from the result. The project window is
// saved before the tools, after them and once more after the undo steps.
class PhotoToolScreenshots : public PhotoToolTest {
protected:
    void SetUp() override
    {
        const char* dir = std::getenv("TESSALY_SCREENSHOTS");
        const char* photo = std::getenv("TESSALY_PHOTO");
        if (!dir || !photo)
            GTEST_SKIP() << "TESSALY_SCREENSHOTS and TESSALY_PHOTO name the folder and the photo";
        // Set only after the skip check and before the base set-up: TearDown also runs for a
        // skipped test and takes an empty folder name to mean that the base fixture was never set
        // up.
        out_ = dir;
        PhotoToolTest::SetUp();
        // The real photo in place of the gradient.
        QImage image(photo);
        ASSERT_FALSE(image.isNull()) << photo;
        image = image.convertToFormat(QImage::Format_RGB32);
        const int w = image.width(), h = image.height();
        const std::string name = File("real.fpx");
        const FicNom ref = project_render::FileRef(name, "FPix");
        auto* v = new FPXImageView(ref, w, h, 2.0f, 0, 0xFFFFFF00u, 0, 0, 0);
        ASSERT_EQ(v->errorNumber, 0u);
        std::vector<uint32_t> px(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb c = image.pixel(x, y);
                // Each pixel is written as bytes, with red, green and blue at offsets 1 to 3; byte
                // 0 keeps the zero the vector started with.
                auto* b = reinterpret_cast<uint8_t*>(&px[std::size_t(y) * w + x]);
                b[1] = uint8_t(qRed(c));
                b[2] = uint8_t(qGreen(c));
                b[3] = uint8_t(qBlue(c));
            }
        ASSERT_EQ(v->Image()->WriteRectangle(0, 0, w - 1, h - 1, reinterpret_cast<uint8_t*>(px.data()), -1, 0), 0);
        // The writing view is closed and deleted before OpenPhoto below opens the same file.
        v->Close();
        delete v;
        doc_->DeselectAll();
        doc_->GetModel()->GetObjectStorage()->RemoveChild(photo_);
        // The width is fixed at 180 and the height follows the photo's proportions: 1600 by 1200
        // pixels gives 180 * 1200 / 1600 = 135, so the bottom is at 150. The 180.0 keeps the
        // division from being done in integers.
        photo_ = OpenPhoto(name, RealRect(15, 15, 15 + 180.0, 15 + 180.0 * h / w));
        doc_->GetModel()->GetObjectStorage()->AddChild(photo_);
        doc_->GetModel()->RebuildContentChain();
        doc_->SelectAll();
        xvt_dwin_invalidate_rect(Native(doc_), nullptr);
        Settle();
    }
    void TearDown() override
    {
        if (!out_.empty())  // set up
            PhotoToolTest::TearDown();
    }
    void Save(CWindow* w, const char* file)
    {
        xvt_test::Pump(50);
        xvt_test::Grab(w->GetOwnXVTWindow()).save(QString::fromStdString(out_ + "/" + file));
    }
    std::string out_;
};

}  // namespace

TEST_F(PhotoToolScreenshots, EachToolWindow)
{
    Save(doc_->GetProjectWindow(), "project-before.png");
    RunTool(7539, [&] {
        TBrightnessWin* w = Running<TBrightnessDoc>()->GetWindow();
        PressArrow(w, w->GetBrightnessSlider(), true, 2);
        PressArrow(w, w->GetContrastSlider(), true, 3);
        Save(w, "brightness-contrast.png");
        ClickButton(w, TBrightnessDoc::kOk);
    });
    Settle();
    RunTool(7537, [&] {
        TRestoreWin* w = Running<TRestoreDoc>()->GetWindow();
        PressArrow(w, w->GetSlider(), true, 2);
        Save(w, "restore.png");
        ClickButton(w, TRestoreDoc::kOk);
    });
    Settle();
    RunTool(256, [&] {
        TVariationsWin* w = Running<TVariationsDoc>()->GetWindow();
        const CRect f = w->GetPicture(TVariationsWin::kMoreBluePicture)->GetGlobalFrame();
        xvt_test::MouseDown(w->GetOwnXVTWindow(), int(f.left + 20), int(f.top + 20));
        xvt_test::MouseUp(w->GetOwnXVTWindow(), int(f.left + 20), int(f.top + 20));
        Settle();
        Save(w, "variations.png");
        ClickButton(w, TVariationsDoc::kOk);
    });
    Settle();
    RunTool(224, [&] {
        TSharpenBlurWin* w = Running<TSharpenBlurDoc>()->GetWindow();
        // Each press moves the slider by 10, so six presses down from 0 reach -60, a blur of 12.
        PressArrow(w, w->GetSlider(), false, 6);
        Save(w, "sharpen-blur.png");
        ClickButton(w, TSharpenBlurDoc::kOk);
    });
    Settle();
    Save(doc_->GetProjectWindow(), "project-after.png");
    // One undo for each of the four tools closed with OK, settling after each, so that the last
    // picture can be compared with the first.
    Choose(doc_, 32026);
    Settle();
    Choose(doc_, 32026);
    Settle();
    Choose(doc_, 32026);
    Settle();
    Choose(doc_, 32026);
    Settle();
    Save(doc_->GetProjectWindow(), "project-undone.png");
}
