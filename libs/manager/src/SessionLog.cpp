#include "SessionLog.h"

#include "FullLog.h"
#include "manager.h"
#include "threading/LogonSession.h"
#include "threading/Thread.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace hx {

namespace {

constexpr int cOpenAttempts = 10;
constexpr int cMaxWaitMs = 50;

void reportSessionChange(char const* kind)
{
    int const fd = SessionLog::prepareAndOpenSessionLog();
    bool written = false;
    int failure = errno;
    if (fd >= 0) {
        std::ostringstream record;
        record << kind;
        SessionLog::createSessionDescription(record) << "\n";
        std::string const text = record.str();
        // One write in append mode, so records of several processes never mix.
        ssize_t n = 0;
        while ((n = ::write(fd, text.data(), text.size())) < 0 && errno == EINTR) { }
        written = n == ssize_t(text.size());
        failure = n < 0 ? errno : ENOSPC;
        ::close(fd);
    }
    if (written)
        return;
    // Said once a process for each list: a list that took no record is no list of this process's runs.
    std::string const path = FullLog::gLogDirectory + "/sessions.txt";
    static std::mutex saidMutex;
    static std::set<std::string> said;
    {
        std::lock_guard lock(saidMutex);
        if (!said.insert(path).second)
            return;
    }
    std::string const line
        = "the session list '" + path + "' did not take a record of this process (" + std::strerror(failure) + ")";
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    HX_LOG(LogError) << line << std::endl;
}

} // namespace

void SessionLog::reportStartSession()
{
    reportSessionChange("start session: ");
}
void SessionLog::reportStopSession()
{
    reportSessionChange("stop session: ");
}

int SessionLog::prepareAndOpenSessionLog()
{
    std::string const path = FullLog::gLogDirectory + "/sessions.txt";
    mode_t const permissions = threading::isElevated() ? 0640 : 0600;
    thread_local std::minstd_rand random(std::random_device {}());
    for (int attempt = 0; attempt < cOpenAttempts; ++attempt) {
        int const fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, permissions);
        if (fd >= 0)
            return fd;
        // A missing folder or a link will not go away by waiting.
        if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % cMaxWaitMs));
    }
    return -1;
}

std::ostream& SessionLog::createSessionDescription(std::ostream& out)
{
    long const pid = static_cast<long>(threading::GetCurrentProcessID());
    threading::LOGON_SESSION_ID const session = threading::getSession(pid);
    std::string user;
    std::string domain;
    threading::getUserAndDomainFromProcess(pid, user, domain);
    out << sessionStartTime << "; session: " << session << "; user: '" << domain << "/" << user
        << "', process: " << pid;
    if (threading::isRunningAsService())
        out << " service";
    if (threading::isElevated())
        out << " elevated";
    if (threading::isRunningAsAdmin())
        out << " admin";
    if (threading::isRunningAsGuest())
        out << " guest";
    if (threading::isRunningAsRemoteSession(session))
        out << " remote";
    out << "; build: ";
    if (!BUILD_NUMBER) {
        out.setstate(std::ios::failbit);
        return out;
    }
    return out << BUILD_NUMBER << ", (release); log file: '" << FullLog::gLogFile << "'";
}

} // namespace hx
