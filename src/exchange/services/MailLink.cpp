/*
 * Hands files to a mail program and passes incoming command texts to a listener. ReadSettings
 * fills a record with either a configured mail module or the desktop's xdg-email, and SendFiles
 * works from that record, so the settings have to be read first. A module gets a framed text over
 * a local connection, or through a batch file and a launch when the connection fails; xdg-email
 * gets the paths as arguments. The folder and file helpers keep what is written private to the
 * user. One process-wide pointer gives other code access to the link.
 */
#include "exchange/services/MailLink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "exchange/services/TCommandMessage.h"
#include "foundation/Launch.h"
#include "foundation/Listener.h"
#include "foundation/Preferences.h"
#include "xvt/xvt.h"
#include "xvt/xvt_native.h"

namespace {

TMailLink* gChannel = nullptr;

// The program's full path when PATH holds an executable of that name.
std::string FindOnPath(const std::string& program)
{
    // A name with a slash is a path already, so it is tested as it stands and PATH is not
    // searched.
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t from = 0;
    // The comparison includes the end so that the last entry is handled. For "/usr/bin:/bin" (13
    // characters) the passes start at 0 and 9, then from becomes 14 and the loop ends. Empty
    // entries are skipped.
    while (from <= list.size()) {
        std::size_t to = list.find(':', from);
        if (to == std::string::npos)
            to = list.size();
        const std::string folder = list.substr(from, to - from);
        if (!folder.empty()) {
            const std::string candidate = folder + "/" + program;
            struct stat st{};
            // The test for a regular file is needed because folders usually pass the execute test
            // too.
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        from = to + 1;
    }
    return {};
}

// Whether the key has a child of that name (without making one).
bool HasChildKey(PrefKey* key, const char* name)
{
    // A null key counts as having no children.
    for (uint32_t i = 0, n = key ? key->CountChildren() : 0; i < n; ++i) {
        String child;
        key->ChildName(child, i);
        if (std::string(child.CStr()) == name)
            return true;
    }
    return false;
}

// Gives "" when the value is missing. The key must not be null.
std::string ReadText(PrefKey* key, const char* name)
{
    String text;
    key->ReadString(String(name), text, String(""));
    return text.CStr();
}

}  // namespace

// Only absolute paths count, so the answer does not depend on the current folder.
bool IsExecutableFile(const std::string& path)
{
    struct stat st{};
    return !path.empty() && path[0] == '/' && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// A write may take only part of the data, so the loop goes on from what was accepted. An
// interrupted call is repeated; a result of 0 counts as failure, which keeps the loop from running
// forever. Empty data succeeds without a write.
bool WriteWhole(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

bool ReplaceFileBytes(const std::string& path, const std::string& bytes)
{
    // Written beside and renamed over the old one: a link planted under the name is replaced, not followed.
    const std::string fresh = path + ".new";
    ::unlink(fresh.c_str());
    // O_EXCL makes the open fail if something appears under the name after the unlink, and mode
    // 0600 keeps the contents readable by the user only.
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = WriteWhole(fd, bytes);
    // The close stands first so that the descriptor is released even after a failed write. The
    // rename happens only when all bytes were written and closed without error, so on failure the
    // old file stays as it was.
    if (::close(fd) != 0 || !written || ::rename(fresh.c_str(), path.c_str()) != 0) {
        ::unlink(fresh.c_str());
        return false;
    }
    return true;
}

// Relative values of the two variables are ignored. The result is "" when neither is usable, which
// ReadSettings turns into an unavailable mail link.
std::string UserCacheFolder(const std::string& leaf)
{
    std::string base;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/')
        base = cache;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        base = std::string(home) + "/.cache";
    return base.empty() ? base : base + "/Tessaly/" + leaf;
}

// The first line gives the number of bytes that follow it. Code 5 with the single path "/a.jpg"
// gives the body "5\n1\n/a.jpg\n" of 11 bytes, so the message is "11\n5\n1\n/a.jpg\n". The extra
// text is not included in the count of paths.
std::string BuildFramedMessage(short code, const std::vector<std::string>& paths, const std::string& extra)
{
    std::string body = std::to_string(int(code)) + "\n" + std::to_string(paths.size()) + "\n";
    for (const std::string& p : paths)
        body += p + "\n";
    if (!extra.empty())
        body += extra + "\n";
    return std::to_string(body.size()) + "\n" + body;
}

bool MakePrivateFolder(const std::string& folder)
{
    if (folder.empty() || folder[0] != '/')
        return false;
    // Makes the missing parents from the top down: for "/a/b/c" first "/a", then "/a/b". Errors
    // are ignored here because most parents exist already; a real failure shows at the last
    // folder.
    for (std::size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1))
        ::mkdir(folder.substr(0, at).c_str(), 0700);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st{};
    if (::lstat(folder.c_str(), &st) != 0)
        return false;
    // An existing folder is accepted only if it is a real folder, not a link, belongs to this user
    // and gives no rights to others. Mode 0755 is refused, since 0755 & 0077 leaves 0055; 0700
    // passes.
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0077) == 0;
}

std::string MakeMailFolder(const std::string& mailFolder)
{
    if (!MakePrivateFolder(mailFolder))
        return {};
    // The mkdir itself finds out whether a number is free, so two programs running at once cannot
    // get the same folder. Only an existing name leads to the next number; any other error, or
    // running out of numbers, gives "".
    for (unsigned n = 1; n < 100000; ++n) {
        const std::string folder = mailFolder + "/" + std::to_string(n);
        if (::mkdir(folder.c_str(), 0700) == 0)
            return MakePrivateFolder(folder) ? folder : std::string();
        if (errno != EEXIST)
            return {};
    }
    return {};
}

// Looks in the system's connection tables for the user id that owns the listening socket. False
// also covers the case where nothing listens or the tables cannot be read.
bool PortListenerIsOwn(uint16_t port, const std::string& procNet)
{
    // Rows: "sl local_address rem_address st ... uid ...", the local address "HEX:PORT", state 0A listening.
    for (const char* table : {"/tcp", "/tcp6"}) {
        std::ifstream in(procNet + table);
        std::string line;
        // The first line holds the column titles.
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream row(line);
            std::string slot, local, remote, state, queues, timer, retransmits;
            unsigned long uid = 0;
            if (!(row >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid))
                continue;
            const std::size_t colon = local.rfind(':');
            if (state != "0A" || colon == std::string::npos)
                continue;
            // The port is written in hexadecimal: "0100007F:1F90" stands for port 8080. The first
            // listening row with the port decides, and the IPv4 table is searched before the IPv6
            // one.
            if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port)
                return uid == ::getuid();
        }
    }
    return false;
}

