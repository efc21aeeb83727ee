// hx::test::CrossProcessLock: serialises tests of different processes that need the same fixed
// ports (the code under test picks from a fixed range, and CI runs every test binary as parallel
// shards). An flock on "hxtest-<name>-<network namespace>.lock" in the temporary folder, held for
// the scope: ports are per network namespace, so processes that the test launcher gave a namespace
// of their own never wait for each other. Waiting for it is bounded (10 minutes, then the process
// ends).
#pragma once

#include "hx_test/Eventually.h"

#include <algorithm>
#include <cctype>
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
        std::error_code unknown;
        std::string network = std::filesystem::read_symlink("/proc/self/ns/net", unknown).string();
        network.erase(
            std::remove_if(network.begin(), network.end(), [](char c) { return !std::isalnum(c); }), network.end());
        mPath = std::filesystem::temp_directory_path() / ("hxtest-" + name + "-" + network + ".lock");
        mFd = ::open(mPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (mFd < 0 || !eventually([this] { return ::flock(mFd, LOCK_EX | LOCK_NB) == 0; }, 600000))
            std::abort();
    }
    ~CrossProcessLock() { ::close(mFd); }
    CrossProcessLock(CrossProcessLock const&) = delete;
    CrossProcessLock& operator=(CrossProcessLock const&) = delete;

    // The lock's file, which stays: a later holder opens the same one.
    std::filesystem::path const& path() const { return mPath; }

private:
    std::filesystem::path mPath;
    int mFd = -1;
};

} // namespace hx::test
