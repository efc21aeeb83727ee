#include "domainmodel/inquiry/Inquiry.h"

#include "domainmodel/DateTime.h"
#include "domainmodel/StoredForm.h"
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"
#include "rpc/RpcService.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"

#include "FullLog.h"
#include "presentation/LogText.h"
#include "presentation/Message.h"

namespace application::dm {

namespace {
char const cAssignedTo[] = "cAssignedTo";
char const cLastAssignedTo[] = "cLastAssignedTo";
char const cReservedBy[] = "cReservedBy";
char const cFormerSupporter[] = "cFormerSupporter";

// Success reaches the caller as a task of this thread, after the step that ends the request.
void postSuccess(std::function<void()> const& onSuccess)
{
    if (onSuccess)
        hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctionTask(onSuccess)));
}

std::function<void(hx::ErrorID)> failureTo(std::function<void(hx::ErrorID)> const& onFailure)
{
    return [onFailure](hx::ErrorID error) {
        if (onFailure)
            onFailure(error);
    };
}
} // namespace

SmartPtr<Inquiry::InquiryClientInformation> Inquiry::InquiryClientInformation::create(
    std::string const& companyName, std::string const& name, std::string const& phone, std::string const& clientId)
{
    SmartPtr<InquiryClientInformation> made(new InquiryClientInformation());
    made->mCompanyName = companyName;
    made->mName = name;
    made->mPhone = phone;
    made->mClientId = clientId;
    return made;
}

void Inquiry::InquiryClientInformation::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "InquiryClientInformation");
    message.WriteString("1.0");
    message.WriteString(mCompanyName);
    message.WriteString(mName);
    message.WriteString(mPhone);
    message.WriteString(mClientId);
}

SmartPtr<OwnerOfInquiryDescription> Inquiry::assignedSupporter() const
{
    std::string const stored = get(cAssignedTo);
    if (stored.empty())
        return nullptr;
    SmartPtr<OwnerOfInquiryDescription> owner = OwnerOfInquiryDescription::fromStoredText(stored);
    if (!owner)
        HX_LOG(LogWarning) << "inquiry " << sl::textForLog(getIdentity()) << ": the assigned supporter does not read"
                           << std::endl;
    return owner;
}

bool Inquiry::isAssigned() const
{
    return bool(assignedSupporter());
}

bool Inquiry::wasOrIsAssigned() const
{
    return !get(cLastAssignedTo).empty();
}

void Inquiry::overtakeInquiryBySupporter(SmartPtr<Supporter> const& supporter)
{
    if (!supporter)
        return;
    UserIdentity const user(supporter->getAddr());
    SmartPtr<OwnerOfInquiryDescription> const assigned = assignedSupporter();
    if (assigned && assigned->userIdentity() == user)
        return;
    SmartPtr<OwnerOfInquiryDescription> const reserver = OwnerOfInquiryDescription::fromStoredText(get(cReservedBy));
    if (!reserver || reserver->userIdentity() != user) {
        unassignSupporter();
        std::string const owner = OwnerOfInquiryDescription::createBySupporter(supporter)->storedText();
        setPersistantKey(cReservedBy, owner);
        if (get(cFormerSupporter).empty())
            setPersistantKey(cFormerSupporter, owner);
    }
    std::string const owner = OwnerOfInquiryDescription::createBySupporter(supporter)->storedText();
    setExpiringKey(cAssignedTo, owner);
    setPersistantKey(cLastAssignedTo, owner);
}

void Inquiry::unassignSupporter()
{
    eraseKey(cAssignedTo);
    eraseKey(cLastAssignedTo);
}

void Inquiry::setIdentityOf(char const* key, SmartPtr<DomainObject> const& object)
{
    if (object)
        setPersistantKey(key, object->getIdentity());
}

void Inquiry::chatIdentity(SmartPtr<Chat> const& chat)
{
    setIdentityOf("AssignedChat", chat);
}

void Inquiry::historyIdentity(SmartPtr<Chat> const& history)
{
    setIdentityOf("AssignedHistory", history);
}

