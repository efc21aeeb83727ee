/*
 * Keeps two maps of read models, active and archived, in step with the company's list and its
 * archive by set differences taken on every change. Each creation leaves a null mark in a pending
 * map, and an arriving model is stored only if its mark still stands; erasing the mark is how a
 * creation is abandoned. Callers asking for an active model are answered from the map, queued
 * behind a running creation, or sent through a restore. The query methods work on a merged copy of
 * both maps, filtered by a predicate, while lookups by session see the active map alone.
 */
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"

#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiriesDearchiveService.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"

#include "delegate/SyncCallbacks.h"
#include "delegate/Task.h"
#include "threading/Post.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace application::dm {

namespace {

using IdentitySet = std::set<InquiryIdentity>;

// The sorted set gives minus() the ordering that std::set_difference requires, and an identity
// delivered twice counts once.
template <class Identities> IdentitySet identitySetOf(Identities const& identities)
{
    IdentitySet set;
    for (auto const& identity : identities)
        set.insert(InquiryIdentity(identity));
    return set;
}

// Copies the keys, so a loop over the result may erase from the map it was taken from.
IdentitySet keysOf(InquiriesRdModelProjection::Models const& models)
{
    IdentitySet keys;
    for (auto const& entry : models)
        keys.insert(entry.first);
    return keys;
}

// Elements of a that are not in b. With listed {A, B} and active {B, C}, minus(listed, active) is
// {A}, the model to add, and minus(active, listed) is {C}, the one to drop.
IdentitySet minus(IdentitySet const& a, IdentitySet const& b)
{
    IdentitySet difference;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(difference, difference.end()));
    return difference;
}

} // namespace

InquiriesRdModelProjection::~InquiriesRdModelProjection()
{
    disconnect_all();
}

// Both pointers are used without a check. Either source runs the same full synchronisation, so it
// does not matter which of them changed first.
void InquiriesRdModelProjection::onCreationDone()
{
    mInquiries->onChangesNotify(this, &InquiriesRdModelProjection::onInquiriesChange);
    mArchive->onChangesNotify(this, &InquiriesRdModelProjection::onInquiriesChange);
    DomainObjectTraits::onCreationDone();
}

void InquiriesRdModelProjection::onShutdownBegin()
{
    disconnect_all();
    // Callers still queued are dropped here without an answer.
    mWaiting.clear();
    DomainObjectTraits::onShutdownBegin();
}

// Both identity sets are taken once at the start, so all four phases judge by the same state even
// if a step changes the list or the archive meanwhile.
void InquiriesRdModelProjection::onInquiriesChange()
{
    IdentitySet const listed = identitySetOf(mInquiries->inquiryTreatments());
    IdentitySet const archivedKeys = identitySetOf(mArchive->inquiryIdentities());
    for (InquiryIdentity const& identity : minus(listed, keysOf(mActive))) {
        // The archived model and its pending mark go before the active one is made. If the archive
        // still holds the identity, the next phase finds it missing from mArchived and makes a
        // fresh archived model.
        mArchived.erase(identity);
        mPendingArchived.erase(identity);
        addInquiryModel(identity);
    }
    for (InquiryIdentity const& identity : minus(archivedKeys, keysOf(mArchived)))
        if (SmartPtr<InquiryArchived> const archived = mArchive->archivedInquiry(identity))
            addArchivedInquiry(archived);
    for (InquiryIdentity const& identity : minus(keysOf(mActive), listed)) {
        // Only an archived model that has already arrived counts here; one still pending leads to
        // the plain removal.
        if (!mArchived.count(identity)) {
            removeInquiryModel(identity);
            continue;
        }
        mPendingActive.erase(identity);
        // An active model may be held while another is being made for the same identity, so
        // callers can be queued even here. The null model sends them to the restore.
        answerWaiting(identity, nullptr);
        // This reference keeps the read model alive past the erase below, because its live request
        // is still needed to build the archive record.
        SmartPtr<InquiryRdModelProjection> const model = mActive[identity];
        mActive.erase(identity);
        if (SmartPtr<Inquiry> const inquiry = model ? model->inquiry() : SmartPtr<Inquiry>())
            InquiryArchived::create(
                hx::delegate::bind(this, &InquiriesRdModelProjection::addArchivedInquiry), {}, repository(), inquiry);
    }
    for (InquiryIdentity const& identity : minus(keysOf(mArchived), archivedKeys)) {
        if (!mActive.count(identity)) {
            removeArchivedInquiryModel(identity);
            continue;
        }
        // The stale archived model is dropped and an active one requested, although mActive
        // already has an entry. That entry stays in use, since insert() does not replace it.
        mArchived.erase(identity);
        mPendingArchived.erase(identity);
        addInquiryModel(identity);
    }
}