// True means that the system took all the bytes, not that the module has acted on them, since no
// answer is read. On false the caller goes on to the batch file.
bool TModuleLink::SendOverConnection(const ModuleLinkRecord& module, const std::string& text)
{
    // A module of another user listening on the port is not given the mail.
    if (module.port == 0 || !PortListenerIsOwn(module.port))
        return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(module.port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool sent = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    for (std::size_t done = 0; sent && done < text.size();) {
        // MSG_NOSIGNAL turns a connection closed by the other side into an error result; otherwise
        // the signal could end the program.
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        sent = n > 0;
        done += sent ? std::size_t(n) : 0;
    }
    ::close(fd);
    return sent;
}

// Returns false with the reason in error, which may be null. The private folder is required for
// both ways of sending, even though xdg-email gets only the paths.
bool TModuleLink::Send(const ModuleLinkRecord& module, short code, const std::vector<std::string>& paths,
                         const std::string& extra, std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!module.available)
        return fail(kNoMailHelper);
    if (!MakePrivateFolder(module.tempDir))
        return fail("The folder \"" + module.tempDir + "\" cannot be used for the mail.");
    const std::string text = BuildFramedMessage(code, paths, extra);
    if (module.takesBatchFile) {
        // A module that runs takes the text over a connection to its port.
        if (SendOverConnection(module, text))
            return true;
        // The module reads the message from the batch file named after its B switch.
        const std::string batch = module.tempDir + "/BatchFile";
        // The extra byte is the string's terminating zero, so the file ends with it. The
        // connection sends the text without it, and the byte count in the first line does not
        // include it.
        if (!ReplaceFileBytes(batch, std::string(text.c_str(), text.size() + 1)))
            return fail("The file \"" + batch + "\" cannot be written.");
        if (!LaunchDetached({module.path, "-b\"" + batch + "\""}))
            return fail("The mail program \"" + module.path + "\" could not be started.");
        return true;
    }
    // xdg-email gets one "--attach" for each path; the code and the extra text are not passed on.
    std::vector<std::string> argv{module.path};
    for (const std::string& p : paths) {
        argv.push_back("--attach");
        argv.push_back(p);
    }
    // However long xdg-email takes, the user is told once it has ended without handing the mail over.
    const bool started = LaunchAndReport(argv, [](int ended) {
        if (ended == 3)
            xvt_dm_post_error("%s", "No mail program is set up on this desktop: \"xdg-email\" found none to take the mail.");
        else if (ended != 0 && ended != kLaunchFailed)
            xvt_dm_post_error("The desktop's mail program did not take the mail (\"xdg-email\" ended with status %d).",
                              ended);
    });
    if (!started)
        return fail("The mail program \"" + module.path + "\" could not be started.");
    // True means only that the program was started. A later failure reaches the user through the
    // callback's message, not through error.
    return true;
}

