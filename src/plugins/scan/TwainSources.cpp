// The scanning source manager, the source list and the scanning submenus.
#include "plugins/scan/TwainSources.h"

#include <cstring>
#include <functional>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/core/CMenuBar.h"
#include "power/CMenus.h"
#include "ui/PathPreferences.h"
#include "twain/TwainLibrary.h"
#include "xvt/xvt.h"
#include "xvt/xvt_calls.h"

namespace {

// The state of one manager session. It is initialised from TwainInit to TwainTerminate, and entry
// is set only while the manager is being opened or is open.
struct ManagerState {
    TW_IDENTITY application{};
    bool initialised = false;
    bool open = false;
    DSMENTRYPROC entry = nullptr;
    // Zero and null mean no override. Both test settings survive ResetTwainSources.
    uint32_t versionForTests = 0;
    DSMENTRYPROC entryForTests = nullptr;
};

ManagerState& Manager()
{
    static ManagerState s;
    return s;
}

// The known sources, kept sorted by name, with the position of the one shared walk over them.
struct SourceList {
    std::vector<TwainSourceRecord*> records;  // each holds one reference
    std::size_t cursor = 0;
    // Goes up with each inserted record and starts again at 1 only in ResetTwainSources, so a
    // number is not reused while its menu command may exist.
    int32_t nextNumber = 1;
    // -1 until the sources have been probed, 0 when scanning is not available.
    int16_t availability = -1;

    ~SourceList() { Clear(); }
    void Clear()
    {
        // Gives up the list's own reference and does not delete the record outright.
        for (TwainSourceRecord* r : records)
            r->ReleaseRef();
        records.clear();
        cursor = 0;
    }
};

SourceList& Sources()
{
    static SourceList s;
    return s;
}

void CopyText(TW_STR32 out, const char* text)
{
    // Zeroes the whole field first, so a text cut at its last place still ends in a zero.
    std::memset(out, 0, sizeof(TW_STR32));
    std::strncpy(out, text, sizeof(TW_STR32) - 1);
}

// A new record goes before the first whose name is equal or greater.
void InsertSource(const TW_IDENTITY& identity, void* window)
{
    SourceList& list = Sources();
    // Numbers follow the order of arrival and positions follow the name. If "B" arrives before
    // "A", B is number 1 and A number 2, yet the list reads A, B.
    auto* record = new TwainSourceRecord(identity, list.nextNumber++, window);
    record->AddRef();
    const std::string name = record->Name();
    auto at = list.records.begin();
    while (at != list.records.end() && (*at)->Name() < name)
        ++at;
    list.records.insert(at, record);
}

// The sources as the manager names them, in its order; true when the manager opened and the
// walk ended normally. Touches only the manager's state: it may run on the listing's thread.
bool ListIdentities(void* window, std::vector<TW_IDENTITY>* out)
{
    // A local copy, because the manager calls take the address of the handle.
    void* handle = window;
    if (TwainInit(TwainApplicationIdentity(), &handle) != 0)
        return false;
    TW_IDENTITY identity{};
    TW_UINT16 rc = TwainManagerTriplet(DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity);
    // Kept apart because the loop overwrites rc, and the answer needs both the first result and
    // the last.
    const bool first = rc == TWRC_SUCCESS;
    if (first)
        out->push_back(identity);
    while (rc == TWRC_SUCCESS) {
        // Cleared so that nothing of the previous source remains in the next one.
        identity = TW_IDENTITY{};
        rc = TwainManagerTriplet(DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &identity);
        if (rc == TWRC_SUCCESS)
            out->push_back(identity);
    }
    TwainTerminate(&handle);
    // A manager with no sources answers false, since the first request does not succeed. A walk
    // that breaks off also answers false, but the sources found so far remain in out.
    return first && rc == TWRC_ENDOFLIST;
}

// The listing in the background: SANE's device walk loads every configured backend and asks the
// network, which may take seconds.
struct Listing {
    std::mutex lock;
    std::thread thread;
    bool started = false;
    bool done = false;     // the thread has finished (under lock)
    bool taken = false;    // its result is in the source list
    bool found = false;
    int16_t available = 0;
    std::vector<TW_IDENTITY> identities;
};

// Never destroyed: a listing may still run while the program ends (the end joins it).
Listing& Background()
{
    static Listing* l = new Listing;
    return *l;
}

// Moves the background result into the source list, waiting for the thread if it is still walking.
// It can be reached from the posted call and from any wait; whichever comes first does the work
// and the other finds taken set.
void TakeListing()
{
    Listing& l = Background();
    if (!l.started || l.taken)
        return;
    // After the join the thread can write no more, so its results are read without the lock.
    if (l.thread.joinable())
        l.thread.join();
    // Set before the hook runs, so a hook that asks for the sources does not enter here again.
    l.taken = true;
    for (const TW_IDENTITY& identity : l.identities)
        InsertSource(identity, nullptr);
    l.identities.clear();
    TwainAvailability() = l.found ? l.available : 0;
    // The hook is copied before the call, so it may replace itself while running.
    if (const std::function<void()> listed = TwainSourcesListedHook())
        listed();
}

}  // namespace

