#pragma once
// The scanning source manager's C interface (TWAIN 1.x triplets), answered from SANE: the sources
// are SANE's devices. Only the triplets the program sends are understood; any other answers
// TWRC_FAILURE with the status TWCC_BADPROTOCOL.
#include <cstddef>
#include <cstdint>

typedef uint16_t TW_UINT16;
typedef uint32_t TW_UINT32;
typedef int16_t TW_INT16;
typedef void* TW_MEMREF;
typedef char TW_STR32[34];

#pragma pack(push, 2)
struct TW_VERSION {
    TW_UINT16 MajorNum;
    TW_UINT16 MinorNum;
    TW_UINT16 Language;
    TW_UINT16 Country;
    TW_STR32 Info;
};

struct TW_IDENTITY {
    TW_UINT32 Id;
    TW_VERSION Version;
    TW_UINT16 ProtocolMajor;
    TW_UINT16 ProtocolMinor;
    TW_UINT32 SupportedGroups;
    TW_STR32 Manufacturer;
    TW_STR32 ProductFamily;
    TW_STR32 ProductName;
};

struct TW_STATUS {
    TW_UINT16 ConditionCode;
    TW_UINT16 Reserved;
};
#pragma pack(pop)
static_assert(sizeof(TW_IDENTITY) == 156, "an identity record is 156 bytes");

typedef TW_IDENTITY* pTW_IDENTITY;

// Data groups, data argument types and messages.
enum : TW_UINT32 { DG_CONTROL = 0x0001, DG_IMAGE = 0x0002 };
enum : TW_UINT16 { DAT_IDENTITY = 0x0003, DAT_PARENT = 0x0004, DAT_STATUS = 0x0008 };
enum : TW_UINT16 {
    MSG_GET = 0x0001,
    MSG_GETFIRST = 0x0004,
    MSG_GETNEXT = 0x0005,
    MSG_OPENDSM = 0x0301,
    MSG_CLOSEDSM = 0x0302,
};

// Return codes and condition codes.
enum : TW_UINT16 { TWRC_SUCCESS = 0, TWRC_FAILURE = 1, TWRC_ENDOFLIST = 7 };
enum : TW_UINT16 {
    TWCC_SUCCESS = 0,
    TWCC_BUMMER = 1,
    TWCC_LOWMEMORY = 2,
    TWCC_NODS = 3,
    TWCC_MAXCONNECTIONS = 4,
    TWCC_OPERATIONERROR = 5,
    TWCC_BADCAP = 6,
    TWCC_BADPROTOCOL = 9,
    TWCC_BADVALUE = 10,
    TWCC_SEQERROR = 11,
};

typedef TW_UINT16 (*DSMENTRYPROC)(pTW_IDENTITY origin, pTW_IDENTITY destination, TW_UINT32 group,
                                  TW_UINT16 type, TW_UINT16 message, TW_MEMREF data);

// The source manager's entry. MSG_OPENDSM initialises SANE and lists its devices once; the
// identity walk (MSG_GETFIRST, MSG_GETNEXT, then TWRC_ENDOFLIST) answers one identity a device;
// MSG_CLOSEDSM ends SANE.
TW_UINT16 DSM_Entry(pTW_IDENTITY origin, pTW_IDENTITY destination, TW_UINT32 group, TW_UINT16 type,
                    TW_UINT16 message, TW_MEMREF data);

namespace twain {

// The source manager as a module: its entry, or null when scanning is impossible here (no SANE);
// *version gets the manager's version word (major in the high half, minor in the low half).
DSMENTRYPROC LoadSourceManager(uint32_t* version);
void FreeSourceManager();

// The version the manager answers (it speaks the 1.x triplets above).
constexpr uint32_t kManagerVersion = 0x00010009;

// The SANE device behind a source's product name, empty when none (the names come from the last
// identity walk).
const char* DeviceOfSource(const char* productName);

// Tests: forgets the device list and any forced failure.
void ResetSourceManager();

}  // namespace twain
