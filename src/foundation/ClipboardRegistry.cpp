/*
 * Keeps the registries in a chain: constructing one makes it current and remembers the one before,
 * and destroying it while current puts that one back.
 */
#include "foundation/ClipboardRegistry.h"

namespace {
ClipboardRegistry* gCurrent = nullptr;
}  // namespace

ClipboardRegistry::ClipboardRegistry(CApplication* application, ClipboardService* clipboard)
    : application_(application), clipboard_(clipboard), previous_(gCurrent)
{
    gCurrent = this;
}

ClipboardRegistry::~ClipboardRegistry()
{
    if (gCurrent == this)
        gCurrent = previous_;
}

void ClipboardRegistry::FlushClipboard()
{
    if (clipboard_)
        clipboard_->Flush();
}

ClipboardRegistry* ClipboardRegistry::Current() { return gCurrent; }
