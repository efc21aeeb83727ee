#include "transport/CurlInterface.h"

#include "transport/CreatorStacks.h"

#include <sys/socket.h>

namespace sl {

namespace {

CurlInterface::CurlInterfaceType const cEachType[] = { CurlInterface::CURL_TYPE_GENERIC,
    CurlInterface::CURL_TYPE_HTTP_REQUEST, CurlInterface::CURL_TYPE_FILE_REQUEST, CurlInterface::CURL_TYPE_DETECTION };

// libcurl opens its connections without close-on-exec, and a program Qt starts (the help
// button's browser) closes nothing: it would keep the connection open and could use it. Made
// close-on-exec at once, so a child started by another thread meanwhile does not get it either. A
// proxy's connection is opened here too; libcurl speaks SOCKS or CONNECT over it afterwards.
curl_socket_t openCurlSocketPrivately(void*, curlsocktype, curl_sockaddr* address)
{
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

} // namespace

CurlInterface::~CurlInterface() = default;

SmartPtr<CurlInterface> CurlInterface::createCurlWrapper(CurlInterfaceType type)
{
    return CreatorStacks<CurlInterface>::instance().create(type);
}

void CurlInterface::pushCreateCurlWrapperMethod(CurlInterfaceType type, CreateMethod creator)
{
    if (type != ALL_CURL_TYPES) {
        CreatorStacks<CurlInterface>::instance().push(type, creator);
        return;
    }
    for (CurlInterfaceType each : cEachType)
        CreatorStacks<CurlInterface>::instance().push(each, creator);
}

void CurlInterface::popCreateCurlWrapperMethod(CurlInterfaceType type)
{
    if (type != ALL_CURL_TYPES) {
        CreatorStacks<CurlInterface>::instance().pop(type);
        return;
    }
    for (CurlInterfaceType each : cEachType)
        CreatorStacks<CurlInterface>::instance().pop(each);
}

CurlWrapper::~CurlWrapper()
{
    CURL_EASY_CLEANUP();
}

SmartPtr<CurlInterface> CurlWrapper::create()
{
    return SmartPtr<CurlInterface>(new CurlWrapper());
}

CURL* CurlWrapper::CURL_EASY_INIT()
{
    CURL_EASY_CLEANUP();
    mHandle = curl_easy_init();
    if (mHandle)
        curl_easy_setopt(mHandle, CURLOPT_OPENSOCKETFUNCTION, &openCurlSocketPrivately);
    return mHandle;
}

CURLcode CurlWrapper::CURL_EASY_SETOPT(CURLoption option, void const* value)
{
    return curl_easy_setopt(mHandle, option, const_cast<void*>(value));
}

CURLcode CurlWrapper::CURL_EASY_SETOPT(CURLoption option, long value)
{
    // Passed as a long: libcurl reads long options with va_arg(long).
    return curl_easy_setopt(mHandle, option, value);
}

CURLcode CurlWrapper::CURL_EASY_PERFORM()
{
    return curl_easy_perform(mHandle);
}

CURLcode CurlWrapper::CURL_EASY_GETINFO(CURLINFO info, void* out)
{
    return curl_easy_getinfo(mHandle, info, out);
}

curl_slist* CurlWrapper::CURL_SLIST_APPEND(curl_slist* list, char const* text)
{
    return curl_slist_append(list, text);
}

void CurlWrapper::CURL_SLIST_FREE_ALL(curl_slist* list)
{
    curl_slist_free_all(list);
}

void CurlWrapper::CURL_EASY_CLEANUP()
{
    if (mHandle)
        curl_easy_cleanup(mHandle);
    mHandle = nullptr;
}

} // namespace sl
