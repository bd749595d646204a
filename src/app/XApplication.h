#pragma once
// The program's application base: the command queue and step-wise tasks run under the busy cursor.

#include <deque>
#include <map>
#include <string>

#include "framework/core/CommandQueue.h"
#include "framework/core/CApplication.h"
#include "app/InstanceChannel.h"

class CDocument;
class CPoint;
class CWindow;
class TCommand;
struct XvtSocketWatch;

class XApplication : public CApplication, public CommandQueue {
public:
    XApplication();
    ~XApplication() override;

    // Starts the toolkit application with the shell's task-window handler.
    void Go(int argc, char** argv, short menuBarId, short aboutBoxId, const char* baseName, const char* appName,
            const char* taskTitle) override;
    void StartUp() override;
    void ShutDown() override;
    // Whether the program may end: every document agreed to close.
    virtual short CanQuit() { return DoCloseAll(); }

    // Links the command in by priority: higher first, equal priorities in order of arrival.
    void EnqueueCommand(TCommand* command) override;
    // Runs the queue while no paint event is being dispatched; true when any command answered true.
    short ProcessQueuedMessages() override;
    // Carries out one command and disposes of it (deleted, or kept by its document's history).
    virtual short ProcessMessage(TCommand* command);
    short HasQueuedMessages() const override { return queue_ != nullptr; }
    // Closes a document that has no windows left; deletes it when it agreed.
    short CloseDocument(CDocument* document) override;
    // Drops the document's queued commands unexecuted, then removes it.
    void RemoveDocument(CDocument* document) override;
    // Starts the task when needed and runs one step; deletes the task when the step finished it.
    short RunTaskStep(StepTask* task) override;
    // Drops queued close tasks that name the window (it is going away).
    void DiscardWindowTasks(CWindow* window) override;

    virtual void OnAppActivate(short active);
    virtual long GetClipboardChangeCount() const { return clipboardChanges_; }
    virtual void OnAppDeactivated() {}
    // Files dropped on a window that accepts them; the handle is released when this returns.
    virtual void DropFiles(void* nativeWindow, void* dropHandle) { (void)nativeWindow; (void)dropHandle; }
    virtual short OpenOrInsertFile(short kind, const char* name) { (void)kind; (void)name; return 0; }
    // Whether OpenOrInsertFile would take a file of that kind now.
    virtual short CanOpenOrInsertFile(short kind) { (void)kind; return 0; }
    virtual void ClearChannelNotice(long index) { (void)index; }
    // Every task event after start-up: the framework's dispatch, then the queue and the menus.
    virtual long HandleEvent(WINDOW window, EVENT* event);

    // The viewer after the task window in the clipboard viewer chain (0: none).
    long GetNextClipboardViewer() const { return nextViewer_; }

    // The request server (the single-instance socket): listens from start-up to shutdown.
    short StartDdeServer();
    short StopDdeServer();
    // Serves the requests that are waiting, without blocking: each connection raises the task
    // window, each whole, well-formed request of an openable file is answered and then waits for
    // OpenOrInsertFile (a long open or a question it asks never holds the answer back). The event
    // loop calls it whenever a request socket has input, also during start-up and while a message
    // or question is up: requests are then answered at once and opened afterwards, in turn.
    // Answers the number of connections taken.
    int PollRequests();
    // Opens the files of answered requests, in turn, while the program can open files
    // (CanOpenOrInsertFile) and no modal message, question or dialog is up; the rest wait for
    // the next call. The main loop calls it each time it comes round.
    void OpenPendingRequests();
    bool HasPendingRequests() const { return !pendingRequests_.empty(); }
    // How long the idle main loop may sleep before it must come round again, in milliseconds
    // (-1: until an event arrives): only while an animation runs.
    long IdleWait() const;
    const InstanceServer& GetRequestServer() const { return requests_; }
    // The socket the server listens on; empty means the per-user default.
    void SetRequestSocketPath(const std::string& path) { socketPath_ = path; }

    // One step of pointer tracking: the window under the pointer may choose its cursor (user event 777).
    void TrackPointer();
    // The front-most visible window whose client area holds the point (task-window coordinates).
    CWindow* WindowUnderPoint(const CPoint& point) const;

    short GetScanFlag() const { return scanFlag_; }
    void SetScanFlag(short flag) { scanFlag_ = flag; }

    // The task window's event handler given to the toolkit.
    static long TaskEventHandler(WINDOW window, EVENT* event);
    // Installed as the toolkit's native hook: answers 1 for every message.
    static long NativeMessageHook(WINDOW window, unsigned int message, unsigned long first, long second);
    // Pointer tracking is suspended while this is above 0 (a modal window tracks the pointer itself).
    static int& PointerTrackingSuspension();

    // The application object as XApplication, or null.
    static XApplication* Get();

private:
    void WatchRequestSocket(int fd, bool watch);
    // Unlinks, discards and deletes every queued command the predicate picks.
    template <class Pred>
    void DropQueued(Pred pick);

    TCommand* queue_ = nullptr;
    TCommand* last_ = nullptr;  // the queue's last command
    short scanFlag_ = 0;
    long clipboardChanges_ = 0;
    long taskHandle_ = 0;   // the task window's native handle, in the clipboard viewer chain
    long nextViewer_ = 0;   // the viewer after it in the chain
    InstanceServer requests_;
    std::map<int, XvtSocketWatch*> requestWatches_;
    std::deque<std::pair<short, std::string>> pendingRequests_;  // answered, not yet opened
    bool openingRequests_ = false;
    std::string socketPath_;
};
