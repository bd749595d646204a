/*
 * Keeps a linked queue of commands in priority order and runs the program around it. The task
 * window's create event holds the main loop; later events go to the framework first and then, for
 * many of them, drain the queue. A native message hook feeds the same queue, the clipboard viewer
 * chain and the pointer tracking. Files requested over a socket are answered at once and parked
 * until no modal window is up. StartUp joins the socket, the hook and the viewer chain; ShutDown
 * leaves the chain and closes the socket before the base class shuts down.
 */
#include "app/XApplication.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/BusyCursor.h"
#include "framework/core/CMenuBar.h"
#include "framework/views/CModal.h"
#include "framework/base/ControlRect.h"
#include "framework/core/CWindow.h"
#include "framework/core/CDesktop.h"
#include "app/Requests.h"
#include "foundation/GuardedList.h"
#include "app/ControlRectNormaliser.h"
#include "app/DisplayPalette.h"
#include "app/ShellSlots.h"
#include "power/CGeometry.h"
#include "xvt/xvt.h"
#include "xvt/xvt_calls.h"
#include "xvt/xvt_native.h"
#include "ui/MediaPlayback.h"
#include "ui/TipsFolder.h"
#include "framework/views/BusyDeferredTask.h"
#include "framework/core/CDocument.h"
#include "framework/core/CGlobalClassLib.h"
#include "gallerywin/AlbumWin.h"
#include "projectwin/TVarnekWin.h"
#include "framework/views/TCommand.h"
#include "framework/views/TUndoDoc.h"

namespace {

// Queue order: the 16-bit priority read as signed, sign-extended and compared as unsigned 32 bits,
// so a negative priority ranks above every non-negative one.
uint32_t Rank(const TCommand* command)
{
    // A priority of -1 becomes 4294967295 and so outranks 32767, while 5 stays 5.
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(command->GetPriority())));
}

// Callers unlink the command first, so the queue never points at freed memory. Discard has to come
// before the delete because it runs on the live object.
void Dispose(TCommand* command)
{
    command->Discard();
    delete command;
}

}  // namespace

XApplication::XApplication() { SetControlRectNormaliser(&ControlRectNormaliser); }

XApplication::~XApplication()
{
    // The request sockets stop being watched before the watches go.
    requests_.Close();
    // The callback set in StartDdeServer holds a pointer to this object, so it must not outlive
    // it.
    requests_.SetWatcher(nullptr);
    // Only the function installed by the constructor is taken out; one that replaced it stays.
    if (GetControlRectNormaliser() == &ControlRectNormaliser)
        SetControlRectNormaliser(nullptr);
    // Commands still queued are dropped unrun while their documents still exist.
    while (TCommand* c = queue_) {
        // The command is unlinked and last_ kept in step before disposal, so a Discard that looks
        // at the queue finds it whole.
        queue_ = c->next;
        c->next = nullptr;
        if (!queue_)
            last_ = nullptr;
        Dispose(c);
    }
}

// Null while there is no class library object, or when its application is of another type; callers
// must test for it.
XApplication* XApplication::Get()
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    return g ? dynamic_cast<XApplication*>(g->GetApplication()) : nullptr;
}

// Takes over the command and links it in behind those of equal or higher rank. With ranks 5, 3, 3
// waiting, a new 3 goes straight to the end, while a 4 walks from the front, passes the 5 and
// lands before the first 3. Null is ignored.
void XApplication::EnqueueCommand(TCommand* command)
{
    if (!command)
        return;
    const uint32_t rank = Rank(command);
    // Most commands rank with the last one: they go to the end without a walk.
    TCommand** link = last_ && rank <= Rank(last_) ? &last_->next : &queue_;
    // The "or equal" keeps equal ranks in order of arrival. From the end, *link is already null
    // and the loop does not run.
    while (*link && rank <= Rank(*link))
        link = &(*link)->next;
    // link addresses either queue_ or some command's next, so front, middle and end need no
    // separate cases.
    command->next = *link;
    *link = command;
    if (!command->next)
        last_ = command;
}

