#pragma once
// The single-instance channel: a per-user local socket through which a second start hands its
// files to the running copy. Only processes of the same user are listened to.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Requests.h"

// The socket's path: $XDG_RUNTIME_DIR/Tessaly.sock, or, without that folder, a private folder
// /tmp/Tessaly-UID (made with mode 0700; refused when it belongs to someone else or others may
// write it). Empty when no safe place exists. One socket a display: on an X display the name
// carries it ("Tessaly-:0.sock", the screen left out), so that a start hands over only to a copy
// on its own display.
std::string InstanceSocketPath();
// The display a start runs on as a part of a file name ($DISPLAY without its screen, else
// $WAYLAND_DISPLAY); empty without either.
std::string InstanceDisplayTag();

// The first start on a display claims it before anything else: an exclusive lock on the file
// beside the socket (SOCKET.lock), held until the process ends. True when this process holds it
// now, or when no lock can be had there (the start then goes on as before); false while another
// copy holds it.
bool ClaimInstance(const std::string& socketPath);

// The second start's side: connects to a running copy. Answers true when one answered; the
// requests (lines of EncodeRequest) were then handed over and the copy raised its window. The
// copy's answers, one a request in order ("OK", or "REFUSED " and the reason), go to answers.
bool HandToRunningInstance(const std::string& socketPath, const std::vector<std::string>& requests,
                           std::vector<std::string>* answers = nullptr);

// Carries out one request (kind 0 open, 1 insert); answers "" when it was taken, else why not.
using RequestHandler = std::function<std::string(short kind, const std::string& path)>;

// The bytes of one connection: whole lines only, each carried out through the handler and answered.
class RequestStream {
public:
    // Takes the bytes that arrived; carries out every line they complete.
    void Feed(std::string_view bytes, const RequestHandler& handler);
    // The peer sent all it will: a last line without its line feed is refused, not carried out.
    void End(const RequestHandler& handler);
    // More than a connection may send: the rest is not read.
    bool Overflowed() const { return total_ > kMaxConnectionBytes; }
    // The answers not yet sent, a line each.
    std::string answers;

    static constexpr std::size_t kMaxConnectionBytes = 65536;

private:
    void Line(std::string_view line, const RequestHandler& handler);
    std::string line_;
    bool discarding_ = false;  // in a line longer than a request may be
    std::size_t total_ = 0;
    RequestAssembler assembler_;
};

// The running copy's side.
class InstanceServer {
public:
    InstanceServer() = default;
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;
    ~InstanceServer();

    // Binds the socket (a stale socket of a copy that ended is replaced). False when it cannot, or
    // when another copy answers on it.
    bool Listen(const std::string& socketPath);
    bool IsListening() const { return fd_ >= 0; }
    // Told of every socket to watch for input (true) and of each that no longer is (false), so
    // that the event loop can call Poll when one has something to read.
    void SetWatcher(std::function<void(int fd, bool watch)> watcher);
    // Serves what is waiting without ever blocking: takes new connections (of the same user only;
    // others are closed unread), reads what each has sent, carries out its whole lines and answers
    // them; a connection that has sent everything is answered and closed. onConnect runs once for
    // each connection taken. Calls made from inside a handler return 0 at once. Answers the number
    // of connections taken.
    int Poll(const RequestHandler& onRequest, const std::function<void()>& onConnect);
    // Stops listening and closes every connection (from inside a handler: once the poll is done).
    void Close();
    const std::string& Path() const { return path_; }
    std::size_t OpenConnections() const { return connections_.size(); }

    static constexpr std::size_t kMaxConnections = 16;

private:
    struct Connection {
        int fd = -1;
        RequestStream stream;
        bool ended = false;
    };
    void Drop(std::size_t index);

    int fd_ = -1;
    std::string path_;
    std::vector<Connection> connections_;
    std::function<void(int, bool)> watcher_;
    bool serving_ = false;
    bool closePending_ = false;
};
