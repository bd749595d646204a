#pragma once
// Handing files to the mail program: the framed command texts, the private folder the files and
// the batch file are written in, and the link that starts the mail module named in the settings
// ("Modules"/"TessalyMail") with the batch file, or else the desktop's mail client (xdg-email)
// with the files attached, through an argument vector, never a shell.
#include <cstdint>
#include <string>
#include <vector>

class Listener;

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

// An absolute path naming a regular file this user may run.
bool IsExecutableFile(const std::string& path);

// Default ports of the settings "Comm"/"Port" and "Modules"/"TessalyMail"/"Port".
constexpr int32_t kDefaultCommPort = 51100;
constexpr int32_t kDefaultMailModulePort = 51102;

// The mail program's record: the program, its folder and whether it can be used.
struct ModuleLinkRecord {
    std::string path;     // the program: the settings' mail module, else "xdg-email"
    std::string tempDir;  // the batch file and the copies for the mail go here
    std::string windowName, className;  // the module's window, as the settings name it
    uint16_t port = 0;                  // the module's port, as the settings name it
    bool available = false;
    bool takesBatchFile = false;  // a mail module, started with "-b" and the batch file
    std::string missingModule;    // a "Path" of the settings that names no program
};

// The link to an outside module: hands it a message. A module that is running listens on its port
// of this machine.
class TModuleLink {
public:
    virtual ~TModuleLink() = default;
    // A mail module that is running (it listens on its port, under this user's account) gets the
    // framed text over a connection of its own. Otherwise "BatchFile" is written in the module's
    // folder (the framed text and a zero byte, replacing an older one) and the module started with
    // the argument -b"<batch file>". The desktop's mail client is started with each file of the
    // message attached. False, with the reason in *error, when the folder is not private, the file
    // cannot be written or the program cannot be started or reports a failure.
    virtual bool Send(const ModuleLinkRecord& module, short code, const std::vector<std::string>& paths,
                      const std::string& extra, std::string* error);

private:
    // Sends the text over a new connection to the module's port; false when the module does not
    // listen there or the text did not go whole.
    static bool SendOverConnection(const ModuleLinkRecord& module, const std::string& text);
};

// Whether a socket listening on the TCP port of this machine belongs to this user (the system's
// socket tables, /proc/net/tcp and tcp6, read from the folder given).
bool PortListenerIsOwn(uint16_t port, const std::string& procNet = "/proc/net");

// The application's command channel: files handed to the mail program, and the door through which
// requests from outside the program's windows come in.
class TMailLink : public TModuleLink {
public:
    // Requests go to the listener (the application's guarded list); none drops them.
    explicit TMailLink(Listener* listener = nullptr);
    // A command message's text: parsed and offered to the listener, then the task window is sent
    // the first private message, so that the listener's message and the command queue are taken
    // at once. A text that does not parse is dropped.
    void Receive(const std::string& text);
    // Reads "Comm"/"Port" (default 51100, written back when missing). When the machine settings
    // hold "Modules"/"TessalyMail" with a "Path" naming a program, that program is the mail module
    // with its "TempDir" and "Port" (default 51102; "WindowName" and "ClassName" are read and kept);
    // else the desktop's mail client is found on PATH (a "Path" naming no program is kept in
    // missingModule, for the user to be told). A module's folder that is not an absolute
    // path, like the client's, is $XDG_CACHE_HOME/Tessaly/Mail (else ~/.cache/Tessaly/Mail).
    // Answers whether a program can be used.
    bool ReadSettings();
    bool ModuleAvailable(int index) const;
    std::string ModuleTempDir(int index) const;
    const ModuleLinkRecord& Module() const { return record_; }
    int32_t CommPort() const { return commPort_; }
    // Sends the files with the message code over the module's link.
    bool SendFiles(short code, const std::vector<std::string>& paths, const std::string& extra, std::string* error);

private:
    Listener* listener_;
    ModuleLinkRecord record_;
    int32_t commPort_ = kDefaultCommPort;
};

// The application's channel (null when none was made).
TMailLink* GetCommandChannel();
void SetCommandChannel(TMailLink* link);
