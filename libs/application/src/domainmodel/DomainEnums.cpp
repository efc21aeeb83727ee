#include "domainmodel/DomainEnums.h"

namespace application::dm {

hx::EnumNameMap const CurrentOnlineState2String = {
    { OFFLINE, "OFFLINE" },
    { CONNECTING, "CONNECTING" },
    { ONLINE, "ONLINE" },
    { NEED_USER_INPUT, "NEED_USER_INPUT" },
    { COUNT, "COUNT" },
};

hx::EnumNameMap const HomeState2String = {
    { HOME_ONLINE, "HOME_ONLINE" },
    { HOME_OFFLINE, "HOME_OFFLINE" },
};

hx::EnumNameMap const ReasonOfInquiryCreation2String = {
    { Unknown_Reason, "Unknown_Reason" },
    { ClientCreatedSupportCase, "ClientCreatedSupportCase" },
    { SupporterCreatedSupportCase, "SupporterCreatedSupportCase" },
    { SupporterCreatedSupportCaseFromSession, "SupporterCreatedSupportCaseFromSession" },
    { EmptySessionForRemoteAccess_Or_Presentation, "EmptySessionForRemoteAccess_Or_Presentation" },
    { SessionForRemoteHostAccess, "SessionForRemoteHostAccess" },
};

hx::EnumNameMap const cUAC_Level_State2String = {
    { Levelable_by_Myself, "Levelable_by_Myself" },
    { Levelable_w_OtherAccount, "Levelable_w_OtherAccount" },
    { AdminRights_Active, "AdminRights_Active" },
    { SystemRights_Active, "SystemRights_Active" },
    { Missing_Privileges, "Missing_Privileges" },
};

hx::ReverseEnumMap _reverseCurrentOnlineState21 { nullptr };
hx::ReverseEnumMap _reverseHomeState59 { nullptr };
hx::ReverseEnumMap _reverseReasonOfInquiryCreation13 { nullptr };
hx::ReverseEnumMap _reverseUAC_Level_State10 { nullptr };

std::ostream& operator<<(std::ostream& out, CurrentOnlineState value)
{
    return hx::writeEnum(out, CurrentOnlineState2String, "CurrentOnlineState", value);
}

std::ostream& operator<<(std::ostream& out, HomeState value)
{
    return hx::writeEnum(out, HomeState2String, "HomeState", value);
}

std::ostream& operator<<(std::ostream& out, ReasonOfInquiryCreation value)
{
    return hx::writeEnum(out, ReasonOfInquiryCreation2String, "ReasonOfInquiryCreation", value);
}

std::ostream& operator<<(std::ostream& out, UAC_Level_State value)
{
    return hx::writeEnum(out, cUAC_Level_State2String, "UAC_Level_State", value);
}

std::istream& operator>>(std::istream& in, CurrentOnlineState& value)
{
    return hx::readEnum(in, CurrentOnlineState2String, _reverseCurrentOnlineState21, value);
}

std::istream& operator>>(std::istream& in, HomeState& value)
{
    return hx::readEnum(in, HomeState2String, _reverseHomeState59, value);
}

std::istream& operator>>(std::istream& in, ReasonOfInquiryCreation& value)
{
    return hx::readEnum(in, ReasonOfInquiryCreation2String, _reverseReasonOfInquiryCreation13, value);
}

std::istream& operator>>(std::istream& in, UAC_Level_State& value)
{
    return hx::readEnum(in, cUAC_Level_State2String, _reverseUAC_Level_State10, value);
}

} // namespace application::dm