TwainSourceRecord::TwainSourceRecord(const TW_IDENTITY& identity, int32_t number, void* window)
    : identity_(identity), number_(number), window_(window)
{
    // The id belonged to the manager session that listed the source, and the record outlives that
    // session.
    identity_.Id = 0;
    // GetName relies on this zero: strlen must stop inside the field.
    identity_.ProductName[sizeof(TW_STR32) - 1] = 0;
}

// Answers the size with the terminator, so "Flatbed" gives 8. A null buffer only asks for the
// size.
int32_t TwainSourceRecord::GetName(char* buffer) const
{
    const std::size_t n = std::strlen(identity_.ProductName);
    if (buffer)
        std::memcpy(buffer, identity_.ProductName, n + 1);
    return int32_t(n + 1);
}

std::string TwainSourceRecord::Name() const
{
    char name[sizeof(TW_STR32)];
    GetName(name);
    return name;
}

bool TwainSourceRecord::SupportsProtocol15() const
{
    // 1.5, 1.9 and 2.0 pass; 1.4 does not.
    return identity_.ProtocolMajor > 1 || (identity_.ProtocolMajor == 1 && identity_.ProtocolMinor >= 5);
}

// Describes the program to the manager. The program's own version, 2.2, is separate from the
// protocol it speaks, 1.5.
TW_IDENTITY TwainApplicationIdentity()
{
    TW_IDENTITY id{};
    id.Id = 1;
    id.Version.MajorNum = 2;
    id.Version.MinorNum = 2;
    id.Version.Language = 1;
    id.Version.Country = 1;
    CopyText(id.Version.Info, "2.2");
    id.ProtocolMajor = 1;
    id.ProtocolMinor = 5;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE;
    CopyText(id.Manufacturer, "The Tessaly Company");
    CopyText(id.ProductFamily, "The Tessaly Company");
    CopyText(id.ProductName, "Tessaly");
    return id;
}

int32_t TwainInit(const TW_IDENTITY& application, void** window)
{
    ManagerState& m = Manager();
    // Set before opening, because TwainOpenManager refuses when it is not; taken back if the
    // opening fails.
    m.initialised = true;
    m.application = application;
    if (TwainOpenManager(window) != 0) {
        m.initialised = false;
        return 1;
    }
    return 0;
}

int32_t TwainTerminate(void** window)
{
    ManagerState& m = Manager();
    if (!m.initialised)
        return 1;
    // The manager is closed before the flag is cleared, since TwainCloseManager does nothing once
    // it is false.
    if (m.open)
        TwainCloseManager(window);
    m.initialised = false;
    return 0;
}

// Answers 0 for an acceptable version: 0x10006 passes and 0x10005 does not.
int32_t TwainCheckManagerVersion(uint32_t version) { return version >= 0x10006 ? 0 : 1; }

// Answers 0 when the manager is open, 1 when it is refused or unsuitable, and otherwise the
// manager's own return code. A second opening without a close between is refused.
int32_t TwainOpenManager(void** window)
{
    ManagerState& m = Manager();
    if (!m.initialised || m.open)
        return 1;
    m.open = true;
    // The manager is SANE (linked in), standing for the module in the system folder.
    uint32_t version = 0;
    // An entry set for tests takes the place of loading and counts as having the library's manager
    // version; a version set for tests overrides either one.
    DSMENTRYPROC entry = m.entryForTests ? m.entryForTests : twain::LoadSourceManager(&version);
    if (m.entryForTests)
        version = twain::kManagerVersion;
    if (m.versionForTests)
        version = m.versionForTests;
    int32_t answer = 1;
    if (entry && TwainCheckManagerVersion(version) == 0) {
        m.entry = entry;
        const TW_UINT16 rc = entry(&m.application, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, window);
        if (rc == TWRC_SUCCESS)
            return 0;
        answer = rc;
    }
    // Each failure ends here, with the module released and the state closed again, so a later
    // attempt can start afresh.
    twain::FreeSourceManager();
    m.entry = nullptr;
    m.open = false;
    return answer;
}

