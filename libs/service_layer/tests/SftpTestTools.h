// Checks of the SFTP server from outside, with independent clients: OpenSSH's tools for the host
// key's fingerprint and its sftp client, and curl's SFTP client for fetching a file.
#pragma once

#include "hx_test/TestSupport.h"
#include "transport/Url.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <pwd.h>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace hx::test {

// The account we run as: the server's one login.
inline std::string sftpOwnLogin()
{
    return ::getpwuid(::geteuid())->pw_name;
}

// The bit count and MD5 fingerprint that OpenSSH's own tools read from the host key of the server
// at the port, as "<bits> xx:xx:..."; their output when it is not that.
inline std::string sftpFingerprintSeenBySsh(int port)
{
    ToolResult const scan = runTool({ "ssh-keyscan", "-t", "rsa", "-p", std::to_string(port), "127.0.0.1" },
        { .deadline = std::chrono::seconds(30) });
    ToolResult const print = runTool({ "ssh-keygen", "-l", "-E", "md5", "-f", "-" }, { .input = scan.out });
    std::smatch match;
    return std::regex_search(print.out, match, std::regex("^(\\d+) MD5:([0-9a-f:]+) "))
        ? match[1].str() + " " + match[2].str()
        : print.out;
}

// curl's SFTP client fetching the path, checking the host key against the fingerprint text
// ("ssh-rsa <bits> xx:xx:..."); `more` options go before the address.
inline std::vector<std::string> curlSftpCommand(int port, std::string const& login, std::string const& password,
    std::string const& path, std::string const& fingerprint, std::vector<std::string> const& more = {})
{
    std::string md5 = fingerprint.substr(fingerprint.rfind(' ') + 1);
    md5.erase(std::remove(md5.begin(), md5.end(), ':'), md5.end());
    std::vector<std::string> command { "curl", "-sS", "--noproxy", "*", "-u", login + ":" + password, "--hostpubmd5",
        md5 };
    command.insert(command.end(), more.begin(), more.end());
    command.push_back("sftp://127.0.0.1:" + std::to_string(port) + sl::escapePath(path));
    return command;
}

inline ToolResult curlSftp(int port, std::string const& login, std::string const& password, std::string const& path,
    std::string const& fingerprint)
{
    return runTool(curlSftpCommand(port, login, password, path, fingerprint, { "--max-time", "30" }),
        { .errorsToOut = true, .deadline = std::chrono::seconds(40) });
}

// OpenSSH's sftp client, logged in with the password through an askpass program, running the
// commands it reads from its standard input; its standard output and error in `out`.
inline ToolResult opensshSftp(
    int port, std::string const& login, std::string const& password, std::string const& commands)
{
    TempDir askpassFolder;
    std::filesystem::path const askpass = askpassFolder.path() / "askpass";
    writeFile(askpassFolder.path() / "password", password + "\n");
    writeFile(askpass, "#!/bin/sh\nexec cat '" + (askpassFolder.path() / "password").string() + "'\n");
    std::filesystem::permissions(askpass, std::filesystem::perms::owner_all);
    // Given to the client alone: setting them here would change the environment under the
    // test's other threads.
    return runTool(
        { "env", "SSH_ASKPASS=" + askpass.string(), "SSH_ASKPASS_REQUIRE=force", "sftp", "-F", "/dev/null", "-o",
            "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "PubkeyAuthentication=no", "-o",
            "ConnectTimeout=20", "-P", std::to_string(port), login + "@127.0.0.1" },
        { .input = commands, .errorsToOut = true, .deadline = std::chrono::seconds(60) });
}

} // namespace hx::test