void InquiriesRdModelProjection::addInquiryModel(InquiryIdentity const& identity)
{
    if (mPendingActive.count(identity))
        return;
    // The mark must be set before the factory is called: insert() discards a model whose identity
    // has no mark. It also stops a second change notification from starting a second creation.
    mPendingActive[identity] = nullptr;
    // The factory's error callback carries no identity, so the lambda below adds it; without it
    // the right mark could not be cleared.
    auto const failed = hx::delegate::bind(this, &InquiriesRdModelProjection::onCreationActiveModelFailure);
    repository()->createInquiryRdModelProjection(identity,
        hx::delegate::bind(this, &InquiriesRdModelProjection::insertActiveRdModelProjection),
        [failed, identity](hx::ErrorID error) { failed(error, identity); });
}

void InquiriesRdModelProjection::addArchivedInquiry(SmartPtr<InquiryArchived> const& archived)
{
    InquiryIdentity const identity = archived->identity();
    if (mPendingArchived.count(identity))
        return;
    mPendingArchived[identity] = nullptr;
    // The factory reports no failure for a record; an entry that did not read never gets here.
    repository()->createInquiryRdModelProjection(
        archived, hx::delegate::bind(this, &InquiriesRdModelProjection::insertArchivedRdModelProjection), {});
}

void InquiriesRdModelProjection::removeInquiryModel(InquiryIdentity const& identity)
{
    mActive.erase(identity);
    // Callers can only be queued while a creation is pending, so they are answered only if a mark
    // was really removed. They then go on to the restore.
    if (mPendingActive.erase(identity))
        answerWaiting(identity, nullptr);
    notifyChange();
}

void InquiriesRdModelProjection::removeArchivedInquiryModel(InquiryIdentity const& identity)
{
    mArchived.erase(identity);
    // Clearing the mark makes insert() ignore an archived model that is still on its way.
    mPendingArchived.erase(identity);
    notifyChange();
}

// Shared by both maps. An object of another type or a null one is ignored and leaves the marks as
// they are.
void InquiriesRdModelProjection::insert(Models& models, Models& pending, SmartPtr<DomainObject> const& object)
{
    SmartPtr<InquiryRdModelProjection> const model
        = hx::smart_ptr::dynamic_pointer_cast<InquiryRdModelProjection>(object);
    if (!model)
        return;
    InquiryIdentity const identity = model->identity();
    // Erasing the mark both tests and claims it. If the creation was abandoned meanwhile, nothing
    // is erased and the late model is let go.
    if (!pending.erase(identity))
        return;
    // emplace leaves an existing entry untouched, so a model already held for this identity wins
    // over the new arrival. Storing comes before subscribing, so that the announcement made on
    // subscription finds the model in the map.
    models.emplace(identity, model);
    model->onChangesNotify(this, &InquiriesRdModelProjection::notifyChange);
}

void InquiriesRdModelProjection::insertActiveRdModelProjection(SmartPtr<DomainObject> const& object)
{
    insert(mActive, mPendingActive, object);
    SmartPtr<InquiryRdModelProjection> const model
        = hx::smart_ptr::dynamic_pointer_cast<InquiryRdModelProjection>(object);
    // Waiting callers get the model the map holds, not necessarily the one that just arrived, so
    // that everyone shares the same object.
    if (model && mActive.count(model->identity()))
        answerWaiting(model->identity(), mActive.at(model->identity()));
}

