/*
 * Opens a text file through a raw descriptor, so that open's own flags apply, and shares the
 * resulting stdio stream through one static slot.
 */
#include "engine/render/DebugStream.h"

#include <fcntl.h>
#include <unistd.h>

std::FILE*& DebugStream()
{
    static std::FILE* stream = nullptr;
    return stream;
}

std::FILE* OpenDebugStream(const char* fileName)
{
    std::FILE* stream = nullptr;
    const int fd = fileName ? ::open(fileName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644) : -1;
    if (fd >= 0) {
        stream = ::fdopen(fd, "w");
        // A failed fdopen does not take over fd, so it is closed here.
        if (!stream)
            ::close(fd);
    }
    DebugStream() = stream;
    return stream;
}

std::FILE* DebugStreamForWriting() { return DebugStream() ? DebugStream() : OpenDebugStream("debug.txt"); }
