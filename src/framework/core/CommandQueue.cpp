/*
 * Finds the queue by cross-casting the global class library's application; with no library the
 * answer is null too.
 */
#include "framework/core/CommandQueue.h"

#include "framework/core/CApplication.h"
#include "framework/core/CGlobalClassLib.h"

CommandQueue* CommandQueue::Get()
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    return g ? dynamic_cast<CommandQueue*>(g->GetApplication()) : nullptr;
}
