// service::CompanyProperties: what the server knows of a company account (e-mail address, name,
// its supporters), as a login or an identification returns it. In JSON it is the array ["1.0",
// e-mail, name, [supporter descriptions]]; the version read is kept as read, the one written is
// always "1.0". A plain value behind a counted pointer: filled by deserialize, then read; any thread.
#pragma once

#include "network/SupporterDescriptionValue.h"

#include "delegate/SmartPtr.h"

#include <deque>
#include <string>

namespace service {

class CompanyProperties : public sl::ISerializable {
public:
    CompanyProperties();
    ~CompanyProperties() override;

    virtual std::string getVersion() const;
    void serialize(sl::Message& message) const override;
    sl::ISerializable* deserialize(sl::Message& message) override;

    std::string mEmail;
    std::string mName;
    std::deque<SmartPtr<SupporterDescriptionValue>> mSupporters;
    std::string mVersion;
};

} // namespace service
