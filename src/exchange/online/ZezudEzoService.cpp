/*
 * Runs the photo service's user flows on one shared server connection. A flow sets the hold, opens
 * or joins the connection, does its work, gives back its use with Release and then drops the hold;
 * Open refuses to work without the hold. ConnectToFilm finds the server of a film, first in the
 * settings and then by asking the service's own server, and the download, fetch and upload flows
 * go through it. Paid steps run the billing window in a loop until the client accepts the data or
 * the user cancels. Films are known by their position in one list, which the menu commands also
 * use.
 */
#include "exchange/online/ZezudEzoService.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "framework/base/BusyCursor.h"
#include "framework/core/CMenuBar.h"
#include "exchange/online/ConverterWin.h"
#include "exchange/online/ServiceWindows.h"
#include "foundation/DataFolder.h"
#include "foundation/Preferences.h"
#include "power/CMenus.h"
#include "win/SideFiles.h"
#include "xvt/xvt.h"

namespace fs = std::filesystem;

namespace {

// Not owned: setting another service deletes nothing, and a service that is destroyed clears this
// pointer only if it is the current one.
TZezudEzoService* gService = nullptr;

// Server addresses and film keys are kept for the machine, while the account and the billing
// values are read and written in the user's section of the same name.
void ServiceSection(PrefKeyRef& out) { GetPrefSection(out, "ZezudEzo", kPrefMachine); }

// The film's key below the service's section; made when make is set.
PrefKeyRef FilmKey(const std::string& film, bool make)
{
    // The result is empty when the section cannot be had, or when the key is missing and make is
    // false, so callers test it before use.
    PrefKeyRef section, key;
    ServiceSection(section);
    if (!section)
        return key;
    section->GetChild(key, String(film.c_str()));
    if (!key && make)
        key.Set(section->CreateChild(String(film.c_str())));
    return key;
}

// Goes through the child names instead of opening the key, so the match is exact: a name that
// differs in case does not count.
bool HasFilmKey(const std::string& film)
{
    PrefKeyRef section;
    ServiceSection(section);
    if (!section)
        return false;
    for (uint32_t i = 0, n = section->CountChildren(); i < n; ++i) {
        String name;
        section->ChildName(name, i);
        if (film == name.CStr())
            return true;
    }
    return false;
}

std::string NewCardName(const std::string& folder)
{
    std::error_code ec;
    // Takes the lowest free number: with Card0.jpg and Card2.jpg present the result is Card1.jpg.
    // No file is made, so a second call before the first name is used returns the same name.
    for (unsigned n = 0;; ++n) {
        const std::string name = folder + "/Card" + std::to_string(n) + ".jpg";
        if (!fs::exists(name, ec))
            return name;
    }
}

// Matches on the start of the name alone, whatever the number or extension. A folder that cannot
// be opened gives an empty loop, and a file that cannot be removed is passed over.
void ClearCards(const std::string& folder)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().filename().string().rfind("Card", 0) == 0)
            fs::remove(entry.path(), ec);
}

// The number of a thumbnail's photo: the text after the last "t" of its 5-character name.
bool PhotoNumber(const std::string& thumbnail, std::string* text, unsigned* number)
{
    const std::string name = fs::path(thumbnail).filename().string();
    if (!IsThumbnailName(name))
        return false;
    // A stem of "1t007" gives the text "007" and the number 7. Both are needed: the text, with its
    // zeros, names the local file, and the number is what the download asks for.
    const std::string stem = name.substr(0, name.rfind('.'));
    *text = stem.substr(stem.rfind('t') + 1);
    unsigned n = 0;
    // Zero is not a photo number, and text that does not begin with a number fails too. The text
    // has already been written to the caller by then.
    if (std::sscanf(text->c_str(), "%u", &n) != 1 || n == 0)
        return false;
    *number = n;
    return true;
}

}  // namespace

TZezudEzoService* GetZezudEzoService() { return gService; }
void SetZezudEzoService(TZezudEzoService* service) { gService = service; }

// Looks at the path only, so the file need not exist. "x/ZezudEzo/film/07.JPG" passes, as the
// extension ignores case; the folder name must match exactly, and ".jpeg" is refused.
bool IsFilmPhoto(const std::string& path)
{
    const fs::path p(path);
    std::string ext = p.extension().string();
    // The parameter is unsigned because tolower is undefined for negative values, which a plain
    // char can hold for letters outside ASCII.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".jpg" && p.parent_path().parent_path().filename() == "ZezudEzo";
}

