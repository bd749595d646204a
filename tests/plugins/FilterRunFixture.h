/*
 * Starts a filter run as a user would, from the menu, and reads back what the project window then
 * shows. A test names a module, whose command id becomes a menu choice; once the window has
 * settled, the shown picture's file name, its pixels and the error dialogs tell the outcome.
 * Running a module returns no result of its own, so a test has to look at those afterwards. A host
 * without an image stands beside this for tests of the run services.
 */
#pragma once
// A project window with its photo and the filter modules offered in its Photo menu.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "../projectwin/PhotoToolFixture.h"
#include "foundation/Preferences.h"
#include "foundation/PrivateTemp.h"
#include "imagekit/flashpix/PFlashPixImage.h"
#include "graphics/objects/BezierPath.h"
#include "foundation/String.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "plugins/FilterAction.h"
#include "plugins/PluginManager.h"
#include "plugins/host/FilterHost.h"
#include "plugins/host/FilterIsolation.h"
#include "plugins/host/FilterProcesses.h"
#include "plugins/host/FilterRun.h"
#define STOPSHIM_CONTROLS_ONLY
#include "support/StopShim.h"
#undef STOPSHIM_CONTROLS_ONLY
#include "power/CMenus.h"
#include "ui/PathPreferences.h"
#include "win/WinMemory.h"
#include "xvt/xvt_native.h"

namespace filterruntest {

namespace fs = std::filesystem;

// The run services alone, without an image.
class TSImageFreeHostIF : public TSPluginHostIF {
public:
    using TSPluginHostIF::TSPluginHostIF;
    PSImage::Info* GetImage() override { return nullptr; }
    // Case 1, the empty rectangle and the missing mask belong together: an image whose mask was
    // dropped reports the same three.
    int16_t GetFilterCase() const override { return 1; }
    TqRect16 GetFilterRect() const override { return TqRect16{0, 0, 0, 0}; }
    int HasMask() const override { return 0; }
    void GetInputTileSize(int16_t* w, int16_t* h) const override { *w = *h = 0; }
    void GetOutputTileSize(int16_t* w, int16_t* h) const override { *w = *h = 0; }
    int32_t CopySourceToDestination() override { return 0; }
    // With no pixels to give or take, the reads and the write answer nonzero, which stands for
    // failure; 0 would let a caller use a buffer nobody filled.
    int32_t ReadImageData(const FilterRequest&, const FilterBuffer&) override { return 1; }
    int32_t ReadMaskData(const FilterRequest&, const FilterBuffer&) override { return 1; }
    int32_t ReadOutputData(const FilterRequest&, const FilterBuffer&) override { return 1; }
    int32_t WriteOutputData(const FilterRequest&, const FilterBuffer&, bool) override { return 1; }
    void EndFilter(bool, bool, bool) override {}
};

class FilterTest : public pwtest::PhotoToolTest {
protected:
    void SetUp() override
    {
        SetFilterProcessProgram(TESSALY_FILTER_PROCESS);
        manager_ = StartPluginManager();
        // Loaded before the base SetUp and stopped after the base TearDown, so the manager is
        // there for the whole life of the base fixture.
        manager_->LoadModules(TESSALY_PLUGIN_DIR);
        PhotoToolTest::SetUp();
        // The program's data folder (notes of the runs under way) in the test's own folder.
        if (const char* d = std::getenv("XDG_DATA_HOME"))
            savedDataHome_ = d;
        ::setenv("XDG_DATA_HOME", File("data").c_str(), 1);
        // Results go beside the photo, in the test's own folder.
        PrefKeyRef paths;
        GetPrefSection(paths, "Paths", kPrefMachine);
        // A fatal failure here skips the test body, but TearDown still runs and puts the data
        // folder's variable back.
        ASSERT_TRUE(paths);
        paths->WriteString(String("My Photo Directory"), String(File("").c_str()));
        xvt_test::ClearShownDialogs();
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so a value left behind would reach the
        // next test.
        if (savedDataHome_)
            ::setenv("XDG_DATA_HOME", savedDataHome_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        PhotoToolTest::TearDown();
        StopPluginManager(manager_.get());
        manager_.reset();
        // Keys a test queued and no run took must not reach the next test.
        xvt_native_clear_input();
    }

    long IdOf(const std::string& name) const
    {
        for (std::size_t i = 0; i < manager_->Host().Count(); ++i)
            if (manager_->Host().At(i)->Name() == name)
                return long(manager_->Host().At(i)->CommandId());
        // A failed assertion that returns is only possible in a void function, so an unknown name
        // is recorded as a failure and the caller goes on with id 0.
        ADD_FAILURE() << name;
        return 0;
    }
    PSFilterPlugin* Module(const std::string& name) const
    {
        for (std::size_t i = 0; i < manager_->Host().Count(); ++i)
            if (manager_->Host().At(i)->Name() == name)
                return static_cast<PSFilterPlugin*>(manager_->Host().At(i));
        // Unlike IdOf, an unknown name is no failure here; the caller checks for null.
        return nullptr;
    }
    void Run(const std::string& name)
    {
        Choose(doc_, MENU_TAG(IdOf(name)));
        Settle();
    }
    std::string Shown() const
    {
        TImagePicture* p = Picture();
        if (!p)
            return std::string();
        MBString s;
        p->GetFileName()->GetNativePath(s);
        return fs::path(s.CStr()).filename().string();
    }
    // The shown photo's pixel (alpha, red, green, blue).
    std::array<uint8_t, 4> Pixel(int x, int y) const
    {
        std::array<uint8_t, 4> px{};
        // Both corners are inclusive, so the same point twice reads one pixel of 4 bytes.
        Picture()->Image()->ReadRectangle(x, y, x, y, px.data(), 0);
        return px;
    }
    // The photo alone on the page (a filter's step puts a photo object of its own there), selected.
    void PlaceAlone(const GraphicObjectRef& photo)
    {
        const GraphicObjectRef storage = doc_->GetModel()->GetObjectStorage();
        doc_->DeselectAll();
        // Children move up as one is removed, so index 0 is taken until none is left.
        while (storage->ChildCount() > 0)
            storage->RemoveChild(GraphicObjectList::At(storage->Children(), 0));
        storage->AddChild(photo);
        doc_->GetModel()->RebuildContentChain();
        doc_->SelectAll();
        Settle();
    }
    // Every pixel of the shown photo (alpha, red, green, blue).
    std::vector<uint8_t> Pixels(int w, int h) const
    {
        // Row by row without gaps: pixel x, y starts at byte (y * w + x) * 4, so 160 x 120 takes
        // 76800 bytes.
        std::vector<uint8_t> px(std::size_t(w) * h * 4);
        EXPECT_EQ(Picture()->Image()->ReadRectangle(0, 0, w - 1, h - 1, px.data(), 0), 0);
        return px;
    }
    std::vector<std::string> Errors() const
    {
        std::vector<std::string> out;
        // SetUp clears the list, not Run, so errors of earlier runs in the same test are still in
        // it.
        for (const auto& s : xvt_test::ShownDialogs())
            if (s.kind == "error")
                out.push_back(s.text);
        return out;
    }
    // The test photo's red grows from 0 at column 0 to 255 at column 159, rounded down: Red(30) is
    // 7650 / 159 = 48.
    static int Red(int x) { return x * 255 / 159; }
    static int Green(int y) { return y * 255 / 119; }

    std::unique_ptr<PluginManager> manager_;
    // Without a value when the variable was not set, which differs from set but empty: TearDown
    // then removes it.
    std::optional<std::string> savedDataHome_;
};

}  // namespace filterruntest
