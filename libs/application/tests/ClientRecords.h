// A client's record as an attending program stores it in a support request, under
// "ClientInInquiryDescription~<uuid>": the user's address, when he joined (the wire form of a
// time) and why he left ("UnknownLeaveReason" while he is within).
#pragma once

#include <string>

namespace application::test {

inline char const cClientJoined[] = "2023-11-14T22:13:20:250Z";

inline std::string clientRecord(std::string const& user, std::string const& uuid, std::string const& left,
    std::string const& joined = cClientJoined)
{
    return "[[\"1.0\",[\"1.1\",\"" + user
        + "\",\"Computer~pc1\",\"CompanyAccount~A1\",\"LoggedOnUser\",\"\",\"Anna\",\"Levelable_by_Myself\",1,"
          "\"Follow_Supporter\",\""
        + uuid + "\",\"anna\"],\"" + joined + "\",\"JoinByClientVeryFirstTime\",\"" + left + "\"]]";
}

} // namespace application::test
