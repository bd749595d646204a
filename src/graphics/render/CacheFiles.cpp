#include "graphics/render/CacheFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "foundation/PrivateTemp.h"
#include "win/SideFiles.h"

namespace {

constexpr int16_t kCacheOpenMode = 9;

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Makes the folder (mode 0700) and checks that it is this user's alone; a link is not followed.
bool OwnFolder(const std::string& path)
{
    return ownfile::KindOf(path) != ownfile::kLink && ownfile::MakeFolder(path);
}

// The number after prefix when the name is prefix followed by decimal digits only; -1 otherwise.
long NumberAfter(const std::string& name, const std::string& prefix)
{
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return -1;
    const std::string digits = name.substr(prefix.size());
    if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::strtol(digits.c_str(), nullptr, 10);
}

bool OursToTake(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() && st.st_nlink == 1;
}

// Makes and opens a cache file object for a path; null when it does not open.
TempCacheFile* OpenAt(const std::string& path)
{
    auto* file = new TempCacheFile(NFSName(path.c_str()));
    file->AddRef();
    if (file->Open(kCacheOpenMode, nullptr, 0) != 0 || !file->IsOpen()) {
        // Not ours to delete: closing is skipped because it never opened.
        file->ReleaseRef();
        return nullptr;
    }
    return file;
}

// The cache files this process holds open: removed at a normal exit, also when their owners
// are never deleted (a crash leaves them for the next start to take over).
std::vector<std::string>& OpenCachePaths()
{
    static auto* paths = new std::vector<std::string>;
    return *paths;
}

void RemoveOpenCacheFiles()
{
    for (const std::string& p : OpenCachePaths())
        unlink(p.c_str());
    OpenCachePaths().clear();
}

void NoteOpenCacheFile(const std::string& path)
{
    static const bool hooked = (std::atexit(RemoveOpenCacheFiles), true);
    (void)hooked;
    OpenCachePaths().push_back(path);
}

void ForgetOpenCacheFile(const std::string& path)
{
    std::vector<std::string>& paths = OpenCachePaths();
    const auto it = std::find(paths.begin(), paths.end(), path);
    if (it != paths.end())
        paths.erase(it);
}

}  // namespace

String MakeUniqueJpegName(const String& folder, const String& prefix)
{
    std::string base = folder.CStr();
    if (!base.empty() && base.back() != '/')
        base += '/';
    for (uint32_t n = 0;; ++n) {
        const std::string name = std::string(prefix.CStr()) + ByteString(n).CStr() + ".jpg";
        if (!Exists(base + name) || n == 0xFFFFFFFFu)
            return String(name.c_str());
    }
}

std::string CacheFolderPath()
{
    std::string root;
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && x[0] == '/')
        root = x;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        root = std::string(home) + "/.cache";
    else
        return {};
    // A cache home that is not there yet is made, the user's own.
    if (mkdir(root.c_str(), 0700) == 0)
        RemoveAtExitWhenEmpty(root);
    else if (errno != EEXIST)
        return {};
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    const std::string folder = root + "/Tessaly";
    if (!OwnFolder(folder))
        return {};
    RemoveAtExitWhenEmpty(folder);
    return folder + "/";
}

TempCacheFile::~TempCacheFile()
{
    if (IsOpen())
        Close();
    if (lockFd_ >= 0)
        close(lockFd_);
}

int32_t TempCacheFile::Open(int16_t mode, const FileTypePtr* type, uint32_t creator)
{
    if (IsOpen())
        return FileDataStream::Open(mode, type, creator);
    if (lockFd_ < 0) {
        MBString path;
        Name()->GetNativePath(path);
        // Opened once, never through a link, and written through this descriptor: a file whose
        // name was swapped afterwards is never reached.
        const int fd = ::open(path.CStr(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0)
            return SetError(13003);
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            return SetError(13006);
        }
        // Only the user's own regular file that no other name shares: a hard link planted at the
        // name would have the cache write into a file outside the folder.
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid() || st.st_nlink != 1 ||
            ((st.st_mode & 07777) != 0600 && fchmod(fd, 0600) != 0)) {
            close(fd);
            return SetError(13003);
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        lockFd_ = fd;
    }
    const int kind = mode & 3;
    if (kind == kCreateTruncate && ftruncate(lockFd_, 0) != 0) {
        close(lockFd_);
        lockFd_ = -1;
        return SetError(13003);
    }
    const int32_t result = OpenDescriptor(lockFd_, static_cast<int16_t>(mode | kDeleteOnClose));
    if (result != 0 || !IsOpen()) {
        close(lockFd_);
        lockFd_ = -1;
    } else {
        MBString path;
        Name()->GetNativePath(path);
        NoteOpenCacheFile(path.CStr());
    }
    return result;
}

void TempCacheFile::Close()
{
    if (IsOpen()) {
        MBString path;
        Name()->GetNativePath(path);
        ForgetOpenCacheFile(path.CStr());
    }
    FileDataStream::Close();
    if (lockFd_ >= 0) {
        close(lockFd_);
        lockFd_ = -1;
    }
}

int32_t TempCacheFile::SeekTo(int32_t position)
{
    if (position < 0)
        return SetError(13010);
    return Seek(position, 0);
}

TempCacheFileRef OpenTempCacheFile(const String& prefix, int32_t* error)
{
    if (error)
        *error = 0;
    const std::string pre = prefix.CStr();
    const std::string folder = CacheFolderPath();
    if (folder.empty() || pre.empty() || pre.find('/') != std::string::npos) {
        if (error)
            *error = EACCES;
        return {};
    }

    // Leftovers of earlier runs, in numeric order.
    std::vector<std::pair<long, std::string>> leftovers;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            const long n = NumberAfter(e->d_name, pre);
            if (n >= 0)
                leftovers.emplace_back(n, e->d_name);
        }
        closedir(dir);
    }
    std::sort(leftovers.begin(), leftovers.end());

    TempCacheFileRef chosen;
    for (const auto& [n, name] : leftovers) {
        const std::string path = folder + name;
        if (DataStream::Find(NFSName(path.c_str())) || !OursToTake(path))
            continue;
        TempCacheFile* file = OpenAt(path);
        if (!file)
            continue;
        if (!chosen) {
            chosen = TempCacheFileRef(file);
        } else {
            // A further leftover: closing removes it.
        }
        file->ReleaseRef();
    }
    if (chosen)
        return chosen;

    int lastError = EEXIST;
    for (int n = 1; n <= kTempCacheNameTries; ++n) {
        const std::string path = folder + pre + ByteString(int32_t(n)).CStr();
        if (Exists(path) || DataStream::Find(NFSName(path.c_str())))
            continue;
        // Claimed atomically, so two copies of the program never share a new name.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            lastError = errno;
            if (errno != EEXIST)
                break;
            continue;
        }
        close(fd);
        if (TempCacheFile* file = OpenAt(path)) {
            chosen = TempCacheFileRef(file);
            file->ReleaseRef();
            return chosen;
        }
        unlink(path.c_str());
        lastError = EIO;
    }
    if (error)
        *error = lastError;
    return {};
}

PrefKeyRef OpenProductPrefKey(const char* section, int32_t mode)
{
    PrefKeyRef key;
    GetPrefSection(key, section, mode);
    return key;
}