// The head is read afresh each round, so commands queued by a running command are run in the same
// call, in rank order.
short XApplication::ProcessQueuedMessages()
{
    short result = 0;
    while (HasQueuedMessages() && !CSwitchBoard::IsInUpdate()) {
        // Unlinked before it runs: a command that brings up an event loop may re-enter this
        // method, which must not run the same command again.
        TCommand* head = queue_;
        queue_ = head->next;
        head->next = nullptr;
        if (!queue_)
            last_ = nullptr;
        if (ProcessMessage(head))
            result = 1;
    }
    return result;
}

// Ends in one of three ways: run and disposed of, run and handed to the target document, or
// disposed of unrun because the user declined. The busy cursor started here is cancelled later, by
// HandleEvent or the main loop.
short XApplication::ProcessMessage(TCommand* command)
{
    BeginBusyCursor();
    TUndoDoc* target = command->GetTarget();
    // Recorded before Do, which may itself change the document, and before SetModified below
    // overwrites the flag.
    command->savedModified = target ? target->IsModified() : 0;
    // Without a target there is no history to keep the command in, so its life ends right after
    // Do.
    if (!target || command->BypassesHistory()) {
        const short result = command->Do();
        Dispose(command);
        return result;
    }
    // The document is asked only when the command cannot be undone; an undoable one skips the
    // question.
    if (command->IsUndoable() || target->ConfirmIrreversible()) {
        const short result = command->Do();
        if (result) {
            // Reached only after a Do that answered nonzero. DoAction takes the command over, so
            // it must not be touched or deleted here afterwards.
            target->SetModified(1);
            target->DoAction(command);
        } else {
            // A Do that answered 0 leaves no entry in the history, and the modified flag is not
            // set here.
            Dispose(command);
        }
        return result;
    }
    Dispose(command);
    return 0;
}

short XApplication::CloseDocument(CDocument* document)
{
    if (!document)
        return 0;
    // With no window left the flag is cleared first, so DoClose finds no unsaved changes to act
    // on.
    if (!document->HasWindows())
        document->SetModified(0);
    const short closed = document->DoClose();
    // After a nonzero answer the caller's pointer is dead; after 0 the document lives on.
    if (closed)
        delete document;
    return closed;
}

// Walks with the address of the pointer that leads to the current command. Dropping B from A, B, C
// writes C into A's next and leaves link where it is, so C is examined next without a special case
// for the front.
template <class Pred>
void XApplication::DropQueued(Pred pick)
{
    TCommand** link = &queue_;
    while (TCommand* c = *link) {
        if (pick(c)) {
            *link = c->next;
            c->next = nullptr;
            Dispose(c);
        } else {
            link = &c->next;
        }
    }
    // The tail may have been among the dropped, so it is found again by a walk; an emptied queue
    // leaves it null.
    last_ = nullptr;
    for (TCommand* c = queue_; c; c = c->next)
        last_ = c;
}

void XApplication::RemoveDocument(CDocument* document)
{
    // Besides its own commands, the close tasks that name the document would reach it once deleted.
    DropQueued([document](const TCommand* c) {
        if (c->GetTargetDocument() == document)
            return true;
        // A close task can name the document without having it as its target, so its own field is
        // compared too.
        if (auto* close = dynamic_cast<const DeferredCloseTask*>(c))
            return close->GetDocument() == document;
        // The document may also sit one level down, in the task that a busy wrapper carries; a
        // wrapper without a task is kept.
        if (auto* busy = dynamic_cast<const BusyDeferredTask*>(c))
            return busy->GetTask() && busy->GetTask()->GetDocument() == document;
        return false;
    });
    // Comes last, once the commands picked above are gone.
    CApplication::RemoveDocument(document);
}

// An answer of 0 means the task is unfinished and still alive, to be passed in again. Any other
// answer means it has been deleted and the caller must drop its pointer.
short XApplication::RunTaskStep(StepTask* task)
{
    if (!task)
        return 0;
    if (!task->started) {
        // Set before Start, so a nested call for the same task would not start it twice.
        task->started = true;
        task->Start();
    }
    const short result = task->Step();
    if (result == 0)
        return 0;
    delete task;
    return result;
}

// Only close tasks are dropped here; the window's other commands stay queued.
void XApplication::DiscardWindowTasks(CWindow* window)
{
    DropQueued([window](const TCommand* c) {
        auto* close = dynamic_cast<const DeferredCloseTask*>(c);
        return close && close->GetWindow() == window;
    });
}

// Start-up, events and shutdown.

