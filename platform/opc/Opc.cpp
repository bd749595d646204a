/*
 * Client calls for an online film service, sent over HTTP or HTTPS with libcurl. OpcInit opens a
 * connection and keeps the session token that the later requests carry; OpcClose ends the session
 * and frees the handle. In between, a call checks its arguments, fills an Exchange with path, body
 * and expected answer, and hands it to Perform, which runs the transfer to its end while polling
 * the abort and progress callbacks. Curl's write callback sorts the answer into JSON text, one
 * image or a bundle; received files stay under temporary names until the whole answer has passed
 * its checks. Timeouts, CA file and fallback abort callback are shared by the process, while quote
 * mode and the last quoted price belong to the connection.
 */
#include "opc/Opc.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <arpa/inet.h>
#include <curl/curl.h>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "opc/CurlModule.h"
#include "opc/OpcAnswers.h"
#include "win/ProgramModules.h"
#include "win/WinFiles.h"

const opc::CurlCalls* opc::Curl() {
    // The static keeps the outcome of the first lookup for the life of the process, a null one
    // too, so a module missing at that moment is not looked for again.
    static const CurlCalls* calls = programmodule::Table<CurlCalls>(kCurlModule, kCurlEntry, kCurlCallsVersion);
    return calls;
}

// One open session. OpcInit owns it until the server has granted the session, then the caller
// holds it as the handle until OpcClose takes it back.
struct OpcConnection {
    std::string base;     // "http://127.0.0.1:8080", no trailing slash
    std::string session;  // the server's token, sent with every request
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    // Set by OpcActivityMode and consulted by the image and film calls; it lasts until it is set
    // again.
    int32_t mode = OPC_MODE_REAL;
    bool busy = false;  // a transfer is under way (its callbacks may pump events)
    // True once a quote answer has been kept in charges. Until then OpcGetCharges answers
    // OPC_NO_QUOTE.
    bool quoted = false;
    OpcCharges charges{};

    // Either handle may be null when OpcInit gave up halfway. Perform has already taken easy out
    // of multi, so the two can be cleaned up one after the other.
    ~OpcConnection() {
        if (easy) opc::Curl()->easy_cleanup(easy);
        if (multi) opc::Curl()->multi_cleanup(multi);
    }
};

