// Tessaly: the program's entry. Fills the start-up slots of the subsystems built so far, then runs.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/HelpManager.h"
#include "app/Main.h"
#include "app/StartOption.h"
#include "app/ShellSlots.h"
#include "engine/images/SharedObjects.h"
#include "engine/render/PictureNodes.h"
#include "graphics/render/OffscreenPool.h"
#include "imagekit/jpeg/CodecMemory.h"
#include "engine/render/DitherTables.h"
#include "graphics/TimedAnimation.h"

namespace {

// The shared-object table with its swap file, the application's to delete at shutdown.
class SharedObjectService : public ShellService {
public:
    SharedObjectService() { TSharedObjectTable::SetGlobal(&table_); }
    ~SharedObjectService() override { TSharedObjectTable::SetGlobal(nullptr); }

private:
    TSharedObjectTable table_;
};

void FillStartUpSlots()
{
    ShellSlots& slots = GetShellSlots();
    slots.setCodecAllocator = [](void* (*alloc)(std::size_t), int (*release)(void*)) {
        JpegCodecSetAllocator(alloc, release);
    };
    slots.makeSharedObjectTable = []() -> ShellService* { return new SharedObjectService; };
    slots.setSwapDiskHook = [](void (*hook)(int32_t)) { TSharedObjectTable::SetSwapFailureHandler(hook); };
    slots.setPixmapBudget = [](int64_t bytes) {
        // A negative budget (a memory pool under 5 MB) wraps as the 32-bit value it was.
        const int64_t clamped = bytes > int64_t(UINT32_MAX) ? int64_t(UINT32_MAX) : bytes;
        OffscreenPool::Instance().SetBudget(static_cast<uint32_t>(clamped));
    };
    slots.makeHelpManager = []() -> ShellService* { return new HelpManager; };
    InstallStartWindow();
    slots.tickAnimations = [] { TickAnimations(); };
    slots.nextAnimationDue = [] { return NextAnimationDue(); };
    slots.clearRenderingByte = [] { PictureRawReads() = 0; };
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("Tessaly 4.5");
            return 0;
        }
    }
    FillStartUpSlots();
    MakeDitherTables();
    return TessalyMain(argc, argv);
}
