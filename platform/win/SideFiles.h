#pragma once
// Files that replace others whole, and files taken from outside.
//
// A save writes a side file in the target's folder and renames it over the target when complete.
// Side files are named ".NAME.PID.tessaly-KIND" (KIND "new" for a replacement, "part" for a copy in
// the making): hidden, of the saving process, never a name a user gives a file; no other name is
// ever taken for one. One left by a save that was killed is removed by the next save of NAME, and by the
// program at start in its own folders; a side file of a process still running stays.
#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace sidefile {

// ".NAME.PID.tessaly-KIND" beside target, for this process (kind "new" or "part").
std::string NameFor(const std::string& target, const char* kind);
// Whether name (no folder) is a side file of ours for base (any base when base is empty) left by a
// process that is gone or by this one.
bool IsLeftover(const std::string& name, const std::string& base);
// Removes target's leftover side files.
void RemoveLeftovers(const std::string& target);
// Removes every leftover side file in a folder.
void RemoveLeftoversIn(const std::string& folder);

// The file a save of target writes: the file a symbolic link leads to (as far as it exists), else
// target itself. False when a link leads nowhere that can be written.
bool Resolve(const std::string& target, std::string* resolved);
// Creates the side file exclusively, following no link; a descriptor, or -1 with errno set.
int Create(const std::string& side);
// Ends a save: gives the side file the replaced file's mode and owner (where this user may; not
// with keepMode false, for the program's own files), syncs it, renames it over target and syncs
// the folder. With ok false, or on any failure, the side file is removed and target stays as it
// was. Closes fd. errno tells a failure.
bool Commit(int fd, const std::string& side, const std::string& target, bool ok, bool keepMode = true);
// Writes all n bytes; false with errno set.
bool WriteFully(int fd, const void* data, size_t n);

}  // namespace sidefile

namespace outsidefile {

// What a name from outside is.
enum Kind { kRegular, kMissing, kFolder, kSpecial, kNoAccess };
// Follows links; a FIFO, device or socket is kSpecial.
Kind KindOf(const char* path);
// Opens a name with these open flags without waiting on a FIFO or device; its kind through the
// descriptor's fstat in *st. A regular file's descriptor blocks again; any other stays non-blocking,
// so that no read or write of it waits. -1 with errno set.
int OpenWithoutWaiting(const char* path, int flags, struct stat* st, unsigned mode = 0666);
// Opens a regular file for reading without waiting on a FIFO or device: -1 with errno set (EINVAL
// for anything but a regular file).
int OpenRegular(const char* path);

}  // namespace outsidefile

// Files and folders of the program's own (settings, album, thumbnails, caches): the user's alone.
namespace ownfile {

// What lies at a name, a link not followed.
enum Kind { kRegular, kMissing, kFolder, kSpecial, kLink };
Kind KindOf(const std::string& path);
// Whether a folder of the program's own may be used: a folder (a link to one is followed) that
// belongs to the user and that no one else may write; the group's and others' access is taken
// away from a folder of the user's. With make, a missing folder (and its missing parents) is made
// with mode 0700; without it, a missing folder is kUsable (it is made when first written).
enum FolderState { kUsable, kNotAFolder, kNotOwn };
FolderState CheckFolder(const std::string& folder, bool make);
// CheckFolder with make: true when the folder may be used.
bool MakeFolder(const std::string& folder);
// Gives a regular file of the user's (a link is not followed) mode 0600.
void MakePrivate(const std::string& file);
// Takes the group's and others' access away from an existing folder of the user's and from the
// regular files in it (as an older version may have left them); makes nothing.
void TightenFolder(const std::string& folder);
// Renames a file that cannot be used to NAME.damaged (NAME.damaged-2 and on when taken); the new
// name, or "" when it could not be moved.
std::string SetAside(const std::string& path);

}  // namespace ownfile
