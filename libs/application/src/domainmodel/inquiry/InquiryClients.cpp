// The clients of a support request: their records and presences, attendance and leaving, and the
// computer lists that follow them.
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DistributedDO.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/user/User.h"

#include "delegate/Signal.h"
#include "delegate/Task.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"

namespace application::dm {

namespace {

char const cClientKeyPrefix[] = "ClientInInquiryDescription~";

// A callback the request calls itself runs as a task of its thread, after the calling step.
void postInquirySuccess(Inquiry::OnSuccess const& onSuccess)
{
    // An empty callback posts nothing, so callers may pass onSuccess on without checking it.
    if (onSuccess)
        hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctionTask(onSuccess)));
}

} // namespace

// Names the thread on which withComputerInquiries() wants its result delivered. The result is
// empty when the request has no thread object.
SmartPtr<hx::threading::ThreadInfo> Inquiry::ownThreadInfo() const
{
    hx::threading::ThreadObj* const thread = getThreadObj();
    return thread ? thread->getInfo() : SmartPtr<hx::threading::ThreadInfo>();
}

// Shared failure path for a missing user or client record: the caller gets hx_DoesNotExists by way
// of postFailure, or nothing when it gave no onFailure.
void Inquiry::notifyNotAClient(OnFailure const& onFailure)
{
    if (onFailure)
        DistributedDO::postFailure(onFailure, hx::hx_DoesNotExists);
}

// An empty result means that the failure has already been reported; the caller must then just
// return, or onFailure would be told twice.
SmartPtr<ClientInInquiryDescription> Inquiry::clientOrNotify(
    SmartPtr<User> const& user, OnFailure const& onFailure) const
{
    SmartPtr<ClientInInquiryDescription> const client = mClients.find(user);
    if (!client)
        notifyNotAClient(onFailure);
    return client;
}

// Rebuilds mClients from the request's keys. The list is assembled aside and replaces the old one
// as a whole, so a client whose record has gone drops out without a separate removal step.
void Inquiry::updateClientCache()
{
    std::vector<ClientInInquiryDescriptions::Client> clients;
    for (std::string const& key : get()) {
        // sizeof counts the closing zero byte, hence the minus one: 27 characters are compared.
        // For "ClientInInquiryDescription~ab12" the remainder "ab12" is the uuid, and the presence
        // looked up below is "UserIdentity~ab12". A key shorter than the prefix does not match.
        if (key.compare(0, sizeof(cClientKeyPrefix) - 1, cClientKeyPrefix) != 0)
            continue;
        SmartPtr<ClientInInquiryDescription> const client = getAsValue<ClientInInquiryDescription>(key);
        // A record that yields no value is skipped, so one unreadable entry does not keep the
        // other clients out of the cache.
        if (!client)
            continue;
        // Present under the uuid the record's key names.
        if (mValues.count(createKey("UserIdentity", key.substr(sizeof(cClientKeyPrefix) - 1))))
            client->setAvailable();
        clients.push_back(client);
    }
    mClients = ClientInInquiryDescriptions(std::move(clients));
}

// Filters the cache into a new list that shares the client objects with mClients; changing a
// client through it changes the cached one too.
ClientInInquiryDescriptions Inquiry::clientsWithinInquiry() const
{
    std::vector<ClientInInquiryDescriptions::Client> within;
    for (ClientInInquiryDescriptions::Client const& client : mClients.clients())
        if (client->isWithinInquiry())
            within.push_back(client);
    return ClientInInquiryDescriptions(std::move(within));
}

// Only clients now within the request count here, whereas findDescription() also returns the
// record of one who has left.
bool Inquiry::isClientOfInquiry(SmartPtr<User> const& user) const
{
    return bool(clientsWithinInquiry().find(user));
}

bool Inquiry::isClientOfInquiry(UserIdentity const& identity) const
{
    return bool(clientsWithinInquiry().find(identity));
}

SmartPtr<ClientInInquiryDescription> Inquiry::findDescription(SmartPtr<User> const& user) const
{
    return mClients.find(user);
}

SmartPtr<ClientInInquiryDescription> Inquiry::findDescription(UserIdentity const& identity) const
{
    return mClients.find(identity);
}

