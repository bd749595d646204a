/*
 * Serves command messages by handing their paths to the application or to the shell's slots.
 * Handle first checks the message kind, then asks MayServe whether the front window allows the
 * work. TVarnekApp attaches the listener to its guarded list during start-up and also calls
 * MayServe directly before accepting a request.
 */
#include "app/TCommandListener.h"

#include "framework/core/CWindow.h"
#include "framework/core/CApplication.h"
#include "framework/core/CDesktop.h"
#include "app/ShellSlots.h"
#include "exchange/services/TCommandMessage.h"
#include "app/TVarnekApp.h"
#include "framework/core/CGlobalClassLib.h"

TCommandListener::TCommandListener(TVarnekApp* app) : app_(app) { SetKindFilter(TCommandMessage::Kind()); }

bool TCommandListener::MayServe() const
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    CDesktop* desktop = g ? g->GetDesktop() : nullptr;
    CWindow* front = desktop ? desktop->GetFrontWindow() : nullptr;
    const auto& isProjectWindow = GetShellSlots().projects.isProjectWindow;
    // With no window in front there is nothing to disturb. An empty slot skips the project test
    // and leaves the checks below to decide.
    if (!front || (isProjectWindow && isProjectWindow(front)))
        return true;
    CWindow* task = CApplication::GetTaskWindowObject();
    if (front == task)
        return true;
    CDocument* document = front->GetDocument();
    // The task test guards against a null task window.
    return document && ((task && document == task->GetDocument()) || app_->IsGalleryDocument(document));
}

bool TCommandListener::Handle(const PSmartPtr& received)
{
    const auto* heard = static_cast<const ListenerMessage*>(received.Get());
    if (!heard || !heard->IsKindOf(TCommandMessage::Kind()))
        return false;
    const auto& message = *static_cast<const TCommandMessage*>(heard);
    const ShellSlots& slots = GetShellSlots();
    switch (message.code) {
    case kOpenMessage:
        // Cleared before MayServe, so even a refused open request keeps the start window away.
        app_->openStartWindow_ = 0;
        if (!MayServe())
            return false;
        for (const std::string& path : message.paths)
            app_->OpenFile(path, 0, -1);
        return true;
    case kInsertMessage:
        if (!MayServe() || !slots.projects.insertIntoFront)
            return false;
        return slots.projects.insertIntoFront(message.paths);
    case kMailReceiveMessage:
    case kNetworkReceiveMessage:
        if (!MayServe() || !slots.commands.receiveIntoGallery)
            return false;
        // The sender's title wins; an empty one becomes "TessalyMail" for code kMailReceiveMessage
        // and "RAZ" for kNetworkReceiveMessage.
        slots.commands.receiveIntoGallery(message.paths, !message.extra.empty() ? message.extra
                                                         : message.code == kMailReceiveMessage ? "TessalyMail"
                                                                                               : "RAZ");
        return true;
    default:
        return false;
    }
}