void InquiriesRdModelProjection::onCreationActiveModelFailure(hx::ErrorID error, InquiryIdentity const& identity)
{
    removeEntryIfNotExisting(error, identity);
    // After an error that leaves the request listed, the cleared mark lets the next change
    // notification try the creation again.
    if (mPendingActive.erase(identity))
        answerWaiting(identity, nullptr);
}

void InquiriesRdModelProjection::insertArchivedRdModelProjection(SmartPtr<DomainObject> const& object)
{
    insert(mArchived, mPendingArchived, object);
}

void InquiriesRdModelProjection::removeEntryIfNotExisting(hx::ErrorID error, InquiryIdentity const& identity)
{
    if (error == hx::hx_DoesNotExists)
        mInquiries->eraseFromList(identity);
}

void InquiriesRdModelProjection::findOrCreateActiveInquiry(InquiryIdentity const& identity, OnModel const& callback)
{
    auto const held = mActive.find(identity);
    if (held != mActive.end()) {
        // Posted rather than called directly, so the callback does not run inside the caller's own
        // call even though the answer is already known.
        postAnswer(callback, held->second);
        return;
    }
    if (mPendingActive.count(identity)) {
        // A multimap, so several callers can wait for one identity without starting more
        // creations.
        mWaiting.emplace(identity, callback);
        return;
    }
    dearchiveInquiry(identity, callback);
}

// Takes the callers off the queue first and answers them afterwards, in the order in which they
// asked. With no callers queued it does nothing.
void InquiriesRdModelProjection::answerWaiting(
    InquiryIdentity const& identity, SmartPtr<InquiryRdModelProjection> const& model)
{
    auto const [first, last] = mWaiting.equal_range(identity);
    std::deque<OnModel> callbacks;
    for (auto waiting = first; waiting != last; ++waiting)
        callbacks.push_back(waiting->second);
    // The queue entries are removed before any callback is handled, so nobody can be answered
    // twice and no iterator into mWaiting is used once other code runs.
    mWaiting.erase(first, last);
    for (OnModel const& callback : callbacks) {
        if (model)
            postAnswer(callback, model);
        else
            dearchiveInquiry(identity, callback);
    }
}

void InquiriesRdModelProjection::postAnswer(OnModel const& callback, SmartPtr<InquiryRdModelProjection> const& model)
{
    // Going through the bound method instead of capturing this lets disconnect_all() cut off a
    // task that is already posted. The lambda holds callback and model by value, which keeps both
    // alive until it runs.
    auto const answered = hx::delegate::bind(this, &InquiriesRdModelProjection::answer);
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
        new hx::delegate::FunctionTask([answered, callback, model] { answered(callback, model); })));
}

void InquiriesRdModelProjection::answer(OnModel const& callback, SmartPtr<InquiryRdModelProjection> const& model)
{
    // Callers may pass an empty function; calling one would throw std::bad_function_call.
    if (callback)
        callback(model);
}

void InquiriesRdModelProjection::dearchiveInquiry(InquiryIdentity const& identity, OnModel const& callback)
{
    // Made here rather than kept by the repository: nobody looks a restore up, and the service
    // lets go of itself once it has reported.
    SmartPtr<InquiriesDearchiveService> const service(new InquiriesDearchiveService());
    // Identity, services, repository and both lists have to be in place before onCreationDone(),
    // and the restore starts only after it. The local reference ends with this method.
    service->setIdentity(InquiriesDearchiveService::nameFor(identity));
    service->setServices(services());
    service->setRepository(repository());
    service->set(mInquiries, mArchive);
    service->onCreationDone();
    auto const restored = hx::delegate::bind(this, &InquiriesRdModelProjection::onInquiryRestored);
    service->startDearchiving(
        identity, [restored, callback](SmartPtr<DomainObject> const& inquiry) { restored(inquiry, callback); });
}