TZezudEzoService::TZezudEzoService()
{
    // The account new films belong to, a setting of the service.
    PrefKeyRef section;
    GetPrefSection(section, "ZezudEzo", kPrefUser);
    String name, key;
    if (section) {
        section->ReadString(String("Account"), name, String("quorbenK"));
        section->ReadString(String("AccountKey"), key, String("quorbenT"));
    }
    SetAccount(name.CStr(), key.CStr());
}

// Closes whatever the use count and the hold say, since nobody can use the connection after this.
TZezudEzoService::~TZezudEzoService()
{
    if (IsConnected())
        Close();
    CloseProgressWindow();
    if (gService == this)
        gService = nullptr;
}

void TZezudEzoService::SetUpFolder() { SetUpFolder(ProgramDataFolder() + "/ZezudEzo"); }

// Must run before LoadFilms and before any film or card path is built, because these all start
// from folder_.
void TZezudEzoService::SetUpFolder(const std::string& folder)
{
    // The films' folder is the user's alone.
    ownfile::MakeFolder(folder);
    folder_ = folder;
}

void TZezudEzoService::LoadFilms()
{
    // Only folders whose names can be films: card files and other debris are not films.
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_, ec))
        if (entry.is_directory(ec) && IsSafeFilmName(entry.path().filename().string()))
            names.push_back(entry.path().filename().string());
    // Directory order is unspecified. Sorting gives the films loaded here a repeatable order, and
    // so repeatable menu command numbers.
    std::sort(names.begin(), names.end());
    for (const auto& n : names)
        AddFilm(n);
}

// New films go to the end so that the positions of the earlier ones, and the commands made from
// them, stay valid. A name already listed changes nothing and does not call the hook.
void TZezudEzoService::AddFilm(const std::string& name)
{
    if (std::find(films_.begin(), films_.end(), name) != films_.end())
        return;
    films_.push_back(name);
    if (hooks_.filmsChanged)
        hooks_.filmsChanged();
}

// The hold is a flag, not a count: an inner flow that ends also ends the outer flow's hold. The
// outer flow's use count then keeps the connection open until its own Release.
void TZezudEzoService::ReleaseHold()
{
    hold_ = 0;
    if (useCount_ == 0 && IsConnected())
        Close();
}

short TZezudEzoService::Open(const std::string& server, uint16_t port)
{
    if (!hold_)
        return 0;
    // A connection in use is shared as it is, and server and port are not looked at. To change
    // servers, the uses must be released first, as ConnectToFilm does.
    if (useCount_ > 0) {
        ++useCount_;
        return 1;
    }
    if (TOpcSession::Open(server, port)) {
        ++useCount_;
        return 1;
    }
    CloseProgressWindow();
    // Every failed log-in is said (a server that answers with anything but a session too); only
    // the user's own stop is not.
    if (GetLastResult() != OPC_ABORTED)
        xvt_dm_post_error("%s", ServiceText(15066).c_str());
    return 0;
}

// Each successful Open needs one Release. At zero uses a held connection stays up for the next
// step of the flow; without the hold it closes here.
void TZezudEzoService::Release()
{
    // The count is unsigned, so a surplus call must not take it below zero.
    if (useCount_ > 0)
        --useCount_;
    if (useCount_ == 0 && !hold_ && IsConnected())
        Close();
}

std::string TZezudEzoService::DefaultHost() const
{
    PrefKeyRef section;
    ServiceSection(section);
    String host;
    if (section)
        section->ReadString(String("ServerName"), host, String(ServiceText(15118).c_str()));
    // A stored but blank name falls back to the built-in text, just as a missing one does.
    return host.CStr()[0] ? std::string(host.CStr()) : ServiceText(15118);
}

uint16_t TZezudEzoService::DefaultPort() const
{
    // Stays in force when the text does not start with a number.
    int port = 3011;
    std::sscanf(ServiceText(15120).c_str(), "%d", &port);
    PrefKeyRef section;
    ServiceSection(section);
    int32_t stored = port;
    if (section)
        section->ReadLong(String("Port"), stored, port);
    // A stored port outside 1 to 65535 is ignored: 0 or 70000 gives the port from the text.
    return stored > 0 && stored < 65536 ? uint16_t(stored) : uint16_t(port);
}

