/*
 * Carries out the film operations against the Opc client: it opens a handle, fills request
 * records, makes the blocking calls and turns their results into 1 or 0, with the client's code
 * kept in lastResult_. Open has to succeed before the film calls, and SetFilm has to come before
 * GetFilm and DownloadImage. During a call the client reports back through two static callbacks,
 * which know no session and therefore work on one process-wide window and cancel flag. Paid calls
 * run twice, first in quote mode for the price and then in real mode once the user accepts. The
 * free functions format texts and prices and check names and servers.
 */
#include "exchange/online/OpcSession.h"
#include "win/SideFiles.h"

#include <netdb.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "framework/base/BusyCursor.h"
#include "exchange/online/ConverterWin.h"
#include "foundation/Preferences.h"
#include "xvt/xvt.h"

namespace fs = std::filesystem;

namespace {

// The download window shared by every session.
struct ProgressCoupling {
    // Null while no window is open; only OpenProgressWindow and CloseProgressWindow change it.
    TVarnekConverterWin* window = nullptr;
    short autoClose = 1;
    // Raised by AbortCallback and lowered before an operation starts. It outlives the window, so a
    // method can still tell after the client returns that the user stopped it.
    short cancelled = 0;
    float lastPercent = 0;
};
ProgressCoupling& Coupling()
{
    static ProgressCoupling coupling;
    return coupling;
}

// Pending events are processed here because the client call that follows blocks; the new text
// would otherwise wait for the first callback to be drawn.
void ShowStatus(long stringId, short barActive)
{
    TOpcSession::OpenProgressWindow();
    if (TVarnekConverterWin* w = TOpcSession::ProgressWindow()) {
        w->SetBarActive(barActive);
        w->SetMessageText(ServiceText(stringId));
    }
    xvt_app_process_pending_events();
    ResumeBusyCursor();
}

// A film's folder is the user's alone.
bool EnsureFolder(const std::string& folder) { return ownfile::MakeFolder(folder); }

bool HasJpegExtension(const std::string& name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = name.substr(dot + 1);
    // The cast matters: tolower is undefined for negative char values, which bytes above 127 can
    // be.
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == "jpg" || ext == "jpeg";
}


// Cuts text that is too long for the record's fixed field and still ends it with a zero.
void CopyText(char* to, std::size_t size, const std::string& text)
{
    std::snprintf(to, size, "%s", text.c_str());
}

// Prepares a format with a single %s left for the price. With film "A1", "Add to %s for %s%#.*f?"
// becomes "Add to A1 for %s?". FormatPrice later supplies currency and number as one string, which
// is why the seven characters "%s%#.*f" shrink to one placeholder.
std::string PriceQuestion(long id, const std::string& film)
{
    // Any text before the price (the film's name) is filled in now; the price later.
    std::string f = ServiceText(id);
    const auto at = f.find("%s%#.*f");
    if (at == std::string::npos)
        return f;
    std::string head = f.substr(0, at), tail = f.substr(at + 7);
    if (head.find("%s") != std::string::npos) {
        char filled[512];
        std::snprintf(filled, sizeof filled, head.c_str(), film.c_str());
        head = filled;
    }
    // The result goes through snprintf once more in QuoteAndConfirm, so each remaining percent
    // sign is doubled. The byte 1 marks the price's place during this pass, so that its own %s is
    // not doubled too.
    std::string escaped;
    for (char c : head + "\x01" + tail) {
        if (c == '%')
            escaped += "%%";
        else if (c == '\x01')
            escaped += "%s";
        else
            escaped += c;
    }
    return escaped;
}

}  // namespace

// A missing string gives an empty text, never an error; texts are limited to 511 bytes.
std::string ServiceText(long id)
{
    char buffer[512] = {};
    if (!xvt_res_get_str(id, buffer, sizeof buffer))
        buffer[0] = '\0';
    return buffer;
}