void Inquiry::set(SmartPtr<InquiryDescription> const& description)
{
    setIdentityOf("Description", description);
}

void Inquiry::set(SmartPtr<Chat> const& notes)
{
    setIdentityOf("SupportNotes", notes);
}

void Inquiry::setChangedPersistantKey(char const* key, std::string const& value)
{
    if (get(key) != value)
        setPersistantKey(key, value);
}

void Inquiry::set(unsigned int inquiryId)
{
    unsigned int held = 0;
    fromJsonString(get("InquiryId"), held);
    if (held != inquiryId)
        setPersistantKey("InquiryId", asJsonString(inquiryId));
}

void Inquiry::set(CompanyAccountNameIdentity const& company)
{
    setChangedPersistantKey("CompanyNameIdentity", company);
}

void Inquiry::set(ReasonOfInquiryCreation reason)
{
    int32_t held = Unknown_Reason;
    fromJsonString(get("ReasonOfCreation"), held);
    if (held != reason)
        setPersistantKey("ReasonOfCreation", asJsonString(int32_t(reason)));
}

void Inquiry::set(std::string const& title)
{
    setPersistantKey("DescriptionTitle", title);
}

void Inquiry::set(SmartPtr<InquiryClientInformation> const& information)
{
    if (information)
        setPersistantKey("cClientInformation", storedText(*information));
}

void Inquiry::creationTime(DateTime const& time)
{
    setPersistantKey("CreationTime", storedText(time));
}

void Inquiry::setDescriptionValues(SmartPtr<InquiryDescription> const& description, std::string const& text,
    SmartPtr<InquiryClientInformation> const& information)
{
    set(information);
    if (description) {
        description->description(text);
        description->updateContentToServerIfChanged();
    }
    set(description);
}

void Inquiry::startSession(SmartPtr<RemoteAccessConfigurationValue> const& configuration,
    SmartPtr<Supporter> const& supporter, std::function<void()> const& onSuccess,
    std::function<void(hx::ErrorID)> const& onFailure)
{
    if (!mCreateSession) {
        failureTo(onFailure)(hx::sl_WrongState);
        return;
    }
    SmartPtr<Inquiry> const self(this);
    mCreateSession(
        configuration, self, supporter,
        [self, onSuccess, onFailure](SmartPtr<DomainObject> const& created) {
            SmartPtr<Session> const session = hx::smart_ptr::dynamic_pointer_cast<Session>(created);
            if (!session) {
                if (onFailure)
                    onFailure(hx::sl_WrongType);
                return;
            }
            self->assignSession(session);
            postSuccess(onSuccess);
        },
        failureTo(onFailure));
}

void Inquiry::assignSession(SmartPtr<Session> const& session)
{
    setExpiringKey("AssignedRemoteAccess", SmartPtr<DistributedDO_Base>(session));
}

void Inquiry::attendVeryFirstTime(SmartPtr<User> const& user, std::function<void()> const& onSuccess,
    std::function<void(hx::ErrorID)> const& onFailure)
{
    SmartPtr<ClientInInquiryDescription> const client = ClientInInquiryDescription::createByUser(user);
    client->joinReason(ClientInInquiryDescription::cJoinByClientVeryFirstTime);
    client->leaveReason(ClientInInquiryDescription::cUnknownLeaveReason);
    if (SmartPtr<::service::RpcService> const rpc = services()->instance<::service::RpcService>())
        client->initialJoinDateTime(DateTime(rpc->currentServerTime()));
    setPersistantKey(client->key(), client->storedText());
    setExpiringKey(createKey("UserIdentity", client->uuid()), client->userIdentity());
    if (!mFindComputerInquiries) {
        failureTo(onFailure)(hx::sl_WrongState);
        return;
    }
    SmartPtr<Inquiry> const self(this);
    mFindComputerInquiries(
        client->computerIdentity(),
        [self, onSuccess](SmartPtr<ComputerInquiries> const& list) {
            list->addInquiryPersistant(self);
            postSuccess(onSuccess);
        },
        failureTo(onFailure));
}

} // namespace application::dm
