// The source manager's triplets answered from SANE.
#include "twain/Twain.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "twain/SaneDevices.h"

namespace {

// What DSM_Entry remembers between calls. A session is held exactly while the manager is open, so
// a null session is the test for calls out of order.
struct Manager {
    std::unique_ptr<twain::SaneSession> session;
    // Index in KnownSaneDevices() of the next identity to hand out.
    std::size_t cursor = 0;
    // Why the last failure happened, kept until DAT_STATUS fetches it.
    TW_UINT16 condition = TWCC_SUCCESS;
    bool loaded = false;
};

Manager& State()
{
    static Manager m;
    return m;
}

// Copies at most 33 characters; the zero fill ends the text, so a 40-character name keeps its
// first 33. The size is taken from the type because out is a plain pointer here.
void CopyText(TW_STR32 out, const std::string& text)
{
    std::memset(out, 0, sizeof(TW_STR32));
    std::memcpy(out, text.data(), std::min(text.size(), sizeof(TW_STR32) - 1));
}

void FillIdentity(const twain::SaneDevice& d, TW_IDENTITY* id)
{
    std::memset(id, 0, sizeof(*id));
    id->Id = 0;
    id->Version.MajorNum = 1;
    id->Version.Language = 1;
    id->Version.Country = 1;
    CopyText(id->Version.Info, d.device);
    // A device with a feeder scans series (protocol 1.5); others one page at a time.
    id->ProtocolMajor = 1;
    id->ProtocolMinor = d.feeder ? 5 : 4;
    id->SupportedGroups = DG_CONTROL | DG_IMAGE;
    CopyText(id->Manufacturer, d.vendor);
    CopyText(id->ProductFamily, d.type);
    CopyText(id->ProductName, d.product);
}

// Keeps the reason for a later DAT_STATUS and gives the return code, so a caller can fail in one
// statement.
TW_UINT16 Fail(TW_UINT16 condition)
{
    State().condition = condition;
    return TWRC_FAILURE;
}

// One step of the identity walk. With two devices MSG_GETFIRST answers the first, MSG_GETNEXT the
// second, and the next MSG_GETNEXT answers TWRC_ENDOFLIST, which is no failure and leaves the
// condition alone.
TW_UINT16 Identity(TW_UINT16 message, TW_MEMREF data)
{
    Manager& m = State();
    if (!m.session)
        return Fail(TWCC_SEQERROR);
    if (!data)
        return Fail(TWCC_BADVALUE);
    if (message == MSG_GETFIRST) {
        // A new walk lists the devices afresh, which also renews the names that DeviceOfSource
        // looks up.
        twain::ListSaneDevices();
        m.cursor = 0;
    } else if (message != MSG_GETNEXT) {
        return Fail(TWCC_BADPROTOCOL);
    }
    const auto& devices = twain::KnownSaneDevices();
    if (m.cursor >= devices.size())
        return TWRC_ENDOFLIST;
    FillIdentity(devices[m.cursor++], static_cast<TW_IDENTITY*>(data));
    return TWRC_SUCCESS;
}

}  // namespace

TW_UINT16 DSM_Entry(pTW_IDENTITY origin, pTW_IDENTITY destination, TW_UINT32 group, TW_UINT16 type,
                    TW_UINT16 message, TW_MEMREF data)
{
    Manager& m = State();
    if (!origin)
        return Fail(TWCC_BADVALUE);
    // A destination would address a source; the manager answers just for itself.
    if (destination || group != DG_CONTROL)
        return Fail(TWCC_BADPROTOCOL);
    switch (type) {
    case DAT_PARENT:
        if (message == MSG_OPENDSM) {
            if (m.session)
                return Fail(TWCC_SEQERROR);
            auto session = std::make_unique<twain::SaneSession>();
            if (!session->Ok())
                return Fail(TWCC_NODS);
            // The session is kept only once SANE has started, so after a failed open the manager
            // is still closed and MSG_OPENDSM can be sent again.
            m.session = std::move(session);
            m.condition = TWCC_SUCCESS;
            return TWRC_SUCCESS;
        }
        if (message == MSG_CLOSEDSM) {
            if (!m.session)
                return Fail(TWCC_SEQERROR);
            // Ends the manager's hold on SANE without calling ForgetSaneDevices.
            m.session.reset();
            return TWRC_SUCCESS;
        }
        return Fail(TWCC_BADPROTOCOL);
    case DAT_IDENTITY:
        return Identity(message, data);
    case DAT_STATUS:
        if (message != MSG_GET || !data)
            return Fail(TWCC_BADPROTOCOL);
        static_cast<TW_STATUS*>(data)->ConditionCode = m.condition;
        static_cast<TW_STATUS*>(data)->Reserved = 0;
        // Reading the condition clears it: a second MSG_GET in a row answers TWCC_SUCCESS.
        m.condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    default:
        return Fail(TWCC_BADPROTOCOL);
    }
}

namespace twain {

// The probe ends with this function, so the caller still has to send MSG_OPENDSM before it walks
// the identities.
DSMENTRYPROC LoadSourceManager(uint32_t* version)
{
    // The manager is SANE, linked in; it is there when SANE starts.
    SaneSession probe;
    if (!probe.Ok())
        return nullptr;
    State().loaded = true;
    if (version)
        *version = kManagerVersion;
    return &DSM_Entry;
}

void FreeSourceManager() { State().loaded = false; }

// The pointer leads into the device list and lasts no longer than its entry there; copy the text
// before the devices are listed again or forgotten.
const char* DeviceOfSource(const char* productName)
{
    if (!productName)
        return "";
    for (const SaneDevice& d : KnownSaneDevices())
        if (d.product == productName)
            return d.device.c_str();
    return "";
}

void ResetSourceManager()
{
    Manager& m = State();
    m.session.reset();
    m.cursor = 0;
    m.condition = TWCC_SUCCESS;
    m.loaded = false;
    ForgetSaneDevices();
}

}  // namespace twain