namespace {

using Clock = std::chrono::steady_clock;

// Five minutes, 300000 ms.
constexpr int32_t kDefaultCallMs = 5 * 60 * 1000;

// Process-wide settings. stallMs limits the time without a byte moving either way, callMs the
// whole call however lively it is.
struct Settings {
    int32_t connectMs = 10000;
    int32_t stallMs = 30000;
    int32_t callMs = kDefaultCallMs;
    std::string caFile;
    OpcAbortCallback abort = nullptr;
} gSettings;

// How often a waiting transfer polls the abort callback and the stall clock.
constexpr int kPollMs = 50;

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// A text field of a record, up to its zero or its end.
std::string Field(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

bool IsLoopback(const std::string& host) {
    if (strcasecmp(host.c_str(), "localhost") == 0 || host == "::1") return true;
    in_addr a{};
    return inet_pton(AF_INET, host.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

// A request's body: texts and files sent one after the other. Texts are wiped when done, since
// they may hold billing data.
class Body {
public:
    ~Body() {
        // explicit_bzero, unlike memset, is not optimised away on memory about to be freed. File
        // parts have no bytes here, so for them it clears nothing.
        for (Part& p : parts_) explicit_bzero(p.bytes.data(), p.bytes.size());
        if (fd_ >= 0) close(fd_);
    }
    void AddText(std::string bytes) {
        // The length is taken first, because bytes is moved from on the next line.
        uint64_t n = bytes.size();
        parts_.push_back({std::move(bytes), {}, n});
        total_ += n;
    }
    // The file is not opened here, only when Read reaches it, so a film of many pictures holds one
    // descriptor at a time. size must be its measured length, since it goes into the total
    // announced to the server.
    void AddFile(std::string path, uint64_t size) {
        parts_.push_back({{}, std::move(path), size});
        total_ += size;
    }
    bool empty() const { return parts_.empty(); }
    uint64_t total() const { return total_; }
    uint64_t sent() const { return sent_; }
    bool fileFailed() const { return fileFailed_; }

    // Fills buf; 0 at the end; CURL_READFUNC_ABORT when a file cannot be read whole.
    size_t Read(char* buf, size_t size) {
        // A call returns bytes of a single part; the loop merely steps over used-up or empty ones.
        // With a 10-byte text, a 100-byte file and a 64-byte buffer, successive calls give 10, 64,
        // 36 and 0.
        while (index_ < parts_.size()) {
            Part& p = parts_[index_];
            uint64_t left = p.size - offset_;
            if (left == 0) {
                Next();
                continue;
            }
            // Capping at the measured rest keeps the body at its announced length even if the file
            // has grown since.
            size_t take = static_cast<size_t>(std::min<uint64_t>(left, size));
            if (p.path.empty()) {
                std::memcpy(buf, p.bytes.data() + offset_, take);
            } else {
                if (fd_ < 0) fd_ = open(p.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);  // never waits on a FIFO
                ssize_t n = fd_ < 0 ? -1 : read(fd_, buf, take);
                if (n <= 0) {  // missing, unreadable or shorter than when it was measured
                    // The flag survives Rewind and lets Perform answer OPC_FILE_ERROR instead of a
                    // connection failure.
                    fileFailed_ = true;
                    return CURL_READFUNC_ABORT;
                }
                // A short read is fine: curl takes what it gets and asks again.
                take = static_cast<size_t>(n);
            }
            offset_ += take;
            sent_ += take;
            return take;
        }
        return 0;
    }

    // Back to the start, for a request curl sends again on a new connection.
    bool Rewind() {
        // The parts and their total stay, and files are opened anew when reached. sent_ falls back
        // to 0, so progress reported to the caller can go backwards here.
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        index_ = 0;
        offset_ = 0;
        sent_ = 0;
        return true;
    }

private:
    void Next() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        ++index_;
        offset_ = 0;
    }
    struct Part {
        std::string bytes;
        std::string path;
        uint64_t size;
    };
    std::vector<Part> parts_;
    size_t index_ = 0;
    uint64_t offset_ = 0;
    uint64_t total_ = 0;
    uint64_t sent_ = 0;
    // The open file of parts_[index_], or -1 when that part is a text or not yet started.
    int fd_ = -1;
    bool fileFailed_ = false;
};

// Files written under temporary names in one folder, given their names only by Commit; the
// destructor removes what was not committed.
class StagedFiles : public opc::BundleSink {
public:
    explicit StagedFiles(std::string folder) : folder_(std::move(folder)) {}
    ~StagedFiles() override {
        if (fd_ >= 0) close(fd_);
        // After a successful Commit the list is empty and nothing is removed. After a failed one,
        // entries already renamed no longer exist under their temporary names, so unlink just
        // fails for them.
        for (const File& f : files_) unlink(f.temp.c_str());
    }
    // One file at a time: End must close the current one before the next Begin. The announced size
    // is not used.
    bool Begin(const std::string& name, uint64_t) override {
        if (fd_ >= 0) return false;
        // The temporary file lies in the target folder itself, so that rename stays within one
        // file system. mkostemp replaces the X's in place, hence the writable string.
        std::string temp = folder_ + "/.opc-XXXXXX";
        fd_ = mkostemp(temp.data(), O_CLOEXEC);
        if (fd_ < 0) return false;
        files_.push_back({temp, folder_ + "/" + name});
        return true;
    }
    bool Write(const char* data, size_t size) override {
        while (size > 0) {
            ssize_t n = write(fd_, data, size);
            // A signal may interrupt write before it stores anything, and write may also take
            // fewer bytes than asked; the loop carries on from where it stopped.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    bool End() override {
        int fd = fd_;
        // Cleared before close, so the destructor cannot close the same descriptor again, even if
        // close reports an error.
        fd_ = -1;
        return fd >= 0 && close(fd) == 0;
    }
    // All or nothing: refused while a file is still open, and if one rename fails, the files
    // already named are removed again. The ones not yet renamed are left to the destructor.
    bool Commit() {
        if (fd_ >= 0) return false;
        for (size_t i = 0; i < files_.size(); ++i) {
            if (rename(files_[i].temp.c_str(), files_[i].name.c_str()) != 0) {
                for (size_t j = 0; j < i; ++j) unlink(files_[j].name.c_str());
                return false;
            }
        }
        // The files now belong to the caller, so the destructor must forget them.
        files_.clear();
        return true;
    }

private:
    struct File {
        std::string temp;
        std::string name;
    };
    std::string folder_;
    std::vector<File> files_;
    int fd_ = -1;
};

// What a request expects besides a JSON answer.
enum class Expect { Json, Image, Bundle };

// One request and what came back.
struct Exchange {
    // False sends a GET, and body is then not read.
    bool post = false;
    std::string path;  // below the server's base, starting with "/"
    Body body;
    Expect expect = Expect::Json;
    std::string imageName;  // Expect::Image: the file's name in the folder
    // Must be set when expect is Image or Bundle, since StartAnswer uses it unchecked. It is
    // declared before bundle, so it is destroyed after the reader built on it.
    std::unique_ptr<StagedFiles> files;
    OpcAbortCallback abort = nullptr;
    OpcProgressCallback progress = nullptr;
    bool abortable = true;  // false: no abort callback is polled, not even the process-wide one
    int32_t limitMs = 0;    // a shorter deadline than the call setting's (0: none)

    // Answer.
    enum class Kind { Unknown, Json, Image, Bundle, Refused } kind = Kind::Unknown;
    std::string json;
    std::unique_ptr<opc::BundleReader> bundle;
    // Body bytes received, counted for refused answers too. It feeds the stall clock, the progress
    // report and the size limit of images.
    uint64_t received = 0;
    unsigned char magic[3] = {};
    uint16_t tail = 0;  // the last two bytes received
    // Set when storing the answer locally failed, as opposed to the answer itself being bad.
    bool fileFailed = false;
    opc::Answer answer;
};

// The bare media type in lower case, ready for comparison: "Application/JSON; charset=utf-8"
// becomes "application/json". Empty when the server sent none.
std::string ContentType(CURL* easy) {
    char* type = nullptr;
    if (opc::Curl()->easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type) != CURLE_OK || !type) return {};
    std::string t(type);
    t = t.substr(0, t.find(';'));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    for (char& c : t) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return t;
}

// Decides at the first byte how the answer is read; Refused when it is none of ours.
void StartAnswer(Exchange& x, CURL* easy) {
    long status = 0;
    opc::Curl()->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    std::string type = ContentType(easy);
    // Refused is the starting point, so each path below that does not recognise the answer can
    // simply leave.
    x.kind = Exchange::Kind::Refused;
    // JSON is accepted before the status is looked at, so an error status with a JSON body still
    // delivers the server's own result code.
    if (type == "application/json") {
        x.kind = Exchange::Kind::Json;
    } else if (status != 200) {
        return;
    } else if (x.expect == Expect::Image && type == "image/jpeg") {
        x.kind = x.files->Begin(x.imageName, 0) ? Exchange::Kind::Image : Exchange::Kind::Refused;
        // Here Refused means the temporary file could not be made; the flag makes Perform report
        // that as a file error rather than blame the server.
        x.fileFailed = x.kind == Exchange::Kind::Refused;
    } else if (x.expect == Expect::Bundle && type == "application/x-film-bundle") {
        x.kind = Exchange::Kind::Bundle;
        x.bundle = std::make_unique<opc::BundleReader>(*x.files);
    }
}

// Any return other than size makes curl end the transfer with a write error. Perform then uses
// kind and fileFailed to tell the causes apart.
size_t OnWrite(char* data, size_t one, size_t count, void* user) {
    Exchange& x = *static_cast<Exchange*>(user);
    size_t size = one * count;
    // Collects the first three bytes even when they come in separate chunks. It needs received as
    // it was before this chunk, so the count is raised afterwards.
    for (size_t i = 0; i < size && x.received + i < sizeof x.magic; ++i)
        x.magic[x.received + i] = static_cast<unsigned char>(data[i]);
    // Older bytes would be shifted out of the 16 bits anyway, so the last two of a chunk suffice.
    // If one chunk ends in FF and the next is the single byte D9, tail becomes 0xFFD9.
    for (size_t i = size > 2 ? size - 2 : 0; i < size; ++i)
        x.tail = static_cast<uint16_t>(x.tail << 8 | static_cast<unsigned char>(data[i]));
    x.received += size;
    switch (x.kind) {
    case Exchange::Kind::Json:
        if (x.json.size() + size > opc::kMaxJsonAnswer) return 0;
        x.json.append(data, size);
        return size;
    case Exchange::Kind::Image:
        if (x.received > opc::kMaxFileBytes || !x.files->Write(data, size)) {
            // An image over the size limit is a bad answer, not a disk problem, so the flag is set
            // only when the write failed.
            x.fileFailed = x.received <= opc::kMaxFileBytes;
            return 0;
        }
        return size;
    case Exchange::Kind::Bundle:
        if (!x.bundle->Feed(data, size)) {
            // Separates a failure to store the files from a malformed bundle.
            x.fileFailed = x.bundle->sinkFailed();
            return 0;
        }
        return size;
    default:
        return 0;
    }
}

// Curl hands a callback one pointer, but StartAnswer also needs the easy handle to ask for the
// status and content type.
struct WriteContext {
    Exchange* x;
    CURL* easy;
};

size_t OnWriteStart(char* data, size_t one, size_t count, void* user) {
    WriteContext& w = *static_cast<WriteContext*>(user);
    // The first body bytes come after the headers, so status and type are known by now. An answer
    // without a body does not come through here and leaves kind at Unknown.
    if (w.x->kind == Exchange::Kind::Unknown) StartAnswer(*w.x, w.easy);
    return OnWrite(data, one, count, w.x);
}

size_t OnRead(char* buf, size_t one, size_t count, void* user) {
    return static_cast<Body*>(user)->Read(buf, one * count);
}

int OnSeek(void* user, curl_off_t offset, int origin) {
    // Only a return to the very start is supported, which is what sending the body again needs.
    if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
    return static_cast<Body*>(user)->Rewind() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

// Failures to find, reach or verify the server become OPC_NO_CONNECTION; what breaks later becomes
// OPC_CONNECTION_LOST. That includes the write error curl reports when OnWrite rejects an answer.
int32_t FromCurl(CURLcode code) {
    switch (code) {
    case CURLE_OK:
        return OPC_OK;
    case CURLE_OPERATION_TIMEDOUT:
        return OPC_TIMEOUT;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return OPC_NO_CONNECTION;
    default:
        return OPC_CONNECTION_LOST;
    }
}

// Runs one request to its end, calling the callbacks while it waits. Answers the call's result
// for a transfer failure, else 0 with the answer read (x.kind tells which).
int32_t Perform(OpcConnection* c, Exchange& x) {
    // A callback that pumps events may lead to another call on the same handle. It is turned away
    // here, and OpcClose likewise refuses to free a connection in use.
    if (c->busy) return OPC_BAD_ARGUMENT;
    c->busy = true;
    // Clears busy on every way out of this function.
    struct Done {
        OpcConnection* c;
        ~Done() { c->busy = false; }
    } done{c};
    CURL* easy = c->easy;
    // Drops the options of the previous request, such as its POST settings, while live connections
    // remain available for reuse.
    opc::Curl()->easy_reset(easy);
    std::string url = c->base + x.path;
    opc::Curl()->easy_setopt(easy, CURLOPT_URL, url.c_str());
    opc::Curl()->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process.
    opc::Curl()->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    opc::Curl()->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(gSettings.connectMs));
    if (!gSettings.caFile.empty()) opc::Curl()->easy_setopt(easy, CURLOPT_CAINFO, gSettings.caFile.c_str());
    // w, x and the header list are used by curl through plain pointers, so they must outlive the
    // transfer loop.
    WriteContext w{&x, easy};
    opc::Curl()->easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnWriteStart);
    opc::Curl()->easy_setopt(easy, CURLOPT_WRITEDATA, &w);
    curl_slist* headers = nullptr;
    std::string session = "Opc-Session: " + c->session;
    // The request that opens the session has no token yet and goes without this header.
    if (!c->session.empty()) headers = opc::Curl()->slist_append(headers, session.c_str());
    // A header name with nothing after the colon removes curl's own Expect header, so a large
    // upload does not wait for a "100 Continue" first.
    headers = opc::Curl()->slist_append(headers, "Expect:");
    if (x.post) {
        opc::Curl()->easy_setopt(easy, CURLOPT_POST, 1L);
        opc::Curl()->easy_setopt(easy, CURLOPT_READFUNCTION, OnRead);
        opc::Curl()->easy_setopt(easy, CURLOPT_READDATA, &x.body);
        opc::Curl()->easy_setopt(easy, CURLOPT_SEEKFUNCTION, OnSeek);
        opc::Curl()->easy_setopt(easy, CURLOPT_SEEKDATA, &x.body);
        // Announces the exact length, so Body has to deliver just that many bytes. For an empty
        // body, as in OpcClose or a quote, it is 0.
        opc::Curl()->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(x.body.total()));
        headers = opc::Curl()->slist_append(headers, "Content-Type: application/octet-stream");
    }
    opc::Curl()->easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    opc::Curl()->multi_add_handle(c->multi, easy);
    // Every call has an end: a server that sends a byte now and then is given up all the same.
    OpcAbortCallback stop = !x.abortable ? nullptr : x.abort ? x.abort : gSettings.abort;
    // x.limitMs can shorten the general limit but not extend it: with the defaults, OpcClose gets
    // min(10000, 300000) = 10000 ms.
    const int32_t limit = x.limitMs > 0 ? std::min(x.limitMs, gSettings.callMs) : gSettings.callMs;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit);
    int32_t stopped = OPC_OK;
    uint64_t lastMoved = 0;
    uint32_t lastReport[2] = {UINT32_MAX, UINT32_MAX};
    bool started = false;
    // The stall clock starts before connecting, so connecting and waiting for the server to begin
    // its answer both count as standstill.
    Clock::time_point lastActivity = Clock::now();
    // Each turn lets curl do what it can without blocking, reports progress, then looks for the
    // end, the abort and the clocks, and finally waits. The end is checked first, so a finished
    // transfer is not reported as aborted or timed out.
    for (;;) {
        int running = 0;
        opc::Curl()->multi_perform(c->multi, &running);
        uint64_t moved = x.body.sent() + x.received;
        // Compared for difference, not growth, because Rewind makes the sum smaller and that is
        // activity too.
        if (moved != lastMoved) {
            lastMoved = moved;
            lastActivity = Clock::now();
        }
        if (x.progress) {
            uint64_t total = 0, done = 0;
            // A request with a body reports its upload; one without reports its download, provided
            // the server announced a length. A JSON download is not reported.
            if (x.body.total() > 0) {
                total = x.body.total();
                done = x.body.sent();
            } else if (x.kind != Exchange::Kind::Json) {
                curl_off_t length = -1;
                opc::Curl()->easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
                if (length > 0) total = static_cast<uint64_t>(length), done = std::min(x.received, total);
            }
            // Total, then done, each capped at the largest 32-bit value instead of wrapping round.
            uint32_t report[2] = {static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX)),
                                  static_cast<uint32_t>(std::min<uint64_t>(done, UINT32_MAX))};
            // If the first turn with a known total of 1000 already finds 400 bytes moved, the
            // callback gets 1000/0 here and 1000/400 just below.
            if (total > 0 && !started) {  // the first report is always 0 done
                started = true;
                uint32_t start[2] = {report[0], 0};
                x.progress(0, start);
                lastReport[0] = report[0];
                lastReport[1] = 0;
            }
            // Turns without change are not reported again.
            if (total > 0 && (report[0] != lastReport[0] || report[1] != lastReport[1])) {
                lastReport[0] = report[0];
                lastReport[1] = report[1];
                x.progress(0, report);
            }
        }
        if (!running) break;
        if (stop && stop(0)) {
            stopped = OPC_ABORTED;
            break;
        }
        const Clock::time_point now = Clock::now();
        if (now - lastActivity > std::chrono::milliseconds(gSettings.stallMs) || now > deadline) {
            stopped = OPC_TIMEOUT;
            break;
        }
        // Returns early when a socket is ready, otherwise after kPollMs, so the abort callback and
        // the clocks are looked at even on a silent connection.
        opc::Curl()->multi_poll(c->multi, nullptr, 0, kPollMs, nullptr);
    }
    CURLcode code = CURLE_OK;
    int left = 0;
    // The transfer's own result arrives as a message. It must be read before the handle is
    // removed, since the message does not outlive that.
    while (CURLMsg* m = opc::Curl()->multi_info_read(c->multi, &left))
        if (m->msg == CURLMSG_DONE && m->easy_handle == easy) code = m->data.result;
    opc::Curl()->multi_remove_handle(c->multi, easy);
    opc::Curl()->slist_free_all(headers);
    // The list has just been freed, so the easy handle must not keep pointing to it.
    opc::Curl()->easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);

    // The order of these checks matters. A callback that stops the transfer also makes curl report
    // an error, so the specific causes, our own stop, a local file and a refusing server, come
    // before the general curl code.
    if (stopped != OPC_OK) return stopped;
    if (x.body.fileFailed() || x.fileFailed) return OPC_FILE_ERROR;
    long status = 0;
    opc::Curl()->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // For example, a 404 with an HTML page: OnWrite stopped it, so curl reports a write error, yet
    // the caller should learn that the server refused.
    if (x.kind == Exchange::Kind::Refused && status != 200 && status != 0) return OPC_SERVER_ERROR;
    if (code != CURLE_OK) return FromCurl(code);
    switch (x.kind) {
    case Exchange::Kind::Json:
        x.answer = opc::ReadAnswer(x.json);
        return x.answer.ok ? OPC_OK : OPC_CONNECTION_LOST;
    case Exchange::Kind::Image:
        // Curl's success alone does not prove a whole picture, so the JPEG start FF D8 FF and the
        // last two bytes are checked before the file gets its name. On failure the StagedFiles
        // destructor removes it.
        if (!x.files->End() || x.received < 3 || x.magic[0] != 0xFF || x.magic[1] != 0xD8 || x.magic[2] != 0xFF ||
            !opc::IsWholeJpegEnd(x.tail, x.received))
            return OPC_CONNECTION_LOST;
        return x.files->Commit() ? OPC_OK : OPC_FILE_ERROR;
    case Exchange::Kind::Bundle:
        if (!x.bundle->Finish()) return OPC_CONNECTION_LOST;
        return x.files->Commit() ? OPC_OK : OPC_FILE_ERROR;
    default:
        // Reached when the answer had no body: with status 200 something is missing, with another
        // status the server refused.
        return status == 200 ? OPC_CONNECTION_LOST : OPC_SERVER_ERROR;
    }
}

