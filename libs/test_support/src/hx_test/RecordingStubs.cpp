#include "hx_test/RecordingStubs.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hx::test {

namespace {

constexpr char const* cEndOfCall = "END-OF-CALL";
constexpr char const* cRequestSuffix = ".request";

// A word for the stand-ins' scripts; the folder below /tmp holds no quote.
std::string stubQuoted(std::filesystem::path const& path)
{
    // Appended piece by piece: `"'" + text` draws a false -Wrestrict from GCC 12 at -O3.
    std::string word(1, '\'');
    word += path.string();
    word += '\'';
    return word;
}

// The request's words: the stand-in's name, the caller's uid, the command.
std::vector<std::string> requestWords(std::string const& bytes)
{
    std::vector<std::string> words;
    for (size_t begin = 0, end; (end = bytes.find('\0', begin)) != std::string::npos; begin = end + 1)
        words.push_back(bytes.substr(begin, end - begin));
    return words;
}

// The status as a shell gives it: the exit code, or 128 and the signal.
int shellStatus(int waited)
{
    if (WIFEXITED(waited))
        return WEXITSTATUS(waited);
    return WIFSIGNALED(waited) ? 128 + WTERMSIG(waited) : 127;
}

} // namespace

RecordingStubs::~RecordingStubs()
{
    mStopping = true;
    if (mElevation.joinable())
        mElevation.join();
}

std::string RecordingStubs::recording(std::string const& name) const
{
    if (!std::filesystem::exists(record(name)))
        writeFile(record(name), "");
    return "printf '%s\\n' \"$@\" " + std::string(cEndOfCall) + " >> " + stubQuoted(record(name)) + "\n";
}

void RecordingStubs::answer(std::string const& name, int status, std::string const& output)
{
    writeFile(reply(name), output);
    mStubs.add(name, recording(name) + "cat " + stubQuoted(reply(name)) + "\nexit " + std::to_string(status) + "\n");
}

void RecordingStubs::elevate(std::string const& name, std::vector<std::string> const& environment)
{
    writeFile(mStubs.file(name + ".out"), "");
    // The FIFO is open (read and write, which does not wait) before the request exists, so the
    // answer always finds its reader.
    std::string const call = stubQuoted(mStubs.file(name)) + ".$$";
    mStubs.add(name,
        recording(name) + "call=" + call + "\nmkfifo -m 600 \"$call.status\" || exit 127\nexec 3<>\"$call.status\"\n"
            + "printf '%s\\0' " + stubQuoted(name)
            + " \"$(id -u)\" \"$@\" > \"$call.part\" && mv \"$call.part\" \"$call" + cRequestSuffix
            + "\" || exit 127\nread status <&3\nrm -f \"$call.status\"\nexit \"${status:-127}\"\n");
    {
        std::lock_guard guard(mLock);
        mElevatedEnvironment = environment;
    }
    if (!mElevation.joinable())
        mElevation = std::thread([this] { serveElevations(); });
}

void RecordingStubs::detach(std::string const& name)
{
    writeFile(mStubs.file(name + ".out"), "");
    if (!std::filesystem::exists(mStubs.file("started")))
        writeFile(mStubs.file("started"), "");
    mStubs.add(name,
        recording(name)
            + "while [ $# -gt 0 ]; do\n  case $1 in\n    --) shift; break ;;\n    -*) shift ;;\n    *) break ;;\n"
              "  esac\ndone\n[ $# -gt 0 ] || exit 1\nsetsid \"$@\" < /dev/null >> "
            + stubQuoted(mStubs.file(name + ".out")) + " 2>&1 &\necho $! >> " + stubQuoted(mStubs.file("started"))
            + "\n");
}

std::vector<RecordingStubs::Call> RecordingStubs::calls(std::string const& name) const
{
    std::vector<Call> result;
    Call current { name };
    std::string const text = std::filesystem::exists(record(name)) ? readFile(record(name)) : std::string();
    for (size_t begin = 0, end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
        std::string const line = text.substr(begin, end - begin);
        if (line == cEndOfCall) {
            result.push_back(current);
            current = { name };
        } else {
            current.push_back(line);
        }
    }
    return result;
}

void RecordingStubs::forget(std::string const& name) const
{
    // Emptied, not removed: the file stays the lent user's.
    if (std::filesystem::exists(record(name)))
        writeFile(record(name), "");
}

std::vector<long> RecordingStubs::started() const
{
    std::vector<long> pids;
    {
        std::lock_guard guard(mLock);
        pids = mStarted;
    }
    std::string const detached = readFile(mStubs.file("started"));
    for (size_t begin = 0, end; (end = detached.find('\n', begin)) != std::string::npos; begin = end + 1)
        pids.push_back(std::strtol(detached.c_str() + begin, nullptr, 10));
    return pids;
}

void RecordingStubs::serveElevations()
{
    while (!mStopping) {
        std::vector<std::filesystem::path> requests;
        std::error_code failed;
        for (auto const& entry : std::filesystem::directory_iterator(mStubs.folder(), failed)) {
            if (entry.path().extension() == cRequestSuffix)
                requests.push_back(entry.path());
        }
        for (std::filesystem::path const& request : requests)
            runElevated(request);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void RecordingStubs::runElevated(std::filesystem::path const& request)
{
    std::vector<std::string> const words = requestWords(readFile(request));
    std::filesystem::remove(request);
    std::filesystem::path status = request;
    status.replace_extension(".status");
    int answer = 127;
    if (words.size() > 2) {
        std::vector<std::string> arguments { "/usr/bin/env", "--" };
        arguments.insert(arguments.end(), words.begin() + 2, words.end());
        std::vector<std::string> environment;
        {
            std::lock_guard guard(mLock);
            environment = mElevatedEnvironment;
        }
        environment.push_back(
            "PATH=" + mStubs.folder().string() + ":/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
        environment.push_back("PKEXEC_UID=" + words[1]);
        std::vector<char*> argv;
        for (std::string& word : arguments)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        std::string const out = mStubs.file(words[0] + ".out").string();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // Nothing of the test's: a detached command holding one of its pipes would keep a reader waiting.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        pid_t child = -1;
        bool const spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (spawned) {
            {
                std::lock_guard guard(mLock);
                mStarted.push_back(long(child));
            }
            int waited = 0;
            pid_t ended = 0;
            while ((ended = waitpid(child, &waited, WNOHANG)) == 0 && !mStopping)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (ended == 0) {
                kill(child, SIGKILL);
                ended = waitpid(child, &waited, 0);
            }
            if (ended == child)
                answer = shellStatus(waited);
        }
    }
    // Not blocking: a caller that went away leaves no reader, and the answer is dropped.
    int const fifo = open(status.c_str(), O_WRONLY | O_NONBLOCK);
    if (fifo >= 0) {
        std::string const text = std::to_string(answer) + "\n";
        // A short line into an empty FIFO goes whole or, the reader gone, not at all.
        [[maybe_unused]] ssize_t const written = write(fifo, text.data(), text.size());
        close(fifo);
    }
}

} // namespace hx::test