namespace {

XVT_BOOLEAN AnswerFalse(const char*, void*) { return FALSE; }

}  // namespace

// One counter for the whole program, returned by reference so that holders raise and lower it.
// With two holders the first release takes it from 2 to 1 and tracking stays off.
int& XApplication::PointerTrackingSuspension()
{
    static int count = 0;
    return count;
}

void XApplication::Go(int argc, char** argv, short menuBarId, short aboutBoxId, const char* baseName,
                      const char* appName, const char* taskTitle)
{
    RunToolkit(argc, argv, menuBarId, aboutBoxId, baseName, appName, taskTitle, &XApplication::TaskEventHandler);
}

void XApplication::StartUp()
{
    xvt_vobj_set_attr(NULL_WIN, ATTR_FALSE_CALLBACK, reinterpret_cast<long>(&AnswerFalse));
    // Whatever was queued earlier is dropped unrun, so the framework starts on an empty queue.
    DropQueued([](const TCommand*) { return true; });
    CApplication::StartUp();
    if (XVT_PALETTE palette = BuildAppPalette()) {
        if (WINDOW screen = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)))
            xvt_vobj_set_palet(screen, palette);
        if (WINDOW task = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW)))
            xvt_vobj_set_palet(task, palette);
    }
    StartDdeServer();
    xvt_vobj_set_attr(NULL_WIN, ATTR_NATIVE_HOOK, reinterpret_cast<long>(&XApplication::NativeMessageHook));
    if (WINDOW task = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW))) {
        taskHandle_ = xvt_vobj_get_attr(task, ATTR_NATIVE_WINDOW);
        // The call returns the window that headed the chain until now; NativeMessageHook must pass
        // clipboard messages on to it. A nonzero taskHandle_ later tells ShutDown that there is a
        // chain to leave.
        nextViewer_ = SetClipboardViewer(taskHandle_);
    }
}

void XApplication::ShutDown()
{
    if (taskHandle_)
        ChangeClipboardChain(taskHandle_, nextViewer_);
    // Cleared so that a second ShutDown does not leave the chain again and the hook forwards
    // nothing more.
    taskHandle_ = nextViewer_ = 0;
    StopDdeServer();
    // Commands still waiting are run here, not dropped, while the framework is still up.
    if (HasQueuedMessages())
        ProcessQueuedMessages();
    CApplication::ShutDown();
}

short XApplication::StartDdeServer()
{
    const std::string path = socketPath_.empty() ? InstanceSocketPath() : socketPath_;
    // Set before Listen, so that the listening socket can be watched from the moment it opens.
    requests_.SetWatcher([this](int fd, bool watch) { WatchRequestSocket(fd, watch); });
    return requests_.Listen(path) ? 1 : 0;
}

// Answers 0 when nothing was listening, so ShutDown can call it without checking.
short XApplication::StopDdeServer()
{
    if (!requests_.IsListening())
        return 0;
    requests_.Close();
    return 1;
}

// Gives the server two callbacks: the first judges a request and returns the reason for a refusal,
// the second brings the program to the front. Accepted files are only noted in pendingRequests_
// during the poll.
int XApplication::PollRequests()
{
    // The files are opened once every answer has gone out.
    std::deque<std::pair<short, std::string>>& taken = pendingRequests_;
    const int served = requests_.Poll(
        [this, &taken](short kind, const std::string& path) -> std::string {
            // The emptiness test must come first, as front() needs at least one character. A
            // relative name is refused because it would depend on this process's own working
            // directory.
            if (path.empty() || path.front() != '/')
                return "not an absolute path";
            if (path.find('\n') != std::string::npos)
                return "a line break in the name";
            switch (CheckOpenablePath(path)) {
            case kPathOk: break;
            case kPathNotFound: return "no such file";
            case kPathIsFolder: return "a folder, not a file";
            case kPathNotFile: return "not a regular file";
            case kPathUnreadable: return "cannot be read";
            }
            if (kind != 0 && kind != 1)
                return "not a request to open a file";
            // Taken now; opened once the program is ready and no question is up.
            taken.emplace_back(kind, path);
            return std::string();
        },
        [] {
            CGlobalClassLib* lib = CGlobalClassLib::Get();
            auto* desktop = dynamic_cast<COldDesktop*>(lib ? lib->GetDesktop() : nullptr);
            const bool modal = desktop && desktop->GetModalStack().entries() > 0;
            // The control of the modal window that has the keys (a value field being typed into).
            WINDOW kept = NULL_WIN;
            // Climbs from the focused control through its parents; if it meets the top modal
            // window, the control belongs there and is remembered. This has to happen before the
            // task window is raised, which can move the focus.
            if (auto* top = modal ? dynamic_cast<CWindow*>(desktop->GetModalStack().top()) : nullptr)
                if (const WINDOW own = top->GetOwnXVTWindow())
                    for (WINDOW w = xvt_scr_get_focus_vobj(); w && !kept; w = xvt_vobj_get_parent(w))
                        if (w == own)
                            kept = xvt_scr_get_focus_vobj();
            if (WINDOW task = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW))) {
                xvt_vobj_set_visible(task, TRUE);
                xvt_vobj_raise(task);
            }
            // A modal window up keeps the keys: it goes in front of the raised task window again,
            // and the control that had them has them still.
            if (modal) {
                desktop->ReactivateTop();
                // The control may have gone in the meantime, so it is tested first; one that still
                // has the focus is left alone.
                if (kept && xvt_vobj_is_valid(kept) && xvt_scr_get_focus_vobj() != kept)
                    xvt_scr_set_focus_vobj(kept);
            }
        });
    OpenPendingRequests();
    return served;
}

