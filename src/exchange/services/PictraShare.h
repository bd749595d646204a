#pragma once
// The hand-off to the photo-sharing client: JPEG copies of the photos in a folder of their own,
// "temp.ini" naming that folder, and the client started with "-ini" and that file's path, through an
// argument vector, never a shell. The client is the program the "Paths"/"PictraShare" setting names
// (else "Pictra/PictraShare" in the program's folder); the folders lie in the user's private cache
// folder ($XDG_CACHE_HOME/Tessaly/Pictra, mode 0700).
#include <string>

#include "foundation/NFSName.h"

class TPictraShare {
public:
    TPictraShare();
    virtual ~TPictraShare();

    // The client program's path: "" when none is set or it is not an executable file.
    static std::string ClientProgram();
    // Whether the client this program started last still runs: it has been given the image folder,
    // so no new hand-off may empty it.
    static bool FindRunningClient();
    // When it does: the warning "Pictra Share is already launched.", and true.
    static bool WarnIfClientRunning();
    // At the program's end: the JPEG copies left in the image folder go, unless the client this
    // program started still runs.
    static void ClearCopies();
    // Asks first through the "Internet" confirmation window (picture "aiaa"); then empties and makes
    // anew the image folder "TessalyImages" (only its JPEG files are deleted; a folder that still
    // holds other files is reused). 1 when it is ready, 0 otherwise; Declined() tells whether the
    // user said no (nothing was touched then).
    int16_t PrepareFolder();
    bool Declined() const { return declined_; }
    const std::string& ImageFolder() const { return folder_; }
    // The copy's path in the image folder: the source's name without extension and ".jpg", else
    // "-<n>.jpg" with the first n from 1 that is free.
    std::string MakeCopyName(const std::string& source) const;
    // Writes "temp.ini" beside the image folder (replacing an older one) and hands out its path;
    // false when it cannot be written.
    bool WriteSettingsFile(std::string* path) const;
    // Writes the settings file and starts the client with it, keeping its process. False, with the
    // reason in *error, when no client is set, the file cannot be written or the client does not start.
    bool StartClient(std::string* error) const;

private:
    std::string base_;    // the private folder holding the image folder and temp.ini
    std::string folder_;  // the image folder, empty until PrepareFolder
    bool declined_ = false;
};
