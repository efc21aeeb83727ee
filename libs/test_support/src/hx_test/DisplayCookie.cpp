#include "hx_test/DisplayCookie.h"

#include "hx_test/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace hx::test {

namespace {

// The start of the name of a process's authority folder: a file below one is a test's own. A
// temporary folder of a test, as TempDir's are named.
constexpr char const* cFolderPrefix = "hxtest.xauth.";

// 16 bytes of /dev/urandom in hex, as mcookie gives them; empty when it could not be read.
std::string freshCookie()
{
    unsigned char bytes[16];
    int const random = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    bool const read = random >= 0 && ::read(random, bytes, sizeof bytes) == ssize_t(sizeof bytes);
    if (random >= 0)
        close(random);
    if (!read)
        return {};
    std::string hex;
    for (unsigned char const byte : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return hex;
}

// xauth's command `line` on `file`, read from its standard input: the cookie stands on no command
// line. True when xauth did it.
bool xauth(std::filesystem::path const& file, std::string const& line)
{
    return runTool({ "xauth", "-q", "-f", file.string(), "source", "-" }, { .input = line + "\n" }).status == 0;
}

// `file` made anew, empty and 0600, whoever may read the folder.
bool freshPrivateFile(std::filesystem::path const& file)
{
    unlink(file.c_str());
    int const made = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made < 0)
        return false;
    close(made);
    return true;
}

// The process's authority file and the folder of its servers' files.
class ProcessAuthority {
public:
    ProcessAuthority()
        : mOwner(getpid())
    {
        std::string pattern = (std::filesystem::temp_directory_path() / cFolderPrefix).string() + "XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        mFolder = pattern;
        if (!freshPrivateFile(mFolder / "Xauthority"))
            return;
        mFile = mFolder / "Xauthority";
        // A test's own file, given to this process run again by the test: its displays stay
        // reachable. Nobody else's cookies come in.
        if (char const* const given = std::getenv("XAUTHORITY")) {
            std::filesystem::path const inherited(given);
            if (inherited.parent_path().filename().string().rfind(cFolderPrefix, 0) == 0)
                runTool({ "xauth", "-q", "-f", mFile.string(), "merge", inherited.string() });
        }
        setenv("XAUTHORITY", mFile.c_str(), 1);
    }
    ~ProcessAuthority()
    {
        // A child forked without exec that leaves through exit() leaves the file to its parent.
        if (getpid() != mOwner || mFolder.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
    ProcessAuthority(ProcessAuthority const&) = delete;
    ProcessAuthority& operator=(ProcessAuthority const&) = delete;

    // Empty when it could not be made.
    std::filesystem::path const& file() const { return mFile; }
    std::filesystem::path const& folder() const { return mFolder; }

private:
    pid_t mOwner;
    std::filesystem::path mFolder;
    std::filesystem::path mFile;
};

ProcessAuthority& processAuthority()
{
    static ProcessAuthority authority;
    return authority;
}

} // namespace

std::filesystem::path const& displayAuthority()
{
    return processAuthority().file();
}

DisplayCookie::DisplayCookie(int number)
    : mDisplay(std::string(":").append(std::to_string(number)))
    , mCookie(freshCookie())
{
    ProcessAuthority const& authority = processAuthority();
    if (authority.file().empty() || mCookie.empty())
        return;
    mServerFile = authority.folder() / std::string("server").append(std::to_string(number));
    // The server takes every entry of its file, whatever the display's number.
    mValid = freshPrivateFile(mServerFile) && xauth(mServerFile, "add " + mDisplay + " . " + mCookie)
        && xauth(authority.file(), "add " + mDisplay + " . " + mCookie);
}

DisplayCookie::~DisplayCookie()
{
    if (mValid)
        xauth(processAuthority().file(), "remove " + mDisplay);
    if (!mServerFile.empty())
        unlink(mServerFile.c_str());
}

bool DisplayCookie::copyTo(std::filesystem::path const& file, uid_t owner, gid_t group) const
{
    return mValid && freshPrivateFile(file) && xauth(file, "add " + mDisplay + " . " + mCookie)
        && chown(file.c_str(), owner, group) == 0;
}

} // namespace hx::test