// True means that the caller now has one use of the connection and must call Release; on false no
// use is left over. Both out pointers may be null, and they can be filled even when the final Open
// fails.
bool TZezudEzoService::ConnectToFilm(const std::string& filmId, std::string* server, uint16_t* port)
{
    std::string host;
    uint16_t where = 0;
    // A film id that could not name a folder is no film of the service.
    if (!IsSafeFilmName(filmId)) {
        CloseProgressWindow();
        xvt_dm_post_error("%s", ServiceText(15068).c_str());
        return false;
    }
    // A key can exist without a server name, since SendToFilm also makes one to store the photo
    // count. In that case the lookup below still runs.
    if (HasFilmKey(filmId)) {
        PrefKeyRef key = FilmKey(filmId, false);
        String name;
        int32_t p = 0;
        key->ReadString(String("ServerName"), name, String(""));
        key->ReadLong(String("Port"), p, DefaultPort());
        host = name.CStr();
        where = uint16_t(p);
        if (!host.empty()) {
            if (server)
                *server = host;
            if (port)
                *port = where;
            return Open(host, where) != 0;
        }
    }
    // This Open takes a use that each exit below either gives back or hands to the caller.
    const std::string defaultHost = DefaultHost();
    if (!Open(defaultHost, DefaultPort()))
        return false;
    if (!GetFilmLocation(filmId, &host, &where)) {
        CloseProgressWindow();
        // Read before Release, which may close the session. Only the three results that concern
        // the film get a message here.
        const int32_t r = GetLastResult();
        if (r == OPC_FILM_INVALID || r == OPC_FILM_UNKNOWN || r == OPC_FILM_EXPIRED)
            xvt_dm_post_error("%s", ServiceText(15068).c_str());
        Release();
        return false;
    }
    // An empty host in the answer means that the film is on the service's own server, at its
    // default port.
    if (host.empty()) {
        host = defaultHost;
        where = DefaultPort();
    }
    // Another server than the service's own is used only when the user agrees to it; the same
    // server may be named by another name or address ("localhost", "127.0.0.1").
    const bool own = IsSameServer(host, defaultHost);
    if (!own) {
        CloseProgressWindow();
        char question[1024];
        // The finished question is later passed through "%s", so a percent sign in the film id or
        // host is not taken as a format.
        std::snprintf(question, sizeof question, ServiceText(15126).c_str(), filmId.c_str(), host.c_str());
        // Zero is the default button, the agreement; any other answer ends the attempt before the
        // server is stored.
        if (xvt_dm_post_ask(ServiceText(1716).c_str(), ServiceText(1188).c_str(), nullptr, "%s", question) != 0) {
            Release();
            return false;
        }
    }
    // Stored only after the user has agreed, so the next connection to this film goes straight to
    // that server without asking.
    if (PrefKeyRef key = FilmKey(filmId, true)) {
        key->WriteString(String("ServerName"), String(host.c_str()));
        key->WriteLong(String("Port"), where);
    }
    if (server)
        *server = host;
    if (port)
        *port = where;
    // The connection used for the lookup already goes to the right place and is kept. The same
    // host on another port does not qualify.
    if (own && where == DefaultPort())
        return true;
    // Must come before Open: with a use still counted, Open would only join the current connection
    // and never go to the film's server.
    Release();
    return Open(host, where) != 0;
}

