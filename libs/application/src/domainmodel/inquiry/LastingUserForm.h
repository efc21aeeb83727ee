// application::dm::LastingUserForm: the fields of a lasting user description as the records of a
// support request write it (its owners and its clients): a nested complex value of version "1.1".
// A plain value; any thread.
#pragma once

#include "domainmodel/DomainEnums.h"

#include <cstdint>
#include <string>

namespace sl {
class Message;
}

namespace application::dm {

struct LastingUserForm {
    // How a description is matched to users.
    static constexpr char cFollowConsole[] = "Follow_Console";
    static constexpr char cFollowUser[] = "Follow_User";
    static constexpr char cFollowSupporter[] = "Follow_Supporter";

    std::string userIdentity;
    std::string computerIdentity;
    std::string companyAccountIdentity;
    std::string userType;
    std::string logonPath;
    std::string displayName;
    UAC_Level_State rights = Missing_Privileges;
    int32_t windowsSessionId = 0;
    std::string strategy;
    // 15 characters of the kernel's generator: names this description, not the user.
    std::string uuid;
    std::string accountName;

    static std::string newUuid();
    void serialize(sl::Message& message) const;
};

} // namespace application::dm
