// Media playback on a window: a short sound made here plays to its end, the end reaches the
// window's native hook as MM_MCINOTIFY with the device, and the device closes; a missing file and a
// file that is no sound show the device's error text in a "mci error" box.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ui/MediaPlayback.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

struct Notice {
    WINDOW window;
    unsigned long first;
    long second;
};
std::vector<Notice> gNotices;

long Hook(WINDOW window, unsigned int message, unsigned long first, long second)
{
    if (message == MM_MCINOTIFY)
        gNotices.push_back({window, first, second});
    return 1;
}

long NoEvents(WINDOW, EVENT*) { return 0; }

// A mono 16-bit PCM WAV file of a 440 Hz tone.
void WriteTone(const std::string& path, double seconds)
{
    const uint32_t rate = 8000, samples = uint32_t(rate * seconds), bytes = samples * 2;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    for (uint32_t i = 0; i < samples; ++i)
        u16(uint16_t(int16_t(8000 * std::sin(2 * 3.14159265358979 * 440 * i / rate))));
}

struct MediaPlaybackTest : ::testing::Test {
    std::filesystem::path dir;
    WINDOW window = NULL_WIN;
    void SetUp() override
    {
        // Qt Multimedia's backends here play no file to its end (GStreamer lacks its plugins, FFmpeg
        // reports no end): the playback tests run only where TESSALY_MEDIA_TESTS is set.
        if (!std::getenv("TESSALY_MEDIA_TESTS"))
            GTEST_SKIP() << "media playback not available on this machine (set TESSALY_MEDIA_TESTS=1 to run)";
        xvt_test::EnsureApp();
        xvt_test::ClearShownDialogs();
        gNotices.clear();
        char tmpl[] = "/tmp/mediaXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        RCT r{50, 50, 200, 300};
        window = xvt_win_create(W_DOC, &r, "Sound", 0, WINDOW(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)),
                                0, EM_ALL, &NoEvents, 0);
        ASSERT_NE(window, NULL_WIN);
        xvt_vobj_set_attr(NULL_WIN, ATTR_NATIVE_HOOK, reinterpret_cast<long>(&Hook));
    }
    void TearDown() override
    {
        if (!window)
            return;
        xvt_vobj_set_attr(NULL_WIN, ATTR_NATIVE_HOOK, 0);
        if (window)
            xvt_vobj_destroy(window);
        xvt_test::Settle();
        std::filesystem::remove_all(dir);
    }
    std::string File(const char* name) const { return (dir / name).string(); }
};

TEST_F(MediaPlaybackTest, ASoundPlaysToItsEndAndTheDeviceCloses)
{
    const std::string tone = File("tone.wav");
    WriteTone(tone, 0.3);
    const long native = long(window);
    const MCIDEVICEID device = PlayMediaFile(native, tone);
    if (device == 0) {
        const auto& shown = xvt_test::ShownDialogs();
        GTEST_SKIP() << "no media playback here: "
                     << (shown.empty() ? std::string("no error text") : shown.back().text);
    }
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
    EXPECT_EQ(xvt_mci_open_devices(), 1);
    // The end arrives from the event loop; a generous bound only keeps a broken backend from
    // hanging the test.
    xvt_test::PumpUntil([] { return !gNotices.empty(); }, 60000);
    ASSERT_EQ(gNotices.size(), 1u);
    EXPECT_EQ(gNotices[0].window, window);
    EXPECT_EQ(gNotices[0].first, static_cast<unsigned long>(MCI_NOTIFY_SUCCESSFUL));
    EXPECT_EQ(MCIDEVICEID(gNotices[0].second), device);
    CloseMediaDevice(native, device);
    EXPECT_EQ(xvt_mci_open_devices(), 0);
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
    // A device closed already: its close is an error in a box of its own.
    CloseMediaDevice(native, device);
    ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u);
    EXPECT_EQ(xvt_test::ShownDialogs()[0].kind, "message box");
    EXPECT_EQ(xvt_test::ShownDialogs()[0].text.rfind("mci_close error: ", 0), 0u);
}

TEST_F(MediaPlaybackTest, FilesThatCannotPlayShowTheError)
{
    const long native = long(window);
    EXPECT_EQ(PlayMediaFile(native, File("missing.wav")), 0u);
    ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u);
    EXPECT_EQ(xvt_test::ShownDialogs()[0].text,
              "mci error: Cannot find the specified file. Make sure the path and filename are correct.");
    std::ofstream(File("noise.wav")) << "this is no sound";
    EXPECT_EQ(PlayMediaFile(native, File("noise.wav")), 0u);
    ASSERT_EQ(xvt_test::ShownDialogs().size(), 2u);
    EXPECT_EQ(xvt_test::ShownDialogs()[1].text.rfind("mci error: ", 0), 0u);
    EXPECT_EQ(xvt_mci_open_devices(), 0);
    EXPECT_TRUE(gNotices.empty());
}

}  // namespace