// Because '/' and '.' are refused, the name stays a single folder directly below the base folder.
// GetFilm depends on this, since it may remove that folder with all its contents.
bool IsSafeFilmName(const std::string& name)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            return false;
    return true;
}

bool IsThumbnailName(const std::string& fileName)
{
    if (!HasJpegExtension(fileName))
        return false;
    const std::string stem = fileName.substr(0, fileName.rfind('.'));
    if (stem.size() != 5)
        return false;
    // Only the last t counts. "01t23.jpg" passes with its t at index 2, while "0123t.jpg" and
    // "0t12t.jpg" fail because their last t is at index 4, the end of the stem. The extension may
    // be in capitals, the t may not.
    const auto t = stem.rfind('t');
    return t != std::string::npos && t < stem.size() - 1;
}

std::string FilmInformationText(uint32_t expiry, int32_t maxFree, int32_t current)
{
    std::string text = ServiceText(15032);
    const std::time_t when = std::time_t(expiry);
    std::tm local{};
    char date[128] = {};
    // If the time cannot be converted, date stays empty and the text goes on without it.
    if (localtime_r(&when, &local))
        std::strftime(date, sizeof date, " %A, %B %-d, %Y.", &local);  // the long date, no leading zero
    text += date;
    text += " ";
    // The pictures still free: the last of the film's maxFree places is never offered free.
    if (maxFree - 1 > current && maxFree <= 36) {
        char sentence[256];
        // With maxFree 24 and current 10 the sentence says 13. At current 23 the test above is 23
        // > 23, so the other text is used, as it is for a maxFree above 36.
        std::snprintf(sentence, sizeof sentence, ServiceText(15034).c_str(), int(maxFree - current - 1));
        text += sentence;
    } else {
        text += ServiceText(15070);
    }
    return text;
}

namespace {

// The addresses a host name or address stands for (numeric, without the port).
std::set<std::string> AddressesOf(const std::string& host)
{
    // A set, because a host may list an address more than once. A host that is empty or cannot be
    // resolved gives an empty set, which matches nothing.
    std::set<std::string> out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver may return each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0)
        return out;
    for (addrinfo* a = list; a; a = a->ai_next) {
        char text[NI_MAXHOST] = {};
        if (getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0)
            out.insert(text);
    }
    freeaddrinfo(list);
    return out;
}

}  // namespace

// Equal names are settled first, without a lookup. Otherwise both hosts are resolved, which can
// block on the network, and one shared address is enough.
bool IsSameServer(const std::string& a, const std::string& b)
{
    if (!a.empty() && strcasecmp(a.c_str(), b.c_str()) == 0)
        return true;
    const std::set<std::string> first = AddressesOf(a), second = AddressesOf(b);
    for (const std::string& address : first)
        if (second.count(address))
            return true;
    return false;
}

std::string FormatPrice(const char* currency, int32_t scale, uint32_t amount)
{
    int decimals = 0;
    // Counts the divisions by ten down to 1: scale 100 goes 100, 10, 1 and gives 2 decimals, so an
    // amount of 250 becomes 2.50. A scale of zero or less skips both the loop and the division.
    for (int32_t s = scale; s > 1; s /= 10)
        ++decimals;
    char out[128];
    std::snprintf(out, sizeof out, "%s%#.*f", currency ? currency : "", decimals,
                  scale > 0 ? double(amount) / double(scale) : double(amount));
    return out;
}

TOpcSession::TOpcSession() = default;

TOpcSession::~TOpcSession()
{
    if (handle_)
        OpcClose(handle_);
}

