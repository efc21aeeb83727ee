// application::dm::RemoteAccessConfigurationValue: the settings a support session starts with:
// remote access or presentation, recording, comments, log, report, time meter, password, the
// customer's consent, and the policies for the presenting user's computer. Shared by reference and
// handed to the new session unchanged; made by its factories, not by a repository. The three
// factories read the company account (policies, recording, the documentation switches and log
// folder for the supporter, whose role picks the company's key or this process's setting) and this
// process's settings; an argument that is null leaves the fields it gives at their defaults.
//
// Record "RemoteAccessConfigurationValue", version "1.2": version, started as, recording hidden, IO
// policy, end policy, show meter, ask the customer; from "1.1" the three comment flags, log path,
// RKF, report, comments and password flag; from "1.2" close when the last customer has left. A
// record of an older version leaves the later fields as they were. The automatic recording start
// is not carried. Any process holding the session writes the record.
//
// Lives on the domain model's thread, where assign checks it in debug builds; its stored form is
// written and read on the thread that sends or receives it, one thread at a time.
#pragma once

#include "domainmodel/DomainObject.h"
#include "domainmodel/SessionComments.h"

#include <cstdint>
#include <string>

namespace sl {
class Message;
}

namespace application::dm {

class AssignedComputer;
class CompanyAccount;
class Configuration;
class Supporter;

class RemoteAccessConfigurationValue : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    enum StartedAs : uint32_t {
        cRemoteAccess = 0,
        cPresentation = 1,
    };

    static SmartPtr<RemoteAccessConfigurationValue> createWithDefaults();
    static SmartPtr<RemoteAccessConfigurationValue> createForRemoteAccess(SmartPtr<CompanyAccount> const& account,
        SmartPtr<Supporter> const& supporter, SmartPtr<Configuration> const& settings);
    // The IO-device and session-end policies from the computer's entry instead of the account.
    static SmartPtr<RemoteAccessConfigurationValue> createForRemoteAccess(SmartPtr<CompanyAccount> const& account,
        SmartPtr<Supporter> const& supporter, SmartPtr<AssignedComputer> const& computer,
        SmartPtr<Configuration> const& settings);
    static SmartPtr<RemoteAccessConfigurationValue> createForPresentation(SmartPtr<CompanyAccount> const& account,
        SmartPtr<Supporter> const& supporter, SmartPtr<Configuration> const& settings);

    static std::string type() { return "RemoteAccessConfigurationValue"; }
    std::string getType() const override { return type(); }
    using DomainObjectTraits::getVersion;
    std::string getVersion() const override { return "1.2"; }

    // Takes every setting of `other`.
    void assign(RemoteAccessConfigurationValue const& other);

    void serialize(sl::Message& message) const;
    // Reads every field before it changes any: a record that does not read throws as the message
    // does and leaves the value as it was.
    void deserialize(sl::Message& message);

    uint32_t mStartedAs = cRemoteAccess;
    bool mRecordingHidden = true;
    bool mAutomaticRecordingStart = false;
    bool mAskForSupportPermissionByGuest = false;
    uint32_t mIoDevicePolicy = 1;
    uint32_t mSessionEndPolicy = 0;
    bool mShowTaxameter = true;
    bool mSessionStartCommentsRequested = false;
    bool mSessionEndCommentsRequested = false;
    bool mFirstGuestEnterCommentsRequested = false;
    std::string mSessionLogPath;
    bool mGenerateReport = false;
    bool mAutomaticActivateRKF = false;
    bool mCloseSessionIfLastClientHasLeft = true;
    SessionComments mSessionComments;
    bool mUseSessionPassword = false;
};

} // namespace application::dm
