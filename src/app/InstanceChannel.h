#pragma once
// The single-instance channel: a per-user local socket through which a second start hands its
// files to the running copy. Only processes of the same user are listened to.

#include <functional>
#include <string>
#include <vector>

// The socket's path: $XDG_RUNTIME_DIR/Tessaly.sock, or, without that folder, a private folder
// /tmp/Tessaly-UID (made with mode 0700; refused when it belongs to someone else or others may
// write it). Empty when no safe place exists.
std::string InstanceSocketPath();

// The second start's side: connects to a running copy. Answers true when one answered; the
// requests (execute strings, one per line) were then handed over and the copy raised its window.
bool HandToRunningInstance(const std::string& socketPath, const std::vector<std::string>& requests);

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
    // Takes the connections that are waiting, without blocking. For each connection of the same
    // user: onConnect once, then onRequest for each line (terminator removed, at most
    // kMaxRequestBytes; a longer line is refused whole). Connections of other users are closed unread.
    // Answers the number of connections served.
    int Poll(const std::function<void(const std::string&)>& onRequest, const std::function<void()>& onConnect);
    void Close();
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};
