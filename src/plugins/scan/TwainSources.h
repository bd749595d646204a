#pragma once
// The scanning source manager and the process-wide list of scanning sources: loaded and opened only
// while the sources are listed, the list sorted by name and numbered in the order the manager
// named them, and put into the "Single Scan" and "Acquire Photos" submenus and list controls.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/RefObject.h"
#include "twain/Twain.h"

class CMenuBar;
class NListButton;
struct EntryValue;

class TwainSourceRecord : public TRefObject {
public:
    TwainSourceRecord(const TW_IDENTITY& identity, int32_t number, void* window);
    // The name with its terminator copied into buffer (34 bytes); the length with the terminator.
    int32_t GetName(char* buffer) const;
    std::string Name() const;
    bool SupportsProtocol15() const;
    int32_t Number() const { return number_; }
    const TW_IDENTITY& Identity() const { return identity_; }

private:
    TW_IDENTITY identity_;
    int32_t number_;
    void* window_;
};

// The application identity the program sends.
TW_IDENTITY TwainApplicationIdentity();

// 0 on success: sets initialised, copies the identity and opens the manager.
int32_t TwainInit(const TW_IDENTITY& application, void** window);
// 1 when not initialised; otherwise closes the manager when open.
int32_t TwainTerminate(void** window);
int32_t TwainOpenManager(void** window);
// 0 when a manager of this version word (major high, minor low) may be used: 1.6 or later.
int32_t TwainCheckManagerVersion(uint32_t version);
void TwainCloseManager(void** window);
TW_UINT16 TwainManagerTriplet(TW_UINT32 group, TW_UINT16 type, TW_UINT16 message, TW_MEMREF data);
TW_UINT16 TwainCallDsm(pTW_IDENTITY origin, pTW_IDENTITY destination, TW_UINT32 group, TW_UINT16 type,
                       TW_UINT16 message, TW_MEMREF data);

// Lists the sources once per run (the first caller probes, after waiting for a background listing
// under way); true when the manager opened and the listing ended normally. Later calls answer the
// availability flag's low byte.
bool ProbeTwainSources(void* window);
// The availability flag: -1 not yet probed, 0 impossible, other values possible.
int16_t& TwainAvailability();

// The listing on a thread of its own (SANE's device walk loads every configured backend and asks
// the network): started once a run, and not when the sources are known already. When it ends, the
// list and the availability flag are taken in on the main thread and the listed hook is called.
void StartTwainSourceListing();
// Takes the background listing in now, waiting for its thread while it runs (nothing when none
// was started or it was taken in already).
void WaitForTwainSourceListing();
// Called on the main thread when the background listing has been taken in: the one place that
// fills every window's scanning menus and lists.
std::function<void()>& TwainSourcesListedHook();

TwainSourceRecord* FirstTwainSource();
TwainSourceRecord* NextTwainSource();
TwainSourceRecord* FindTwainSourceByNumber(int32_t number);
TwainSourceRecord* TwainSourceAt(int32_t position);
TwainSourceRecord* FindTwainSourceByName(const char* name);
bool TwainSourceListIsEmpty();
int32_t TwainSourceCount();

// Fills the submenu with the sources (command base 9000: every source; 9100: those of protocol 1.5),
// sorted by title, removes the placeholders and disables the submenu when empty; 1 when found.
int32_t FillTwainSourceMenu(CMenuBar* bar, short submenuId, long commandBase);
// Adds every source's name to the list in list order (positions 0, 1, 2 ...), each with its number
// at the same place of values; 0 when there is none.
int32_t FillTwainSourceList(NListButton* list, std::vector<EntryValue>* values);

// Tests: empties the list, forgets the probe and closes the manager.
void ResetTwainSources();
// Tests: a manager version to report instead of the real one (0: the real one).
void SetTwainManagerVersionForTests(uint32_t version);
// Tests: a manager entry to use instead of SANE (null: SANE).
void SetTwainManagerForTests(DSMENTRYPROC entry);
