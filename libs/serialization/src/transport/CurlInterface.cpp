#include "transport/CurlInterface.h"

#include "transport/CreatorStacks.h"

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sl {

namespace {

CurlInterface::CurlInterfaceType const cEachType[] = { CurlInterface::CURL_TYPE_GENERIC,
    CurlInterface::CURL_TYPE_HTTP_REQUEST, CurlInterface::CURL_TYPE_FILE_REQUEST, CurlInterface::CURL_TYPE_DETECTION };

// Every socket of this process that a child would inherit becomes close-on-exec. Ours are made so
// from the start; libcurl's socket pairs (the wake-up pair of the transfer's multi handle, the
// threaded resolver's) are not, and no callback of libcurl's sees them being made.
void markUnmarkedSocketsCloseOnExec()
{
    DIR* const folder = ::opendir("/proc/self/fd");
    if (!folder)
        return;
    while (dirent const* entry = ::readdir(folder)) {
        char* end = nullptr;
        long const fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd <= STDERR_FILENO || fd > INT_MAX || fd == ::dirfd(folder))
            continue;
        int const flags = ::fcntl(int(fd), F_GETFD);
        struct stat status { };
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0 && ::fstat(int(fd), &status) == 0 && S_ISSOCK(status.st_mode))
            ::fcntl(int(fd), F_SETFD, flags | FD_CLOEXEC);
    }
    ::closedir(folder);
}

// libcurl opens its connections without close-on-exec, and a program Qt starts (the help
// button's browser) closes nothing: it would keep the connection open and could use it. Made
// close-on-exec at once, so a child started by another thread meanwhile does not get it either. A
// proxy's connection is opened here too; libcurl speaks SOCKS or CONNECT over it afterwards. By
// the first connection of a transfer libcurl's own socket pairs exist: they are marked here too.
curl_socket_t openCurlSocketPrivately(void*, curlsocktype, curl_sockaddr* address)
{
    markUnmarkedSocketsCloseOnExec();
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
