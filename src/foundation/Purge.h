#pragma once
// PurgeMemory: frees cached memory of the image toolkit and the raster engine, in an order set
// by the purge mode, when the memory pool finds no room.
#include <cstdint>

// The purges the upper subsystems register (each answers true when it freed memory).
struct PurgeClients {
  bool (*releasePurgeable)(int32_t bytes) = nullptr;  // shared-object table
  bool (*swapOutUnlocked)(int32_t bytes) = nullptr;   // shared-object table
  bool (*purgeTiles)(int32_t bytes) = nullptr;        // image-file service
  void (*clearProtectedImage)() = nullptr;            // image-file service: protect nothing
  bool (*purgeCodecs)(int32_t bytes) = nullptr;       // tile codec table
};

void SetPurgeClients(const PurgeClients& clients);
const PurgeClients& GetPurgeClients();

// The process-wide purge mode (0 by default; 5 during a mesh step).
void SetPurgeMode(int32_t mode);
int32_t GetPurgeMode();

// Ticks (60 per second) from `time`; tests may supply their own clock.
void SetPurgeTickSource(int32_t (*ticks)());

bool PurgeMemory(int32_t attempt, int32_t bytes);

// Clears the mode, the throttle, the clients and the tick source (tests).
void ResetPurgeState();
