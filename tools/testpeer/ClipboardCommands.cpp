// The clipboard commands:
//   clipboard-store <name> [<format> <file>]...   -> ok <content id> once a plain-store clipboard
//       server <name> of the peer holds the files' bytes by value, one format each
//   clipboard-offer <replica> <store>             -> ok <code> of our answer, once the replica of our
//       clipboard (made by "subscribe UrpClipboard ...") was offered the store's content by reference
//   clipboard-create-stream <replica> <path> <format> <content id>  -> ok <code> of our answer
//   clipboard-respond <store> <channel> <transaction id>  -> ok once the store sent a result
//       response (0) under that id to the channel, whether anyone asked for it or not
//   clipboard-progress <replica>                  -> ok <progress>/<total>... once the progress
//       events of the replica end with 0/0 after another one
// Words are percent-encoded.
#include "Commands.h"
#include "PeerLink.h"

#include "block_device/BlockDeviceStreamClient.h"
#include "clipboard/ClipboardClient.h"
#include "clipboard/ClipboardServer.h"
#include "presentation/AddressLabel.h"

#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

namespace testpeer {

namespace {

using service::ClipboardClient;
using service::ClipboardRMI;
using service::ClipboardServer;

// What one of the peer's clipboard objects heard, for the commands that wait on it. Called on
// whichever thread delivers; the handlers wait on the condition.
class Heard : public ClipboardRMI::IClipboardEvent {
public:
    void onResultResponse(unsigned int transactionId, hx::ErrorID error) override
    {
        std::lock_guard lock(mMutex);
        mResults[transactionId] = error;
        mChanged.notify_all();
    }
    void onDataProgressEvent(unsigned int progress, unsigned int total) override
    {
        std::lock_guard lock(mMutex);
        mProgress.emplace_back(progress, total);
        mChanged.notify_all();
    }

