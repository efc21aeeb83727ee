#include "transport/private/unix/SSH_ClientKey.h"

#include "FullLog.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>

namespace sl {

namespace {

// The reason a file is refused, or null when it may hold our key.
char const* refusal(struct stat const& status)
{
    if (!S_ISREG(status.st_mode))
        return "not a regular file";
    if (status.st_uid != geteuid())
        return "owned by another user";
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return "open to other users";
    if (status.st_size <= 0 || size_t(status.st_size) > cMaxClientKeyBytes)
        return "empty or too large";
    return nullptr;
}

hx::ErrorID refuseClientKey(std::string const& path, char const* reason, std::string* key)
{
    key->clear();
    HX_LOG(LogError) << "SSH client key file refused: " << path << " (" << reason << ")" << std::endl;
    return hx::sl_WrongSSHTunnelCredentials;
}

} // namespace

hx::ErrorID readClientKeyFile(std::string const& path, std::string* key)
{
    if (path.empty())
        return refuseClientKey(path, "no key file set", key);
    int handle = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (handle < 0)
        return refuseClientKey(path, errno == ELOOP ? "a symbolic link" : "cannot be opened", key);
    struct stat status { };
    char const* reason = fstat(handle, &status) != 0 ? "cannot be examined" : refusal(status);
    if (reason == nullptr) {
        key->assign(size_t(status.st_size), '\0');
        size_t done = 0;
        while (done < key->size()) {
            ssize_t n = read(handle, key->data() + done, key->size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        if (done != key->size())
            reason = "cannot be read";
    }
    close(handle);
    return reason == nullptr ? hx::NoError : refuseClientKey(path, reason, key);
}

} // namespace sl
