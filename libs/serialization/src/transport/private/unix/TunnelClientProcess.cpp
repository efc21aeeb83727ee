#include "transport/private/unix/TunnelClientProcess.h"

#include "io/Path.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace sl {

namespace {

// Inodes of the sockets that listen on 127.0.0.1:port (/proc/net/tcp: local address in hex,
// state 0A is LISTEN, the inode is the tenth field).
std::set<std::string> listeningInodes(int port)
{
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", unsigned(port));
    std::set<std::string> inodes;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> address >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (address == local && state == "0A")
            inodes.insert(inode);
    }
    return inodes;
}

// The parent process id from /proc/<pid>/stat; 0 when it cannot be read.
long parentOf(std::filesystem::path const& process)
{
    std::ifstream stat(process / "stat");
    std::string line;
    std::getline(stat, line);
    size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    long parent = 0;
    rest >> state >> parent;
    return parent;
}

bool holdsSocket(std::filesystem::path const& process, std::set<std::string> const& inodes)
{
    std::error_code ignored;
    for (auto const& fd : std::filesystem::directory_iterator(process / "fd", ignored)) {
        std::string target = std::filesystem::read_symlink(fd.path(), ignored).string();
        if (target.rfind("socket:[", 0) == 0 && inodes.count(target.substr(8, target.size() - 9)) != 0)
            return true;
    }
    return false;
}

} // namespace

TunnelClientProcess::TunnelClientProcess(std::vector<std::string> words)
    : ManagedProcessBase(false, true)
    , mWords(std::move(words))
{
}

std::string TunnelClientProcess::executablePath() const
{
    return hx::io::Path(hx::io::Path::mApplicationDirectory + "tunnelclient", true).GetCanonicalPath_wo_Separator();
}

hx::ErrorID TunnelClientProcess::constructCall(hx::threading::CommandLineConstructor* commandLine)
{
    commandLine->mWords.push_back("--cstdin");
    return hx::NoError;
}

hx::ErrorID TunnelClientProcess::start()
{
    if (hx::ErrorID error = run())
        return error;
    return writeToProcess(optionLine(mWords) + "\n");
}

bool TunnelClientProcess::listensOn(int port) const
{
    std::set<std::string> inodes = listeningInodes(port);
    if (inodes.empty() || mState != Running)
        return false;
    // The child is the watcher; the client is its child.
    long watcher = processId();
    std::error_code ignored;
    for (auto const& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        long pid = std::stol(name);
        if ((pid == watcher || parentOf(entry.path()) == watcher) && holdsSocket(entry.path(), inodes))
            return true;
    }
    return false;
}

std::string TunnelClientProcess::optionLine(std::vector<std::string> const& words)
{
    std::string line;
    for (size_t i = 0; i < words.size(); ++i) {
        std::string const& word = words[i];
        if (word.empty())
            continue;
        if (!line.empty())
            line += ' ';
        line += '"';
        for (char c : word) {
            // A line feed would end the line: the reader turns "\n" back into one.
            if (c == '\n') {
                line += "\\n";
                continue;
            }
            if (c == '\\' || c == '"' || c == '\'')
                line += '\\';
            line += c;
        }
        if (word.rfind("--", 0) == 0 && i + 1 < words.size() && words[i + 1].empty())
            line += '=';
        line += '"';
    }
    return line;
}

} // namespace sl