// Reopens cleanly when a handle is still held: the old one is closed first, so it is not lost when
// OpcInit writes the new one. The options are set before OpcInit so that they are in place for the
// connection attempt itself.
short TOpcSession::Open(const std::string& server, uint16_t port)
{
    server_ = server;
    ShowStatus(15010, 0);
    BeginBusyCursor();
    if (handle_) {
        OpcClose(handle_);
        handle_ = nullptr;
    }
    // Every call ends: within the setting's time, or at once when the user stops it (Esc in the
    // download window), also the calls that take no stop of their own.
    PrefKeyRef section;
    GetPrefSection(section, "ZezudEzo", kPrefMachine);
    int32_t seconds = 0;
    if (section)
        section->ReadLong(String("CallTimeout"), seconds, 0);
    OpcOptions options;
    // A setting of 30 becomes 30000. The one-day limit keeps the product below 86,400,000, well
    // within int32_t; values outside the range are passed as 0.
    options.callTimeoutMs = seconds > 0 && seconds < 24 * 3600 ? seconds * 1000 : 0;
    options.abort = &AbortCallback;
    OpcSetOptions(options);
    Coupling().cancelled = 0;
    lastResult_ = OpcInit(0, OPC_VERSION, server_.c_str(), port, ServiceText(15122).c_str(), ServiceText(15124).c_str(), &handle_);
    // Whatever a failed OpcInit left in the handle is dropped, since IsConnected and the
    // destructor judge by null.
    if (lastResult_ != OPC_OK)
        handle_ = nullptr;
    return lastResult_ == OPC_OK ? 1 : 0;
}

// Succeeds when nothing is open. The handle is forgotten even if closing fails, so the destructor
// does not close it a second time.
short TOpcSession::Close()
{
    lastResult_ = handle_ ? OpcClose(handle_) : OPC_OK;
    handle_ = nullptr;
    return lastResult_ == OPC_OK ? 1 : 0;
}

// Either output may be null, and both are left untouched on failure.
short TOpcSession::GetFilmLocation(const std::string& filmId, std::string* host, uint16_t* port)
{
    OpcFilmLocation answer{};
    Coupling().cancelled = 0;
    lastResult_ = OpcGetFilmLocation(handle_, 0, filmId.c_str(), &answer);
    if (lastResult_ != OPC_OK)
        return 0;
    // The host is a fixed array filled by the client; this bounds it before it is read as a C
    // string.
    answer.host[sizeof answer.host - 1] = '\0';
    if (host)
        *host = answer.host;
    if (port)
        *port = answer.port;
    return 1;
}

// Stores the name unchecked; GetFilm and DownloadImage test it before they create or use the
// folder.
void TOpcSession::SetFilm(const std::string& name)
{
    filmName_ = name;
    filmFolder_ = GetFolderPath() + "/" + name;
}

short TOpcSession::GetFilm(std::vector<std::string>* thumbnails, std::string* information)
{
    std::error_code ec;
    // Has to be noted before EnsureFolder runs, because afterwards the folder exists in either
    // case and the clean-up below could not tell a new one from an old one.
    const bool hadFolder = IsSafeFilmName(filmName_) && fs::is_directory(filmFolder_, ec);
    if (!IsSafeFilmName(filmName_) || !EnsureFolder(filmFolder_)) {
        lastResult_ = OPC_BAD_ARGUMENT;
        return 0;
    }
    ShowStatus(15012, 1);
    Coupling().cancelled = 0;
    OpcFilmRequest request;
    request.userName = userName_.c_str();
    request.filmName = filmName_.c_str();
    request.folder = filmFolder_.c_str();
    request.imageSize = OPC_SIZE_THUMBNAIL;
    lastResult_ = OpcGetThumbnails(handle_, &AbortCallback, &ProgressCallback, 0, 0, &request);
    // The flag is tested beside the result, so a stop by the user counts even if the client
    // reports success.
    if (Coupling().cancelled || lastResult_ != OPC_OK) {
        CloseProgressWindow();
        // A film that did not come leaves no folder of its own (one it had before stays).
        if (!hadFolder || lastResult_ == OPC_FILM_INVALID)
            fs::remove_all(filmFolder_, ec);
        // Stopped by the user: nothing to say; else the failure is said.
        if (Coupling().cancelled || lastResult_ == OPC_ABORTED)
            return 0;
        xvt_dm_post_error("%s", ServiceText(lastResult_ == OPC_FILM_INVALID ? 15068 : 15066).c_str());
        return 0;
    }
    if (thumbnails) {
        thumbnails->clear();
        std::error_code ec;
        // The list is read back from the folder, not from the request, so thumbnails left by an
        // earlier download are listed too. Files that fail the thumbnail test, such as larger
        // images, are passed over.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(filmFolder_, ec))
            if (entry.is_regular_file(ec) && IsThumbnailName(entry.path().filename().string()))
                names.push_back(entry.path().filename().string());
        // Directory order is unspecified; sorting gives the caller a stable sequence.
        std::sort(names.begin(), names.end());
        for (const auto& n : names)
            thumbnails->push_back(filmFolder_ + "/" + n);
    }
    PrefKeyRef section;
    GetPrefSection(section, "ZezudEzo", kPrefMachine);
    if (section) {
        // The film's allowance and picture count are kept in a machine-wide subsection named after
        // the film, created on its first download.
        PrefKeyRef film;
        section->GetChild(film, String(filmName_.c_str()));
        if (!film)
            film.Set(section->CreateChild(String(filmName_.c_str())));
        if (film) {
            film->WriteLong(String("Max"), request.freePictures);
            film->WriteLong(String("Current"), request.pictureCount);
        }
    }
    if (information)
        *information = FilmInformationText(request.expiry, request.freePictures, request.pictureCount);
    return 1;
}