void TwainCloseManager(void** window)
{
    ManagerState& m = Manager();
    if (!m.initialised || !m.entry)
        return;
    // The answer is not examined: the module is released and the state cleared in any case.
    // TwainTerminate is what ends the initialised state.
    m.entry(&m.application, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, window);
    twain::FreeSourceManager();
    m.entry = nullptr;
    m.open = false;
}

TW_UINT16 TwainCallDsm(pTW_IDENTITY origin, pTW_IDENTITY destination, TW_UINT32 group, TW_UINT16 type,
                       TW_UINT16 message, TW_MEMREF data)
{
    ManagerState& m = Manager();
    // No call reaches the manager unless it has been opened.
    if (!m.initialised || !m.entry)
        return TWRC_FAILURE;
    return m.entry(origin, destination, group, type, message, data);
}

// Sends a request meant for the manager itself, hence the null destination. When it does not
// succeed, the condition code is fetched to tell real failures from other endings.
TW_UINT16 TwainManagerTriplet(TW_UINT32 group, TW_UINT16 type, TW_UINT16 message, TW_MEMREF data)
{
    ManagerState& m = Manager();
    const TW_UINT16 rc = TwainCallDsm(&m.application, nullptr, group, type, message, data);
    if (rc == TWRC_SUCCESS)
        return rc;
    TW_STATUS status{};
    if (TwainCallDsm(&m.application, nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status) == TWRC_SUCCESS) {
        switch (status.ConditionCode) {
        // These four conditions become a plain failure. With any other, or when the status cannot
        // be read, the first code is kept, which lets TWRC_ENDOFLIST reach ListIdentities.
        case TWCC_LOWMEMORY:
        case TWCC_NODS:
        case TWCC_BADVALUE:
        case TWCC_SEQERROR:
            return TWRC_FAILURE;
        default:
            break;
        }
    }
    return rc;
}

// Hands out a reference: the scanner's constructor writes its result through it.
int16_t& TwainAvailability() { return Sources().availability; }

// Makes sure the sources are listed, from the background listing if one was started, otherwise by
// walking them now. It does not set the availability flag after its own walk; the scanner's
// constructor does that from the answer.
bool ProbeTwainSources(void* window)
{
    WaitForTwainSourceListing();
    // Already known, so there is no second walk that would insert every source twice. Only the low
    // byte of the flag counts.
    if (TwainAvailability() != -1)
        return (TwainAvailability() & 0xFF) != 0;
    std::vector<TW_IDENTITY> identities;
    const bool listed = ListIdentities(window, &identities);
    for (const TW_IDENTITY& identity : identities)
        InsertSource(identity, window);
    return listed;
}

void StartTwainSourceListing()
{
    Listing& l = Background();
    // One listing at most until a reset, and none when the answer is already known.
    if (l.started || TwainAvailability() != -1)
        return;
    l.started = true;
    // The program does not end under a listing still walking the backends (they are unloaded at
    // exit): the end waits for it.
    static const bool joinedAtExit = std::atexit([] {
        // Fetched anew at exit, so it joins whichever thread was started last, including one begun
        // after a reset.
        Listing& b = Background();
        if (b.thread.joinable())
            b.thread.join();
    }) == 0;
    (void)joinedAtExit;
    // The thread uses the manager and its own results but leaves the source list alone. Code on
    // the main thread must wait for the listing before it uses the manager, as ProbeTwainSources
    // does.
    l.thread = std::thread([] {
        Listing& b = Background();
        std::vector<TW_IDENTITY> identities;
        const bool found = ListIdentities(nullptr, &identities);
        const int16_t available = found ? twain::IsAvailable(nullptr) : 0;
        {
            // The slow walk is over by now, so the lock is held only to hand over the results.
            std::lock_guard<std::mutex> hold(b.lock);
            b.identities = std::move(identities);
            b.found = found;
            b.available = available;
            b.done = true;
        }
        // Taken in on the main thread once no dialog is open (the menus and lists it fills must
        // not take a dialog's keys); a wait that came first has taken it already.
        xvt_native_post_call_outside_modal([](void*) { TakeListing(); }, nullptr);
    });
}

void WaitForTwainSourceListing() { TakeListing(); }

// Set by assigning to the reference; an empty function means nobody is told.
std::function<void()>& TwainSourcesListedHook()
{
    static std::function<void()> hook;
    return hook;
}

// Starts the walk that NextTwainSource continues. The cursor is shared, so a second walk begun
// inside the first would move it.
TwainSourceRecord* FirstTwainSource()
{
    SourceList& list = Sources();
    list.cursor = 0;
    return list.records.empty() ? nullptr : list.records[0];
}

