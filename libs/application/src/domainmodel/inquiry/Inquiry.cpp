/*
 * Holds a support request as text values under fixed keys and converts them on each access.
 * Getters parse the stored text and fall back to a default when the key is empty; most setters
 * write the value and then stamp the modification time. Several of them first compare with the
 * stored value, so that setting the same thing again neither writes nor stamps. The open, closed
 * or erased state is one of these values, with a missing one meaning open.
 */
#include "domainmodel/inquiry/Inquiry.h"

#include "domainmodel/StoredForm.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/session/Chat.h"
#include "rpc/RpcService.h"
#include "service/ServiceRepository.h"

#include "FullLog.h"
#include "presentation/LogText.h"
#include "presentation/Message.h"

#include <sstream>

namespace application::dm {

namespace {

// These texts are the stored keys themselves. Changing one would leave values already stored under
// the old key unfound.
char const cExplicitState[] = "ExplicitState";
char const cLastModified[] = "lastmodified";
char const cClientInformation[] = "cClientInformation";

// A decimal key: `fallback` for an empty text or one that does not read.
int32_t inquiryDecimal(std::string const& text, int32_t fallback)
{
    if (text.empty())
        return fallback;
    std::istringstream in(text);
    int32_t value = fallback;
    in >> std::dec >> value;
    // Only a failed read gives the fallback; trailing text is ignored. "12" and "12x" both give
    // 12, while "x" and "3000000000", which exceeds int32_t, give the fallback.
    return in.fail() ? fallback : value;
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

SmartPtr<Inquiry::InquiryClientInformation> Inquiry::InquiryClientInformation::fromStoredText(std::string const& json)
{
    return readObject<InquiryClientInformation>(json);
}

// The field order is the format: deserialize() reads the strings back in exactly this sequence,
// with the version first.
void Inquiry::InquiryClientInformation::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "InquiryClientInformation");
    message.WriteString(getVersion());
    message.WriteString(mCompanyName);
    message.WriteString(mName);
    message.WriteString(mPhone);
    message.WriteString(mClientId);
}

void Inquiry::InquiryClientInformation::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType record(message);
    // Read only to move past it; the fields that follow are read the same way whatever it says.
    std::string version;
    message.ReadString(version);
    message.ReadString(mCompanyName);
    message.ReadString(mName);
    message.ReadString(mPhone);
    message.ReadString(mClientId);
}

Inquiry::~Inquiry()
{
    disconnect_all();
}

void Inquiry::onShutdownBegin()
{
    disconnect_all();
    ServerDO::onShutdownBegin();
}

// The caches are refreshed before the listeners are told, so a listener that reads the request
// sees the new client and supporter.
void Inquiry::notifyChange()
{
    updateClientCache();
    updateSupporterCache();
    ServerDO::notifyChange();
}

void Inquiry::updateCache()
{
    updateClientCache();
    updateSupporterCache();
}

void Inquiry::onValueDoesNotRead(std::string const& key) const
{
    // An empty text is what a cleared value leaves: absent, not broken.
    std::string const text = get(key);
    if (!text.empty())
        logUnreadOnce(key, text);
}

void Inquiry::logUnreadOnce(std::string const& key, std::string const& text) const
{
    // Key and text together form the entry, so each broken text is logged once per key, and a
    // different broken text under the same key is logged again. The line break keeps pairs such as
    // "a" + "bc" and "ab" + "c" apart.
    if (!mUnreadLogged.insert(std::string(key).append(1, '\n').append(text)).second)
        return;
    HX_LOG(LogError) << "inquiry " << sl::textForLog(getIdentity()) << ": the value of " << sl::textForLog(key)
                     << " does not read; taken as absent" << std::endl;
}

// Falls back to the local clock when there are no services or no RpcService among them.
DateTime Inquiry::serverTime() const
{
    if (services())
        if (SmartPtr<::service::RpcService> const rpc = services()->instance<::service::RpcService>())
            return DateTime(rpc->currentServerTime());
    return DateTime::Current();
}

void Inquiry::writeLastModified()
{
    // Written as hx::time::DateTime because lastModified() reads that type; the two must change
    // together.
    setPersistantKey(cLastModified, asJsonString(hx::time::DateTime(serverTime())));
}

