// service::SupporterDescriptionValue: one supporter account as the server describes it (e-mail
// address, which is also the account name, display name, phone number, roles), and the role bits
// service::SupporterRole with their texts. In JSON it is the array ["1.0", e-mail, name, phone,
// [role texts, lowest bit first]]; the version read is kept as read, the one written is always
// "1.0". A plain value behind a counted pointer: filled by a constructor or deserialize, then read;
// any thread. The role tables are filled before main and only read.
#pragma once

#include "EnumNames.h"
#include "presentation/IProperty.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace service {

enum SupporterRole : int32_t {
    localAdmin = 1,
    supporter = 2,
    supporterAdmin = 4,
};

extern hx::EnumNameMap const SupporterRole2String;

// The role's text, or "unknown SupporterRole id (<value>)" for combinations and other bits.
std::ostream& operator<<(std::ostream& out, SupporterRole role);
// One word, compared exactly; an unknown word sets the fail flag and leaves the role unchanged.
std::istream& operator>>(std::istream& in, SupporterRole& role);
std::string toString(SupporterRole role);
// 0 (no role) for a text that names none.
SupporterRole fromString(std::string const& text);

class SupporterDescriptionValue : public sl::ISerializable {
public:
    SupporterDescriptionValue();
    SupporterDescriptionValue(
        std::string const& name, std::string const& email, std::string const& phone, SupporterRole const& roles);
    ~SupporterDescriptionValue() override;

    virtual std::string getVersion() const;
    void serialize(sl::Message& message) const override;
    sl::ISerializable* deserialize(sl::Message& message) override;

    std::string mEmail;
    std::string mName;
    std::string mPhone;
    int32_t mRoles = localAdmin;
    std::string mVersion;
};

} // namespace service
