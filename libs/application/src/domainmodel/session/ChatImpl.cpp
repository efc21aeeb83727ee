#include "domainmodel/session/ChatImpl.h"

#include "rpc/RpcService.h"
#include "service/ServiceRepository.h"

#include <algorithm>
#include <utility>

namespace application::dm {

ChatImpl::~ChatImpl()
{
    disconnect_all();
}

void ChatImpl::postLog(std::string const& author, LogEvent const& event)
{
    post(LOG, author, {}, {}, event.tokens, event.id);
}

void ChatImpl::postChat(std::string const& author, std::string const& authorIdentity, std::string const& text)
{
    post(CHAT, author, text, authorIdentity, {}, -1);
}

void ChatImpl::postComment(std::string const& author, std::string const& key, int index, std::string const& caption,
    std::string const& enteredText)
{
    std::string const text = enteredText.empty() ? caption : caption + ": " + enteredText;
    addToLocalChache(createPosting(COMMENT, author, text, { key, std::to_string(index), enteredText }, -1, {}));
}

void ChatImpl::postToLocalOnly(std::string const& author, LogEvent const& event)
{
    addToLocalChache(createPosting(LOG, author, {}, event.tokens, event.id, {}));
}

void ChatImpl::setChatRecord(ChatRecord const& record)
{
    checkThread("ChatImpl::setChatRecord");
    for (auto const& [key, posting] : record)
        if (posting)
            post(posting);
}

ChatRecord ChatImpl::getChatRecord() const
{
    checkThread("ChatImpl::getChatRecord");
    ChatRecord record;
    if (mChatRecordOnServer)
        record = mChatRecordOnServer->getRecord();
    record.insert(mLocalCache.begin(), mLocalCache.end());
    return record;
}

std::vector<SmartPtr<Posting>> ChatImpl::postingsSince(std::size_t& known) const
{
    checkThread("ChatImpl::postingsSince");
    std::size_t const from = std::min(known, mArrivals.size());
    known = mArrivals.size();
    return { mArrivals.begin() + std::ptrdiff_t(from), mArrivals.end() };
}

void ChatImpl::set(SmartPtr<CurrentPosting> const& currentPosting)
{
    mCurrentPosting = currentPosting;
    if (mCurrentPosting)
        mCurrentPosting->onChangesNotify(this, &ChatImpl::onCurrentRowChanged);
}

void ChatImpl::set(SmartPtr<ChatRecordOnServer> const& rows)
{
    mChatRecordOnServer = rows;
    if (!mChatRecordOnServer)
        return;
    mChatRecordOnServer->onChangesNotify(this, &ChatImpl::onWholeChatChanged);
    // A chat joined late finds its earlier postings there; those who follow its arrivals see them.
    onWholeChatChanged();
}

IdentitiesBase<Identity> ChatImpl::usedServerObjects() const
{
    IdentitiesBase<Identity> used;
    if (mChatRecordOnServer)
        used.add(Identity(mChatRecordOnServer->getIdentity()));
    if (mCurrentPosting)
        used.add(Identity(mCurrentPosting->getIdentity()));
    return used;
}

void ChatImpl::onCreationDone()
{
    if (services())
        mRpcService = services()->instance<::service::RpcService>();
    Chat::onCreationDone();
}

void ChatImpl::onShutdownBegin()
{
    disconnect_all();
    Chat::onShutdownBegin();
}

SmartPtr<Posting> ChatImpl::createPosting(PostType type, std::string const& author, std::string const& text,
    std::vector<std::string> tokens, int id, std::string const& authorIdentity)
{
    checkThread("ChatImpl::createPosting");
    DateTime time = currentServerTime();
    ensureMinimumDistanceToFormerEntry(time);
    tokens.push_back(std::to_string(id));
    return SmartPtr<Posting>(new Posting(author, type, time, std::move(tokens), authorIdentity, text));
}

void ChatImpl::post(PostType type, std::string const& author, std::string const& text,
    std::string const& authorIdentity, std::vector<std::string> const& tokens, int id)
{
    SmartPtr<Posting> const posting = createPosting(type, author, text, tokens, id, authorIdentity);
    post(posting);
    postToChatParticipants(posting);
}

void ChatImpl::post(SmartPtr<Posting> const& posting)
{
    addToLocalChache(posting);
    addToChatRecordOnServer(posting);
}

void ChatImpl::addToLocalChache(SmartPtr<Posting> const& posting)
{
    if (!mLocalCache.emplace(std::make_pair(posting->time(), posting->author()), posting).second)
        return;
    mArrivals.push_back(posting);
    notifyChange();
}

void ChatImpl::onWholeChatChanged()
{
    if (!mChatRecordOnServer)
        return;
    for (auto const& [key, posting] : mChatRecordOnServer->getRecord())
        addToLocalChache(posting);
}

void ChatImpl::onCurrentRowChanged()
{
    if (!mCurrentPosting)
        return;
    std::vector<SmartPtr<Posting>> postings = mCurrentPosting->takeArrived();
    if (SmartPtr<Posting> const last = mCurrentPosting->lastPost())
        postings.push_back(last);
    for (SmartPtr<Posting> const& posting : postings) {
        addToLocalChache(posting);
        syncTimeOfLastRecord(posting->time());
    }
}

DateTime ChatImpl::currentServerTime() const
{
    // A chat of a process without server connection, as the local documentation tools make it,
    // orders its postings by this computer's clock.
    if (!mRpcService)
        return DateTime::Current();
    return DateTime(mRpcService->currentServerTime());
}

void ChatImpl::ensureMinimumDistanceToFormerEntry(DateTime& time)
{
    if (time <= mTimeOfLastRecord) {
        time = mTimeOfLastRecord;
        time.addMs(1);
    }
    syncTimeOfLastRecord(time);
}

void ChatImpl::syncTimeOfLastRecord(DateTime const& time)
{
    if (mTimeOfLastRecord < time)
        mTimeOfLastRecord = time;
}

void ChatImpl::postToChatParticipants(SmartPtr<Posting> const& posting)
{
    if (mCurrentPosting)
        mCurrentPosting->post(posting);
}

void ChatImpl::addToChatRecordOnServer(SmartPtr<Posting> const& posting)
{
    if (mChatRecordOnServer)
        mChatRecordOnServer->append(posting);
}

} // namespace application::dm
