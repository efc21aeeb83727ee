// Helpers shared by the tests: temporary folders removed at the end, and outside programs
// (python3, base64, zip, unzip) run as independent checkers of what our code writes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace hx::test {

// A fresh folder below the test temp folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "hxtest.XXXXXX").string();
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

inline void writeFile(std::filesystem::path const& path, std::string const& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string readFile(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct ToolResult {
    int status = -1; // exit code, -1 when the program did not exit normally
    std::string out;
};

// Runs a fixed shell command line with `input` on its standard input.
inline ToolResult runTool(std::string const& command, std::string const& input = {})
{
    TempDir dir;
    writeFile(dir.path() / "in", input);
    std::string line = command + " < '" + (dir.path() / "in").string() + "'";
    ToolResult result;
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        result.out.append(chunk, n);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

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

// Reproducible pseudo-random bytes.
inline std::string randomBytes(std::mt19937& rng, size_t n)
{
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = char(rng() & 0xFF);
    return bytes;
}

} // namespace hx::test