bool Inquiry::isOpen() const
{
    // A request that never had a state written is open, which is why the empty text is tested
    // first.
    return get(cExplicitState).empty() || explicitState() == ExplicitOpen;
}

bool Inquiry::isErased() const
{
    return !get(cExplicitState).empty() && explicitState() == ExplicitErased;
}

ExplicitInquiryState Inquiry::explicitState() const
{
    int32_t state = ExplicitOpen;
    return ExplicitInquiryState(getAsValue(state, cExplicitState));
}

// Acts on an open request only, so an erased one is not turned into a closed one. The supporter is
// released before the state is written.
void Inquiry::close()
{
    if (!isOpen())
        return;
    unassignSupporter();
    unreserveSupporter();
    setPersistantKey(cExplicitState, asJsonString(int32_t(ExplicitClosed)));
    writeLastModified();
}

// Has no check of the current state: it also reopens an erased request, and stamps one that is
// already open.
void Inquiry::reOpen()
{
    setPersistantKey(cExplicitState, asJsonString(int32_t(ExplicitOpen)));
    writeLastModified();
}

// Only marks the request. Its other values stay, and unlike close() it does not release the
// supporter.
void Inquiry::erase()
{
    if (isErased())
        return;
    setPersistantKey(cExplicitState, asJsonString(int32_t(ExplicitErased)));
    writeLastModified();
}

SmartPtr<Inquiry::InquiryClientInformation> Inquiry::clientInformation() const
{
    return getAsValue<InquiryClientInformation>(cClientInformation);
}

// A null record is ignored, so it cannot be used to clear the stored one.
void Inquiry::clientInformation(SmartPtr<InquiryClientInformation> const& information)
{
    if (information)
        setChangedAndStamp(cClientInformation, storedText(*information));
}

// This and the three getters after it parse the stored record on each call and give an empty text
// when there is none.
std::string Inquiry::descriptionClientCompanyName() const
{
    SmartPtr<InquiryClientInformation> const information = clientInformation();
    return information ? information->companyName() : std::string();
}

std::string Inquiry::descriptionClientName() const
{
    SmartPtr<InquiryClientInformation> const information = clientInformation();
    return information ? information->name() : std::string();
}

std::string Inquiry::descriptionClientPhone() const
{
    SmartPtr<InquiryClientInformation> const information = clientInformation();
    return information ? information->phone() : std::string();
}

std::string Inquiry::descriptionClientId() const
{
    SmartPtr<InquiryClientInformation> const information = clientInformation();
    return information ? information->clientId() : std::string();
}

// An unchanged value leaves the modification time alone, so repeated updates with the same data do
// not make the request look newly modified.
void Inquiry::setChangedAndStamp(char const* key, std::string const& value)
{
    if (get(key) == value)
        return;
    setPersistantKey(key, value);
    writeLastModified();
}

void Inquiry::descriptionTitle(std::string const& title)
{
    setChangedAndStamp("DescriptionTitle", title);
}

void Inquiry::set(SmartPtr<InquiryDescription> const& description)
{
    if (description)
        setChangedAndStamp("Description", description->getIdentity());
}

// The description gets its text and is sent to the server before this request is made to refer to
// it. With a null description only the client information is taken over.
void Inquiry::setDescriptionValues(SmartPtr<InquiryDescription> const& description, std::string const& text,
    SmartPtr<InquiryClientInformation> const& information)
{
    clientInformation(information);
    if (description) {
        description->description(text);
        description->updateContentToServerIfChanged();
    }
    set(description);
}

CompanyAccountNameIdentity Inquiry::companyNameIdentity() const
{
    CompanyAccountNameIdentity company;
    company.assign(get("CompanyNameIdentity"));
    return company;
}

void Inquiry::set(CompanyAccountNameIdentity const& company)
{
    setChangedAndStamp("CompanyNameIdentity", company);
}

// Unlike setChangedAndStamp() this writes and stamps even when the identity is the same. A null
// object changes nothing, so a reference cannot be removed this way.
void Inquiry::setIdentityOf(char const* key, SmartPtr<DomainObject> const& object)
{
    if (!object)
        return;
    setPersistantKey(key, object->getIdentity());
    writeLastModified();
}

void Inquiry::chatIdentity(SmartPtr<Chat> const& chat)
{
    setIdentityOf("AssignedChat", chat);
}

