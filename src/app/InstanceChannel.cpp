#include "app/InstanceChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/CommandMessage.h"
#include "foundation/PrivateTemp.h"

namespace {

constexpr int kClientWaitMs = 2000;
constexpr std::size_t kMaxConnectionBytes = 65536;

bool FillAddress(const std::string& path, sockaddr_un* addr)
{
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr->sun_path)
        return false;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool PrivateFolder(const std::string& folder)
{
    struct stat st{};
    if (::lstat(folder.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0022) == 0;
}

bool SameUser(int fd)
{
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
        return false;
    return cred.uid == ::getuid();
}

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

std::string InstanceSocketPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && PrivateFolder(runtime))
        return std::string(runtime) + "/Tessaly.sock";
    const std::string folder = "/tmp/Tessaly-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    if (!PrivateFolder(folder))
        return {};
    RemoveAtExitWhenEmpty(folder);
    return folder + "/Tessaly.sock";
}

bool HandToRunningInstance(const std::string& socketPath, const std::vector<std::string>& requests)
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
    // Wait for the copy to close its side: it has then taken every request.
    if (ok) {
        pollfd p{fd, POLLIN, 0};
        char c;
        while (::poll(&p, 1, kClientWaitMs) > 0) {
            const ssize_t n = ::recv(fd, &c, 1, 0);
            if (n <= 0)
                break;
        }
    }
    ::close(fd);
    return ok;
}

InstanceServer::~InstanceServer() { Close(); }

bool InstanceServer::Listen(const std::string& socketPath)
{
    Close();
    sockaddr_un addr;
    if (!FillAddress(socketPath, &addr))
        return false;
    if (const int other = Connect(socketPath); other >= 0) {
        ::close(other);
        return false;  // a copy answers there
    }
    struct stat st{};
    if (::lstat(socketPath.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
            return false;
        ::unlink(socketPath.c_str());  // left by a copy that ended
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const mode_t old = ::umask(0077);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    ::umask(old);
    if (bound != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = socketPath;
    return true;
}

int InstanceServer::Poll(const std::function<void(const std::string&)>& onRequest,
                         const std::function<void()>& onConnect)
{
    if (fd_ < 0)
        return 0;
    int served = 0;
    for (;;) {
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            break;
        if (!SameUser(c)) {
            ::close(c);
            continue;
        }
        ++served;
        if (onConnect)
            onConnect();
        // Read to the end (the client shuts its side down), bounded in time and size.
        std::string data;
        char buffer[4096];
        pollfd p{c, POLLIN, 0};
        while (data.size() <= kMaxConnectionBytes && ::poll(&p, 1, kClientWaitMs) > 0) {
            const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            data.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(c);
        if (data.size() > kMaxConnectionBytes)
            continue;
        std::size_t start = 0;
        while (start < data.size()) {
            std::size_t end = data.find('\n', start);
            if (end == std::string::npos)
                end = data.size();
            if (end - start <= kMaxRequestBytes && end > start && onRequest)
                onRequest(data.substr(start, end - start));
            start = end + 1;
        }
    }
    return served;
}

void InstanceServer::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(path_.c_str());
    }
}