// Runs the call in quote mode, reads the charges, asks the user if they are not zero, then
// switches to real mode. It doesn't make the real call; the caller does so on 1. Each way out with
// 0 leaves the window closed and lastResult_ set, to OPC_ABORTED or to the code of the failed mode
// switch. The question must hold no conversion but one %s, as PriceQuestion builds it.
template <class Call>
short TOpcSession::QuoteAndConfirm(Call call, const std::string& question, bool reopenAlways)
{
    // A price that cannot be had is not taken as free: the paid call is not made.
    bool priced = OpcActivityMode(handle_, 0, OPC_MODE_QUOTE, -1, 0) == OPC_OK;
    if (priced) {
        const int32_t quoted = call(true);
        priced = quoted == OPC_OK || quoted == OPC_QUOTED;
    }
    OpcCharges charges{};
    if (priced)
        priced = OpcGetCharges(handle_, 0, 0, 0, 0, &charges) == OPC_OK;
    // The larger figure is shown, so a charge present in just one field still leads to a question:
    // amount 0 with total 250 asks for 250. When both are zero the call goes on without asking.
    const uint32_t amount = std::max(charges.amount, charges.total);
    bool closed = false;
    bool accepted = priced;
    if (priced && amount != 0) {
        // The download window is taken away before the question is posted and brought back only
        // after acceptance.
        CloseProgressWindow();
        closed = true;
        charges.currency[sizeof charges.currency - 1] = '\0';
        char text[512];
        std::snprintf(text, sizeof text, question.c_str(), FormatPrice(charges.currency, charges.scale, amount).c_str());
        // The finished text is passed as an argument to "%s", so percent signs in it are not read
        // as conversions. Only answer 0 accepts.
        accepted = xvt_dm_post_ask(ServiceText(1716).c_str(), ServiceText(1188).c_str(), nullptr, "%s", text) == 0;
    }
    // A price turned down ends the operation in the mode it stands in (each real call sets real
    // mode itself); a price that could not be had ends it back in real mode.
    if (!accepted) {
        if (!priced)
            OpcActivityMode(handle_, 0, OPC_MODE_REAL, -1, 0);
        lastResult_ = OPC_ABORTED;
        CloseProgressWindow();
        return 0;
    }
    const int32_t mode = OpcActivityMode(handle_, 0, OPC_MODE_REAL, -1, 0);
    if (mode != OPC_OK) {
        lastResult_ = mode;
        CloseProgressWindow();
        return 0;
    }
    if (closed || reopenAlways)
        OpenProgressWindow();
    return 1;
}