void XApplication::OpenPendingRequests()
{
    // Opening a file may show a message, whose event loop serves the socket again: requests taken
    // meanwhile are opened here in turn, after the one under way.
    if (openingRequests_)
        return;
    openingRequests_ = true;
    // Tested again for every file, since opening one may put up a question or change what can be
    // opened. Only the front request is asked about, so one that must wait holds back those behind
    // it and the order is kept.
    while (!pendingRequests_.empty() && !xvt_app_in_modal() && CanOpenOrInsertFile(pendingRequests_.front().first)) {
        // Moved out and popped before the open, because a nested poll may add to the deque
        // meanwhile; the local copy also keeps the name's characters alive for the call.
        const std::pair<short, std::string> next = std::move(pendingRequests_.front());
        pendingRequests_.pop_front();
        OpenOrInsertFile(next.first, next.second.c_str());
    }
    openingRequests_ = false;
}

void XApplication::WatchRequestSocket(int fd, bool watch)
{
    // A watch that could not be made is not entered, so the map holds only handles that can be
    // unwatched.
    if (watch) {
        // The event loop calls back when the socket has something to read: nothing polls it.
        if (XvtSocketWatch* w = xvt_native_watch(
                fd, [](int, void* app) { static_cast<XApplication*>(app)->PollRequests(); }, this))
            requestWatches_[fd] = w;
        return;
    }
    const auto it = requestWatches_.find(fd);
    if (it == requestWatches_.end())
        return;
    // The map entry holds the handle, so the watch is ended before the entry is erased.
    xvt_native_unwatch(it->second);
    requestWatches_.erase(it);
}

long XApplication::IdleWait() const
{
    // Stays -1, no time limit, when no slot is installed; otherwise the slot decides.
    long wait = -1;
    if (auto& due = GetShellSlots().nextAnimationDue)
        wait = due();
    return wait;
}

// The create event of the task window does not return until the program stops running: the main
// loop lives inside it, and the events it dispatches re-enter this handler and reach HandleEvent.
long XApplication::TaskEventHandler(WINDOW window, EVENT* event)
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    auto* app = g ? dynamic_cast<XApplication*>(g->GetApplication()) : nullptr;
    const auto task = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
    if (event->type == E_CREATE && window == task) {
        const long result = CApplication::TaskEventHandler(window, event);
        if (app) {
            // Commands queued during start-up run before the first wait, which could otherwise
            // sleep with them pending.
            app->ProcessQueuedMessages();
            while (CApplication::IsRunning()) {
                // Files handed over while the program started or asked a question.
                if (app->HasPendingRequests())
                    app->OpenPendingRequests();
                app->TrackPointer();
                if (auto& tick = GetShellSlots().tickAnimations)
                    tick();
                CancelBusyCursor();
                // Dispatches what is waiting; when nothing is, sleeps until an event arrives or
                // timed work is due, so an idle program comes round only on a wake.
                xvt_app_wait_events_for(app->IdleWait());
            }
        }
        return result;
    }
    // Closing the task window asks like the toolkit's quit request.
    if (event->type == E_QUIT || (event->type == E_CLOSE && window == task)) {
        // The program ends only if every document agreed; otherwise the event is swallowed and the
        // window stays.
        if (app && app->CanQuit())
            xvt_app_destroy();
        return 0;
    }
    if (!app || !CApplication::IsRunning())
        return CApplication::TaskEventHandler(window, event);
    return app->HandleEvent(window, event);
}

