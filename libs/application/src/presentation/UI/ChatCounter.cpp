/*
 * Counts unread postings per chat and adds them up over the chats. The chat's change signal leads
 * through updateModel to appendToChat, which filters the postings and puts their keys into
 * mUnread; reading moves a key on to mRead, which bars it from counting again. Both sets hold keys
 * made by postingKey, so a posting is recognised by its content, not by its object. Changes go out
 * as amountChanged, and for registered elements countElements turns that into a new overall sum.
 */
#include "presentation/UI/ChatCounter.h"

#include "domainmodel/session/Chat.h"
#include "domainmodel/user/User.h"
#include "rpc/RpcService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

ChatCounter::ChatCounter() = default;

ChatCounter::~ChatCounter()
{
    disconnect_all();
}

std::shared_ptr<ChatCounter> ChatCounter::create(application::service::DO_Repository& repository,
    SmartPtr<application::dm::Chat> const& chat, SmartPtr<application::dm::User> const& user)
{
    auto counter = std::make_shared<ChatCounter>();
    counter->setup(repository, chat, user);
    return counter;
}

void ChatCounter::setup(application::service::DO_Repository& repository, SmartPtr<application::dm::Chat> const& chat,
    SmartPtr<application::dm::User> const& user)
{
    checkThread("ChatCounter::setup");
    DM_AccessTools::setup(&repository);
    // Without a clock of the server, the local one: postings before this moment never count.
    if (SmartPtr<::service::RpcService> const rpc = services()->instance<::service::RpcService>())
        mStartTime = application::dm::DateTime(rpc->currentServerTime());
    else
        mStartTime = application::dm::DateTime::Current();
    mMySelf = user;
    mChat = chat;
    // With 0 the first update asks for the chat's postings from the beginning; the old ones then
    // fail the mStartTime test in appendToChat.
    mKnownPostings = 0;
    if (mChat)
        mChat->changeSignal().connect(this, &ChatCounter::onDomainModelChanged);
}

void ChatCounter::onDomainModelChanged()
{
    updateModel();
}

void ChatCounter::updateModel()
{
    checkThread("ChatCounter::updateModel");
    // Without an own user nothing counts yet: the postings wait until there is one.
    if (!mChat || !mMySelf)
        return;
    // The return above leaves mKnownPostings as it is. setMySelf only stores the user, so waiting
    // postings are counted with the next updateModel.
    for (SmartPtr<application::dm::Posting> const& posting : mChat->postingsSince(mKnownPostings))
        appendToChat(posting);
}

std::string ChatCounter::postingKey(application::dm::Posting const& posting)
{
    // The author's length keeps author and text apart whatever they hold.
    std::string key = std::to_string(posting.time().totalMs());
    // Time 1000, author "Ann" and text "Hi" give "1000 3 AnnHi"; without the 3, author "An" with
    // text "nHi" would give the same key.
    key.append(1, ' ').append(std::to_string(posting.author().size())).append(1, ' ');
    return key.append(posting.author()).append(posting.postingText());
}

void ChatCounter::appendToChat(SmartPtr<application::dm::Posting> const& posting)
{
    if (!posting || !mMySelf)
        return;
    if (posting->authorIdentity() == static_cast<std::string const&>(mMySelf->userIdentity()))
        return;
    if (posting->type() == application::dm::LOG || !(mStartTime < posting->time()))
        return;
    std::string key = postingKey(*posting);
    // The key is looked up in mRead before insert may move it. A duplicate of an unread posting
    // fails the insert, so no signal goes out.
    if (mRead.count(key) || !mUnread.insert(std::move(key)).second)
        return;
    Q_EMIT amountChanged(size());
}

void ChatCounter::removeFromList(SmartPtr<application::dm::Posting> const& posting)
{
    checkThread("ChatCounter::removeFromList");
    if (!posting)
        return;
    auto const found = mUnread.find(postingKey(*posting));
    if (found == mUnread.end())
        return;
    // extract takes the key out of mUnread without copying it, so size() is already one lower when
    // the signal goes out.
    mRead.insert(mUnread.extract(found));
    Q_EMIT amountChanged(size());
}

void ChatCounter::clear()
{
    checkThread("ChatCounter::clear");
    if (mUnread.empty())
        return;
    mRead.merge(mUnread);
    mUnread.clear();
    Q_EMIT amountChanged(0);
}

void ChatCounter::forceUpdate()
{
    Q_EMIT amountChanged(size());
}

application::dm::ChatIdentity ChatCounterContainerElement::assignedChatIdentity() const
{
    return application::dm::ChatIdentity(mChat ? mChat->identity() : std::string());
}

bool ChatCounterContainerElement::operator==(ChatCounterContainerElement const& other) const
{
    return static_cast<std::string const&>(assignedChatIdentity())
        == static_cast<std::string const&>(other.assignedChatIdentity());
}

ChatCounterContainer::~ChatCounterContainer()
{
    for (auto& [identity, element] : mElements) {
        element->mChat = nullptr;
        element->mCounter.reset();
        delete element;
    }
}

// Ownership passes only if the chat had no element yet; a refused one stays the caller's. No sum
// is sent here, it follows with the counter's next change.
void ChatCounterContainer::addElement(ChatCounterContainerElement* element)
{
    if (!element)
        return;
    std::string const key = element->assignedChatIdentity();
    if (mElements.count(key))
        return;
    mElements.emplace(key, element);
    if (element->mCounter)
        QObject::connect(
            element->mCounter.get(), &ChatCounter::amountChanged, this, &ChatCounterContainer::countElements);
}

void ChatCounterContainer::removeElement(ChatCounterContainerElement* element)
{
    if (!element)
        return;
    auto const found = mElements.find(element->assignedChatIdentity());
    if (found == mElements.end())
        return;
    // The registered element's counter is disconnected, since the argument may be another element
    // for the same chat.
    if (found->second->mCounter)
        QObject::disconnect(
            found->second->mCounter.get(), &ChatCounter::amountChanged, this, &ChatCounterContainer::countElements);
    mElements.erase(found);
    countElements(0);
}

ChatCounterContainerElement* ChatCounterContainer::find(application::dm::ChatIdentity const& identity) const
{
    auto const found = mElements.find(identity);
    return found == mElements.end() ? nullptr : found->second;
}

void ChatCounterContainer::completeElement(ChatCounterContainerElement* element)
{
    if (!element)
        return;
    if (ChatCounterContainerElement* registered = find(element->assignedChatIdentity()))
        element->mCounter = registered->mCounter;
}

// The argument is ignored: it is one counter's number, while the sum is taken afresh over the
// elements, so 2 and 3 give 5 whichever changed.
void ChatCounterContainer::countElements(int)
{
    int sum = 0;
    for (auto const& [identity, element] : mElements)
        if (element->mCounter)
            sum += element->mCounter->size();
    Q_EMIT overallCounterChanged(sum);
}
