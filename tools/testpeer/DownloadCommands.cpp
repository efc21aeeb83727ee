// The downloads a customer asks of the supporter ("downloadFrom" on its user object, made when he
// drops files onto his session window), taken as the supporter's program takes them:
//   downloads-take            -> ok: from now on the model's task list starts every download asked
//       by keeping it and answering ["started"]
//   downloads-next <folder> [<bytes per second>] -> ok <user> <session> [<file> <sha256>]...: the
//       next download asked, in arrival order, its files fetched into <folder> (by their last path
//       part) over SFTP from the offering user's login-session resource: its published server URL,
//       login and password, the server's key checked against its published fingerprint; at most
//       that fast when a rate is given, so that a test sees the transfer while it runs; an error
//       with curl's words when a file could not be fetched
// The password goes to curl in a 0600 file of its own, never on a command line. Words are
// percent-encoded, in the replies too.
#include "Awaited.h"
#include "Commands.h"
#include "PeerModel.h"

#include "hx_test/TestSupport.h"

#include "domainmodel/UrlValues.h"
#include "domainmodel/computer/WindowsSessionResource.h"
#include "domainmodel/session/TaskList.h"
#include "service/DO_Repository.h"
#include "transport/Url.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace testpeer {

namespace {

struct AskedDownload {
    std::string user;
    std::string session;
    std::vector<std::string> files;
};

// The downloads asked and not yet fetched: given on the model's thread, taken on the main thread.
class AskedDownloads {
public:
    void add(AskedDownload asked)
    {
        std::lock_guard lock(mMutex);
        mAsked.push_back(std::move(asked));
        mChanged.notify_all();
    }
    std::optional<AskedDownload> next()
    {
        std::unique_lock lock(mMutex);
        if (!mChanged.wait_for(lock, cHandlerBound, [this] { return !mAsked.empty(); }))
            return std::nullopt;
        AskedDownload asked = std::move(mAsked.front());
        mAsked.pop_front();
        return asked;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<AskedDownload> mAsked;
};

AskedDownloads& askedDownloads()
{
    static AskedDownloads asked;
    return asked;
}

std::string take(PeerLink& peer, Words const& arguments)
{
    if (!arguments.empty())
        return errorReply(hx::hx_WrongParameter, "usage: downloads-take");
    if (std::string const refused = refusedWithoutModel(peer); !refused.empty())
        return refused;
    bool taken = false;
    peer.model().run([&] {
        // The facade keeps its task list; a SmartPtr held here draws a false -Wstringop-overflow
        // from GCC 12 at -O3.
        application::dm::TaskList* const tasks = peer.model().facade().instance<application::dm::TaskList>().get();
        if (tasks == nullptr)
            return;
        tasks->setDragAndDropDownloadCreator(
            [](application::dm::TaskList&, application::dm::UserIdentity const& user,
                application::dm::SessionIdentity const& session, std::vector<std::string> const& files,
                application::dm::TaskList::OnResult const& onResult, application::dm::TaskList::OnFailure const&) {
                askedDownloads().add({ std::string(user), std::string(session), files });
                onResult("[\"started\"]");
            });
        taken = true;
    });
    return taken ? okReply() : errorReply(hx::hx_DoesNotExists, "the model has no task list");
}

// The offering user's published SFTP server, or the error of its look-up.
std::pair<hx::ErrorID, application::dm::Url_w_SSH_Auth> filesOf(PeerLink& peer, std::string const& user)
{
    using Found = std::pair<hx::ErrorID, application::dm::Url_w_SSH_Auth>;
    auto const answer = std::make_shared<Awaited<Found>>();
    peer.model().run([&] {
        peer.model().facade().findWindowsResourceOfUserIdentity(
            application::dm::UserIdentity(user),
            [answer](SmartPtr<application::dm::WindowsSessionResource> const& resource) {
                answer->give({ resource ? hx::NoError : hx::hx_DoesNotExists,
                    resource ? resource->sftpServerUrl() : application::dm::Url_w_SSH_Auth() });
            },
            [answer](hx::ErrorID error) {
                answer->give({ error, {} });
            });
    });
    return answer->wait().value_or(Found { hx::sl_TimeOut, {} });
}

std::string sha256Of(std::filesystem::path const& file)
{
    QFile bytes(QString::fromStdString(file.string()));
    if (!bytes.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(bytes.readAll(), QCryptographicHash::Sha256).toHex().toStdString();
}

std::string next(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const folder
        = arguments.size() == 1 || arguments.size() == 2 ? percentDecode(arguments[0]) : std::nullopt;
    std::optional<int> const rate = arguments.size() == 2 ? number(arguments[1]) : std::optional<int>(0);
    if (!folder || folder->empty() || !std::filesystem::is_directory(*folder) || !rate || *rate < 0)
        return errorReply(hx::hx_WrongParameter, "usage: downloads-next <folder> [<bytes per second>]");
    if (std::string const refused = refusedWithoutModel(peer); !refused.empty())
        return refused;
    std::optional<AskedDownload> const asked = askedDownloads().next();
    if (!asked)
        return errorReply(hx::sl_TimeOut, "no download was asked");
    auto const [error, server] = filesOf(peer, asked->user);
    if (error != hx::NoError || server.server().empty() || server.port().empty())
        return errorReply(error != hx::NoError ? error : hx::sl_WrongState, "no SFTP server of " + asked->user);
    std::string md5 = server.hostKeyFingerprint().substr(server.hostKeyFingerprint().rfind(' ') + 1);
    md5.erase(std::remove(md5.begin(), md5.end(), ':'), md5.end());
    hx::test::TempDir secrets;
    std::filesystem::path const netrc = secrets.path() / "netrc";
    hx::test::writeFile(netrc, "");
    ::chmod(netrc.c_str(), 0600);
    hx::test::writeFile(
        netrc, "machine " + server.server() + " login " + server.login() + " password " + server.passphrase() + "\n");
    std::string words = sl::escapeString(asked->user) + " " + sl::escapeString(asked->session);
    for (std::string const& file : asked->files) {
        std::filesystem::path const target = std::filesystem::path(*folder) / std::filesystem::path(file).filename();
        std::vector<std::string> command { "curl", "-sS", "--noproxy", "*", "--max-time", "30", "--netrc-file",
            netrc.string(), "--hostpubmd5", md5, "-o", target.string() };
        if (*rate > 0)
            command.insert(command.end(), { "--limit-rate", std::to_string(*rate) });
        command.push_back("sftp://" + server.server() + ":" + server.port() + sl::escapePath(file));
        hx::test::ToolResult const fetched
            = hx::test::runTool(command, { .errorsToOut = true, .deadline = std::chrono::seconds(40) });
        if (fetched.status != 0)
            return errorReply(hx::hx_CouldNotReadFile, file + ": " + fetched.out);
        words.append(" ").append(sl::escapeString(file)).append(" ").append(sha256Of(target));
    }
    return okReply(words);
}

CommandRegistration const cDownloadCommands({ { "downloads-take", take }, { "downloads-next", next } });

} // namespace

} // namespace testpeer
