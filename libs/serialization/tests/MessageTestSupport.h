// Helpers shared by the message tests: packaging, reading a package back, files and tools.
#pragma once

#include "mem/MemoryAtomList.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testing_support {

inline std::string bytesOf(hx::mem::MemoryAtomList const& list)
{
    std::string text;
    list.peek(text);
    return text;
}

inline hx::mem::MemoryAtomList bufferOf(std::string const& bytes)
{
    return hx::mem::MemoryAtomList(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

inline std::string fileText(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::filesystem::path goldenPath(char const* name)
{
    return std::filesystem::path(HX_TEST_SOURCE_DIR) / "golden" / name;
}

// Sets the time zone (a POSIX TZ text such as "CET-1") for a scope.
class FixedZone {
public:
    explicit FixedZone(char const* zone)
    {
        if (char const* old = std::getenv("TZ"))
            mOld = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~FixedZone()
    {
        if (mOld.empty())
            unsetenv("TZ");
        else
            setenv("TZ", mOld.c_str(), 1);
        tzset();
    }

private:
    std::string mOld;
};

// A file in the temporary folder, removed with the object.
class TempFile {
public:
    explicit TempFile(std::string const& name, std::string const& content)
        : mPath(std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name))
    {
        std::ofstream(mPath, std::ios::binary) << content;
    }
    ~TempFile() { std::filesystem::remove(mPath); }
    std::filesystem::path const& path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

// Runs a checker tool from an argument vector (no shell), feeding `input` to its standard input;
// its exit status, with its standard output in `output` when given.
inline int run(std::vector<std::string> const& arguments, std::string const& input = {}, std::string* output = nullptr)
{
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (std::string const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        return -1;
    }
    // The inputs of these tests are small enough for the pipe, so writing all first cannot block.
    for (size_t sent = 0; sent < input.size();) {
        ssize_t written = write(in[1], input.data() + sent, input.size() - sent);
        if (written <= 0)
            break;
        sent += static_cast<size_t>(written);
    }
    close(in[1]);
    std::string text;
    char chunk[4096];
    ssize_t got;
    while ((got = read(out[0], chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<size_t>(got));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace testing_support
