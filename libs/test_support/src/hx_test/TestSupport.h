// Helpers shared by the tests and fuzz targets: temporary folders and files removed at the end,
// outside programs (python3, base64, zip, unzip, convert, jq, xmllint) run as independent checkers
// of what our code writes, environment variables set for a scope. No GoogleTest here, so fuzz
// targets can use it too.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace hx::test {

// A fresh folder below the test temp folder, removed with everything in it at the end.
class TempDir {
public:
    // Below the temporary folder, or below `base` where a test needs a name it knows.
    explicit TempDir(std::filesystem::path const& base = std::filesystem::temp_directory_path())
    {
        std::string pattern = (base / "hxtest.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        mPath = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::permissions(mPath, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(mPath, ignored);
    }
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;

    std::filesystem::path const& path() const { return mPath; }
    // The folder's text with a trailing separator.
    std::string dir() const { return mPath.string() + "/"; }

private:
    std::filesystem::path mPath;
};

// What `out << value` writes.
template <class T> std::string streamed(T const& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

inline void writeFile(std::filesystem::path const& path, std::string const& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// How often `what` stands in `text`, overlapping ones counted.
inline size_t occurrences(std::string const& text, std::string const& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

inline std::string readFile(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// This process's standard error (its descriptor, C and C++ streams alike) taken from the test's
// output into a file of its own for the object's life, then given back.
class CapturedStandardError {
public:
    CapturedStandardError()
    {
        int const capture = ::mkstemp(mName);
        if (capture < 0)
            return;
        std::fflush(stderr);
        std::cerr.flush();
        mSaved = ::dup(STDERR_FILENO);
        ::dup2(capture, STDERR_FILENO);
        ::close(capture);
    }
    ~CapturedStandardError()
    {
        if (mSaved < 0)
            return;
        std::fflush(stderr);
        std::cerr.flush();
        ::dup2(mSaved, STDERR_FILENO);
        ::close(mSaved);
        ::unlink(mName);
    }
    CapturedStandardError(CapturedStandardError const&) = delete;
    CapturedStandardError& operator=(CapturedStandardError const&) = delete;

    // What was written to it so far.
    std::string said() const
    {
        std::cerr.flush();
        return readFile(mName);
    }

private:
    char mName[32] = "/tmp/hx-stderr-XXXXXX";
    int mSaved = -1;
};

// A fresh file in the temporary folder whose name ends in `suffix` (made with mkstemps, so never
// one that exists), holding `content`; removed with the object.
class TempFile {
public:
    explicit TempFile(std::string const& suffix = {}, std::string const& content = {});
    ~TempFile();
    TempFile(TempFile const&) = delete;
    TempFile& operator=(TempFile const&) = delete;

    std::filesystem::path const& path() const { return mPath; }
    // Replaces the content; the path as text. Ends the process when the file cannot be written
    // (a fuzz target has no other way to say so).
    std::string const& write(std::string_view content);
    std::string const& write(void const* data, size_t size);

private:
    std::filesystem::path mPath;
    std::string mText;
};

struct ToolResult {
    int status = -1; // exit code, -1 when the program did not exit normally or could not start
    std::string out; // its standard output (with its standard error when asked for)
    bool timedOut = false; // it was killed at the deadline
};

struct ToolRun {
    std::string input {}; // its standard input
    bool errorsToOut = false; // its standard error joins `out` (else it goes where ours goes)
    bool errorsOnly = false; // `out` holds its standard error alone; its standard output is dropped
    std::filesystem::path folder {}; // its working folder; empty: ours
    std::chrono::milliseconds deadline { 120000 }; // killed after that
};

// Runs a program from an argument vector (no shell; found on PATH): feeds `how.input`, collects
// what it writes, and kills it at the deadline. Never hangs and never throws.
ToolResult runTool(std::vector<std::string> const& arguments, ToolRun const& how = {});

// curl with `words` as another user (`user` through setpriv, group nogroup, no other groups), or as
// ours where `user` is empty: to see a loopback port refuse other users and serve ours.
inline ToolResult curlAs(std::string const& user, std::vector<std::string> const& words)
{
    std::vector<std::string> command;
    if (!user.empty())
        command = { "setpriv", "--reuid=" + user, "--regid=nogroup", "--clear-groups" };
    command.insert(command.end(), { "curl", "-sS", "--max-time", "20" });
    command.insert(command.end(), words.begin(), words.end());
    return runTool(command, { .errorsToOut = true, .deadline = std::chrono::milliseconds(30000) });
}

// Ends a child of this process: SIGTERM, then SIGKILL when it has not ended within `grace`, and
// reaps it. Bounded: a program whose SIGTERM handler hangs (x11vnc cleans up in its handler) is
// still ended.
void endChild(pid_t child, std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

// The words of a fixed text split at blanks ("-size 7x5 gradient:red-blue"), to write option
// lists of a tool the way they read; no quoting: paths and other variable words go in on their own.
std::vector<std::string> words(std::string const& text);

// Sets (or, with null, unsets) an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(char const* name, char const* value)
        : mName(name)
    {
        if (char const* old = std::getenv(name)) {
            mOld = old;
            mHadValue = true;
        }
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (mHadValue)
            setenv(mName.c_str(), mOld.c_str(), 1);
        else
            unsetenv(mName.c_str());
    }
    ScopedEnv(ScopedEnv const&) = delete;
    ScopedEnv& operator=(ScopedEnv const&) = delete;

private:
    std::string mName;
    std::string mOld;
    bool mHadValue = false;
};

// The permission bits of a file or folder.
inline unsigned modeOf(std::filesystem::path const& path)
{
    return unsigned(std::filesystem::status(path).permissions()) & 07777;
}

// A path as a socat address parameter: its separators and quotes taken literally.
inline std::string socatPath(std::filesystem::path const& path)
{
    std::string escaped;
    for (char c : path.string()) {
        if (c == ':' || c == ',' || c == '!' || c == '\\' || c == '\'' || c == '"' || c == '[' || c == ']' || c == '{'
            || c == '}' || c == '(' || c == ')')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The bytes as lower-case hexadecimal pairs, with `separator` between pairs.
inline std::string toHex(std::string const& bytes, std::string const& separator = "")
{
    static char const digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        if (!hex.empty())
            hex += separator;
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// ThreadSanitizer slows every copy, lock and page of memory some tenfold, AddressSanitizer a few
// times. Tests whose work is bulk (bytes, messages) rather than interleaving do less of it under
// them, so they stay within a tenth of the per-test time limit on a loaded machine; a build
// without sanitizers does the full amount.
#if defined(__SANITIZE_THREAD__)
constexpr bool cUnderThreadSanitizer = true;
#else
constexpr bool cUnderThreadSanitizer = false;
#endif
#if defined(__SANITIZE_ADDRESS__)
constexpr bool cUnderAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool cUnderAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool cUnderAddressSanitizer = false;
#endif

// Reproducible pseudo-random bytes: the generator gives the seed, a xorshift64* stream the bytes,
// eight to a step. The bulk tests ask for tens of megabytes, and under ThreadSanitizer every call
// into the standard generator costs.
inline std::string randomBytes(std::mt19937& rng, size_t n)
{
    std::string bytes(n, '\0');
    uint64_t state = (uint64_t(rng()) << 32 | rng()) | 1;
    for (size_t at = 0; at < n; at += 8) {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        uint64_t const draw = state * 0x2545F4914F6CDD1Dull;
        std::memcpy(bytes.data() + at, &draw, std::min<size_t>(8, n - at));
    }
    return bytes;
}

} // namespace hx::test
