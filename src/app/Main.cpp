#include "app/Main.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "app/CommandMessage.h"
#include "app/InstanceChannel.h"
#include "app/TVarnekApp.h"
#include "foundation/MemoryPool.h"
#include "layouts/app/AppViewFactory.h"
#include "xvt/xvt.h"

namespace {

XVT_BOOLEAN DeclineMessage(const char*, void*) { return FALSE; }

}  // namespace

uint32_t& ApplicationSignature()
{
    static uint32_t signature = 0x3F3F3F3F;  // "????"
    return signature;
}

std::vector<std::string> HandOffRequests(int argc, char** argv)
{
    std::vector<std::string> requests;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i] || !argv[i][0] || argv[i][0] == '-')
            continue;
        std::error_code ec;
        const std::filesystem::path p = std::filesystem::absolute(argv[i], ec).lexically_normal();
        if (ec)
            continue;
        const std::string request = "[OPEN(" + p.string() + ")]";
        if (request.size() <= kMaxRequestBytes && p.string().find(')') == std::string::npos)
            requests.push_back(request);
    }
    return requests;
}

bool HandOffToRunningCopy(int argc, char** argv, const std::string& socketPath)
{
    if (socketPath.empty())
        return false;
    return HandToRunningInstance(socketPath, HandOffRequests(argc, argv));
}

int TessalyMain(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    if (HandOffToRunningCopy(argc, argv, InstanceSocketPath()))
        return 0;
    xvt_errmsg_set_handler(&DeclineMessage, nullptr);
    xvt_vobj_set_attr(NULL_WIN, ATTR_APP_713, 1);
    if (!PoolStartupFailed()) {
        TVarnekApp app;
        ApplicationSignature() = 0x5459564B;  // "TYVK"
        AppViewFactory* factory = EnsureViewFactory();
        const short menuBar = static_cast<short>(7502 + AppViewFactory::ResourceOffset(factory->GetDefaultLayer()));
        app.Go(argc, argv, menuBar, 0, ProductName(), ProductName(), ProductName());
    }
    xvt_errmsg_set_handler(nullptr, nullptr);
    return 0;
}