long XApplication::HandleEvent(WINDOW window, EVENT* event)
{
    const long result = CApplication::TaskEventHandler(window, event);
    // Painting, timer and pointer events stop after the framework's dispatch, so they neither run
    // commands nor refresh the menus.
    if (event->type == E_UPDATE || event->type == E_TIMER || event->type == E_MOUSE_MOVE)
        return result;
    ProcessQueuedMessages();
    // Menus are refreshed after the queue has run, so they show the state the commands left
    // behind.
    if (CWindow* taskWin = GetTaskWindowObject(); taskWin && taskWin->GetOwnXVTWindow())
        if (CMenuBar* bar = taskWin->GetMenuBar())
            taskWin->UpdateMenus(bar);
    if (CWindow* taskWin = GetTaskWindowObject())
        if (WINDOW w = taskWin->GetOwnXVTWindow())
            SetWindowCursor(w, 0);
    CancelBusyCursor();
    return result;
}

long XApplication::NativeMessageHook(WINDOW window, unsigned int message, unsigned long first, long second)
{
    // Runs for each native message, even while there is no application object yet.
    GuardedList::RunAll();
    XApplication* app = Get();
    if (!app)
        return 1;
    switch (message) {
    case XVT_WM_ACTIVATEAPP:
        app->OnAppActivate(first != 0 ? 1 : 0);
        break;
    case XVT_WM_KEYDOWN:
    case XVT_WM_KEYUP:
    case XVT_WM_MOUSEMOVE: {
        CGlobalClassLib* g = CGlobalClassLib::Get();
        CDesktop* desktop = g ? g->GetDesktop() : nullptr;
        CWindow* front = desktop ? desktop->GetFrontWindow() : nullptr;
        // Keys and pointer moves matter here only when the front window is modal; otherwise the
        // main loop does the tracking.
        if (front && dynamic_cast<CModal*>(front)) {
            app->TrackPointer();
            CancelBusyCursor();
        }
        break;
    }
    case XVT_WM_INITMENU: {
        // A menu is about to open or a key to be matched to an item: the window's items follow
        // its document's state (the undo step's name, what the selection allows).
        CWindow* w = CWindow::FromNative(window);
        // The task window may not be found by its native handle, so its object is fetched
        // separately.
        if (!w && window == static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW)))
            w = GetTaskWindowObject();
        if (w && w->GetOwnXVTWindow())
            if (CMenuBar* bar = w->GetMenuBar())
                w->UpdateMenus(bar);
        break;
    }
    case XVT_WM_MOUSEWHEEL: {
        // The Gallery's thumbnail grid and a project's page scroll by it (the page sideways with Shift).
        const CPoint where(float(int16_t(second & 0xFFFF)), float(int16_t((second >> 16) & 0xFFFF)));
        // The turn arrives in an unsigned parameter; the cast gives a backward turn its minus sign
        // again.
        const int turn = int(static_cast<long>(first));
        CWindow* w = CWindow::FromNative(window);
        if (auto* album = dynamic_cast<TAlbumWin*>(w))
            album->DoMouseWheel(where, turn);
        else if (auto* project = dynamic_cast<TVarnekWin*>(w))
            project->DoMouseWheel(where, turn, GetAsyncKeyState(VK_SHIFT) < 0);
        break;
    }
    case XVT_WM_DROPFILES:
        if (first) {
            app->DropFiles(reinterpret_cast<void*>(xvt_vobj_get_attr(window, ATTR_NATIVE_WINDOW)),
                           reinterpret_cast<void*>(first));
            DragFinish(reinterpret_cast<HDROP>(first));  // the drop was taken or refused: its files go
        }
        // Runs what the drop may have queued, even when the handle was null.
        app->ProcessQueuedMessages();
        break;
    case XVT_WM_DRAWCLIPBOARD:
        // Callers notice a change by comparing counts. The message must still go on, or the
        // viewers further down the chain would miss it.
        ++app->clipboardChanges_;
        if (app->nextViewer_)
            SendMessageA(app->nextViewer_, message, first, second);
        break;
    case XVT_WM_CHANGECBCHAIN:
        // first names the window leaving the chain and second its successor, so the link is mended
        // when the one leaving stood right after ours.
        if (static_cast<long>(first) == app->nextViewer_)
            app->nextViewer_ = second;
        if (app->nextViewer_)
            SendMessageA(app->nextViewer_, message, first, second);
        break;
    case MM_MCINOTIFY:
        // A playback ended: the tips folder's "anim.wav" plays again on the same window.
        if (first == MCI_NOTIFY_SUCCESSFUL) {
            const long native = xvt_vobj_get_attr(window, ATTR_NATIVE_WINDOW);
            CloseMediaDevice(native, MCIDEVICEID(second));
            MBString folder;
            GetTipsFolder()->GetNativePath(folder);
            PlayMediaFile(native, std::string(folder.CStr()) + "/anim.wav");
        }
        break;
    case XVT_WM_USER:
        app->ProcessQueuedMessages();
        break;
    case XVT_WM_USER + 1:
        // second carries the address of the name, which must stay valid until the call returns.
        // This path opens at once, without going through pendingRequests_.
        app->OpenOrInsertFile(static_cast<short>(first), reinterpret_cast<const char*>(second));
        break;
    case XVT_WM_USER + 10:
        app->ClearChannelNotice(0);
        break;
    default:
        break;
    }
    return 1;
}

