#pragma once
// libcurl's functions from the program's module "web", loaded when the online service is first
// reached: the program's start loads no web client.
#include <curl/curl.h>

#include <cstdint>

namespace opc {

struct CurlCalls {
    int32_t version;
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL* easy);
    void (*easy_reset)(CURL* easy);
    CURLcode (*easy_setopt)(CURL* easy, CURLoption option, ...);
    CURLcode (*easy_getinfo)(CURL* easy, CURLINFO info, ...);
    char* (*easy_escape)(CURL* easy, const char* text, int length);
    void (*free)(void* p);
    CURLM* (*multi_init)();
    CURLMcode (*multi_cleanup)(CURLM* multi);
    CURLMcode (*multi_add_handle)(CURLM* multi, CURL* easy);
    CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* easy);
    CURLMcode (*multi_perform)(CURLM* multi, int* running);
    CURLMcode (*multi_poll)(CURLM* multi, struct curl_waitfd extra[], unsigned int count, int timeout_ms,
                            int* ready);
    CURLMsg* (*multi_info_read)(CURLM* multi, int* left);
    curl_slist* (*slist_append)(curl_slist* list, const char* text);
    void (*slist_free_all)(curl_slist* list);
};

// Raised whenever CurlCalls changes.
constexpr int32_t kCurlCallsVersion = 1;
constexpr const char* kCurlModule = "web";
// extern "C" const CurlCalls* tessaly_curl_calls();
constexpr const char* kCurlEntry = "tessaly_curl_calls";

// The module's functions, loaded on the first call; null when the module is missing.
const CurlCalls* Curl();

}  // namespace opc
