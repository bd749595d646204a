/*
 * Carries request lines from a starting process to the copy already running, over a Unix stream
 * socket, and brings the answers back. The path functions pick a socket per user and display, and
 * a lock file beside it decides which of several racing starts goes on. The client writes all its
 * lines, ends its sending side and reads until the other side closes. On the server, Poll accepts
 * connections, feeds their bytes through each one's RequestStream and sends the answers gathered
 * there. Poll never waits, so the event loop has to call it again when a watched descriptor has
 * input.
 */
#include "app/InstanceChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/Requests.h"
#include "foundation/PrivateTemp.h"

namespace {

// A copy that is still starting answers once its start reaches the event loop (a start that raced
// it connects as soon as it listens): the wait covers a slow start, not only a busy moment.
constexpr int kClientWaitMs = 60000;

// A path that leaves no room for its closing null is refused, not cut: a cut path would name a
// different socket.
bool FillAddress(const std::string& path, sockaddr_un* addr)
{
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr->sun_path)
        return false;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// lstat does not follow links, so a symbolic link to a folder is refused too. The mask 0022 is
// write access for group and others: mode 0755 passes, 0775 does not.
bool PrivateFolder(const std::string& folder)
{
    struct stat st{};
    if (::lstat(folder.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0022) == 0;
}

// The kernel supplies the peer's user id here, so the answer does not depend on anything the peer
// sends.
bool SameUser(int fd)
{
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
        return false;
    return cred.uid == ::getuid();
}

// send may take only a part, hence the loop. MSG_NOSIGNAL turns a peer that has gone into an error
// return; otherwise SIGPIPE could end the process.
bool WriteAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The caller owns the descriptor and closes it; -1 means no connection. Listen also uses this as a
// probe, since a socket file whose process has ended refuses connections.
int Connect(const std::string& path)
{
    sockaddr_un addr;
    if (!FillAddress(path, &addr))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string InstanceDisplayTag()
{
    std::string tag;
    if (const char* x = std::getenv("DISPLAY"); x && *x) {
        tag = x;
        // host:display.screen: the screens of one display are one display.
        const std::size_t colon = tag.rfind(':');
        // The dot is looked for after the colon, so dots in a host name stay. "localhost:10.0"
        // first becomes "localhost:10", then ":10"; "unix:0.0" and ":0" both end as ":0".
        if (colon != std::string::npos) {
            const std::size_t dot = tag.find('.', colon);
            if (dot != std::string::npos)
                tag.erase(dot);
            // A local display is the same whichever way it is named.
            const std::string host = tag.substr(0, colon);
            if (host == "unix" || host == "localhost" || (!host.empty() && host[0] == '/'))
                tag.erase(0, colon);
        }
    } else if (const char* w = std::getenv("WAYLAND_DISPLAY"); w && *w) {
        tag = w;
        // The variable may hold a full path; its last part names the display, so
        // "/run/user/1000/wayland-1" gives "wayland-1".
        const std::size_t slash = tag.rfind('/');
        if (slash != std::string::npos)
            tag.erase(0, slash + 1);
    }
    // Kept to the characters a file name takes plainly, and short.
    for (char& c : tag)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' || c == '.' ||
              c == '-' || c == '_'))
            c = '_';
    if (tag.size() > 40)
        tag.erase(40);
    return tag;
}

std::string InstanceSocketPath()
{
    const std::string tag = InstanceDisplayTag();
    const std::string name = tag.empty() ? std::string("Tessaly.sock") : "Tessaly-" + tag + ".sock";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && PrivateFolder(runtime)) {
        std::string path = std::string(runtime) + "/" + name;
        // A path too long for a socket address would leave the program without its socket.
        if (path.size() < sizeof(sockaddr_un::sun_path))
            return path;
    }
    const std::string folder = "/tmp/Tessaly-" + std::to_string(::getuid());
    // An existing folder is no failure, as an earlier start may have made it. But anyone can
    // create a name in /tmp, so PrivateFolder decides whether it is used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    if (!PrivateFolder(folder))
        return {};
    RemoveAtExitWhenEmpty(folder);
    return folder + "/" + name;
}