void InquiriesRdModelProjection::onInquiryRestored(SmartPtr<DomainObject> const& object, OnModel const& callback)
{
    SmartPtr<Inquiry> const inquiry = hx::smart_ptr::dynamic_pointer_cast<Inquiry>(object);
    if (!inquiry) {
        // Answered directly, without a post, because the service reports only after
        // startDearchiving() has returned.
        answer(callback, nullptr);
        return;
    }
    auto const answered = hx::delegate::bind(this, &InquiriesRdModelProjection::answer);
    // This model goes to the caller alone and is not stored in mActive; the map gets its entry
    // through the synchronisation that follows the list's change. A failure here answers with an
    // empty model, although the request itself has been restored.
    repository()->createInquiryRdModelProjection(
        inquiry,
        [answered, callback](SmartPtr<DomainObject> const& model) {
            answered(callback, hx::smart_ptr::dynamic_pointer_cast<InquiryRdModelProjection>(model));
        },
        [answered, callback](hx::ErrorID) { answered(callback, nullptr); });
}

bool InquiriesRdModelProjection::InquiryModelSorter::operator()(
    Models::value_type const& a, Models::value_type const& b) const
{
    // compare() goes by unsigned bytes, as the maps' std::less does.
    return a.first.compare(b.first) < 0;
}

InquiriesRdModelProjection::Models InquiriesRdModelProjection::inquiryModels() const
{
    // Of an identity in both maps the union takes the first range's entry: the active one.
    Models all;
    // Both ranges must be sorted by the very order given to set_union, otherwise the merge would
    // miss identities present in both.
    std::set_union(mActive.begin(), mActive.end(), mArchived.begin(), mArchived.end(), std::inserter(all, all.end()),
        InquiryModelSorter());
    return all;
}

// The union is formed before the filter runs. An identity whose active model is invalid is
// therefore left out altogether, even when a valid archived model exists for it.
template <class Wanted>
InquiriesRdModelProjection::Models InquiriesRdModelProjection::select(Wanted const& wanted) const
{
    Models selected;
    for (auto const& [identity, model] : inquiryModels())
        if (model && model->isValid() && wanted(*model))
            selected.emplace(model->identity(), model);
    return selected;
}

uint32_t InquiriesRdModelProjection::numOfInquiriesWithSession() const
{
    return static_cast<uint32_t>(
        select([](InquiryRdModelProjection const& model) { return model.isWithActiveRemoteAccess(); }).size());
}

// Goes by the reservation, while the next method goes by the assigned supporter's identity; the
// two can give different sessions for the same supporter. The result follows the order of the
// request identities, not of the sessions.
std::deque<SessionIdentity> InquiriesRdModelProjection::sessionIdentitiesOwnedBySupporter(
    SmartPtr<Supporter> const& supporter) const
{
    std::deque<SessionIdentity> sessions;
    for (auto const& [identity, model] : select([&](InquiryRdModelProjection const& m) {
             return m.isReservedSupporter(supporter) && m.hasAssignedSession();
         }))
        sessions.push_back(model->assignedSessionIdentity());
    return sessions;
}

std::deque<SessionIdentity> InquiriesRdModelProjection::sessionIdentitiesOwnedBySupporterInstance(
    SmartPtr<Supporter> const& supporter) const
{
    std::deque<SessionIdentity> sessions;
    for (auto const& [identity, model] : select([&](InquiryRdModelProjection const& m) {
             return m.isAssignedSupporterIdentity(supporter) && m.hasAssignedSession();
         }))
        sessions.push_back(model->assignedSessionIdentity());
    return sessions;
}

std::deque<SessionIdentity> InquiriesRdModelProjection::sessionIdentitiesParticipatedBySupporter(
    SmartPtr<Supporter> const& supporter) const
{
    std::deque<SessionIdentity> sessions;
    // A null supporter yields an empty result before any model is asked.
    if (!supporter)
        return sessions;
    for (auto const& [key, model] : select([&](InquiryRdModelProjection const& m) {
             // The order of the tests matters: the session object is checked for null before it is
             // asked for its participants.
             return m.hasAssignedSession() && !m.isAssignedSupporter(supporter) && m.assignedSession()
                 && m.assignedSession()->isSessionParticipant(supporter);
         }))
        sessions.push_back(model->assignedSessionIdentity());
    return sessions;
}