    std::optional<hx::ErrorID> result(unsigned int transactionId)
    {
        std::unique_lock lock(mMutex);
        if (!mChanged.wait_for(lock, cHandlerBound, [&] { return mResults.count(transactionId) != 0; }))
            return std::nullopt;
        return mResults[transactionId];
    }
    // The events up to a final 0/0 that follows another one; nothing after the bound.
    std::optional<std::vector<std::pair<unsigned int, unsigned int>>> progressToEnd()
    {
        std::unique_lock lock(mMutex);
        auto const ended = [this] { return mProgress.size() >= 2 && mProgress.back() == std::make_pair(0u, 0u); };
        if (!mChanged.wait_for(lock, cHandlerBound, ended))
            return std::nullopt;
        return mProgress;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::map<unsigned int, hx::ErrorID> mResults;
    std::vector<std::pair<unsigned int, unsigned int>> mProgress;
};

// The listener of each clipboard object, by its local name; made with the first command that
// needs it, kept while the peer runs. Main thread.
std::map<std::string, SmartPtr<Heard>>& heard()
{
    static std::map<std::string, SmartPtr<Heard>> table;
    return table;
}

template <class T> T* clipboardNamed(PeerLink& peer, std::string const& name)
{
    auto const found = peer.replicas().find(name);
    return found == peer.replicas().end() ? nullptr : dynamic_cast<T*>(found->second.get());
}

Heard& listenTo(ClipboardRMI& clipboard, std::string const& name)
{
    SmartPtr<Heard>& listener = heard()[name];
    if (!listener) {
        listener = new Heard();
        clipboard.subscribeClipboardEvents(listener.get());
    }
    return *listener;
}

std::optional<unsigned int> number(std::optional<std::string> const& word)
{
    unsigned int value = 0;
    if (!word || word->empty())
        return std::nullopt;
    auto const [end, error] = std::from_chars(word->data(), word->data() + word->size(), value);
    if (error != std::errc() || end != word->data() + word->size())
        return std::nullopt;
    return value;
}

std::optional<std::string> argument(Words const& arguments, size_t index)
{
    return index < arguments.size() ? percentDecode(arguments[index]) : std::nullopt;
}

std::string resultReply(Heard& listener, unsigned int transactionId)
{
    std::optional<hx::ErrorID> const error = listener.result(transactionId);
    if (!error)
        return errorReply(hx::sl_TimeOut, "no answer to transaction " + std::to_string(transactionId));
    return okReply(std::to_string(int(*error)));
}

std::string store(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const name = argument(arguments, 0);
    if (!name || arguments.size() % 2 != 1)
        return errorReply(hx::hx_WrongParameter, "usage: clipboard-store <name> [<format> <file>]...");
    if (peer.replicas().count(*name))
        return errorReply(hx::hx_WrongParameter, "the local name " + *name + " is taken");
    service::ClipboardContentList content;
    for (size_t at = 1; at < arguments.size(); at += 2) {
        std::optional<std::string> const format = argument(arguments, at);
        std::optional<std::string> const file = argument(arguments, at + 1);
        std::ifstream in(file.value_or(""), std::ios::binary | std::ios::ate);
        if (!format || !in)
            return errorReply(hx::hx_FileDoesNotExists, "no format or no file " + file.value_or("?"));
        std::string bytes(size_t(in.tellg()), '\0');
        in.seekg(0);
        if (!in.read(bytes.data(), std::streamsize(bytes.size())) || bytes.size() > UINT32_MAX)
            return errorReply(hx::hx_CouldNotReadFile, "cannot read " + *file);
        content.emplace_back(*format, hx::mem::MemoryAtomList(bytes.data(), uint32_t(bytes.size())));
    }
    SmartPtr<ClipboardServer> server(new ClipboardServer(peer.server(), *name));
    server->setClipboardData(content);
    peer.replicas().emplace(*name, server);
    hx::threading::ScopedReadLock lock(server.get());
    return okReply(std::to_string(server->mContentId));
}

std::string offer(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const name = argument(arguments, 0);
    std::optional<std::string> const storeName = argument(arguments, 1);
    auto* replica = clipboardNamed<ClipboardClient>(peer, name.value_or(""));
    auto* source = clipboardNamed<ClipboardServer>(peer, storeName.value_or(""));
    if (arguments.size() != 2 || !replica || !source)
        return errorReply(hx::hx_WrongParameter, "usage: clipboard-offer <replica> <store>, both made before");
    service::ClipboardFormatList formats;
    ClipboardRMI::Reference ref;
    source->getClipboardFormats(formats, ref);
    unsigned int contentId = 0;
    {
        hx::threading::ScopedReadLock lock(source);
        contentId = source->mContentId;
    }
    Heard& listener = listenTo(*replica, *name);
    return resultReply(listener, replica->setClipboardRef(formats, contentId, ref));
}

std::string createStream(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const name = argument(arguments, 0);
    std::optional<std::string> const path = argument(arguments, 1);
    std::optional<std::string> const format = argument(arguments, 2);
    std::optional<unsigned int> const contentId = number(argument(arguments, 3));
    auto* replica = clipboardNamed<ClipboardClient>(peer, name.value_or(""));
    if (arguments.size() != 4 || !replica || !path || !format || !contentId)
        return errorReply(
            hx::hx_WrongParameter, "usage: clipboard-create-stream <replica> <path> <format> <content id>");
    Heard& listener = listenTo(*replica, *name);
    unsigned int const transactionId = sl::AddressLabel::CreateTransactionId();
    replica->createStreamRequest(transactionId, *path, *format, *contentId);
    return resultReply(listener, transactionId);
}

std::string respond(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const name = argument(arguments, 0);
    std::optional<unsigned int> const channel = number(argument(arguments, 1));
    std::optional<unsigned int> const transactionId = number(argument(arguments, 2));
    auto* source = clipboardNamed<ClipboardServer>(peer, name.value_or(""));
    if (arguments.size() != 3 || !source || !channel || !transactionId)
        return errorReply(hx::hx_WrongParameter, "usage: clipboard-respond <store> <channel> <transaction id>");
    source->remoteInvoke(
        sl::AddressLabel(int32_t(*channel)), &ClipboardRMI::onResultResponse, *transactionId, hx::NoError);
    return okReply();
}

std::string progress(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const name = argument(arguments, 0);
    auto* replica = clipboardNamed<ClipboardClient>(peer, name.value_or(""));
    if (arguments.size() != 1 || !replica)
        return errorReply(hx::hx_WrongParameter, "usage: clipboard-progress <replica>");
    auto const events = listenTo(*replica, *name).progressToEnd();
    if (!events)
        return errorReply(hx::sl_TimeOut, "the progress events did not end with 0/0");
    std::string words;
    for (auto const& [done, total] : *events)
        words.append(words.empty() ? "" : " ")
            .append(std::to_string(done))
            .append(1, '/')
            .append(std::to_string(total));
    return okReply(words);
}

CommandRegistration const cClipboardCommands(
    { { "clipboard-store", store }, { "clipboard-offer", offer }, { "clipboard-create-stream", createStream },
        { "clipboard-respond", respond }, { "clipboard-progress", progress } },
    { &ClipboardClient::getStaticTypeInfo, &service::block_device::BlockDeviceStreamClient::getStaticTypeInfo,
        &sl::presentation::WeakReferenceData::getStaticTypeInfo });

} // namespace

} // namespace testpeer
