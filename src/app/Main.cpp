#include "app/Main.h"

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>

#include "app/Requests.h"
#include "app/InstanceChannel.h"
#include "app/LayoutClasses.h"
#include "app/TVarnekApp.h"
#include "foundation/DataFolder.h"
#include "exchange/actions/PhotoPreview.h"
#include "foundation/MemoryPool.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "layouts/default/DefaultLayouts.h"
#include "win/WinRegistry.h"
#include "xvt/xvt.h"
#include "xvt/xvt_calls.h"

namespace {

XVT_BOOLEAN DeclineMessage(const char*, void*) { return FALSE; }

}  // namespace

uint32_t& ApplicationSignature()
{
    static uint32_t signature = 0x3F3F3F3F;  // "????"
    return signature;
}

std::vector<std::string> HandOffPaths(int argc, char** argv)
{
    std::vector<std::string> paths;
    bool switches = true;
    for (int i = 1; i < argc; ++i) {
        if (switches && argv[i] && std::string_view(argv[i]) == "--") {
            switches = false;  // only files follow
            continue;
        }
        if (!argv[i] || !argv[i][0] || (switches && argv[i][0] == '-'))
            continue;
        std::error_code ec;
        const std::filesystem::path p = std::filesystem::absolute(argv[i], ec).lexically_normal();
        if (ec)
            continue;
        paths.push_back(p.string());
    }
    return paths;
}

std::vector<std::string> HandOffRequests(int argc, char** argv)
{
    std::vector<std::string> requests;
    for (const std::string& path : HandOffPaths(argc, argv))
        for (std::string& line : EncodeRequest(0, path))
            requests.push_back(std::move(line));
    return requests;
}

bool HandOffToRunningCopy(int argc, char** argv, const std::string& socketPath, std::string* refused)
{
    if (refused)
        refused->clear();
    if (socketPath.empty())
        return false;
    const std::vector<std::string> paths = HandOffPaths(argc, argv);
    std::vector<std::string> answers;
    if (!HandToRunningInstance(socketPath, HandOffRequests(argc, argv), &answers))
        return false;
    // One answer a file, in order; a file without an answer was not taken either.
    for (std::size_t i = 0; i < paths.size() && refused; ++i) {
        if (i < answers.size() && answers[i] == "OK")
            continue;
        std::string why = i < answers.size() && answers[i].rfind("REFUSED ", 0) == 0 ? answers[i].substr(8)
                                                                                     : "no answer";
        *refused += "The running copy of " + std::string(ProductName()) + " did not open \"" + paths[i] +
                    "\": " + why + ".\n";
    }
    return true;
}

bool PrepareApplication()
{
    xvt_errmsg_set_handler(&DeclineMessage, nullptr);
    xvt_vobj_set_attr(NULL_WIN, ATTR_APP_713, 1);
    if (PoolStartupFailed())
        return false;
    RegisterApplicationLayouts(EnsureViewFactory());
    RegisterDefaultLayouts(EnsureViewFactory());
    RegisterProgramLayoutClasses();
    return true;
}

int TessalyMain(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    std::string refused;
    const std::string socketPath = InstanceSocketPath();
    // One copy a display: the first start claims it; a start that races it waits until that copy
    // listens and hands over (or takes the claim when that copy ended first).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (;;) {
        if (HandOffToRunningCopy(argc, argv, socketPath, &refused)) {
            // The second start tells its user what the running copy refused.
            if (!refused.empty())
                std::fputs(refused.c_str(), stderr);
            return refused.empty() ? 0 : 1;
        }
        if (ClaimInstance(socketPath))
            break;
        if (std::chrono::steady_clock::now() > giveUp) {
            std::fprintf(stderr, "Another copy of %s is starting on this display and does not answer.\n",
                         ProductName());
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A copy on another display may hold the data files: this one then keeps its own apart.
    ClaimDataFolder();
    // The first file's reduced picture (a large photo's) is decoded while the program starts.
    if (const std::vector<std::string> paths = HandOffPaths(argc, argv); !paths.empty())
        StartReducedPictureAhead(paths.front());
    // The settings a first start writes one by one reach the disk once the program is visible.
    WinRegHoldFlush();
    xvt_native_after_first_paint([](void*) { WinRegEndHeldFlush(); }, nullptr);
    if (PrepareApplication()) {
        TVarnekApp app;
        ApplicationSignature() = 0x5459564B;  // "TYVK"
        AppViewFactory* factory = EnsureViewFactory();
        const short menuBar = static_cast<short>(7502 + AppViewFactory::ResourceOffset(factory->GetDefaultLayer()));
        app.Go(argc, argv, menuBar, 0, ProductName(), ProductName(), ProductName());
    }
    xvt_errmsg_set_handler(nullptr, nullptr);
    return 0;
}