// Reads the presence key at the moment of the call. assignedClient() relies instead on the flag
// that updateClientCache() set, so the two can differ until the cache is rebuilt.
bool Inquiry::isAvailable(SmartPtr<ClientInInquiryDescription> const& client) const
{
    return client && !get(client->presenceKey()).empty();
}

UserIdentity Inquiry::assignedClient() const
{
    SmartPtr<ClientInInquiryDescription> const oldest = mClients.oldestEntry();
    // There is no fallback to the next client: if one joined at 9:00 and another at 9:05 and the
    // first is away, the result is empty, not the second client.
    return oldest && oldest->isAvailable() ? oldest->userIdentity() : UserIdentity();
}

void Inquiry::attendVeryFirstTime(SmartPtr<User> const& user, OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    checkThread("Inquiry::attendVeryFirstTime");
    if (!user) {
        notifyNotAClient(onFailure);
        return;
    }
    SmartPtr<ClientInInquiryDescription> client = mClients.find(user);
    // A user who already has a record keeps it, so a repeated first attendance does not add a
    // second client for the same user.
    if (!client)
        client = ClientInInquiryDescription::createByUser(user);
    client->joinReason(JoinByClientVeryFirstTime);
    client->leaveReason(UnknownLeaveReason);
    client->userIdentity(UserIdentity(user->getAddr()));
    // The server's clock is used, which keeps join times from different computers comparable. This
    // is the only attendance step here that sets the initial join time.
    client->initialJoinDateTime(serverTime());
    attend(client, onSuccess, onFailure);
}

// Needs an existing record and leaves its initial join time alone, so a returning client keeps its
// place in the order that assignedClient() goes by. Clearing the leave reason undoes an earlier
// pause or departure.
void Inquiry::renewAttendance(SmartPtr<User> const& user, OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    checkThread("Inquiry::renewAttendance");
    SmartPtr<ClientInInquiryDescription> const client = clientOrNotify(user, onFailure);
    if (!client)
        return;
    client->joinReason(JoinByClientAgain);
    client->leaveReason(UnknownLeaveReason);
    client->userIdentity(UserIdentity(user->getAddr()));
    attend(client, onSuccess, onFailure);
}

// Goes through attend(), not leave(): the leave reason is stored, but the presence is written
// again and the request stays in the list of the client's computer.
void Inquiry::pauseAttendance(
    SmartPtr<User> const& user, LeaveInquiryReason reason, OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    checkThread("Inquiry::pauseAttendance");
    SmartPtr<ClientInInquiryDescription> const client = clientOrNotify(user, onFailure);
    if (!client)
        return;
    client->leaveReason(reason);
    attend(client, onSuccess, onFailure);
}

void Inquiry::leaveByClientItself(SmartPtr<User> const& user, OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    checkThread("Inquiry::leaveByClientItself");
    SmartPtr<ClientInInquiryDescription> const client = clientOrNotify(user, onFailure);
    if (!client)
        return;
    client->leaveReason(LeavedByUser);
    leave(client, onSuccess, onFailure);
}

// The caller passes the record itself, so no lookup is made; an empty one is reported like an
// unknown client.
void Inquiry::kickedBySupporter(
    SmartPtr<ClientInInquiryDescription> const& client, OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    checkThread("Inquiry::kickedBySupporter");
    if (!client) {
        notifyNotAClient(onFailure);
        return;
    }
    client->leaveReason(KickedBySupporter);
    leave(client, onSuccess, onFailure);
}

void Inquiry::hasToLeaveBecauseOfConsole(
    SmartPtr<User> const& user, OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    checkThread("Inquiry::hasToLeaveBecauseOfConsole");
    // Looks the client up by user identity, not by the user object as the other steps do. A
    // missing user takes the same failure path as an unknown one.
    SmartPtr<ClientInInquiryDescription> const client = user ? mClients.find(user->userIdentity()) : nullptr;
    if (!client) {
        notifyNotAClient(onFailure);
        return;
    }
    client->leaveReason(SomebodyLoggedInLocally);
    leave(client, onSuccess, onFailure);
}

