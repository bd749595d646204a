// links: projectwin
// coverage floor: 57
// The marker another process may leave in the program's own clipboard format: only an exact
// marker is taken, and what is taken writes back to the same bytes.
#include <cstdint>
#include <cstring>

#include "projectwin/ProjectClipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t process = 0;
    uint64_t serial = 0;
    if (!ReadClipboardMarker(data, size, &process, &serial))
        return 0;
    uint8_t again[kMarkerSize];
    WriteClipboardMarker(again, process, serial);
    if (size != kMarkerSize || std::memcmp(again, data, kMarkerSize) != 0)
        __builtin_trap();
    return 0;
}