// A request whose answer is JSON only: the transfer's result, else the answer's result.
int32_t JsonCall(OpcConnection* c, Exchange& x) {
    int32_t r = Perform(c, x);
    if (r != OPC_OK) return r;
    // Perform also answers OPC_OK for a stored image or bundle, which carries no result code to
    // return.
    if (x.kind != Exchange::Kind::Json) return OPC_CONNECTION_LOST;
    return x.answer.result;
}

// Keeps the price of a quote answer for OpcGetCharges.
int32_t KeepQuote(OpcConnection* c, const Exchange& x, int32_t result) {
    // Other results, transfer failures among them, leave an earlier quote as it was.
    if (result == OPC_OK || result == OPC_QUOTED) {
        c->quoted = true;
        c->charges = x.answer.hasCharges ? x.answer.charges : OpcCharges{};
        // A result that says "quoted" must bring a price; plain OPC_OK without one counts as no
        // charge.
        if (result == OPC_QUOTED && !x.answer.hasCharges) return OPC_CONNECTION_LOST;
    }
    return result;
}

std::string Json(const QJsonObject& o) {
    QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Compact);
    std::string s(bytes.constData(), static_cast<size_t>(bytes.size()));
    // The texts may be billing data, so Qt's buffer is wiped as well; the returned string is for
    // Body, which wipes its own.
    explicit_bzero(bytes.data(), static_cast<size_t>(bytes.size()));
    return s;
}

