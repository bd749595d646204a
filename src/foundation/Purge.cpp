/*
 * Asks the registered clients to free memory, in an order picked by the mode, and answers true as
 * soon as a step or a group of steps freed some. A client that isn't registered counts as having
 * freed nothing. PurgeMemory also counts its calls in series, so that a rapid run of them
 * overrides the mode for one call. Mode, clients and series are unguarded process-wide state.
 */
#include "foundation/Purge.h"

#include <ctime>

namespace {

PurgeClients gClients;
int32_t gMode = 0;
int32_t gSeriesCount = 0;
int32_t gSeriesStart = 0;

int32_t TimeTicks() { return int32_t(std::time(nullptr) * 60); }
int32_t (*gTicks)() = TimeTicks;

bool Release(int32_t b) { return gClients.releasePurgeable && gClients.releasePurgeable(b); }
bool SwapOut(int32_t b) { return gClients.swapOutUnlocked && gClients.swapOutUnlocked(b); }
bool Tiles(int32_t b) { return gClients.purgeTiles && gClients.purgeTiles(b); }
bool Codecs(int32_t b) { return gClients.purgeCodecs && gClients.purgeCodecs(b); }
// Protection is dropped before the tiles are purged and stays dropped even when that frees
// nothing; only the tile purge decides the answer.
bool Unprotect(int32_t b) {
  if (gClients.clearProtectedImage) gClients.clearProtectedImage();
  return Tiles(b);
}

}  // namespace

void SetPurgeClients(const PurgeClients& clients) { gClients = clients; }
const PurgeClients& GetPurgeClients() { return gClients; }
void SetPurgeMode(int32_t mode) { gMode = mode; }
int32_t GetPurgeMode() { return gMode; }
void SetPurgeTickSource(int32_t (*ticks)()) { gTicks = ticks ? ticks : TimeTicks; }

void ResetPurgeState() {
  gClients = PurgeClients();
  gMode = 0;
  gSeriesCount = gSeriesStart = 0;
  gTicks = TimeTicks;
}

bool PurgeMemory(int32_t, int32_t bytes) {
  int32_t mode = gMode;
  if (gSeriesCount == 0) {
    gSeriesStart = gTicks();
    gSeriesCount = 1;
  } else if (gSeriesCount <= 10) {
    ++gSeriesCount;
  } else {
    // Reached on the twelfth call of a series. If the first was less than 7200 ticks (120 seconds)
    // ago, this call runs as mode 4; gMode itself is kept, and the next call starts a new series.
    if (gTicks() - gSeriesStart < 7200) mode = 4;
    gSeriesCount = 0;
  }
  switch (mode) {
    case 0: {
      if (Release(bytes)) return true;
      // Both results are taken before the test, so that tiles freed do not short-circuit the swap.
      const bool t = Tiles(bytes);
      const bool s = SwapOut(bytes);
      if (t || s) return true;
      if (Unprotect(bytes)) return true;
      return Codecs(bytes);
    }
    case 1:
    case 5: {
      if (mode == 5 && Release(bytes)) return true;
      const bool u = Unprotect(bytes);
      const bool c = Codecs(bytes);
      if (u || c) return true;
      if (SwapOut(bytes)) return true;
      return Codecs(bytes);
    }
    case 2:
      if (Release(bytes) || SwapOut(bytes)) return true;
      if (Tiles(bytes)) return true;
      if (Unprotect(bytes)) return true;
      return Codecs(bytes);
    case 4: {
      const bool u = Unprotect(bytes);
      const bool s = SwapOut(bytes);
      const bool c = Codecs(bytes);
      if (u || s || c) return true;
      return Codecs(bytes);
    }
    case 3:
    default:
      return Codecs(bytes);
  }
}