void Inquiry::historyIdentity(SmartPtr<Chat> const& history)
{
    setIdentityOf("AssignedHistory", history);
}

void Inquiry::notesIdentity(SmartPtr<Chat> const& notes)
{
    setIdentityOf("SupportNotes", notes);
}

unsigned int Inquiry::id() const
{
    unsigned int number = 0;
    return getAsValue(number, "InquiryId");
}

void Inquiry::set(unsigned int inquiryId)
{
    // The test for an empty text is needed because id() starts from 0 when nothing is stored:
    // without it, set(0) on a new request would look unchanged and never be written.
    if (!get("InquiryId").empty() && id() == inquiryId)
        return;
    setPersistantKey("InquiryId", asJsonString(inquiryId));
    writeLastModified();
}

ReasonOfInquiryCreation Inquiry::reasonOfCreation() const
{
    int32_t reason = Unknown_Reason;
    return ReasonOfInquiryCreation(getAsValue(reason, "ReasonOfCreation"));
}

void Inquiry::changeReasonOfCreation(ReasonOfInquiryCreation reason)
{
    // The same precaution as for the number: a missing reason starts out as Unknown_Reason, yet
    // setting that value explicitly must still store it.
    if (!get("ReasonOfCreation").empty() && reasonOfCreation() == reason)
        return;
    setPersistantKey("ReasonOfCreation", asJsonString(int32_t(reason)));
    writeLastModified();
}

bool Inquiry::reasonOfCreationIsAnSupportCase(ReasonOfInquiryCreation reason)
{
    return reason == ClientCreatedSupportCase || reason == SupporterCreatedSupportCase
        || reason == SupporterCreatedSupportCaseFromSession;
}

bool Inquiry::reasonOfCreationIsA_SupportCaseByClient(ReasonOfInquiryCreation reason)
{
    return reason == ClientCreatedSupportCase;
}

bool Inquiry::reasonOfCreationIsA_Session(ReasonOfInquiryCreation reason)
{
    return reason == EmptySessionForRemoteAccess_Or_Presentation || reason == SessionForRemoteHostAccess;
}

// Does not touch the modification time; the same holds for lastAssignedSessionTime() and the two
// policy setters.
void Inquiry::creationTime(DateTime const& time)
{
    setPersistantKey("CreationTime", storedText(time));
}

DateTime Inquiry::creationTime() const
{
    DateTime time;
    return getAsValue(time, "CreationTime");
}

void Inquiry::lastAssignedSessionTime(DateTime const& time)
{
    setPersistantKey("cEndTimeOfLastAssignedSession", storedText(time));
}

DateTime Inquiry::lastAssignedSessionTime() const
{
    // With nothing stored the result is the current server time, so it moves on from call to call.
    // creationTime() starts from a default DateTime instead.
    DateTime time = serverTime();
    return getAsValue(time, "cEndTimeOfLastAssignedSession");
}

DateTime Inquiry::lastModified() const
{
    hx::time::DateTime time;
    return DateTime(getAsValue(time, cLastModified));
}

void Inquiry::setComputerIoDevicePolicyOfShowingUser(int32_t policy)
{
    // Stored as a plain decimal, the form inquiryDecimal() reads back.
    setPersistantKey("cIODevicesPolicy", std::to_string(policy));
}

void Inquiry::setSessionEndPolicyOfShowingUser(int32_t policy)
{
    setPersistantKey("cShowingUserEndPolicy", std::to_string(policy));
}

int32_t Inquiry::computerIoDevicePolicyOfShowingUser() const
{
    // 17 is returned when no policy is stored or the text does not read as a number.
    return inquiryDecimal(get("cIODevicesPolicy"), 17);
}

int32_t Inquiry::sessionEndPolicyOfShowingUser() const
{
    return inquiryDecimal(get("cShowingUserEndPolicy"), 0);
}

// Edits a copy, so the request keeps its values. Only the references to chat, history, notes and
// description are taken out; CompanyNameIdentity, for one, stays in. Erasing a key that is not
// there does nothing.
ServerDO::Values Inquiry::getPersistantValuesExceptIdentities() const
{
    Values values = getPersistantValues();
    for (char const* key : { "AssignedChat", "AssignedHistory", "SupportNotes", "Description" })
        values.erase(key);
    return values;
}

} // namespace application::dm