QString Q(const char* s) { return QString::fromUtf8(s ? s : ""); }

// Percent-encodes a value for a query: "a b&c" becomes "a%20b%26c". Gives an empty text if curl
// cannot do it.
std::string Escape(OpcConnection* c, const std::string& s) {
    char* e = opc::Curl()->easy_escape(c->easy, s.c_str(), static_cast<int>(s.size()));
    std::string out = e ? e : "";
    // The buffer comes from libcurl and has to go back through its own free, which accepts null.
    opc::Curl()->free(e);
    return out;
}

// A regular file's size, or nothing.
std::optional<uint64_t> FileSize(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts, while folders, pipes and
    // devices do not.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

bool IsFolder(const char* path) {
    struct stat st {};
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Orders names without regard to case, digit runs compared as numbers: card2 before Card10.
bool NaturalLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isdigit(static_cast<unsigned char>(a[i])) && isdigit(static_cast<unsigned char>(b[j]))) {
            size_t i2 = i, j2 = j;
            while (i2 < a.size() && a[i2] == '0') ++i2;
            while (j2 < b.size() && b[j2] == '0') ++j2;
            size_t ie = i2, je = j2;
            while (ie < a.size() && isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
            while (je < b.size() && isdigit(static_cast<unsigned char>(b[je]))) ++je;
            // With leading zeros skipped, the longer run is the larger number, so nothing is
            // converted and long runs cannot overflow. For card2 and Card10 the runs have 1 and 2
            // digits, so card2 comes first.
            if (ie - i2 != je - j2) return ie - i2 < je - j2;
            // Runs of equal length order as text just as they do as numbers.
            int cmp = a.compare(i2, ie - i2, b, j2, je - j2);
            if (cmp != 0) return cmp < 0;
            i = ie;
            j = je;
            continue;
        }
        int ca = tolower(static_cast<unsigned char>(a[i])), cb = tolower(static_cast<unsigned char>(b[j]));
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    // The name with less left over comes first. Names differing only in case or leading zeros,
    // like img1 and IMG01, compare as equal.
    return a.size() - i < b.size() - j;
}

}  // namespace