TwainSourceRecord* NextTwainSource()
{
    SourceList& list = Sources();
    // At the end the cursor stays on the last record, so further calls go on answering null. An
    // empty list ends here too.
    if (list.cursor + 1 >= list.records.size())
        return nullptr;
    return list.records[++list.cursor];
}

TwainSourceRecord* FindTwainSourceByNumber(int32_t number)
{
    for (TwainSourceRecord* r : Sources().records)
        if (r->Number() == number)
            return r;
    return nullptr;
}

TwainSourceRecord* TwainSourceAt(int32_t position)
{
    const auto& records = Sources().records;
    // Positions count from 0 in name order, unlike the numbers, which start at 1.
    return position >= 0 && std::size_t(position) < records.size() ? records[std::size_t(position)] : nullptr;
}

TwainSourceRecord* FindTwainSourceByName(const char* name)
{
    if (!name)
        return nullptr;
    // The match is exact, capitals included. Of two equal names the one inserted later is found,
    // as it stands first.
    for (TwainSourceRecord* r : Sources().records)
        if (r->Name() == name)
            return r;
    return nullptr;
}

bool TwainSourceListIsEmpty() { return Sources().records.empty(); }
int32_t TwainSourceCount() { return int32_t(Sources().records.size()); }

// Adds the listed sources to a submenu and may be called again as more become known. Answers 0
// only when the bar or submenu is missing; a submenu left without sources still answers 1.
int32_t FillTwainSourceMenu(CMenuBar* bar, short submenuId, long commandBase)
{
    if (!bar)
        return 0;
    CMenuItem* item = bar->FindMenuItem(submenuId);
    CSubmenu* menu = item ? item->GetSubmenu() : nullptr;
    if (!menu)
        return 0;
    if (FirstTwainSource())
        item->SetEnabledFlag(true);
    for (TwainSourceRecord* r = FirstTwainSource(); r; r = NextTwainSource()) {
        // The submenu with base 9100 takes only sources that can deliver a series, the same test
        // Acquire makes.
        if (commandBase == 9100 && !r->SupportsProtocol15())
            continue;
        // The command carries the source's number: base 9000 and number 3 give 9003.
        const short id = short(commandBase + r->Number());
        if (menu->FindItem(id))
            continue;  // filled before
        BuildPluginMenu(menu, new CMenuItem(RWCString(r->Name().c_str()), id, 0, CMenuItem::kEnabled), 0,
                        0xFFFFFFFFul);
    }
    for (short placeholder : {177, 178, 228})
        menu->RemoveItem(placeholder);
    // Checked after the placeholders are gone, so a submenu that held nothing else is disabled.
    if (menu->GetItems().empty())
        item->SetEnabledFlag(false);
    bar->Rebuild();
    return 1;
}

int32_t FillTwainSourceList(NListButton* list, std::vector<EntryValue>* values)
{
    // The list is left untouched when there are no sources.
    if (!list || TwainSourceListIsEmpty())
        return 0;
    // The list is sorted already: each name goes after the ones before it.
    for (TwainSourceRecord* r = FirstTwainSource(); r; r = NextTwainSource())
        InsertSortedListEntry(list, r->Name(), r->Number(), false, values);
    return 1;
}

// Returns everything to the state before the first probe, apart from the test settings.
void ResetTwainSources()
{
    Listing& l = Background();
    // The thread must end first, since it writes the fields cleared below and uses the manager. A
    // TakeListing it has already posted then finds started false and does nothing.
    if (l.thread.joinable())
        l.thread.join();
    l.started = l.done = l.taken = l.found = false;
    l.available = 0;
    l.identities.clear();
    ManagerState& m = Manager();
    // Closed before the state is replaced, because closing needs the entry stored there.
    if (m.open) {
        void* none = nullptr;
        TwainCloseManager(&none);
    }
    const DSMENTRYPROC entry = m.entryForTests;
    const uint32_t version = m.versionForTests;
    m = ManagerState{};
    m.entryForTests = entry;
    m.versionForTests = version;
    SourceList& list = Sources();
    list.Clear();
    list.nextNumber = 1;
    // Makes the next scanner built, or the next background listing, look for sources again.
    list.availability = -1;
    twain::ResetSourceManager();
}

void SetTwainManagerVersionForTests(uint32_t version) { Manager().versionForTests = version; }
void SetTwainManagerForTests(DSMENTRYPROC entry) { Manager().entryForTests = entry; }