// The sessions are collected into a separate list first, so finishing one cannot disturb the loop.
void InquiriesRdModelProjection::closeAllSessionsOfSupporter(
    SmartPtr<Supporter> const& supporter, std::function<void()> const& onDone, OnError const& onError)
{
    checkThread("InquiriesRdModelProjection::closeAllSessionsOfSupporter");
    SmartPtr<hx::delegate::SyncCallbacks> const joiner(new hx::delegate::SyncCallbacks(onDone, onError));
    for (SessionIdentity const& session : sessionIdentitiesOwnedBySupporterInstance(supporter)) {
        SmartPtr<InquiryRdModelProjection> const model = inquiryModelBySessionIdentity(session);
        // A session that is found only on an archived model, or whose session or request object is
        // not at hand, is skipped and not waited for. Of three sessions with one such case, two
        // finishes are awaited.
        if (!model || !model->assignedSession() || !model->inquiry())
            continue;
        model->assignedSession()->ignoreRemainingComments();
        model->inquiry()->finishSession(joiner->bindSuccess(), joiner->bindError());
    }
    // Comes after the loop, when every finish has been bound; it also lets the joiner report when
    // none was.
    joiner->triggerUpdate();
}

uint32_t InquiriesRdModelProjection::numOfSessionsBySupporter(SmartPtr<Supporter> const& supporter) const
{
    return static_cast<uint32_t>(sessionIdentitiesOwnedBySupporter(supporter).size());
}

// A linear search that returns the first match in identity order. Unlike select() it does not test
// isValid().
SmartPtr<InquiryRdModelProjection> InquiriesRdModelProjection::inquiryModelBySessionIdentity(
    SessionIdentity const& session) const
{
    for (auto const& [identity, model] : mActive)
        if (model && model->assignedSessionIdentity() == session)
            return model;
    return nullptr;
}

InquiriesRdModelProjection::Models InquiriesRdModelProjection::inquiryModelsFromOfThisSupporter(
    SmartPtr<Supporter> const& supporter) const
{
    return select([&](InquiryRdModelProjection const& model) { return model.isReservedSupporter(supporter); });
}

InquiriesRdModelProjection::Models InquiriesRdModelProjection::inquiryModelsWithSessionParticipatedBySupporter(
    SmartPtr<Supporter> const& supporter) const
{
    return select([&](InquiryRdModelProjection const& model) {
        if (!model.hasAssignedSession())
            return false;
        // The assigned supporter counts without a look at the live request; for anyone else that
        // request is needed, and without one the model is left out.
        if (model.isAssignedSupporter(supporter))
            return true;
        SmartPtr<Inquiry> const inquiry = model.inquiry();
        return inquiry && inquiry->isClientOfInquiry(SmartPtr<User>(supporter));
    });
}

// Tests the assignment, whereas inquiryModelsFromOfThisSupporter() tests the reservation. The two
// results are not complements: a request reserved by the supporter but not assigned to him is in
// both.
InquiriesRdModelProjection::Models InquiriesRdModelProjection::inquiryModelsExceptOfThisSupporter(
    SmartPtr<Supporter> const& supporter) const
{
    return select([&](InquiryRdModelProjection const& model) { return !model.isAssignedSupporter(supporter); });
}

SmartPtr<InquiryRdModelProjection> InquiriesRdModelProjection::inquiryModelByIdentity(
    InquiryIdentity const& identity) const
{
    auto const active = mActive.find(identity);
    if (active != mActive.end())
        return active->second;
    auto const archived = mArchived.find(identity);
    return archived != mArchived.end() ? archived->second : nullptr;
}

bool InquiriesRdModelProjection::isConnectedToServer() const
{
    // Before the list is set this counts as not connected.
    return mInquiries && mInquiries->isConnectedToServer();
}

IdentitiesBase<Identity> InquiriesRdModelProjection::getAllInquiryIdentities() const
{
    // The set removes duplicates and sorts: a list of {B, A} and an archive of {B, C} give A, B,
    // C. Identities whose read model is still being made are included.
    std::set<Identity> all;
    for (Identity const& identity : mInquiries->inquiryTreatments())
        all.insert(identity);
    for (Identity const& identity : mArchive->inquiryIdentities())
        all.insert(identity);
    IdentitiesBase<Identity> identities;
    for (Identity const& identity : all)
        identities.add(identity);
    return identities;
}

} // namespace application::dm