// Fetches one picture of the current film into its folder. Quality 1 asks for screen size and 2
// for full size; other values ask for a thumbnail. Only full size goes through the quote, and a
// refusal there returns before any real download.
short TOpcSession::DownloadImage(int32_t number)
{
    if (!IsSafeFilmName(filmName_) || !EnsureFolder(filmFolder_)) {
        lastResult_ = OPC_BAD_ARGUMENT;
        return 0;
    }
    OpcFilmRequest request;
    request.userName = userName_.c_str();
    request.filmName = filmName_.c_str();
    request.folder = filmFolder_.c_str();
    request.imageSize = quality_ == 1 ? OPC_SIZE_SCREEN : quality_ == 2 ? OPC_SIZE_FULL : OPC_SIZE_THUMBNAIL;
    OpcImageBlock block{};
    block.number = number;
    Coupling().cancelled = 0;
    if (quality_ == 2) {
        const std::string question = PriceQuestion(15046, std::string());
        // The same block and request serve the quote and the download, so the price belongs to
        // exactly this picture. No progress callback is given, as nothing should move the bar
        // while quoting.
        auto call = [&](bool) { return OpcGetImage(handle_, &AbortCallback, nullptr, &block, &request); };
        if (!QuoteAndConfirm(call, question, false))
            return 0;
    }
    ShowStatus(15014, 1);
    // Needed for the sizes that skip QuoteAndConfirm, since the handle may still be in quote mode
    // after a refused price.
    OpcActivityMode(handle_, 0, OPC_MODE_REAL, -1, 0);
    lastResult_ = OpcGetImage(handle_, &AbortCallback, &ProgressCallback, &block, &request);
    return lastResult_ == OPC_OK && !Coupling().cancelled ? 1 : 0;
}

// The bar stays inactive because this call takes no progress callback; it can still be stopped
// through AbortCallback.
short TOpcSession::RegisterBilling(const OpcBillingRecord& billing)
{
    ShowStatus(15016, 0);
    BeginBusyCursor();
    lastResult_ = OpcRegisterBilling(handle_, &AbortCallback, &billing);
    return lastResult_ == OPC_OK ? 1 : 0;
}


// Uploads one file to a film. The record holds bare pointers into billing, file and the local
// product text, so these must live until the last client call has returned. An unpaid upload sends
// empty contact fields and skips the quote.
short TOpcSession::AddImage(const OpcBillingRecord& billing, const std::string& film, const std::string& file,
                            const std::string& progressText, short paid)
{
    OpcImageRecord record{};
    record.kind = 3;
    record.name = paid ? billing.name : "";
    record.phone = paid ? billing.phone : "";
    record.email = paid ? billing.email : "";
    record.text16 = "";
    const std::string product = ServiceText(15122);
    record.product = product.c_str();
    record.text28 = "";
    record.path = file.c_str();
    CopyText(record.filmName, sizeof record.filmName, film);
    Coupling().cancelled = 0;
    int32_t count = -1;
    if (paid) {
        auto call = [&](bool) { return OpcAddImage(handle_, &AbortCallback, nullptr, &record, &count); };
        if (!QuoteAndConfirm(call, PriceQuestion(15030, film), true))
            return 0;
    } else {
        OpcActivityMode(handle_, 0, OPC_MODE_REAL, -1, 0);
        OpenProgressWindow();
    }
    if (TVarnekConverterWin* w = ProgressWindow()) {
        w->SetBarActive(1);
        w->SetMessageText(progressText);
    }
    // The quoting call was given the same variable, so it is reset; a count of -1 or less after
    // the real call leaves pictureCount_ as it was.
    count = -1;
    lastResult_ = OpcAddImage(handle_, &AbortCallback, &ProgressCallback, &record, &count);
    if (lastResult_ == OPC_OK && count >= 0)
        pictureCount_ = count;
    return lastResult_ == OPC_OK && !Coupling().cancelled ? 1 : 0;
}

