#pragma once

#include <curl/curl.h>

#include <memory>
#include <mutex>

// Owners of libcurl handles: each handle is released once, by its owner, on
// every path.
namespace ZKCurl {

struct EasyDeleter
{
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// libcurl's global state, set up once for the whole program before the first
// handle is made (thread-safe).
inline void initGlobal()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A new easy handle (empty when libcurl could not make one).
inline Easy newEasy()
{
    initGlobal();
    return Easy(curl_easy_init());
}

} // namespace ZKCurl
