/*
 * Commands that can queue themselves as they are built, and the deferred closing of windows based
 * on them. DeferredCloseTask closes its window from the queue and, when the document has no window
 * left, hands a close step to a BusyDeferredTask. The last part shows length-prefixed strings as
 * messages with the busy cursor hidden.
 */
#include "framework/views/TCommand.h"

#include <cstring>

#include "framework/base/BusyCursor.h"
#include "framework/views/BusyDeferredTask.h"
#include "framework/core/CommandQueue.h"
#include "framework/core/CWindow.h"
#include "framework/core/CDocument.h"
#include "framework/views/TUndoDoc.h"
#include "xvt/xvt.h"

TCommand::TCommand(TUndoDoc* target, const RWCString& name, unsigned short priority, short post)
    : target_(target), targetDocument_(target), owner_(target ? target->GetCommandOwner() : nullptr),
      priority_(priority), name_(name)
{
    // Without a target, or with a target that has no command owner, post has no effect. The
    // subclass part is not built yet here, so a virtual call on this object would reach TCommand's
    // own version.
    if (post && owner_)
        owner_->EnqueueCommand(this);
}

TCommand::TCommand(CommandQueue* owner, unsigned short priority, short post) : owner_(owner), priority_(priority)
{
    if (post && owner_)
        owner_->EnqueueCommand(this);
}

TCommand::~TCommand() = default;

short TCommand::Do() { return 0; }

// Closing a window after its handler has returned.

namespace {

// Has the application close a document that lost its last window.
class CloseDocumentStep : public StepTask {
public:
    explicit CloseDocumentStep(CDocument* document) : document_(document) {}
    short Step() override
    {
        CommandQueue* queue = CommandQueue::Get();
        if (queue)
            queue->CloseDocument(document_);
        return 1;
    }
    const CDocument* GetDocument() const override { return document_; }

private:
    CDocument* document_;
};

bool Lists(const CDocument* document, const CWindow* window)
{
    RWOrdered* windows = document->GetWindows();
    if (!windows)
        return false;
    // Compared as listed windows: the window itself may be gone already.
    for (std::size_t i = 0; i < windows->entries(); ++i)
        if (static_cast<const CWindow*>(windows->at(i)) == window)
            return true;
    return false;
}

}  // namespace

StepTask* MakeCloseDocumentStep(CDocument* document) { return new CloseDocumentStep(document); }

short RunCommandQueue()
{
    CommandQueue* queue = CommandQueue::Get();
    return queue ? queue->ProcessQueuedMessages() : 0;
}

DeferredCloseTask::DeferredCloseTask(CWindow* window)
    : TCommand(CommandQueue::Get(), 0, 1), window_(window), document_(window ? window->GetDocument() : nullptr)
{
}

short DeferredCloseTask::Do()
{
    CDocument* document = document_;
    // The document was noted at construction, so the window is not touched until the list shows it
    // is still there. One that has already closed ends the task with 0.
    if (!document || !Lists(document, window_))
        return 0;
    if (!window_->Close())
        return 0;
    if (document->HasWindows() == 0)
        new BusyDeferredTask(new CloseDocumentStep(document));
    return 1;
}

// Messages.

namespace {

void PostPascal(const unsigned char* text, void (*post)(const char*, ...))
{
    // A local copy: a full 255-character string has no room for its terminator in place.
    char buffer[257];
    // The first byte is the length: 3, 'a', 'b', 'c' gives "abc".
    std::size_t length = text ? text[0] : 0;
    if (length)
        std::memcpy(buffer, text + 1, length);
    buffer[length] = '\0';
    // A cursor that was already suspended is neither hidden nor resumed here, so its state stays
    // as the caller left it.
    const bool busy = IsBusyCursorOn() && !IsBusyCursorSuspended();
    if (busy)
        HideBusyCursor();
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    post("%s", buffer);
    if (busy)
        ResumeBusyCursor();
}

}  // namespace

void PostPascalError(const unsigned char* text) { PostPascal(text, &xvt_dm_post_error); }
void PostPascalWarning(const unsigned char* text) { PostPascal(text, &xvt_dm_post_warning); }