// Needs the hold set by the caller, as ConnectToFilm fails without it. Local copies are tried
// first, the best one foremost; a thumbnail whose name gives no photo number is returned as it is.
// False means cancelled or failed.
bool TZezudEzoService::FetchImage(const std::string& firstName, const std::string& thumbnail, std::string* file)
{
    *file = thumbnail;
    SetUserName(firstName);
    const std::string film = fs::path(thumbnail).parent_path().filename().string();
    SetFilm(film);
    std::string text;
    unsigned number = 0;
    if (!PhotoNumber(thumbnail, &text, &number) || !IsSafeFilmName(film))
        return true;
    const std::string a = GetFilmFolder() + "/" + text + ".jpg";
    // For the text "007" the two names are 007.jpg for the ordinary copy and 007h.jpg for the best
    // quality.
    const std::string b = GetFilmFolder() + "/" + text + "h.jpg";
    std::error_code ec;
    if (fs::exists(b, ec)) {
        *file = b;
        return true;
    }
    // An open picture is used as it stands, because a download would write to the same file.
    if (hooks_.isPictureOpen && hooks_.isPictureOpen(a)) {
        *file = a;
        return true;
    }
    if (fs::exists(a, ec)) {
        // Any answer but the default button keeps the copy at hand; the default goes on to a new
        // download.
        if (xvt_dm_post_ask(ServiceText(1716).c_str(), ServiceText(1188).c_str(), nullptr, "%s", ServiceText(15048).c_str()) != 0) {
            *file = a;
            return true;
        }
    }
    int32_t quality = 1;
    if (!AskQuality(&quality))
        return false;
    SetQuality(quality);
    if (!ConnectToFilm(GetFilmName(), nullptr, nullptr))
        return false;
    bool ok = true;
    SetProgressAutoClose(0);
    if (quality == 2) {
        CloseProgressWindow();
        OpcBillingRecord record;
        ok = RegisterBilling(&record) != 0;
    }
    if (ok) {
        SetProgressAutoClose(1);
        ok = DownloadImage(int32_t(number)) != 0;
        if (ok && quality == 2) {
            // The client saves under the ordinary name whatever the quality. The new name lets the
            // next call find the best copy at once, without asking or billing again.
            fs::rename(a, b, ec);
            ok = !ec;
            *file = b;
        } else if (ok) {
            *file = a;
        } else {
            // The client leaves no partial file: a copy still there is an earlier, complete one.
            CloseProgressWindow();
        }
    }
    // Reached on success and failure alike, so that the automatic closing is restored and the use
    // taken by ConnectToFilm is given back.
    SetProgressAutoClose(1);
    Release();
    return ok;
}

// Asks the user only when both texts are empty; a film id without a name, as from ImportFilm, goes
// straight to the connection. The film is listed only after its data has arrived.
void TZezudEzoService::DownloadFilm(const std::string& firstName, const std::string& filmId)
{
    if (hooks_.organizeGallery)
        hooks_.organizeGallery(true);
    BeginBusyCursor();
    HoldConnection();
    bool connected = false;
    std::string film = filmId;
    if (firstName.empty() && filmId.empty()) {
        CloseProgressWindow();
        if (AskFilmId()) {
            // The id typed by the user went into the session, and filmId is empty on this path, so
            // the name is read back from there.
            film = GetFilmName();
            connected = ConnectToFilm(film, nullptr, nullptr);
        }
    } else {
        SetUserName(firstName);
        SetFilm(filmId);
        connected = ConnectToFilm(filmId, nullptr, nullptr);
    }
    if (connected) {
        std::vector<std::string> thumbnails;
        std::string information;
        if (GetFilm(&thumbnails, &information)) {
            AddFilm(film);
            CloseProgressWindow();
            xvt_dm_post_warning("%s", information.c_str());
            if (hooks_.showFilm)
                hooks_.showFilm(film, thumbnails);
        }
        Release();
    }
    ReleaseHold();
    CloseProgressWindow();
}

void TZezudEzoService::ImportFilm(long index)
{
    if (index < 0 || std::size_t(index) >= films_.size())
        return;
    DownloadFilm(std::string(), films_[std::size_t(index)]);
}

void TZezudEzoService::CreateFilm()
{
    if (hooks_.organizeGallery)
        hooks_.organizeGallery(false);
    HoldConnection();
    if (!Open(DefaultHost(), DefaultPort())) {
        // A failed Open leaves no use behind, so only the hold has to be dropped.
        ReleaseHold();
        return;
    }
    SetProgressAutoClose(0);
    CloseProgressWindow();
    OpcBillingRecord record;
    if (RegisterBilling(&record)) {
        std::string name;
        if (SendFilm(record, &name)) {
            CloseProgressWindow();
            xvt_dm_post_warning(ServiceText(15038).c_str(), name.c_str());
            SetProgressAutoClose(1);
            OpenProgressWindow();
            // The name comes from the server and would become a folder name, so it is checked
            // before the download.
            if (IsSafeFilmName(name))
                DownloadFilm(std::string(), name);
        }
    }
    SetProgressAutoClose(1);
    CloseProgressWindow();
    // DownloadFilm has by now ended the hold, so after it this Release brings the count from 1 to
    // 0 and closes the connection. Without that download, the ReleaseHold below closes it.
    Release();
    ReleaseHold();
}