// Replaces all settings at once: a number of zero or less selects the default, and a null caFile
// or abort clears the earlier one. The caFile text is copied.
void OpcSetOptions(const OpcOptions& options) {
    gSettings.connectMs = options.connectTimeoutMs > 0 ? options.connectTimeoutMs : 10000;
    gSettings.stallMs = options.stallTimeoutMs > 0 ? options.stallTimeoutMs : 30000;
    gSettings.callMs = options.callTimeoutMs > 0 ? options.callTimeoutMs : kDefaultCallMs;
    gSettings.caFile = Text(options.caFile);
    gSettings.abort = options.abort;
}

int32_t OpcInit(int32_t, uint32_t version, const char* server, uint16_t port, const char* product,
                const char* client, OpcHandle* handle) {
    if (!handle) return OPC_BAD_ARGUMENT;
    *handle = nullptr;
    std::string host = Text(server);
    // The host is pasted into the URL below, so it has to pass this check first.
    if (!opc::IsPlainHost(host) || !product || !*product) return OPC_BAD_ARGUMENT;
    // Without the module the service is never reached.
    if (!opc::Curl()) return OPC_NO_CONNECTION;
    // libcurl's global set-up must come before the first handle and is done once per process,
    // however many connections are opened.
    static std::once_flag once;
    std::call_once(once, [] { opc::Curl()->global_init(CURL_GLOBAL_DEFAULT); });

    // Owned here until the session exists, so each early return below frees the connection and its
    // curl handles.
    auto c = std::make_unique<OpcConnection>();
    bool loopback = IsLoopback(host);
    if (port == 0) port = loopback ? 80 : 443;
    std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    c->base = std::string(loopback ? "http://" : "https://") + shown + ":" + std::to_string(port);
    c->multi = opc::Curl()->multi_init();
    c->easy = opc::Curl()->easy_init();
    if (!c->multi || !c->easy) return OPC_NO_CONNECTION;

    Exchange x;
    x.post = true;
    x.path = "/v1/session";
    // The version goes as a double, which holds every 32-bit value exactly.
    x.body.AddText(Json({{"version", static_cast<double>(version)},
                         {"product", Q(product)},
                         {"client", Q(client)}}));
    int32_t r = JsonCall(c.get(), x);
    if (r != OPC_OK) return r;
    // Without a token the later requests could not name their session, so such an answer counts as
    // failed.
    if (x.answer.session.empty()) return OPC_CONNECTION_LOST;
    c->session = x.answer.session;
    *handle = c.release();
    return OPC_OK;
}

