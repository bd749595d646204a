#pragma once
// Small file services: free names for JPEG copies, the temporary files of the image caches, and the
// product's preference sections.
//
// Cache files live in the program's own cache folder, $XDG_CACHE_HOME/Tessaly (else
// ~/.cache/Tessaly), made with mode 0700. A leftover of an earlier run is reused under its name;
// only regular files named prefix + number there, owned by this user and with no other name, are
// ever taken or removed; a file taken is made 0600 and written only through the descriptor its
// first open gave.

#include <cstdint>
#include <string>

#include "foundation/DataStream.h"
#include "foundation/Preferences.h"
#include "foundation/RefObject.h"
#include "foundation/String.h"

// prefix + n + ".jpg" for the smallest n from 0 whose file does not exist in the folder.
String MakeUniqueJpegName(const String& folder, const String& prefix);

// A temporary cache file: a registered file stream that deletes its file when it closes, and holds
// an exclusive lock on it so that another running copy of the program leaves it alone.
class TempCacheFile : public FileDataStream {
public:
    explicit TempCacheFile(const NFSName& name) : FileDataStream(name) {}
    ~TempCacheFile() override;

    // Opens with the delete-on-close flag added to the mode; fails when another process holds the file.
    int32_t Open(int16_t mode, const FileTypePtr* type, uint32_t creator) override;
    void Close() override;

    // Byte transfers at the current position: the stream's error code (0 when every byte moved);
    // `length` is lowered to what moved.
    int32_t SeekTo(int32_t position);
    int32_t WriteData(const void* data, uint32_t& length) { return WriteBytes(data, length); }
    int32_t ReadData(void* data, uint32_t& length) { return ReadBytes(data, length); }

private:
    int lockFd_ = -1;
};
using TempCacheFileRef = SmartPtr<TempCacheFile>;

// How many numbered names OpenTempCacheFile tries before it gives up.
constexpr int kTempCacheNameTries = 1000;

// A leftover cache file of an earlier run named prefix + number, else a new one (numbered from 1).
// Empty when none can be opened; `error` (optional) then tells why (an errno value).
TempCacheFileRef OpenTempCacheFile(const String& prefix, int32_t* error = nullptr);

// The cache folder with a trailing "/" (made when missing); empty when it cannot be made or is not
// this user's own.
std::string CacheFolderPath();

// The preference section under the product's root key "Tessaly" in the hive that mode selects.
PrefKeyRef OpenProductPrefKey(const char* section, int32_t mode);
