// The red-eye tool on a real X server: pupils darkened at the fitted zoom, the tool previews and
// a correction that follows its photo's distortion.
#include <gtest/gtest.h>

#include "x11/ProjectKeysFixture.h"

namespace {

using namespace projectkeystest;

// The red-eye tool at the fitted zoom, where a pupil is a few screen pixels wide, on a photo of few
// pixels and on one of many: a click on each red pupil darkens it where the window shows it (xwd,
// read back by gm); a click on the skin, where there is no red, records no step.
TEST_F(ProjectKeysX11Test, RedEyeAtTheFittedZoomDarkensThePupilsAndSkinRecordsNothing)
{
    for (const int scale : {1, 6}) {
        SCOPED_TRACE("photo pixels per scene pixel: " + std::to_string(scale));
        const RealRect frame(30, 30, 78, 62);
        const int pw = scene::kFaceWidth * scale, ph = scene::kFaceHeight * scale;
        GraphicObjectRef photo =
            AddPixelPhoto(frame, pw, ph, [scale](int x, int y) { return scene::FacePixel(x / scale, y / scale); });
        doc_->SelectAll();
        Drain();
        XChoose(TRedEyeTool::kKind);
        ASSERT_TRUE(WaitFor([&] { return dynamic_cast<TRedEyeTool*>(Area()->GetToolHandler()) != nullptr; }));
        const auto at = [&](double px, double py) {
            return At(frame.left + (px + 0.5) * frame.Width() / scene::kFaceWidth,
                      frame.top + (py + 0.5) * frame.Height() / scene::kFaceHeight);
        };
        const auto layers = [&] { return static_cast<LayeredImageObject*>(photo.Get())->modifiers.Count(); };
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // A point's colour where the window shows it: the mean over 3 x 3 screen pixels.
        QWidget* client = xvt_native_widget(Win());
        ASSERT_NE(client, nullptr);
        const auto shown = [&](const QImage& shot, const QPoint& p) {
            const QPoint c = Screen(p) - client->mapToGlobal(QPoint(0, 0));
            int sum[3] = {0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const QRgb v = shot.pixel(c + QPoint(dx, dy));
                    sum[0] += qRed(v), sum[1] += qGreen(v), sum[2] += qBlue(v);
                }
            return std::array<int, 3>{sum[0] / 9, sum[1] / 9, sum[2] / 9};
        };
        const QImage before = XCapture(dir.path(), "before");
        ASSERT_FALSE(before.isNull());
        for (const auto& eye : scene::kEyes) {
            const auto c = shown(before, at(eye[0], eye[1]));
            ASSERT_TRUE(c[0] > 180 && c[1] < 90) << "no red pupil shown: " << c[0] << " " << c[1] << " " << c[2];
        }

        const uint32_t steps = doc_->GetUndoCount();
        XClick(at(120, 135));
        EXPECT_EQ(doc_->GetUndoCount(), steps) << "a click on the skin recorded a step";
        EXPECT_EQ(layers(), 0);

        for (const auto& eye : scene::kEyes) {
            const int was = layers();
            XClick(at(eye[0], eye[1]));
            ASSERT_TRUE(WaitFor([&] { return layers() > was; })) << "the click removed no red eye";
        }
        // The window as the X server shows it, once it shows the pupils dark (at most 10 s).
        QImage after;
        WaitFor([&] {
            after = XCapture(dir.path(), "after");
            for (const auto& eye : scene::kEyes)
                if (after.isNull() || shown(after, at(eye[0], eye[1]))[0] >= 110)
                    return false;
            return true;
        });
        ASSERT_FALSE(after.isNull());
        for (const auto& eye : scene::kEyes)
            EXPECT_LT(shown(after, at(eye[0], eye[1]))[0], 110) << "the pupil at " << eye[0] << " stays red";

        // The next photo alone on the page.
        doc_->DeselectAll();
        doc_->GetModel()->GetObjectStorage()->RemoveChild(photo);
        doc_->GetModel()->RebuildContentChain();
        doc_->NotifyChanged(frame);
        Drain();
    }
}

// Pupils the flash left light red, as a pupil sampled beside its white catchlight is: a click on
// each, through the X server, corrects it as one "Red-Eye Removal" step.
TEST_F(ProjectKeysX11Test, RedEyeTakesLightRedPupils)
{
    const RealRect frame(30, 30, 78, 62);
    for (const std::array<int, 3> pupil : {std::array<int, 3>{230, 130, 140}, std::array<int, 3>{224, 134, 139}}) {
        SCOPED_TRACE(std::to_string(pupil[0]) + " " + std::to_string(pupil[1]) + " " + std::to_string(pupil[2]));
        GraphicObjectRef photo = AddPixelPhoto(frame, scene::kFaceWidth, scene::kFaceHeight, [&](int x, int y) {
            for (const auto& e : scene::kEyes)
                if (std::hypot(x - e[0], y - e[1]) < scene::kPupil)
                    return uint32_t(pupil[0]) << 16 | uint32_t(pupil[1]) << 8 | uint32_t(pupil[2]);
            return scene::FacePixel(x, y);
        });
        doc_->SelectAll();
        Drain();
        XChoose(TRedEyeTool::kKind);
        ASSERT_TRUE(WaitFor([&] { return dynamic_cast<TRedEyeTool*>(Area()->GetToolHandler()) != nullptr; }));
        const auto layers = [&] { return static_cast<LayeredImageObject*>(photo.Get())->modifiers.Count(); };
        for (const auto& eye : scene::kEyes) {
            const int was = layers();
            const uint32_t steps = doc_->GetUndoCount();
            XClick(At(frame.left + (eye[0] + 0.5) * frame.Width() / scene::kFaceWidth,
                      frame.top + (eye[1] + 0.5) * frame.Height() / scene::kFaceHeight));
            ASSERT_TRUE(WaitFor([&] { return layers() > was; })) << "the click left the light red pupil as it was";
            EXPECT_EQ(doc_->GetUndoCount(), steps + 1);
        }
        doc_->DeselectAll();
        doc_->GetModel()->GetObjectStorage()->RemoveChild(photo);
        doc_->GetModel()->RebuildContentChain();
        doc_->NotifyChanged(frame);
        Drain();
    }
}

// Red eyes removed with the red-eye tool by clicks on the X server, then Photo > Adjust
// Brightness/Contrast: the tool window as the X server shows it (xwd, read back by gm) has no red
// pupil in its "Before" and "After" previews.
TEST_F(ProjectKeysX11Test, PhotoToolPreviewsShowTheRedEyesRemoved)
{
    RegisterPhotoToolLayoutClasses();
    InstallPhotoTools();
    const RealRect frame(30, 30, 150, 110);
    GraphicObjectRef photo = AddPixelPhoto(frame, scene::kFaceWidth, scene::kFaceHeight, scene::FacePixel);
    doc_->SelectAll();
    Drain();
    XChoose(TRedEyeTool::kKind);
    ASSERT_TRUE(WaitFor([&] { return dynamic_cast<TRedEyeTool*>(Area()->GetToolHandler()) != nullptr; }));
    const auto layers = [&] { return static_cast<LayeredImageObject*>(photo.Get())->modifiers.Count(); };
    for (const auto& eye : scene::kEyes) {
        const int before = layers();
        XClick(At(frame.left + (eye[0] + 0.5) * frame.Width() / scene::kFaceWidth,
                  frame.top + (eye[1] + 0.5) * frame.Height() / scene::kFaceHeight));
        ASSERT_TRUE(WaitFor([&] { return layers() > before; })) << "the click removed no red eye";
    }

    QImage shot;
    QRect previews[2];
    // The red pixels and the skin's pixels of a preview in the window image.
    struct Seen {
        int red = 0, skin = 0;
    };
    const auto seen = [&](int i) {
        Seen n;
        const QImage part = shot.copy(previews[i]);
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x) {
                const QRgb p = part.pixel(x, y);
                n.red += qRed(p) > 150 && qGreen(p) < 100 && qBlue(p) < 100;
                n.skin += std::abs(qRed(p) - 214) < 30 && std::abs(qGreen(p) - 160) < 30 && std::abs(qBlue(p) - 128) < 30;
            }
        return n;
    };
    bool done = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done)
            return;
        TBrightnessWin* w = nullptr;
        RWOrdered* docs = app_->GetDocuments();
        for (std::size_t i = 0; docs && i < docs->entries() && !w; ++i)
            if (auto* tool = dynamic_cast<TBrightnessDoc*>(static_cast<CDocument*>(docs->at(i))))
                w = tool->GetWindow();
        QWidget* client = w ? xvt_native_widget(w->GetOwnXVTWindow()) : nullptr;
        if (!client || !client->isVisible())
            return;
        done = true;
        poll.stop();
        EXPECT_TRUE(WaitShown(client) && WaitPlaced(client)) << "the tool window never came on the screen";
        QWidget* top = client->window();
        const QPoint offset = client->mapTo(top, QPoint(0, 0));
        CView* views[2] = {w->GetPreviewPair()->GetLeftPreview(), w->GetPreviewPair()->GetRightPreview()};
        for (int i = 0; i < 2; ++i) {
            const CRect f = views[i]->GetGlobalFrame();
            previews[i] = QRect(int(f.left) + offset.x(), int(f.top) + offset.y(), int(f.Width()), int(f.Height()));
        }
        // The window image once both previews show the photo (the server has their paint), at most
        // a minute.
        QElapsedTimer shown;
        shown.start();
        do {
            Drain();
            SyncWithServer();
            shot = xwindows::Picture(std::to_string(top->winId()));
            EXPECT_FALSE(shot.isNull()) << "no image of the tool window";
        } while ((seen(0).skin <= 1000 || seen(1).skin <= 1000) && shown.elapsed() < kPatienceSeconds * 1000);
        for (QPushButton* cancel : top->findChildren<QPushButton*>())
            if (cancel->text().remove('&') == "Cancel" && cancel->isVisible()) {
                XClickWidgetNoWait(cancel, cancel->rect());
                break;
            }
    });
    poll.start();
    XMenu("Photo", "Adjust Brightness/Contrast...");
    ASSERT_TRUE(WaitFor([&] { return done; })) << "the tool window did not open";
    ASSERT_TRUE(WaitFor([&] {
        RWOrdered* docs = app_->GetDocuments();
        for (std::size_t i = 0; docs && i < docs->entries(); ++i)
            if (dynamic_cast<TBrightnessDoc*>(static_cast<CDocument*>(docs->at(i))))
                return false;
        return true;
    })) << "Cancel did not close the tool";
    ASSERT_FALSE(shot.isNull()) << "no capture of the tool window";
    if (const char* out = std::getenv("TESSALY_SCREENSHOT_DIR"))
        shot.save(QString::fromUtf8(out) + "/x11-tool-previews.png");
    for (int i = 0; i < 2; ++i) {
        const Seen n = seen(i);
        EXPECT_GT(n.skin, 1000) << (i ? "\"After\"" : "\"Before\"") << " does not show the photo";
        EXPECT_EQ(n.red, 0) << (i ? "\"After\"" : "\"Before\"") << " shows red pupils";
    }
    RemovePhotoTools();
}

