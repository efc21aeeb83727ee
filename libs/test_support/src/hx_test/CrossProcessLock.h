// hx::test::CrossProcessLock: serialises tests of different processes that need the same fixed
// ports (the code under test picks from a fixed range, and CI runs every test binary as parallel
// shards). An flock on "hxtest-<name>.lock" in the temporary folder, held for the scope; waiting
// for it is bounded (10 minutes, then the process ends).
#pragma once

#include "hx_test/Eventually.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace hx::test {

class CrossProcessLock {
public:
    explicit CrossProcessLock(std::string const& name)
    {
        std::string const file = (std::filesystem::temp_directory_path() / ("hxtest-" + name + ".lock")).string();
        mFd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (mFd < 0 || !eventually([this] { return ::flock(mFd, LOCK_EX | LOCK_NB) == 0; }, 600000))
            std::abort();
    }
    ~CrossProcessLock() { ::close(mFd); }
    CrossProcessLock(CrossProcessLock const&) = delete;
    CrossProcessLock& operator=(CrossProcessLock const&) = delete;

private:
    int mFd = -1;
};

} // namespace hx::test