// Orders a film from the card files in the base folder. The name comes from SetAccount, phone and
// e-mail from the billing record. The id of the new film comes back in the record's filmName field
// and is handed out only on success.
short TOpcSession::SendFilm(const OpcBillingRecord& billing, std::string* newFilm)
{
    OpcImageRecord record{};
    record.kind = 3;
    record.name = accountName_.c_str();
    record.phone = billing.phone ? billing.phone : "";
    record.email = billing.email ? billing.email : "";
    record.text16 = "";
    const std::string product = ServiceText(15122);
    record.product = product.c_str();
    record.text28 = "";
    // One pattern stands for all card files, so whatever matches in the base folder belongs to the
    // order.
    const std::string pattern = GetFolderPath() + "/card*.jpg";
    record.path = pattern.c_str();
    CopyText(record.account, sizeof record.account, accountKey_);
    Coupling().cancelled = 0;
    auto call = [&](bool) { return OpcSendFilm(handle_, &AbortCallback, nullptr, &record); };
    if (!QuoteAndConfirm(call, PriceQuestion(15036, std::string()), true))
        return 0;
    ShowStatus(15044, 1);
    // Clears what the quoting call may have written, so the name read below is the real call's.
    record.filmName[0] = '\0';
    lastResult_ = OpcSendFilm(handle_, &AbortCallback, &ProgressCallback, &record);
    if (lastResult_ != OPC_OK || Coupling().cancelled)
        return 0;
    record.filmName[sizeof record.filmName - 1] = '\0';
    if (newFilm)
        *newFilm = record.filmName;
    return 1;
}

// ---- the download window ----

TVarnekConverterWin* TOpcSession::ProgressWindow() { return Coupling().window; }

// Does nothing when a window is already open, so callers need not check first.
void TOpcSession::OpenProgressWindow()
{
    ProgressCoupling& c = Coupling();
    if (c.window)
        return;
    c.window = TVarnekConverterWin::Make();
    if (c.window)
        c.window->Open("ZezudEzo");
}

void TOpcSession::CloseProgressWindow()
{
    ProgressCoupling& c = Coupling();
    if (TVarnekConverterWin* w = c.window) {
        // Cleared before Destroy, so code that runs during the destruction finds no window and
        // cannot destroy it twice.
        c.window = nullptr;
        w->Destroy();
    }
}

void TOpcSession::SetProgressAutoClose(short on) { Coupling().autoClose = on; }

// The client passes the total first and the done amount second: 200 and 50 give 25 percent. A null
// pointer or a zero in either counts as 0, which readies the bar with a range of 100. At 100 the
// window closes itself if autoClose is on; otherwise the bar just shows the value.
void TOpcSession::ProgressCallback(int32_t, const uint32_t* totalDone)
{
    ProgressCoupling& c = Coupling();
    const uint32_t total = totalDone ? totalDone[0] : 0, done = totalDone ? totalDone[1] : 0;
    const float percent = done == 0 || total == 0 ? 0.0f : float(double(done) / double(total) * 100.0);
    c.lastPercent = percent;
    if (percent == 0.0f) {
        if (c.window) {
            c.window->SetBarActive(1);
            c.window->SetRange(100);
        }
    } else if (percent >= 100.0f && c.autoClose && c.window) {
        CloseProgressWindow();
    } else if (c.window) {
        c.window->SetValue(percent);
    }
    ResumeBusyCursor();
}

int32_t TOpcSession::AbortCallback(int32_t)
{
    ProgressCoupling& c = Coupling();
    // Waiting events are handled before the test; without this a press of Cancel would go unseen
    // while the client call blocks.
    xvt_app_wait_events_for(0);
    if (c.window && c.window->IsCancelled()) {
        // The window goes at once, and from then on only the flag tells of the cancellation. Later
        // calls find no window and return 0 until one is opened again.
        CloseProgressWindow();
        c.cancelled = 1;
        return 1;
    }
    return 0;
}
