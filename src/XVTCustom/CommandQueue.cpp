/*
 * Finds the queue through the global application object; null without a library or match.
 */
#include "XVTCustom/CommandQueue.h"

#include "XVTPatch/CApplication.h"
#include "classlib/CGlobalClassLib.h"

CommandQueue* CommandQueue::Get()
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    return g ? dynamic_cast<CommandQueue*>(g->GetApplication()) : nullptr;
}
