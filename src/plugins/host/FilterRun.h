#pragma once
// The state of the one filter run in progress and the procedure tables every filter record points
// to. The module's callbacks carry no context: they reach the run through the current state.
#include <cstdint>

#include "plugins/host/HostInterface.h"

struct FilterAreaState {
  int slot = 0;            // 0 input, 1 mask, 2 output
  FilterRequest held;      // the request the buffer was made for
  bool holding = false;
  uint8_t* buffer = nullptr;  // pool block: the pixels
  FilterBuffer layout;
  bool masked = false;     // output only: the mask applies when it is written back
};

struct FilterRunState {
  PSFilterPlugin* module = nullptr;
  PSFilterPlugin::PSFilterHostIF* host = nullptr;
  TqFilterRecord record{};
  TqRect16 bounds{0, 0, 0, 0};
  bool writesOutsideSelection = false;
  bool outputWritten = false;
  int16_t pendingError = 0;
  int32_t imageWidth = 0, imageHeight = 0;
  FilterAreaState input, mask, output;
  // The input buffer was filled in the advance under way (the module has not touched it yet).
  bool inputFresh = false;
  int32_t windowHandle = 0;
};

// The run in progress (null between runs).
FilterRunState* CurrentFilterRun();
// Marks a run as in progress (a run whose module works in another process).
void SetCurrentFilterRun(FilterRunState* run);

// Where the areas' pixel buffers live when not in the buffer suite's pool: one block per area
// slot, kept and reused while it is large enough.
class FilterAreaMemory {
 public:
  virtual ~FilterAreaMemory() = default;
  // At least bytes for the slot; null when there is no memory for it.
  virtual uint8_t* Get(int slot, int64_t bytes) = 0;
};
void SetFilterAreaMemory(FilterAreaMemory* memory);

// The procedure tables (installed by the host's scan; all null until then).
struct PluginSuites {
  TqBufferProcs* buffer = nullptr;
  TqHandleProcs* handle = nullptr;
  TqImageServicesProcs* imageServices = nullptr;
  TqPropertyProcs* property = nullptr;
  int16_t (*displayPixels)(const TqPixelMap*, const TqRect16*, int32_t, int32_t, void*) = nullptr;
  void (*processEvent)(void*) = nullptr;
  void (*hostProc)(int16_t, intptr_t*) = nullptr;
};
PluginSuites& InstalledPluginSuites();
void InstallPluginSuites();

// One advance: fetches the input, mask and output areas the record asks for, with abort tests;
// answers the pending error.
int16_t AdvanceFilterState(FilterRunState& run);
