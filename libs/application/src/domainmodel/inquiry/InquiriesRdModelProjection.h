// application::dm::InquiriesRdModelProjection: one read model for every support request of a
// company: an active one for each request of its list, an archived one for each entry of its
// archive. It follows both lists' change notifications; each runs one synchronisation that adds
// the missing read models (made by the facade, one creation per identity at a time) and drops the
// ones no longer listed, in four phases: active additions, archived additions, active removals,
// archived removals. A request leaving the list while the archive holds it is archived anew from
// its live request; one leaving the archive while listed is made active again. Where both maps
// hold an identity the active read model is the one shown.
//
// Its change notification fires when one identity is removed and whenever a read model it holds
// announces a change (each arriving read model is subscribed, which announces once).
//
// Restores (findOrCreateActiveInquiry, dearchiveInquiry) call back exactly once, after the call has
// returned: with the read model, or an empty one when the restore failed.
//
// Lives on the domain model's thread; no lock. After onShutdownBegin no creation or restore
// result reaches it or its callers.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/Identity.h"

#include "ErrorID.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace application::dm {

class Inquiries;
class InquiriesArchive;
class InquiryArchived;
class InquiryRdModelProjection;
class Supporter;

class InquiriesRdModelProjection : public DomainObjectTraits<DomainObjectBehaviour::LocalObject>,
                                   public hx::delegate::CallBack {
public:
    using Models = std::map<InquiryIdentity, SmartPtr<InquiryRdModelProjection>>;
    using OnModel = std::function<void(SmartPtr<InquiryRdModelProjection> const&)>;
    using OnError = std::function<void(hx::ErrorID)>;
    // Orders entries by their identity's text, byte by byte, a shorter text first where it begins
    // the other: the maps' own order, in which the active and the archived map are merged.
    struct InquiryModelSorter {
        bool operator()(Models::value_type const& a, Models::value_type const& b) const;
    };

    static std::string type() { return "InquiriesRdModelProjection"; }
    std::string getType() const override { return type(); }

    ~InquiriesRdModelProjection() override;
    // Both lists are bound before.
    void onCreationDone() override;
    void onShutdownBegin() override;

    void set(SmartPtr<Inquiries> const& list) { mInquiries = list; }
    void set(SmartPtr<InquiriesArchive> const& archive) { mArchive = archive; }

    // The union of both maps, the active read model where an identity is in both.
    Models inquiryModels() const;
    uint32_t numOfActiveInquiryModels() const { return static_cast<uint32_t>(mActive.size()); }
    uint32_t numOfInquiriesWithSession() const;
    std::deque<SessionIdentity> sessionIdentitiesOwnedBySupporter(SmartPtr<Supporter> const& supporter) const;
    std::deque<SessionIdentity> sessionIdentitiesOwnedBySupporterInstance(SmartPtr<Supporter> const& supporter) const;
    // The sessions the supporter takes part in without being the request's assigned supporter.
    std::deque<SessionIdentity> sessionIdentitiesParticipatedBySupporter(SmartPtr<Supporter> const& supporter) const;
    uint32_t numOfSessionsBySupporter(SmartPtr<Supporter> const& supporter) const;
    // Active read models only.
    SmartPtr<InquiryRdModelProjection> inquiryModelBySessionIdentity(SessionIdentity const& session) const;
    Models inquiryModelsFromOfThisSupporter(SmartPtr<Supporter> const& supporter) const;
    Models inquiryModelsWithSessionParticipatedBySupporter(SmartPtr<Supporter> const& supporter) const;
    Models inquiryModelsExceptOfThisSupporter(SmartPtr<Supporter> const& supporter) const;
    // The active one, else the archived one.
    SmartPtr<InquiryRdModelProjection> inquiryModelByIdentity(InquiryIdentity const& identity) const;
    // An active read model is held; pending and archived ones do not count.
    bool has(InquiryIdentity const& identity) const { return mActive.count(identity) != 0; }
    bool isConnectedToServer() const;
    // The list's and the archive's identities, each once, in identity order.
    IdentitiesBase<Identity> getAllInquiryIdentities() const;

    // The held active read model, or the one of the request restored from the archive; a
    // request whose active read model is being made is waited for.
    void findOrCreateActiveInquiry(InquiryIdentity const& identity, OnModel const& callback);
    // Restores the archived request into the list; the callback gets a read model of it.
    void dearchiveInquiry(InquiryIdentity const& identity, OnModel const& callback);
    // Finishes the session of every request assigned to the supporter by his identity, its
    // remaining comments ignored; reports once every finish has answered: success, or the first
    // error. With none to finish success comes after the call has returned.
    void closeAllSessionsOfSupporter(
        SmartPtr<Supporter> const& supporter, std::function<void()> const& onDone, OnError const& onError);
    // hx_DoesNotExists takes the request off the list; any other error does nothing.
    void removeEntryIfNotExisting(hx::ErrorID error, InquiryIdentity const& identity);

private:
    void onInquiriesChange();
    void addInquiryModel(InquiryIdentity const& identity);
    void addArchivedInquiry(SmartPtr<InquiryArchived> const& archived);
    void removeInquiryModel(InquiryIdentity const& identity);
    void removeArchivedInquiryModel(InquiryIdentity const& identity);
    // Stores an arriving read model unless its creation was abandoned.
    void insert(Models& models, Models& pending, SmartPtr<DomainObject> const& object);
    void insertActiveRdModelProjection(SmartPtr<DomainObject> const& object);
    void onCreationActiveModelFailure(hx::ErrorID error, InquiryIdentity const& identity);
    void insertArchivedRdModelProjection(SmartPtr<DomainObject> const& object);
    void onInquiryRestored(SmartPtr<DomainObject> const& inquiry, OnModel const& callback);
    // The active map's read model arrived or failed: hand it to the callers waiting for it.
    // Without one (the creation failed or was abandoned) they are restored from the archive.
    void answerWaiting(InquiryIdentity const& identity, SmartPtr<InquiryRdModelProjection> const& model);
    // Calls `callback` with `model` from a posted task, unless the set has shut down meanwhile.
    void postAnswer(OnModel const& callback, SmartPtr<InquiryRdModelProjection> const& model);
    void answer(OnModel const& callback, SmartPtr<InquiryRdModelProjection> const& model);
    // Keeps the valid read models of the union that `wanted` selects.
    template <class Wanted> Models select(Wanted const& wanted) const;

    SmartPtr<Inquiries> mInquiries;
    SmartPtr<InquiriesArchive> mArchive;
    Models mActive;
    Models mPendingActive;
    Models mArchived;
    Models mPendingArchived;
    // Callers of findOrCreateActiveInquiry waiting for an active read model being made.
    std::multimap<InquiryIdentity, OnModel> mWaiting;
};

} // namespace application::dm