// A red eye removed at the fitted zoom, then the Distortion tool dragged across it: the correction
// moves with the photo's pixels. The pupil stays dark where the window shows it (xwd, read back by
// gm), and in the window and on the page as an export renders it the correction sits on the moved
// pupil as well as it sat where it was made, with no grey dot on the skin. Ctrl+Z puts the pupil and
// its correction back exactly.
TEST_F(ProjectKeysX11Test, ARedEyeCorrectionFollowsTheDistortionOfItsPhoto)
{
    const RealRect frame(30, 30, 150, 110);
    GraphicObjectRef photo = AddPixelPhoto(frame, scene::kFaceWidth, scene::kFaceHeight, scene::FacePixel);
    auto* layered = static_cast<LayeredImageObject*>(photo.Get());
    doc_->SelectAll();
    Drain();
    const auto at = [&](double px, double py) {
        return At(frame.left + (px + 0.5) * frame.Width() / scene::kFaceWidth,
                  frame.top + (py + 0.5) * frame.Height() / scene::kFaceHeight);
    };
    const auto eye = scene::kEyes[0];
    XChoose(TRedEyeTool::kKind);
    ASSERT_TRUE(WaitFor([&] { return dynamic_cast<TRedEyeTool*>(Area()->GetToolHandler()) != nullptr; }));
    XClick(at(eye[0], eye[1]));
    ASSERT_TRUE(WaitFor([&] { return layered->modifiers.Count() == 1; })) << "the click removed no red eye";
    XChoose(TDistortionTool::kKind);
    ASSERT_TRUE(WaitFor([&] { return dynamic_cast<TDistortionTool*>(Area()->GetToolHandler()) != nullptr; }));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QWidget* client = xvt_native_widget(Win());
    ASSERT_NE(client, nullptr);
    // The photo's pixels of a scene box as the window shows them: red pupil pixels and grey ones
    // (dark, without the skin's colour).
    struct Counts {
        int red = 0, grey = 0;
    };
    const auto count = [&](const QImage& shot, double x0, double y0, double x1, double y1) {
        Counts n;
        const QPoint o = client->mapToGlobal(QPoint(0, 0));
        const QPoint a = Screen(at(x0, y0)) - o, b = Screen(at(x1, y1)) - o;
        for (int y = a.y(); y <= b.y(); ++y)
            for (int x = a.x(); x <= b.x(); ++x) {
                const QRgb v = shot.pixel(x, y);
                n.red += qRed(v) > 150 && qGreen(v) < 100 && qBlue(v) < 100;
                n.grey += std::abs(qRed(v) - qBlue(v)) < 25 && qRed(v) < 150;
            }
        return n;
    };
    // The page with and without the correction, in the window and rendered as an export renders it
    // (the model at four times the view's scale): pixels the correction changes off the pupil's red
    // ones, and red pixels it leaves.
    struct Spill {
        int shown = 0, rendered = 0, red = 0;
    };
    const auto measure = [&](const QImage& shot) {
        const float z = Area()->GetZoom() * 4;
        const RealRect box(frame.left, frame.top + frame.Height() / 4, frame.left + frame.Width() / 2,
                           frame.bottom - frame.Height() / 4);
        const int w = int(box.Width() * z), h = int(box.Height() * z);
        const auto render = [&] {
            std::vector<uint32_t> pixels(std::size_t(w) * h, 0xFFFFFFu);
            PixelBuffer buffer{pixels.data(), w, h, w};
            doc_->GetModel()->RenderToPixels(buffer, float(box.left), float(box.top), z);
            return pixels;
        };
        const std::vector<uint32_t> corrected = render();
        const LayerList kept = layered->modifiers;
        layered->ClearModifiers();
        doc_->GetModel()->RebuildContentChain();
        doc_->NotifyChanged(frame);
        WaitPainted();
        const QImage bare = XCapture(dir.path(), "bare");
        const std::vector<uint32_t> plain = render();
        layered->modifiers = kept;
        doc_->GetModel()->RebuildContentChain();
        doc_->NotifyChanged(frame);
        WaitPainted();
        const auto changedOffPupil = [](QRgb with, QRgb without) {
            const int d = std::abs(qRed(with) - qRed(without)) + std::abs(qGreen(with) - qGreen(without)) +
                          std::abs(qBlue(with) - qBlue(without));
            return d > 40 && qRed(without) < 2 * qGreen(without);
        };
        Spill n;
        const QPoint o = client->mapToGlobal(QPoint(0, 0));
        const QPoint a = Screen(at(eye[0] - 30, eye[1] - 30)) - o, b = Screen(at(eye[0] + 60, eye[1] + 30)) - o;
        for (int y = a.y(); y <= b.y() && !bare.isNull(); ++y)
            for (int x = a.x(); x <= b.x(); ++x)
                n.shown += changedOffPupil(shot.pixel(x, y), bare.pixel(x, y));
        for (std::size_t i = 0; i < corrected.size(); ++i) {
            n.rendered += changedOffPupil(corrected[i], plain[i]);
            n.red += qRed(corrected[i]) > 150 && qGreen(corrected[i]) < 100 && qBlue(corrected[i]) < 100;
        }
        return n;
    };
    WaitPainted();
    const QImage before = XCapture(dir.path(), "before");
    ASSERT_FALSE(before.isNull());
    // Right of the eye the skin is neither red nor grey before the drag.
    const Counts skin = count(before, eye[0] + 22, eye[1] - 8, eye[0] + 40, eye[1] + 8);
    ASSERT_EQ(skin.red, 0);
    ASSERT_EQ(skin.grey, 0);
    ASSERT_EQ(count(before, eye[0] - 14, eye[1] - 14, eye[0] + 14, eye[1] + 14).red, 0) << "the pupil stays red";
    const Spill made = measure(before);

    // A push of the eye to the right by 30 photo pixels.
    const QPoint from = Screen(at(eye[0], eye[1])), to = Screen(at(eye[0] + 30, eye[1]));
    std::string drag = "mousemove --sync " + Arg(from) + " mousedown 1";
    for (int k = 1; k <= 6; ++k)
        drag += " mousemove --sync " + Arg(from + (to - from) * k / 6);
    Xdotool(drag + " mouseup 1");
    ASSERT_TRUE(WaitFor([&] { return UndoName() == "Distortion"; })) << "the drag made no distortion step";
    WaitPainted();
    const QImage after = XCapture(dir.path(), "after");
    ASSERT_FALSE(after.isNull());
    if (const char* out = std::getenv("TESSALY_SCREENSHOT_DIR"))
        after.save(QString::fromUtf8(out) + "/x11-red-eye-distorted.png");
    EXPECT_EQ(count(after, eye[0] - 20, eye[1] - 20, eye[0] + 50, eye[1] + 20).red, 0) << "the moved pupil is red again";
    const Spill moved = measure(after);
    // As well placed on the moved pupil as it was on the pupil where it was made.
    const auto near = [](int now, int was) { return now <= was * 3 / 2 + 20; };
    EXPECT_PRED2(near, moved.shown, made.shown) << "the window shows the correction off the moved pupil";
    EXPECT_PRED2(near, moved.rendered, made.rendered) << "the page renders the correction off the moved pupil";
    EXPECT_PRED2(near, moved.red, made.red) << "the page renders the moved pupil red";


    XKeys("ctrl+z");
    ASSERT_EQ(UndoName(), "Red-Eye Removal");
    WaitPainted();
    const QImage undone = XCapture(dir.path(), "undone");
    ASSERT_FALSE(undone.isNull());
    EXPECT_EQ(count(undone, eye[0] - 14, eye[1] - 14, eye[0] + 14, eye[1] + 14).red, 0) << "the pupil is red after undo";
    const Counts skinAgain = count(undone, eye[0] + 22, eye[1] - 8, eye[0] + 40, eye[1] + 8);
    EXPECT_EQ(skinAgain.grey, 0) << "a grey dot stays where the pupil was pushed";
    const Spill restored = measure(undone);
    EXPECT_EQ(restored.rendered, made.rendered) << "undo did not put the correction back as it was";
    EXPECT_EQ(restored.red, made.red);
}

}  // namespace
