/*
 * Loads the whole host key file into a string or refuses it with one error code. The file is
 * opened before it is examined, and owner, rights and size are taken from the open handle, so the
 * file that passed the checks is the one that is read. Refusals share one helper, which empties
 * the result and logs the reason.
 */
#include "domainmodel/impl/private/GatewayHostKey.h"

#include "FullLog.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>

namespace application::dm {

namespace {

// Why the file cannot vouch for the gateway, or null when it may.
char const* gatewayHostKeyFileRefusal(struct stat const& status)
{
    if (!S_ISREG(status.st_mode))
        return "not a regular file";
    if (status.st_uid != geteuid() && status.st_uid != 0)
        return "owned by another user";
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "writable by other users";
    // The sign is tested before the cast, which would turn a negative size into a huge one. 65536
    // bytes pass, 65537 do not.
    if (status.st_size <= 0 || size_t(status.st_size) > cMaxGatewayHostKeyBytes)
        return "empty or too large";
    return nullptr;
}

hx::ErrorID refuseGatewayHostKeyFile(std::string const& path, char const* reason, std::string* hostKey)
{
    hostKey->clear();
    HX_LOG(LogError) << "gateway host key file refused: " << path << " (" << reason << ")" << std::endl;
    return hx::sl_ServerCertificateCorrupted;
}

} // namespace

hx::ErrorID readGatewayHostKeyFile(std::string const& path, std::string* hostKey)
{
    if (path.empty())
        return refuseGatewayHostKeyFile(path, "no host key file set", hostKey);
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the file type
    // can be checked.
    int const handle = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (handle < 0)
        return refuseGatewayHostKeyFile(path, errno == ELOOP ? "a symbolic link" : "cannot be opened", hostKey);
    struct stat status { };
    char const* reason = fstat(handle, &status) != 0 ? "cannot be examined" : gatewayHostKeyFileRefusal(status);
    if (reason == nullptr) {
        hostKey->assign(size_t(status.st_size), '\0');
        size_t done = 0;
        while (done < hostKey->size()) {
            ssize_t const n = read(handle, hostKey->data() + done, hostKey->size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // 0 means the file became shorter after fstat; `done` then stays below the expected
            // size and the part read is refused.
            if (n <= 0)
                break;
            done += size_t(n);
        }
        if (done != hostKey->size())
            reason = "cannot be read";
    }
    close(handle);
    return reason == nullptr ? hx::NoError : refuseGatewayHostKeyFile(path, reason, hostKey);
}

} // namespace application::dm
