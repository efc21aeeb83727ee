// The elevated start of a Debian package: the package manager installs it, the file is never
// executed.
#include "threading/Process.h"

#include "FullLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::threading {

namespace {

// The ar archive's signature, then the name of its first member (its name field may go on with
// blanks or a slash).
constexpr char cPackageStart[] = "!<arch>\ndebian-binary";
constexpr size_t cPackageStartBytes = sizeof cPackageStart - 1;

// A file name of at least one letter before ".deb".
bool endsWithDeb(std::string const& path)
{
    static constexpr char cSuffix[] = ".deb";
    size_t const length = sizeof cSuffix - 1;
    size_t const slash = path.rfind('/');
    size_t const name = slash == std::string::npos ? 0 : slash + 1;
    return path.size() > name + length && path.compare(path.size() - length, length, cSuffix) == 0;
}

// The number after "/CompanyAccountId=F" among the setup's blank-separated arguments; empty when
// there is none or it is not all digits, so that nothing else ever reaches the command line the
// service manager parses.
std::string companyAccountOfSetup(std::string const& arguments)
{
    static constexpr char cOption[] = "/CompanyAccountId=F";
    static constexpr size_t cMostDigits = 32;
    std::istringstream words(arguments);
    for (std::string word; words >> word;) {
        if (word.rfind(cOption, 0) != 0)
            continue;
        std::string const number = word.substr(sizeof cOption - 1);
        bool const digits = !number.empty() && number.size() <= cMostDigits
            && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits)
            HX_LOG(LogError) << "the setup's company account '" << number << "' is no number: nothing is registered"
                             << std::endl;
        return digits ? number : std::string();
    }
    return {};
}

} // namespace

bool isDebianPackage(std::string const& path)
{
    if (!endsWithDeb(path))
        return false;
    int const fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status { };
    char start[cPackageStartBytes] = {};
    size_t got = 0;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        while (got < sizeof start) {
            ssize_t const n = ::read(fd, start + got, sizeof start - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
    }
    ::close(fd);
    return got == sizeof start && std::memcmp(start, cPackageStart, sizeof start) == 0;
}

JobDescription packageInstallJob(std::string const& package, std::string const& setupArguments)
{
    std::string const file = !package.empty() && package.front() == '/' ? package : "./" + package;
    JobDescription job { plistLabel, "/usr/bin/apt-get",
        { "/usr/bin/apt-get", "install", "--yes", "--no-remove", "-o", "Dpkg::Options::=--force-confdef", "-o",
            "Dpkg::Options::=--force-confold", file },
        { "DEBIAN_FRONTEND=noninteractive" }, {} };
    std::string const account = companyAccountOfSetup(setupArguments);
    if (!account.empty())
        job.afterwards
            = { cInstalledProgram, "--StartMode", "AsRemoteHostConfigurator", "--registerAtCompanyAccount", account };
    return job;
}

} // namespace hx::threading
