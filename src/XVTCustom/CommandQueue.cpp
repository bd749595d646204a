#include "XVTCustom/CommandQueue.h"

#include "XVTPatch/CApplication.h"
#include "power/CGlobalClassLib.h"

CommandQueue* CommandQueue::Get()
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    return g ? dynamic_cast<CommandQueue*>(g->GetApplication()) : nullptr;
}
