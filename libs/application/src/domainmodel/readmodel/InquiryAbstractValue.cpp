/*
 * Writes and reads the abstract as a list of values told apart by position alone. serialize and
 * deserialize therefore have to take the same fields in the same order, and a later addition
 * belongs at the end behind its own version test. createFromJson runs deserialize inside a JSON
 * read and decides what the caller gets when that read fails.
 */
#include "domainmodel/readmodel/InquiryAbstractValue.h"

#include "domainmodel/StoredForm.h"

#include "presentation/Message.h"

#include <sstream>
#include <stdexcept>

namespace application::dm {

SmartPtr<InquiryAbstractValue> InquiryAbstractValue::createFromJson(std::string const& json)
{
    SmartPtr<InquiryAbstractValue> read(new InquiryAbstractValue());
    bool const complete = readJson(json, [&](sl::Message& message) {
        // As a shared reference reads: an empty root holds no abstract.
        if (!message.HasValueToRead())
            throw std::runtime_error("no abstract");
        read->deserialize(message);
    });
    // Fields read before a failure stay filled in `read`, so a fresh object is returned in place
    // of a half-filled one.
    if (!complete)
        return SmartPtr<InquiryAbstractValue>(new InquiryAbstractValue());
    return read;
}

void InquiryAbstractValue::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType value(message, "InquiryAbstractValue");
    message.WriteString(getVersion());
    for (std::string const* text : { &loggedOnUserName, &supporterName, &supporterEmail, &supporterTelefon,
             &companyEmail, &companyName, &clientRozavColor, &clientRozavTextColor })
        message.WriteString(*text);
    guestEndSplashScreenUrl.serialize(message);
    chatRecord.serialize(message);
    historyRecord.serialize(message);
    message.WriteUnsignedInt(elapsedSeconds);
    message.WriteBool(hasSupporter);
    message.WriteBool(hasCompany);
    std::ostringstream reason;
    reason << reasonOfCreation;
    message.WriteString(reason.str());
    creationTime.serialize(message);
    lastAssignedSessionEndTime.serialize(message);
}

void InquiryAbstractValue::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType value(message);
    std::string versionText;
    message.ReadString(versionText);
    // Needed before the other values, since it decides which of the trailing ones may be asked
    // for.
    StoredVersion const version(versionText);
    for (std::string* text : { &loggedOnUserName, &supporterName, &supporterEmail, &supporterTelefon, &companyEmail,
             &companyName, &clientRozavColor, &clientRozavTextColor })
        message.ReadString(*text);
    guestEndSplashScreenUrl.deserialize(message);
    chatRecord.deserialize(message);
    historyRecord.deserialize(message);
    message.ReadUnsignedInt(elapsedSeconds);
    message.ReadBool(hasSupporter);
    message.ReadBool(hasCompany);
    // A "1.1" text ends after the reason: it is read here, and both times below keep the values
    // they had.
    if (version.atLeast("1.1")) {
        std::string name;
        message.ReadString(name);
        std::istringstream reason(name);
        // Set first, so that no earlier reason survives if the extraction stores nothing.
        reasonOfCreation = Unknown_Reason;
        reason >> reasonOfCreation;
    }
    if (version.atLeast("1.2"))
        creationTime.deserialize(message);
    if (version.atLeast("1.3"))
        lastAssignedSessionEndTime.deserialize(message);
}

} // namespace application::dm
