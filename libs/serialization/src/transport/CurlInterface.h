// sl::CurlInterface: the one thin interface through which every HTTP and HTTPS request goes; its
// operations mirror libcurl's easy calls one to one and pass libcurl's codes through unchanged.
// Code never holds a libcurl handle itself: it asks the process-wide registry for an object of a
// kind and drives it. Per kind the registry keeps a stack of creators; the newest wins, so another
// implementation can be pushed in front of the real one and popped again (kind 0 stands for each
// of the kinds 1 to 4). sl::CurlWrapper, the real implementation, owns one easy handle.
//
// Calling order per transfer: CURL_EASY_INIT, CURL_EASY_SETOPT and CURL_SLIST_APPEND as needed,
// CURL_EASY_PERFORM, CURL_EASY_GETINFO as needed, CURL_EASY_CLEANUP, and CURL_SLIST_FREE_ALL of the
// lists handed over. An object serves one transfer at a time on one thread at a time; the registry
// may be used from any thread (see CreatorStacks.h).
#pragma once

#include "delegate/SmartPtr.h"

#include <cstdint>
#include <curl/curl.h>

namespace sl {

class CurlInterface : public hx::smart_ptr::Obj {
public:
    enum CurlInterfaceType : int32_t {
        ALL_CURL_TYPES = 0, // push and pop only: the same for each of 1 to 4
        CURL_TYPE_GENERIC = 1,
        CURL_TYPE_HTTP_REQUEST = 2, // HTTP requests and downloads
        CURL_TYPE_FILE_REQUEST = 3, // a request of kind 2 for a file URL
        CURL_TYPE_DETECTION = 4, // route detection probes
    };
    using CreateMethod = SmartPtr<CurlInterface> (*)();

    ~CurlInterface() override;

    // Makes the easy handle; null when libcurl cannot.
    virtual CURL* CURL_EASY_INIT() = 0;
    virtual CURLcode CURL_EASY_SETOPT(CURLoption option, void const* value) = 0;
    virtual CURLcode CURL_EASY_SETOPT(CURLoption option, long value) = 0;
    virtual CURLcode CURL_EASY_PERFORM() = 0;
    virtual CURLcode CURL_EASY_GETINFO(CURLINFO info, void* out) = 0;
    // The new list head; the handle is not involved.
    virtual curl_slist* CURL_SLIST_APPEND(curl_slist* list, char const* text) = 0;
    virtual void CURL_SLIST_FREE_ALL(curl_slist* list) = 0;
    // Ends the transfer and releases the handle.
    virtual void CURL_EASY_CLEANUP() = 0;
    // True when requests through this object must run through the ssh tunnel's SOCKS5 port.
    virtual bool needSshNetwork() = 0;

    // The newest creator's object of that kind; empty when the kind has no creator.
    static SmartPtr<CurlInterface> createCurlWrapper(CurlInterfaceType type);
    static void pushCreateCurlWrapperMethod(CurlInterfaceType type, CreateMethod creator);
    // Removes the newest creator of the kind (of each kind for 0); an empty stack stays empty.
    static void popCreateCurlWrapperMethod(CurlInterfaceType type);
};

class CurlWrapper : public CurlInterface {
public:
    CurlWrapper() = default;
    CurlWrapper(CurlWrapper const&) = delete;
    CurlWrapper& operator=(CurlWrapper const&) = delete;
    // Releases a handle a user forgot to clean up.
    ~CurlWrapper() override;

    // A handle held before is released first. The new one opens its sockets close-on-exec, and its
    // transfers' connections mark libcurl's own socket pairs so too.
    CURL* CURL_EASY_INIT() override;
    CURLcode CURL_EASY_SETOPT(CURLoption option, void const* value) override;
    CURLcode CURL_EASY_SETOPT(CURLoption option, long value) override;
    CURLcode CURL_EASY_PERFORM() override;
    CURLcode CURL_EASY_GETINFO(CURLINFO info, void* out) override;
    curl_slist* CURL_SLIST_APPEND(curl_slist* list, char const* text) override;
    void CURL_SLIST_FREE_ALL(curl_slist* list) override;
    void CURL_EASY_CLEANUP() override;
    bool needSshNetwork() override { return true; }

    // The easy handle; null before CURL_EASY_INIT and after CURL_EASY_CLEANUP.
    CURL* handle() const { return mHandle; }

    static SmartPtr<CurlInterface> create();

private:
    CURL* mHandle = nullptr;
};

} // namespace sl