bool TZezudEzoService::SendToFilm(long index, const std::vector<std::string>& files, std::vector<std::size_t>* failed)
{
    if (failed)
        failed->clear();
    if (index < 0 || std::size_t(index) >= films_.size() || files.empty())
        return false;
    const std::string film = films_[std::size_t(index)];
    if (hooks_.organizeGallery)
        hooks_.organizeGallery(false);
    HoldConnection();
    bool sent = false;
    if (ConnectToFilm(film, nullptr, nullptr)) {
        SetProgressAutoClose(0);
        const std::string total = std::to_string(files.size());
        short paid = 0;
        bool billed = true;
        OpcBillingRecord record;
        // The batch is free or billed as a whole: one file over the allowance makes each of its
        // uploads a paid one.
        if (!WithinAllowance(film, files)) {
            CloseProgressWindow();
            paid = 1;
            billed = RegisterBilling(&record) != 0;
            // Cancelling the billing window is recorded like a stop by the user, so a caller
            // reading the last result sees no server error.
            if (!billed)
                SetLastResult(OPC_ABORTED);
        }
        if (billed) {
            // A photo that does not go up leaves the others to go on; the user stopping ends it.
            std::size_t added = 0;
            bool stopped = false;
            for (std::size_t i = 0; i < files.size() && !stopped; ++i) {
                char status[256];
                std::snprintf(status, sizeof status, ServiceText(15018).c_str(), std::to_string(i + 1).c_str(), total.c_str());
                if (AddImage(record, film, files[i], status, paid)) {
                    ++added;
                    continue;
                }
                // With three files and the second refused, failed holds 1, the third is still sent
                // and the result is false. After a stop the remaining files are not tried and none
                // of them is listed.
                stopped = GetLastResult() == OPC_ABORTED;
                if (failed && !stopped)
                    failed->push_back(i);
            }
            sent = added == files.size();
            // The film's count as the server gives it after the uploads.
            if (added > 0 && GetPictureCount() >= 0)
                if (PrefKeyRef key = FilmKey(film, true))
                    key->WriteLong(String("Current"), GetPictureCount());
            CloseProgressWindow();
            // If at least one photo went up, the film is downloaded again so that the user gets
            // its new state.
            SetProgressAutoClose(1);
            if (added > 0)
                DownloadFilm(std::string(), film);
        } else {
            CloseProgressWindow();
            SetProgressAutoClose(1);
        }
        Release();
    }
    ReleaseHold();
    CloseProgressWindow();
    return sent;
}

bool TZezudEzoService::WithinAllowance(const std::string& filmId, const std::vector<std::string>& files)
{
    // With Max 10 and Current 7, three files fit and four do not. Without a key both stay 0, so a
    // single file is already over. The sum is made in 64 bits and cannot overflow.
    int32_t max = 0, current = 0;
    if (PrefKeyRef key = FilmKey(filmId, false)) {
        key->ReadLong(String("Max"), max, 0);
        key->ReadLong(String("Current"), current, 0);
    }
    // The last free place is free too.
    return int64_t(files.size()) + current <= max;
}

std::string TZezudEzoService::GetFilmFolder(long index) const
{
    // An index outside the list, such as -1, stands for the service folder itself, where the cards
    // of a film not yet created are kept.
    if (index < 0 || std::size_t(index) >= films_.size())
        return folder_;
    return folder_ + "/" + films_[std::size_t(index)];
}

std::string TZezudEzoService::MakeFilmCardName(long index) const { return NewCardName(GetFilmFolder(index)); }

std::string TZezudEzoService::MakeNewFilmCardName() const
{
    // The folder may have been removed since start-up, and the caller needs it to write the card.
    ownfile::MakeFolder(folder_);
    return NewCardName(folder_);
}

void TZezudEzoService::ClearFilmCards(long index) const { ClearCards(GetFilmFolder(index)); }
void TZezudEzoService::ClearNewFilmCards() const { ClearCards(folder_); }

namespace {

// The submenu of the item with that command: a menu of the bar or one of its direct items.
CSubmenu* ServiceSubmenu(const CMenuBar& bar, short command)
{
    // Searches two levels and no deeper. An item that matches but has no submenu ends the search,
    // and the caller treats a null result as not found.
    for (CSubmenu* menu : bar.GetItems()) {
        if (menu->GetId() == command)
            return menu;
        for (CMenuItem* item : menu->GetItems())
            if (item->GetId() == command)
                return item->GetSubmenu();
    }
    return nullptr;
}

}  // namespace