int32_t OpcClose(OpcHandle handle) {
    if (!handle || handle->busy) return OPC_BAD_ARGUMENT;
    // From here on the connection is freed whatever the result, so the caller must not use the
    // handle again. Only the refusal above leaves it alive.
    std::unique_ptr<OpcConnection> c(handle);
    Exchange x;
    x.post = true;
    x.path = "/v1/close";
    // Not stopped by the user, and not for long: the session ends here whatever the server does.
    x.abortable = false;
    x.limitMs = gSettings.connectMs;
    return JsonCall(c.get(), x);
}

int32_t OpcGetFilmLocation(OpcHandle handle, int32_t, const char* filmId, OpcFilmLocation* answer) {
    if (!handle || !answer) return OPC_BAD_ARGUMENT;
    *answer = OpcFilmLocation{};
    std::string film = Text(filmId);
    // The id becomes part of the request's path, so it is checked before anything is sent.
    if (!opc::IsFilmId(film)) return OPC_FILM_UNKNOWN;
    Exchange x;
    x.path = "/v1/films/" + film + "/location";
    int32_t r = JsonCall(handle, x);
    if (r != OPC_OK) return r;
    if (x.answer.host.empty() || x.answer.port < 1) return OPC_CONNECTION_LOST;
    // The copy brings no terminator; the zeroed answer supplies it, so the host must be shorter
    // than the field.
    std::memcpy(answer->host, x.answer.host.data(), x.answer.host.size());
    answer->port = static_cast<uint16_t>(x.answer.port);
    return OPC_OK;
}

