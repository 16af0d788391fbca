/*
 * Opens the shared libcurl at run time and fills a table of function pointers that callers use in
 * place of linked symbols. The table is complete or the load fails, so a caller holding a good
 * result can call any entry without a null check.
 */
#include "platform/net/curl_library.h"

#include <dlfcn.h>

namespace platform {

namespace {

Result<CurlLibrary> load() {
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    // dlerror describes the most recent failure, so it is read at once.
    if (!handle) return fail(dlerror());
    std::string missing;
    auto find = [&]<class F>(F& slot, const char* name) {
        slot = reinterpret_cast<F>(dlsym(handle, name));
        // Keeps just the first absent name for the error text; later lookups still run.
        if (!slot && missing.empty()) missing = name;
    };
    CurlLibrary lib{};
    find(lib.global_init, "curl_global_init");
    find(lib.easy_init, "curl_easy_init");
    find(lib.easy_cleanup, "curl_easy_cleanup");
    find(lib.easy_setopt, "curl_easy_setopt");
    find(lib.easy_getinfo, "curl_easy_getinfo");
    find(lib.easy_strerror, "curl_easy_strerror");
    find(lib.slist_append, "curl_slist_append");
    find(lib.slist_free_all, "curl_slist_free_all");
    find(lib.url, "curl_url");
    find(lib.url_set, "curl_url_set");
    find(lib.url_get, "curl_url_get");
    find(lib.url_cleanup, "curl_url_cleanup");
    find(lib.free, "curl_free");
    find(lib.multi_init, "curl_multi_init");
    find(lib.multi_add_handle, "curl_multi_add_handle");
    find(lib.multi_remove_handle, "curl_multi_remove_handle");
    find(lib.multi_perform, "curl_multi_perform");
    find(lib.multi_poll, "curl_multi_poll");
    find(lib.multi_wakeup, "curl_multi_wakeup");
    find(lib.multi_info_read, "curl_multi_info_read");
    find(lib.multi_strerror, "curl_multi_strerror");
    if (!missing.empty()) {
        dlclose(handle);
        return fail("libcurl.so.4 has no " + missing);
    }
    // The handle stays open on success, since closing it could unmap the code these pointers refer
    // to.
    return lib;
}

}  // namespace

const Result<CurlLibrary>& curl_library() {
    // Concurrent first callers wait for one load, and a failure is kept as well, so it is not
    // retried.
    static const Result<CurlLibrary> library = load();  // loaded once, never changed
    return library;
}

}  // namespace platform