bool ClaimInstance(const std::string& socketPath)
{
    static int held = -1;
    // flock belongs to the opened file, not the process: without this test a second call would
    // open the file anew and be refused by the process's own lock.
    if (held >= 0)
        return true;
    if (socketPath.empty())
        return true;
    const std::string lock = socketPath + ".lock";
    // O_NOFOLLOW refuses a link put in the file's place. O_CLOEXEC matters for the lock as well: a
    // program started from here would otherwise inherit the descriptor and keep the lock after
    // this process ends.
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is read before close can change it. Only EWOULDBLOCK means another holder; any
        // other failure means no lock can be had, and the start goes on.
        const bool taken = errno == EWOULDBLOCK;
        ::close(fd);
        return !taken;
    }
    // The lock file goes when its holder ends: a lock taken on a file removed meanwhile is no claim.
    struct stat now{};
    // Say B opens the file while A holds it; A ends and removes it, and B then locks a file
    // without a name. C could create and lock a new one at the same path. Comparing inode and
    // device makes B answer false, so that its caller tries again.
    if (::stat(lock.c_str(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
        ::close(fd);
        return false;
    }
    held = fd;  // released when the process ends
    static std::string path = lock;
    // Exit handlers run before the system closes the descriptor, so the name goes while the lock
    // is still held. The path is static because a function given to atexit cannot capture it.
    std::atexit([] { ::unlink(path.c_str()); });
    return true;
}

bool HandToRunningInstance(const std::string& socketPath, const std::vector<std::string>& requests,
                           std::vector<std::string>* answers)
{
    const int fd = Connect(socketPath);
    if (fd < 0)
        return false;
    // The files go only to a copy of the same user.
    if (!SameUser(fd)) {
        ::close(fd);
        return false;
    }
    std::string data;
    for (const std::string& r : requests)
        data += r + "\n";
    bool ok = WriteAll(fd, data);
    ::shutdown(fd, SHUT_WR);
    // The copy answers each request and closes its side when it has taken them all.
    std::string reply;
    // The server reads the shutdown above as the end of the requests. If writing failed, no reply
    // is awaited and answers comes back empty.
    if (ok) {
        pollfd p{fd, POLLIN, 0};
        char buffer[1024];
        for (;;) {
            // The wait starts afresh for each piece, so the limit applies to a silence and not to
            // the whole exchange.
            const int ready = ::poll(&p, 1, kClientWaitMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || reply.size() > RequestStream::kMaxConnectionBytes)
                break;
            reply.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    if (answers) {
        answers->clear();
        std::size_t start = 0, end;
        // Text after the last line feed is an unfinished answer and is left out.
        while ((end = reply.find('\n', start)) != std::string::npos) {
            answers->push_back(reply.substr(start, end - start));
            start = end + 1;
        }
    }
    // True says that all requests were written; one without a reply shows only as a missing entry
    // in answers.
    return ok;
}

// ---- RequestStream ----

void RequestStream::Feed(std::string_view bytes, const RequestHandler& handler)
{
    // Bytes come in pieces of any size, so line_ and discarding_ carry an unfinished line from one
    // call to the next.
    for (char c : bytes) {
        // Tested for each byte, so one large piece cannot run on past the limit. The byte that
        // brings total_ to 65537 is still handled, the next is not.
        if (Overflowed())
            return;
        ++total_;
        if (c == '\n') {
            if (discarding_)
                answers += "REFUSED request too long\n";
            else
                Line(line_, handler);
            line_.clear();
            discarding_ = false;
            continue;
        }
        if (discarding_)
            continue;
        // A line of exactly kMaxRequestBytes passes if its line feed comes next. One byte more
        // drops the whole line, which then gets a single refusal.
        if (line_.size() == kMaxRequestBytes) {
            // Longer than any request: refused whole at its line feed.
            line_.clear();
            discarding_ = true;
            continue;
        }
        line_ += c;
    }
}

void RequestStream::End(const RequestHandler&)
{
    if (discarding_ || !line_.empty())
        answers += "REFUSED incomplete request\n";
    line_.clear();
    discarding_ = false;
}

// Blank lines and the pieces of a long request get no answer of their own. The answers therefore
// match whole requests in order, and the client pairs them with its files by position.
void RequestStream::Line(std::string_view line, const RequestHandler& handler)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.empty())
        return;
    const RequestAssembler::Result r = assembler_.Take(line);
    if (r.state == RequestAssembler::kPiece)
        return;
    std::string refusal = r.reason;
    if (r.state == RequestAssembler::kRequest)
        refusal = handler ? handler(r.kind, r.path) : std::string("not served");
    answers += refusal.empty() ? std::string("OK\n") : "REFUSED " + refusal + "\n";
}

InstanceServer::~InstanceServer() { Close(); }

bool InstanceServer::Listen(const std::string& socketPath)
{
    Close();
    sockaddr_un addr;
    if (!FillAddress(socketPath, &addr))
        return false;
    // The probe comes before the removal below, so that the socket of a live copy is never
    // unlinked.
    if (const int other = Connect(socketPath); other >= 0) {
        ::close(other);
        return false;  // a copy answers there
    }
    struct stat st{};
    if (::lstat(socketPath.c_str(), &st) == 0) {
        // Only a socket of this user is removed; a plain file, a link or someone else's socket
        // stays and Listen fails.
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
            return false;
        ::unlink(socketPath.c_str());  // left by a copy that ended
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // bind creates the file with its final mode, leaving no moment when others could open it. The
    // mask applies to the whole process, so it is put back at once.
    const mode_t old = ::umask(0077);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    ::umask(old);
    if (bound != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = socketPath;
    if (watcher_)
        watcher_(fd_, true);
    return true;
}

// A new watcher is told of the descriptors already open, so it can be set before or after Listen.
void InstanceServer::SetWatcher(std::function<void(int fd, bool watch)> watcher)
{
    watcher_ = std::move(watcher);
    if (!watcher_)
        return;
    if (fd_ >= 0)
        watcher_(fd_, true);
    for (const Connection& c : connections_)
        watcher_(c.fd, true);
}

// The watcher hears of it before the close, because the system may give a closed number to another
// file straight away. Later connections move down one place, so Poll keeps its index after a Drop.
void InstanceServer::Drop(std::size_t index)
{
    const int fd = connections_[index].fd;
    if (watcher_)
        watcher_(fd, false);
    ::close(fd);
    connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(index));
}

int InstanceServer::Poll(const RequestHandler& onRequest, const std::function<void()>& onConnect)
{
    // A handler may lead back here, for instance through an event loop of its own. A nested run
    // would change connections_ while the outer loop holds a reference into it.
    if (fd_ < 0 || serving_)
        return 0;
    serving_ = true;
    int served = 0;
    // New connections, non-blocking; the oldest gives way when too many are open.
    for (;;) {
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (!SameUser(c)) {
            ::close(c);
            continue;
        }
        if (connections_.size() >= kMaxConnections)
            Drop(0);
        connections_.push_back(Connection{c, {}, false});
        if (watcher_)
            watcher_(c, true);
        ++served;
        if (onConnect)
            onConnect();
    }
    // What each connection has sent so far; never waits for more.
    for (std::size_t i = 0; i < connections_.size();) {
        Connection& k = connections_[i];
        char buffer[4096];
        bool closeIt = false;
        while (!k.ended) {
            const ssize_t n = ::recv(k.fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                // EAGAIN only means nothing more has arrived yet, so the connection stays open;
                // other errors close it.
                closeIt = errno != EAGAIN && errno != EWOULDBLOCK;
                break;
            }
            if (n == 0) {
                k.ended = true;
                k.stream.End(onRequest);
                break;
            }
            k.stream.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), onRequest);
            // A connection over the limit is closed without its pending answers being sent.
            if (k.stream.Overflowed()) {
                closeIt = true;
                break;
            }
        }
        // The answers are short: sent at once, what the peer does not take is dropped.
        if (!k.stream.answers.empty() && !closeIt) {
            (void)::send(k.fd, k.stream.answers.data(), k.stream.answers.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            k.stream.answers.clear();
        }
        if (closeIt || k.ended)
            Drop(i);
        else
            ++i;
    }
    // Cleared first, since Close would otherwise only note itself as pending again.
    serving_ = false;
    if (closePending_)
        Close();
    return served;
}

void InstanceServer::Close()
{
    // A handler may end the program while a request is being served: closed once the poll is done.
    if (serving_) {
        closePending_ = true;
        return;
    }
    closePending_ = false;
    while (!connections_.empty())
        Drop(connections_.size() - 1);
    // The socket file is removed only by a server that was listening; a repeated Close finds fd_
    // at -1 and does nothing.
    if (fd_ >= 0) {
        if (watcher_)
            watcher_(fd_, false);
        ::close(fd_);
        fd_ = -1;
        ::unlink(path_.c_str());
    }
}
