// What the system wants to start: hx::threading::ProcessOptions describes one program (executable,
// command line, session, desktop, working folder, account, elevation) and keeps, in its
// LaunchDescription base, exactly what the starter consumes: the program file, the argument vector,
// the working folder and the standard handles. CommandLineConstructor collects the argument words of
// a managed child word by word.
//
// Session, desktop, account, elevation and creation flags are carried, copied and compared, but a
// start here uses only the executable, the argument vector and the working folder, and a start for
// an account its user name (Process::executeAs). Nothing is ever
// handed to a shell: every word reaches the child as one argument.
//
// Values used by one thread at a time; no locks, no state outside the objects.
#pragma once

#include "ErrorID.h"
#include "threading/LogonSession.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hx::threading {

// Carried for callers that pass them on; no starter here reads them.
enum VISTA_ELEVATION_TYPE : int32_t {
    ElevationTypeDefault = 1,
};
enum APPLICATION_CREATION_FLAGS : int32_t {
    CreationFlagsNone = 0,
    CreationFlagsDefault = 1,
};

// The launch description of one start: what is executed, with which arguments, where, and which
// descriptors become the child's standard input, output and error (-1: the parent's own).
class LaunchDescription {
public:
    // The file that is executed; empty: the first argument, looked up through PATH when it has
    // no directory part.
    std::string const& processName() const { return mProcessName; }
    void setProcessName(std::string const& name) { mProcessName = name; }

    // The child's whole argument vector, the program's own name first.
    std::vector<std::string> const& arguments() const { return mArguments; }
    // Splits a command-line text: blanks separate words; text inside apostrophes or double
    // quotation marks stays in one word and loses the marks.
    void setCommandLine(std::string const& text);
    // Each entry of the null-terminated vector is one argument; an entry enclosed in a matching
    // pair of quotation marks loses them. Blanks inside an entry never split it.
    void setCommandLine(char* const* words);
    // The whole argument vector as given, word for word.
    void setArguments(std::vector<std::string> words) { mArguments = std::move(words); }

    std::string const& workingDirectory() const { return mWorkingDirectory; }
    void setWorkingDirectory(std::string const& folder) { mWorkingDirectory = folder; }

    // The descriptors stay owned by the caller and must stay open until the start.
    void set_handles(int stdIn, int stdOut, int stdErr);
    int stdInHandle() const { return mStdIn; }
    int stdOutHandle() const { return mStdOut; }
    int stdErrHandle() const { return mStdErr; }

protected:
    void clearLaunchDescription();

private:
    std::string mProcessName;
    std::vector<std::string> mArguments;
    std::string mWorkingDirectory;
    int mStdIn = -1;
    int mStdOut = -1;
    int mStdErr = -1;
};

bool isQuotation(char c);
// Drops one leading and one trailing apostrophe or double quotation mark (they need not match).
std::string removeQuotationMarks(std::string const& text);
// "text" without its own marks; the empty text stays empty.
std::string addQuotationMarks(std::string const& text);

class ProcessOptions : public LaunchDescription {
public:
    ProcessOptions(std::string const& executable, std::string const& commandLine, APPLICATION_CREATION_FLAGS flags,
        LOGON_SESSION_ID session, std::string const& desktop, std::string const& workingDir, std::string const& user,
        std::string const& domain, std::string const& password, VISTA_ELEVATION_TYPE elevation, unsigned value1,
        unsigned value2, unsigned value3);
    // The options of a running process: not readable here; logs and gives neutral values.
    explicit ProcessOptions(long processId);
    ProcessOptions(ProcessOptions const& other);
    ProcessOptions& operator=(ProcessOptions const& other);

    void configure(std::string const& executable, std::string const& commandLine, APPLICATION_CREATION_FLAGS flags,
        LOGON_SESSION_ID session, std::string const& desktop, std::string const& workingDir, std::string const& user,
        std::string const& domain, std::string const& password, VISTA_ELEVATION_TYPE elevation, unsigned value1,
        unsigned value2, unsigned value3);
    // Rebuilds the launch description from the fields; earlier contents are discarded.
    void fillSuperOptions();
    // This set's criteria against the other options: NoError when at least one criterion was
    // compared and all compared ones match; hx_WrongParameter when none could be compared.
    hx::ErrorID equals(ProcessOptions const& other) const;
    // Where the arguments begin in mCommandLine: after the program's file name, which configure
    // writes first (blanks and quotation marks included), and one blank. A command line that does
    // not lead with that name loses its first word instead. npos when no blank follows the name.
    size_t argumentsStart() const;

    LOGON_SESSION_ID mConsoleSession = CurrentSessionId;
    std::string mExecutable;
    std::string mCommandLine;
    std::string mDesktop;
    std::string mWorkingDir;
    std::string mUser;
    std::string mDomain;
    std::string mPassword;
    uint32_t mMatchValue1 = 0;
    uint32_t mMatchValue2 = 0;
    uint32_t mMatchValue3 = 0;
    VISTA_ELEVATION_TYPE mElevationType = ElevationTypeDefault;
    APPLICATION_CREATION_FLAGS mApplicationFlags = CreationFlagsDefault;

private:
    void copyFields(ProcessOptions const& other);
};

// The argument words of a managed child, the program first.
class CommandLineConstructor {
public:
    CommandLineConstructor() = default;
    explicit CommandLineConstructor(std::string const& first);
    CommandLineConstructor(CommandLineConstructor const&) = delete;
    CommandLineConstructor& operator=(CommandLineConstructor const&) = delete;

    // A null-terminated array pointing into mWords; valid until the next call, a change of the
    // words or the destruction.
    char** commandLine();
    // The words as stored, separated by single blanks.
    void dump(std::ostream& out) const;

    std::vector<std::string> mWords;

private:
    std::unique_ptr<char*[]> mArgv;
};

std::ostream& operator<<(std::ostream& out, CommandLineConstructor const& words);

} // namespace hx::threading
