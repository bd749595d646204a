#pragma once
// SANE's functions from the program's module "sane", loaded when scanning first starts: the program's
// start loads no scanner backend.
#include <sane/sane.h>

#include <cstdint>

namespace twain {

struct SaneCalls {
    int32_t version;
    SANE_Status (*init)(SANE_Int* version, SANE_Auth_Callback authorize);
    void (*exit)();
    SANE_Status (*get_devices)(const SANE_Device*** list, SANE_Bool local_only);
    SANE_Status (*open)(SANE_String_Const name, SANE_Handle* handle);
    void (*close)(SANE_Handle handle);
    const SANE_Option_Descriptor* (*get_option_descriptor)(SANE_Handle handle, SANE_Int option);
    SANE_Status (*control_option)(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                                  SANE_Int* info);
    SANE_Status (*get_parameters)(SANE_Handle handle, SANE_Parameters* parameters);
    SANE_Status (*start)(SANE_Handle handle);
    SANE_Status (*read)(SANE_Handle handle, SANE_Byte* data, SANE_Int max_length, SANE_Int* length);
    void (*cancel)(SANE_Handle handle);
};

// Raised whenever SaneCalls changes.
constexpr int32_t kSaneCallsVersion = 1;
constexpr const char* kSaneModule = "sane";
// extern "C" const SaneCalls* tessaly_sane_calls();
constexpr const char* kSaneEntry = "tessaly_sane_calls";

// The module's functions, loaded on the first call; null when the module is missing.
const SaneCalls* Sane();

}  // namespace twain