bool TZezudEzoService::AppendServiceMenuItems(CMenuBar* bar, long command) const
{
    if (!bar)
        return false;
    CSubmenu* service = ServiceSubmenu(*bar, short(command));
    if (!service)
        return false;
    // The first submenu imports (9300 + n), every later one exports (9400 + n).
    long base = kImportCommandBase;
    // Entries without a submenu are skipped and do not count as the first one.
    for (CMenuItem* entry : service->GetItems()) {
        CSubmenu* submenu = entry->GetSubmenu();
        if (!submenu)
            continue;
        // The limit keeps the two ranges apart: imports end at 9398, below the first export
        // command, 9400.
        for (std::size_t n = 0; n < films_.size() && n < kMaxFilmItems; ++n) {
            const RWCString title(films_[n].c_str());
            bool present = false;
            // Comparing titles makes repeated calls harmless: only films without an item are
            // added, each numbered by its place in the film list and not in the menu.
            for (const CMenuItem* i : submenu->GetItems())
                present = present || i->GetTitle() == title;
            if (!present)
                submenu->AppendItem(new CMenuItem(title, short(base + long(n)), 0, CMenuItem::kEnabled));
        }
        base = kExportCommandBase;
    }
    bar->Rebuild();
    return true;
}

// ---- the windows ----

short TZezudEzoService::AskFilmId()
{
    if (!RunEnterWindow())
        return 0;
    SetUserName(ZezudEzoEnter::KeptName());
    SetFilm(ZezudEzoEnter::KeptFilmId());
    return 1;
}

// On cancel the caller's value is left untouched.
short TZezudEzoService::AskQuality(int32_t* quality)
{
    if (!RunQualityWindow())
        return 0;
    *quality = ZezudEzoQuality::ChosenQuality();
    return 1;
}

short TZezudEzoService::AskBilling(bool load)
{
    if (!RunBillingWindow(load))
        return 0;
    // Saved on OK, before the client has checked the data, so refused values are stored as well.
    SaveBilling();
    return 1;
}

void TZezudEzoService::SaveBilling()
{
    const BillingValues& v = BillingValues::Get();
    PrefKeyRef section;
    GetPrefSection(section, "ZezudEzo", kPrefUser);
    if (!section)
        return;
    const std::pair<const char*, const std::string*> texts[] = {
        {"Name", &v.name},       {"Street", &v.street},   {"City", &v.city},   {"State", &v.state},
        {"ZipCode", &v.zipCode}, {"Country", &v.country}, {"Phone", &v.phone}, {"EMail", &v.email}};
    // The pointers lead into the run's shared values, which outlive this loop.
    for (const auto& [name, value] : texts)
        section->WriteString(String(name), String(value->c_str()));
    // The card number and expiry are never written: with the keep flag they stay for this run.
    for (const char* name : {"CreditCard", "ExpMonth", "ExpYear"})
        section->DeleteValue(String(name));
    BillingValues::Get().KeepCard(v.keepCard != 0);
}

short TZezudEzoService::RegisterBilling(OpcBillingRecord* record)
{
    // Only the first round loads the fields. After a refusal the window reopens on what the user
    // typed, so that one entry can be corrected.
    for (bool first = true;; first = false) {
        if (!AskBilling(first))
            return 0;
        // The record's texts point into the shared billing values, and copying it copies those
        // pointers. It must be used before the values change again.
        const OpcBillingRecord made = BillingValues::Get().MakeRecord();
        OpenProgressWindow();
        if (TOpcSession::RegisterBilling(made)) {
            *record = made;
            return 1;
        }
        CloseProgressWindow();
        long message = 0;
        // A result not listed here reopens the window without a message.
        switch (GetLastResult()) {
        case OPC_BILLING_NAME: message = 15058; break;
        case OPC_BILLING_PHONE: message = 15062; break;
        case OPC_BILLING_EMAIL: message = 15064; break;
        case OPC_BILLING_CARD: message = 15054; break;
        case OPC_BILLING_EXPIRY: message = 15056; break;
        default: break;
        }
        if (message)
            xvt_dm_post_error("%s", ServiceText(message).c_str());
    }
}