int32_t OpcGetThumbnails(OpcHandle handle, OpcAbortCallback abort, OpcProgressCallback progress, int32_t,
                         int32_t, OpcFilmRequest* request) {
    if (!handle || !request || !IsFolder(request->folder)) return OPC_BAD_ARGUMENT;
    std::string film = Text(request->filmName);
    if (!opc::IsFilmId(film)) return OPC_FILM_INVALID;
    Exchange x;
    // The film id has been checked and goes in as it is, while the user name is free text and must
    // be escaped.
    x.path = "/v1/films/" + film + "/thumbnails?user=" + Escape(handle, Text(request->userName));
    x.expect = Expect::Bundle;
    x.files = std::make_unique<StagedFiles>(request->folder);
    x.abort = abort;
    x.progress = progress;
    int32_t r = Perform(handle, x);
    if (r != OPC_OK) return r;
    // JSON in place of a bundle is the server's way to decline. An OPC_OK there has no pictures
    // with it, so it is treated as a broken answer.
    if (x.kind == Exchange::Kind::Json) return x.answer.result == OPC_OK ? OPC_CONNECTION_LOST : x.answer.result;
    if (x.bundle->result() != OPC_OK) return x.bundle->result();
    // The request's fields are filled in only on full success, after Perform has given the files
    // their names.
    request->pictureCount = x.bundle->pictures();
    request->expiry = x.bundle->expires();
    request->freePictures = x.bundle->freePictures();
    return OPC_OK;
}

int32_t OpcGetImage(OpcHandle handle, OpcAbortCallback abort, OpcProgressCallback progress, OpcImageBlock* block,
                    OpcFilmRequest* request) {
    if (!handle || !block || !request || !IsFolder(request->folder)) return OPC_BAD_ARGUMENT;
    if (block->number < 1 || block->number > opc::kMaxPictures) return OPC_BAD_ARGUMENT;
    int32_t size = request->imageSize;
    if (size != OPC_SIZE_THUMBNAIL && size != OPC_SIZE_SCREEN && size != OPC_SIZE_FULL) return OPC_BAD_ARGUMENT;
    std::string film = Text(request->filmName);
    if (!opc::IsFilmId(film)) return OPC_FILM_INVALID;
    bool quote = handle->mode == OPC_MODE_QUOTE;
    Exchange x;
    x.path = "/v1/films/" + film + "/images/" + std::to_string(block->number) + "?size=" + std::to_string(size) +
             (quote ? "&quote=1" : "");
    char name[16];
    // Picture 7 is stored as 0007.jpg; the padding makes plain name order follow the numbers up to
    // 9999.
    snprintf(name, sizeof name, "%04d.jpg", static_cast<int>(block->number));
    // In quote mode only JSON is acceptable, so an image sent by mistake is refused and no file
    // appears in the folder.
    x.expect = quote ? Expect::Json : Expect::Image;
    x.imageName = name;
    x.files = std::make_unique<StagedFiles>(request->folder);
    x.abort = abort;
    x.progress = progress;
    int32_t r = Perform(handle, x);
    if (r != OPC_OK) return r;
    if (x.kind == Exchange::Kind::Json) {
        if (quote) return KeepQuote(handle, x, x.answer.result);
        return x.answer.result == OPC_OK ? OPC_CONNECTION_LOST : x.answer.result;
    }
    return OPC_OK;
}

// Sends nothing: the mode is kept in the handle and adds "quote=1" to later image and film
// requests.
int32_t OpcActivityMode(OpcHandle handle, int32_t, int32_t mode, int32_t, int32_t) {
    if (!handle || (mode != OPC_MODE_REAL && mode != OPC_MODE_QUOTE)) return OPC_BAD_ARGUMENT;
    handle->mode = mode;
    return OPC_OK;
}

// Answers from the handle without asking the server. The price is that of the latest kept quote
// and can be read repeatedly.
int32_t OpcGetCharges(OpcHandle handle, int32_t, int32_t, int32_t, int32_t, OpcCharges* charges) {
    if (!handle || !charges) return OPC_BAD_ARGUMENT;
    if (!handle->quoted) return OPC_NO_QUOTE;
    *charges = handle->charges;
    return OPC_OK;
}

