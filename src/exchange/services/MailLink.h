#pragma once
// Handing files to the mail program: the framed command texts, the private folder the files and
// the batch file are written in, and the link that starts the desktop's mail client (xdg-email)
// with the files attached, through an argument vector, never a shell.
#include <string>
#include <vector>

// Codes of the messages to the mail program: the current project, the Gallery's photos.
enum : short { kMailProjectMessage = 3001, kMailPhotosMessage = 3002 };

// What the user is told when there is no "xdg-email" to hand the mail to the desktop's mail program.
inline constexpr const char* kNoMailHelper =
    "Tessaly could not find \"xdg-email\", which hands mail to the desktop's mail program. Install the package "
    "\"xdg-utils\".";

// The body's length in bytes on a line, then the body: the code, the count of paths, a path a line
// and, when extra is not empty, extra; every line ends with a line feed.
std::string BuildFramedMessage(short code, const std::vector<std::string>& paths, const std::string& extra);

// Makes the folder (missing parents too) with mode 0700; true when it then is a folder of this
// user that nobody else may enter or write (a symbolic link is refused).
bool MakePrivateFolder(const std::string& folder);
// A new folder of one mail's copies under the mail folder ("1", "2", ...: the first number not
// taken), which only the user may enter, so that each copy keeps its plain name ("card.jpg"); its
// path, or "" when none can be made.
std::string MakeMailFolder(const std::string& mailFolder);
// $XDG_CACHE_HOME/Tessaly/<leaf> (else ~/.cache/Tessaly/<leaf>); "" without either.
std::string UserCacheFolder(const std::string& leaf);
// Writes the bytes under a fresh name (0600) and renames it over path; false when that fails.
bool ReplaceFileBytes(const std::string& path, const std::string& bytes);
// Writes all of data to fd (EINTR retried).
bool WriteWhole(int fd, const std::string& data);

// The mail program's record: the program, its folder and whether it can be used.
struct ModuleLinkRecord {
    std::string path;     // the program, "xdg-email" unless the settings name another
    std::string tempDir;  // the batch file and the copies for the mail go here
    bool available = false;
};

// The link to an outside module: hands it a message. On this system the module is the desktop's
// mail program, which takes no connection, so every message goes the batch-file way.
class TModuleLink {
public:
    virtual ~TModuleLink() = default;
    // Writes "BatchFile" in the module's folder (the framed text and a zero byte, replacing an
    // older one) and starts the program with each file of the message attached. False, with the
    // reason in *error, when the folder is not private, the file cannot be written or the program
    // cannot be started or reports a failure.
    virtual bool Send(const ModuleLinkRecord& module, short code, const std::vector<std::string>& paths,
                      const std::string& extra, std::string* error);
};

// The application's command channel to the mail program.
class TMailLink : public TModuleLink {
public:
    TMailLink();
    // Finds the program on PATH and makes its folder ($XDG_CACHE_HOME/Tessaly/Mail, else
    // ~/.cache/Tessaly/Mail). Answers whether the program can be used.
    bool ReadSettings();
    bool ModuleAvailable(int index) const;
    std::string ModuleTempDir(int index) const;
    // Sends the files with the message code over the module's link.
    bool SendFiles(short code, const std::vector<std::string>& paths, const std::string& extra, std::string* error);

private:
    ModuleLinkRecord record_;
};

// The application's channel (null when none was made).
TMailLink* GetCommandChannel();
void SetCommandChannel(TMailLink* link);
