#include "domainmodel/inquiry/InquiryArchived.h"

#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/StoredForm.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/session/Chat.h"

#include "Reflection.h"
#include "presentation/Message.h"

namespace application::dm {

namespace {

// Whoever reads the company's archive must not learn a session's password from it.
constexpr char cSessionPasswordKey[] = "cPswd";

} // namespace

void InquiryArchived::create(OnArchived const& onArchived, OnFailure const& onFailure, DO_Shortcuts* repository,
    SmartPtr<Inquiry> const& inquiry)
{
    OnFailure const failed = [onFailure](hx::ErrorID error) {
        if (onFailure)
            onFailure(error);
    };
    repository->createInquiryRdModelProjection(
        inquiry,
        [onArchived, failed, inquiry](SmartPtr<DomainObject> const& object) {
            SmartPtr<InquiryRdModelProjection> const readModel
                = hx::smart_ptr::dynamic_pointer_cast<InquiryRdModelProjection>(object);
            if (readModel)
                onArchived(createArchive(readModel, inquiry));
            else
                failed(hx::sl_WrongType);
        },
        failed);
}

uint32_t InquiryArchived::stateFlagsOf(bool open, bool erased, bool wasOrIsAssigned)
{
    uint32_t const state = open ? 0u : (erased ? uint32_t(Erased) : uint32_t(Closed));
    return state | (wasOrIsAssigned ? uint32_t(WasAssigned) : uint32_t(NeverAssigned));
}

SmartPtr<InquiryArchived> InquiryArchived::createArchive(
    SmartPtr<InquiryRdModelProjection> const& readModel, SmartPtr<Inquiry> const& inquiry)
{
    Content content;
    content.clientName = inquiry->descriptionClientName();
    content.clientCompanyName = inquiry->descriptionClientCompanyName();
    content.clientPhone = inquiry->descriptionClientPhone();
    content.clientId = inquiry->descriptionClientId();
    if (inquiry->isReserved()) {
        content.reserverLogonName = inquiry->reserver()->logonName();
        content.reserverCompanyAccountIdentity = inquiry->reserver()->companyAccountIdentity();
    }
    content.inquiryId = inquiry->id();
    content.title = inquiry->descriptionTitle();
    content.creationTime = inquiry->creationTime();
    content.lastAssignedSessionEndTime = inquiry->lastAssignedSessionTime();
    content.identity = inquiry->getIdentity();
    content.reasonOfCreation = static_cast<uint32_t>(inquiry->reasonOfCreation());
    if (readModel) {
        content.chatRecords = readModel->assignedChatRecords();
        content.historyRecords = readModel->assignedHistoryRecords();
        content.supportNotesRecords = readModel->supportNotesRecords();
        if (SmartPtr<InquiryDescription> const description = readModel->description())
            content.description = description->description();
        if (SmartPtr<Inquiry> const live = readModel->inquiry())
            content.persistantValues = live->getPersistantValuesExceptIdentities();
        content.persistantValues.erase(cSessionPasswordKey);
    }
    content.stateFlags = stateFlagsOf(inquiry->isOpen(), inquiry->isErased(), inquiry->wasOrIsAssigned());
    return SmartPtr<InquiryArchived>(new InquiryArchived(std::move(content)));
}

void InquiryArchived::dearchive(SmartPtr<InquiryRdModelProjection> const& readModel) const
{
    if (SmartPtr<Chat> const chat = readModel->assignedChat())
        chat->setChatRecord(mContent.chatRecords);
    if (SmartPtr<Chat> const history = readModel->assignedHistory())
        history->setChatRecord(mContent.historyRecords);
    if (SmartPtr<Chat> const notes = readModel->supportNotes())
        notes->setChatRecord(mContent.supportNotesRecords);
    if (SmartPtr<InquiryDescription> const description = readModel->description()) {
        description->description(mContent.description);
        description->updateContentToServerIfChanged();
    }
    if (SmartPtr<Inquiry> const inquiry = readModel->inquiry()) {
        std::map<std::string, std::string> values = mContent.persistantValues;
        values.erase(cSessionPasswordKey);
        inquiry->setPersistantValues(values);
    }
}

void InquiryArchived::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType value(message, "InquiryArchived");
    message.WriteString(getVersion());
    message.WriteString(mContent.identity);
    mContent.creationTime.serialize(message);
    message.WriteString(mContent.clientName);
    message.WriteString(mContent.reserverLogonName);
    message.WriteString(mContent.title);
    message.WriteUnsignedInt(mContent.inquiryId);
    message.WriteUnsignedInt(mContent.reasonOfCreation);
    message.WriteUnsignedInt(mContent.stateFlags);
    message.WriteString(mContent.reserverCompanyAccountIdentity);
    message.WriteString(mContent.clientCompanyName);
    message.WriteString(mContent.clientPhone);
    mContent.chatRecords.serialize(message);
    mContent.historyRecords.serialize(message);
    mContent.supportNotesRecords.serialize(message);
    sl::RpcProperty<std::map<std::string, std::string>>::serialize(
        message, const_cast<std::map<std::string, std::string>*>(&mContent.persistantValues));
    message.WriteString(mContent.description);
    mContent.lastAssignedSessionEndTime.serialize(message);
}

void InquiryArchived::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType value(message);
    std::string versionText;
    message.ReadString(versionText);
    StoredVersion const version(versionText);
    message.ReadString(mContent.identity);
    mContent.creationTime.deserialize(message);
    message.ReadString(mContent.clientName);
    message.ReadString(mContent.reserverLogonName);
    message.ReadString(mContent.title);
    message.ReadUnsignedInt(mContent.inquiryId);
    message.ReadUnsignedInt(mContent.reasonOfCreation);
    message.ReadUnsignedInt(mContent.stateFlags);
    message.ReadString(mContent.reserverCompanyAccountIdentity);
    message.ReadString(mContent.clientCompanyName);
    message.ReadString(mContent.clientPhone);
    mContent.chatRecords.deserialize(message);
    mContent.historyRecords.deserialize(message);
    mContent.supportNotesRecords.deserialize(message);
    sl::RpcProperty<std::map<std::string, std::string>>::deserialize(&mContent.persistantValues, message);
    mContent.persistantValues.erase(cSessionPasswordKey);
    message.ReadString(mContent.description);
    if (version.atLeast("1.1"))
        mContent.lastAssignedSessionEndTime.deserialize(message);
}

} // namespace application::dm