int32_t OpcRegisterBilling(OpcHandle handle, OpcAbortCallback abort, const OpcBillingRecord* billing) {
    if (!handle || !billing) return OPC_BAD_ARGUMENT;
    Exchange x;
    x.post = true;
    x.path = "/v1/billing";
    x.abort = abort;
    // Null texts go as empty ones, through Q.
    x.body.AddText(Json({{"name", Q(billing->name)},
                         {"phone", Q(billing->phone)},
                         {"email", Q(billing->email)},
                         {"street", Q(billing->street)},
                         {"city", Q(billing->city)},
                         {"state", Q(billing->state)},
                         {"country", Q(billing->country)},
                         {"zipCode", Q(billing->zipCode)},
                         {"creditCard", Q(billing->creditCard)},
                         {"expMonth", billing->expMonth},
                         {"expYear", billing->expYear}}));
    return JsonCall(handle, x);
}

int32_t OpcAddImage(OpcHandle handle, OpcAbortCallback abort, OpcProgressCallback progress, OpcImageRecord* record,
                    int32_t* pictureCount) {
    if (!handle || !record) return OPC_BAD_ARGUMENT;
    // The name sits in a fixed array that may be full to its last byte, so it is read with a bound
    // instead of up to a zero.
    std::string film = Field(record->filmName, sizeof record->filmName);
    if (!opc::IsFilmId(film)) return OPC_FILM_INVALID;
    bool quote = handle->mode == OPC_MODE_QUOTE;
    Exchange x;
    x.post = true;
    x.path = "/v1/films/" + film + "/images" + (quote ? "?quote=1" : "");
    x.abort = abort;
    x.progress = progress;
    // A quote posts an empty body and does not look at the file at all.
    if (!quote) {
        std::string path = Text(record->path);
        std::optional<uint64_t> size = FileSize(path);
        if (path.empty() || !size) return OPC_FILE_ERROR;
        x.body.AddFile(path, *size);
    }
    int32_t r = JsonCall(handle, x);
    if (quote) return KeepQuote(handle, x, r);
    if (r == OPC_OK && pictureCount) {
        // A negative count means that the answer had none. A caller that passes no pictureCount
        // does not trip over this.
        if (x.answer.pictures < 0) return OPC_CONNECTION_LOST;
        *pictureCount = x.answer.pictures;
    }
    return r;
}

int32_t OpcSendFilm(OpcHandle handle, OpcAbortCallback abort, OpcProgressCallback progress,
                    OpcImageRecord* record) {
    if (!handle || !record) return OPC_BAD_ARGUMENT;
    bool quote = handle->mode == OPC_MODE_QUOTE;
    Exchange x;
    x.post = true;
    x.path = std::string("/v1/films") + (quote ? "?quote=1" : "");
    x.abort = abort;
    x.progress = progress;
    if (!quote) {
        // The path is a folder and a name pattern; either separator ends the folder.
        std::string path = Text(record->path);
        size_t cut = path.find_last_of("/\\");
        if (cut == std::string::npos || cut == 0) return OPC_FILE_ERROR;
        std::string folder = path.substr(0, cut), pattern = path.substr(cut + 1);
        std::vector<std::string> names;
        // A folder that cannot be opened leaves names empty and ends in OPC_FILE_ERROR below.
        if (DIR* d = opendir(folder.c_str())) {
            // Names starting with a dot are skipped: "." and "..", hidden files, and the temporary
            // .opc- files of a download into the same folder.
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.' && WinPatternMatches(pattern.c_str(), e->d_name)) names.push_back(e->d_name);
            closedir(d);
        }
        // readdir gives names in no useful order; sorting makes the order of the pictures
        // predictable.
        std::sort(names.begin(), names.end(), NaturalLess);
        QJsonArray list;
        std::vector<std::pair<std::string, uint64_t>> files;
        for (const std::string& n : names) {
            std::string full = folder + "/" + n;
            // Matching names that are not regular files are left out. list and files grow
            // together, so the sizes in the JSON describe the file bytes in the order they follow.
            if (std::optional<uint64_t> size = FileSize(full)) {
                list.append(QJsonObject{{"name", QString::fromStdString(n)}, {"size", static_cast<double>(*size)}});
                files.emplace_back(full, *size);
            }
        }
        if (files.empty()) return OPC_FILE_ERROR;
        // The body is one line of JSON, a newline, then the files back to back. Compact JSON
        // escapes line breaks inside texts, so the first newline ends the header. With files of
        // 100 and 200 bytes, the total is the JSON length plus 301.
        x.body.AddText(Json({{"name", Q(record->name)},
                             {"phone", Q(record->phone)},
                             {"email", Q(record->email)},
                             {"product", Q(record->product)},
                             {"account", QString::fromStdString(Field(record->account, sizeof record->account))},
                             {"files", list}}) +
                       "\n");
        for (auto& [full, size] : files) x.body.AddFile(full, size);
    }
    int32_t r = JsonCall(handle, x);
    if (quote) return KeepQuote(handle, x, r);
    if (r != OPC_OK) return r;
    if (x.answer.film.empty()) return OPC_CONNECTION_LOST;
    // Clearing the whole field first removes an older, longer name and supplies the terminator.
    // OpcAddImage reads the film id from this same field.
    std::memset(record->filmName, 0, sizeof record->filmName);
    std::memcpy(record->filmName, x.answer.film.data(), x.answer.film.size());
    return OPC_OK;
}