void XApplication::OnAppActivate(short active)
{
    // Activation has nothing to give up on this platform; deactivation publishes the clipboard.
    if (!active)
        OnAppDeactivated();
}

void XApplication::TrackPointer()
{
    if (PointerTrackingSuspension() > 0)
        return;
    const auto screen = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW));
    const auto task = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
    if (!screen || !task)
        return;
    PNT p{0, 0};
    xvt_scr_get_pointer(&p);
    // The pointer is read in screen coordinates, while WindowUnderPoint expects those of the task
    // window.
    xvt_vobj_translate_points(screen, task, &p, 1);
    CWindow* w = WindowUnderPoint(CPoint(p.h, p.v));
    if (!w)
        return;
    // -1 stands for no choice: the window writes a cursor through the pointer if it wants one,
    // otherwise the present cursor stays.
    short cursor = -1;
    w->DoUser(USER_CURSOR_QUERY_WINDOW, &cursor);
    if (cursor != -1)
        if (WINDOW native = w->GetOwnXVTWindow())
            SetWindowCursor(native, cursor);
}

CWindow* XApplication::WindowUnderPoint(const CPoint& point) const
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    CDesktop* desktop = g ? g->GetDesktop() : nullptr;
    const auto screen = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW));
    const auto task = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
    // Listed from back to front, with the task window first, so it is found only when no other
    // window holds the point.
    std::vector<CWindow*> windows;
    if (CWindow* taskWin = GetTaskWindowObject())
        windows.push_back(taskWin);
    if (desktop) {
        const RWOrdered& list = desktop->WindowList();
        for (std::size_t i = 0; i < list.entries(); ++i)
            windows.push_back(static_cast<CWindow*>(list.at(i)));
    }
    // The test comes before the decrement: three windows give 2, 1, 0, and an empty list gives no
    // round, without the unsigned index wrapping inside the body.
    for (std::size_t i = windows.size(); i-- > 0;) {
        CWindow* w = windows[i];
        WINDOW native = w->GetOwnXVTWindow();
        if (!native || native == screen || !xvt_vobj_is_visible(native))
            continue;
        RCT r{};
        xvt_vobj_get_client_rect(native, &r);
        // PNT holds the vertical value first, hence top before left. For a window at (50, 30) with
        // a client area 200 by 100, the corners become (50, 30) and (250, 130); the task window's
        // own need no translation.
        PNT corners[2] = {{r.top, r.left}, {r.bottom, r.right}};
        if (native != task)
            xvt_vobj_translate_points(native, task, corners, 2);
        const CRect rect(corners[0].h, corners[0].v, corners[1].h, corners[1].v);
        if (rect.ContainsPoint(point))
            return w;
    }
    return nullptr;
}