void Inquiry::updateUserDescription(SmartPtr<ClientInInquiryDescription> const& client)
{
    setPersistantKey(client->key(), client->storedText());
}

// The presence is an expiring key, while the description beside it is persistent. An empty
// identity erases the key, because isAvailable() takes a non-empty value as present. The
// modification time is written in both cases.
void Inquiry::updateUserIdentity(SmartPtr<ClientInInquiryDescription> const& client)
{
    UserIdentity const identity = client->userIdentity();
    if (identity.empty())
        eraseKey(client->presenceKey());
    else
        setExpiringKey(client->presenceKey(), identity);
    writeLastModified();
}

void Inquiry::eraseUserIdentity(SmartPtr<ClientInInquiryDescription> const& client)
{
    eraseKey(client->presenceKey());
    writeLastModified();
}

// Common end of the attendance steps. Callers set the reasons and the identity on the record
// first, since it is stored here as it stands.
void Inquiry::attend(
    SmartPtr<ClientInInquiryDescription> const& client, OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    updateUserDescription(client);
    updateUserIdentity(client);
    // Supporters are not entered in a computer's list, so for them the work is done once the keys
    // are written.
    if (client->isSupporter()) {
        postInquirySuccess(onSuccess);
        return;
    }
    withComputerInquiries(client, &Inquiry::addThisToComputerInquiries, onSuccess, onFailure);
}

// Counterpart of attend(): stores the record with its leave reason and takes the request off the
// computer's list. The presence key is not touched here; eraseUserIdentity() does that.
void Inquiry::leave(
    SmartPtr<ClientInInquiryDescription> const& client, OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    updateUserDescription(client);
    if (client->isSupporter()) {
        postInquirySuccess(onSuccess);
        return;
    }
    withComputerInquiries(client, &Inquiry::removeThisFromComputerInquiries, onSuccess, onFailure);
}

// Finds the list of the client's computer and then runs the given step on it. onFailure goes both
// to the lookup and to the step, because the lookup can fail or can find an object of the wrong
// type.
void Inquiry::withComputerInquiries(SmartPtr<ClientInInquiryDescription> const& client, ComputerListStep step,
    OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    if (!facade()) {
        if (onFailure)
            DistributedDO::postFailure(onFailure, hx::sl_WrongState);
        return;
    }
    // Cut with the request's connections: a list found after its shutdown is dropped.
    hx::delegate::signal<void(SmartPtr<DomainObject> const&, OnSuccess const&, OnFailure const&)> found;
    // Connecting with the request's own thread makes the step run there, wherever the lookup
    // reports. The lambda holds the signal, not the request.
    found.connect(this, step, ownThreadInfo());
    facade()->findComputerInquiriesOf(
        client->computerIdentity(),
        [found, onSuccess, onFailure](SmartPtr<DomainObject> const& list) { found(list, onSuccess, onFailure); },
        onFailure);
}

void Inquiry::addThisToComputerInquiries(
    SmartPtr<DomainObject> const& found, OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    // The signal carries a plain DomainObject, so the type is checked here. An empty object fails
    // the cast too and is reported as sl_WrongType.
    SmartPtr<ComputerInquiries> const list = hx::smart_ptr::dynamic_pointer_cast<ComputerInquiries>(found);
    if (!list) {
        if (onFailure)
            onFailure(hx::sl_WrongType);
        return;
    }
    list->addInquiryPersistant(SmartPtr<Inquiry>(this));
    postInquirySuccess(onSuccess);
}

void Inquiry::removeThisFromComputerInquiries(
    SmartPtr<DomainObject> const& found, OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    SmartPtr<ComputerInquiries> const list = hx::smart_ptr::dynamic_pointer_cast<ComputerInquiries>(found);
    if (!list) {
        if (onFailure)
            onFailure(hx::sl_WrongType);
        return;
    }
    // Removal needs only the identity, while adding hands over the request itself. Success is
    // posted once the call returns; no result of the list is awaited.
    list->eraseFromList(InquiryIdentity(getIdentity()));
    postInquirySuccess(onSuccess);
}

} // namespace application::dm