TMailLink::TMailLink(Listener* listener) : listener_(listener) {}

// A text that cannot be parsed is dropped without a word to the listener or the window.
void TMailLink::Receive(const std::string& text)
{
    PSmartPtr message(new TCommandMessage);
    if (!static_cast<TCommandMessage*>(message.Get())->Parse(text))
        return;
    if (listener_)
        listener_->Receive(message);
    // The window message carries no data, as both parameters are 0; the content reaches the
    // program only through the listener, which is why the listener is served first.
    if (const auto task = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW)))
        SendMessageA(xvt_vobj_get_attr(task, ATTR_NATIVE_WINDOW), XVT_WM_USER, 0, 0);
}

bool TMailLink::ReadSettings()
{
    // Starts from an empty record so that nothing from an earlier reading survives when a module
    // has since been removed.
    record_ = ModuleLinkRecord{};
    commPort_ = kDefaultCommPort;
    PrefKeyRef comm;
    GetPrefSection(comm, "Comm", kPrefMachine);
    if (comm)
        comm->ReadLong(String("Port"), commPort_, kDefaultCommPort);
    PrefKeyRef modules;
    GetPrefSection(modules, "Modules", kPrefMachine);
    if (modules && HasChildKey(modules.Get(), "TessalyMail")) {
        PrefKeyRef mail;
        modules->GetChild(mail, String("TessalyMail"));
        const std::string program = mail ? ReadText(mail.Get(), "Path") : std::string();
        // The other values are read only for a module that is there.
        if (!program.empty() && !IsExecutableFile(program))
            record_.missingModule = program;
        // A missing key or value leaves program empty and fails this test, so mail is not null
        // inside the block.
        if (IsExecutableFile(program)) {
            record_.path = program;
            record_.takesBatchFile = true;
            record_.tempDir = ReadText(mail.Get(), "TempDir");
            record_.windowName = ReadText(mail.Get(), "WindowName");
            record_.className = ReadText(mail.Get(), "ClassName");
            int32_t port = kDefaultMailModulePort;
            mail->ReadLong(String("Port"), port, kDefaultMailModulePort);
            // A port of 0 turns the connection off, and Send then goes straight to the batch file.
            record_.port = uint16_t(port);
        }
    }
    // Without a usable module the desktop's program is looked up instead. missingModule stays set
    // in that case, so a caller can still tell that the configured one was not found.
    if (!record_.takesBatchFile)
        record_.path = FindOnPath("xdg-email");
    // A missing or relative folder is replaced, because MakePrivateFolder accepts absolute paths
    // only.
    if (record_.tempDir.empty() || record_.tempDir[0] != '/')
        record_.tempDir = UserCacheFolder("Mail");
    // Both are needed: a program that was found is still unavailable when there is no folder for
    // the mail.
    record_.available = !record_.path.empty() && !record_.tempDir.empty();
    return record_.available;
}

// Index 0 is the only module; any other index counts as unavailable.
bool TMailLink::ModuleAvailable(int index) const { return index == 0 && record_.available; }

std::string TMailLink::ModuleTempDir(int index) const { return index == 0 ? record_.tempDir : std::string(); }

bool TMailLink::SendFiles(short code, const std::vector<std::string>& paths, const std::string& extra,
                          std::string* error)
{
    return Send(record_, code, paths, extra, error);
}

// Null until a link has been set. Setting another one does not delete the link held before.
TMailLink* GetCommandChannel() { return gChannel; }
void SetCommandChannel(TMailLink* link) { gChannel = link; }
