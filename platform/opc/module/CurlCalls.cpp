// The module "web": libcurl's functions for the program, which loads this when it first reaches
// the online service.
#include "opc/CurlModule.h"

extern "C" __attribute__((visibility("default"))) const opc::CurlCalls* tessaly_curl_calls() {
    static const opc::CurlCalls calls = {
        opc::kCurlCallsVersion, curl_global_init, curl_easy_init, curl_easy_cleanup, curl_easy_reset,
        (curl_easy_setopt), (curl_easy_getinfo), curl_easy_escape, curl_free, curl_multi_init,
        curl_multi_cleanup, curl_multi_add_handle, curl_multi_remove_handle, curl_multi_perform,
        curl_multi_poll, curl_multi_info_read, curl_slist_append, curl_slist_free_all,
    };
    return &calls;
}
