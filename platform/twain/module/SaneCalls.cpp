// The module "sane": SANE's functions for the program, which loads this on its first scan.
#include "twain/SaneModule.h"

extern "C" __attribute__((visibility("default"))) const twain::SaneCalls* tessaly_sane_calls() {
    static const twain::SaneCalls calls = {
        twain::kSaneCallsVersion, sane_init, sane_exit, sane_get_devices, sane_open,
        sane_close, sane_get_option_descriptor, sane_control_option, sane_get_parameters, sane_start,
        sane_read, sane_cancel,
    };
    return &calls;
}
